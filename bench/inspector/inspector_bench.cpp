// The document lock asked as bindings and menus ask it: 10,000 questions of
// qzIsLocked against one fetch of the settings record it used to make at
// every question; and the inspector updated for the next selected document
// of a store of 100,000 documents with 1,000 contacts and 300 categories
// (goal: under 30 ms on the main thread).
#include "inspector/ui/kvinspectorviewcontroller.h"

#include "foundation/qzid.h"
#include "model/context/appworkspace.h"
#include "model/context/managedobjectcontext.h"
#include "model/records/baseschema.h"
#include "model/records/categoryschema.h"
#include "model/records/contactschema.h"
#include "model/records/documentlock.h"
#include "model/records/documentschema.h"
#include "model/records/documentvalues.h"
#include "model/records/settingsrecords.h"
#include "model/records/settingsschema.h"
#include "model/store/qzcoredatamanager.h"

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>

#include "../support/benchmain.h"

#include <memory>

using tavrel::model::DocumentSchema;
using tavrel::model::ManagedObjectContext;

namespace {

// Builds a store in a temporary folder and keeps its context and the first 64 documents for the
// benchmarks below. Two of them build one of 100 documents to compare the lock question with a
// settings fetch; the third builds one of 100,000 and walks the inspector through the kept
// documents. The folder is declared before the context, so the context is released first when a
// Store is destroyed.
struct Store
{
    explicit Store(int documents)
    {
        const auto setup = tavrel::model::QzCoreDataManager(nullptr).qzSetupCoreDataStack(
            dir.path() + QStringLiteral("/store.sqlite"), std::make_shared<tavrel::model::AppWorkspace>(nullptr));
        moc = setup.context;
        // Set before any document exists; the lock benchmark needs document 0, which is confirmed,
        // to be locked under this mode.
        tavrel::model::qzSettingsSingleton(moc.get())->setSRevisionSafetyMode(1);
        QStringList contacts;
        QStringList categories;
        for (int i = 0; i < 1000; ++i) {
            auto *contact = static_cast<tavrel::model::ContactSchema *>(
                moc->insertNewObject(tavrel::model::EntityKind::contact, tavrel::foundation::qzNewId()));
            contact->setTitle(QStringLiteral("Contact %1").arg(i));
            contacts << contact->uid();
        }
        for (int i = 0; i < 300; ++i) {
            auto *category = static_cast<tavrel::model::CategorySchema *>(
                moc->insertNewObject(tavrel::model::EntityKind::category, tavrel::foundation::qzNewId()));
            category->setTitle(QStringLiteral("Category %1").arg(i));
            categories << category->uid();
        }
        moc->qzSaveAndHandleError();
        // Document 1234, for example, gets contact 234 and category 34 and is confirmed, being
        // even. Neighbours thus differ in title, contact, category and confirmation.
        for (int i = 0; i < documents; ++i) {
            DocumentSchema *doc = tavrel::model::qzNewDocument(moc.get());
            doc->setTitle(QStringLiteral("Invoice %1").arg(i));
            doc->setConfirmed(i % 2 == 0);
            doc->setContact(contacts[i % contacts.size()]);
            doc->setCategory(categories[i % categories.size()]);
            if (i < 64)
                shown.append(doc);
            // Keeps at most 2,000 documents unsaved at a time, as the defaults of a new document
            // look through the unsaved records of its context. A store of 100 never reaches this
            // and is written by the save after the loop.
            if ((i + 1) % 2000 == 0)
                moc->qzSaveAndHandleError();
        }
        moc->qzSaveAndHandleError();
    }
    QTemporaryDir dir;
    std::shared_ptr<ManagedObjectContext> moc;
    QList<DocumentSchema *> shown;
};

void BM_LockAskedTenThousandTimes(benchmark::State &state)
{
    Store store(100);
    DocumentSchema *doc = store.shown.first();
    // An error reported before the loop keeps its body from running, so an unlocked document
    // yields no time.
    if (!tavrel::model::qzIsLocked(*doc))
        state.SkipWithError("the document is not locked");
    for (auto _ : state) {
        int locked = 0;
        for (int i = 0; i < 10000; ++i)
            locked += tavrel::model::qzIsLocked(*doc) ? 1 : 0;
        benchmark::DoNotOptimize(locked);
        // One round is 10,000 questions, and the sum shows a single differing answer among them.
        if (locked != 10000)
            state.SkipWithError("the lock changed its answer");
    }
}
BENCHMARK(BM_LockAskedTenThousandTimes)->Unit(benchmark::kMillisecond);

void BM_SettingsRecordFetchedOnce(benchmark::State &state)
{
    Store store(100);
    for (auto _ : state) {
        const auto *settings =
            tavrel::model::SettingsSchema::qzGetRecordIncludingDeleted(store.moc.get(), tavrel::model::qzSharedSettingsUid());
        if (!settings)
            state.SkipWithError("no settings record");
        benchmark::DoNotOptimize(settings);
    }
}
BENCHMARK(BM_SettingsRecordFetchedOnce)->Unit(benchmark::kMillisecond);

void BM_InspectorShowsTheNextDocument(benchmark::State &state)
{
    static Store store(100000);
    tavrel::inspector::ui::InspectorServices services;
    tavrel::inspector::ui::KVInspectorViewController view(nullptr, services);
    view.resize(420, 820);
    view.show();
    // Lets the first showing of the window finish before the timing starts.
    QCoreApplication::processEvents();
    qsizetype next = 0;
    for (auto _ : state) {
        view.setDocuments({store.shown[next++ % store.shown.size()]});
        // Inside the timing, so work the inspector leaves to the event loop counts as part of the
        // update.
        QCoreApplication::processEvents();
    }
    if (view.titleField()->text().isEmpty())
        state.SkipWithError("the inspector showed no document");
}
// 64 rounds match the 64 kept documents, so each is shown once and none is a repeat.
BENCHMARK(BM_InspectorShowsTheNextDocument)->Unit(benchmark::kMillisecond)->Iterations(64);

} // namespace

int main(int argc, char **argv)
{
    // Must come before QApplication, whose constructor picks the platform plugin; the benchmark
    // then runs without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return bench::runBenchmarks(argc, argv);
}
