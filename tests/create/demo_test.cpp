/*
 * Checks that a generated demo library gets its invoices drawn as PDFs when it is first opened,
 * and that this step leaves alone what is not its own. generateDemoLibrary writes the library
 * together with a "fake.json" whose "pdf" list names the documents still to be drawn. The device's
 * processPendingContent hook handles that list at an opening, so it must be set before openLibrary
 * runs. Drawing goes on after the opening, which is why the tests wait by spinning the loop. They
 * read the list before the demo step runs, because the file is gone afterwards.
 */
#include "copyfixture.h"

#include "create/demolibrary.h"
#include "create/statecreate.h"

#include "import/importmodules.h"
#include "pdf/smartpdfdocument.h"
#include "storage/qzstoragesystem.h"
#include "storage/syncinfofile.h"
#include "support/heldmodifierkeys.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace copytest;

namespace {

// A device whose libraries get their import queue and the demo step, as the
// application's do.
void equipForDemos(Device &device)
{
    device.makeModules = [](KVTavrelLibrary &library) -> std::unique_ptr<tavrel::library::LibraryModules> {
        return std::make_unique<tavrel::import::ImportModules>(library, noModifierKeys(), nullptr);
    };
    device.processPendingContent = tavrel::create::processPendingDemoContent;
}

// Resumes imports as SourceLibrary::reopen does. When opening gave no library, the result is
// returned as it is and the caller's assertion reports it.
OpenedLibrary openWithImports(Device &device, const QString &root, const QStringList &passwords = {})
{
    OpenedLibrary opened = openLibrary(device, root, passwords);
    if (opened.library)
        if (auto *modules = tavrel::import::ImportModules::of(*opened.library))
            modules->importModule().resumeImports();
    return opened;
}

QList<tavrel::model::DocumentSchema *> documents(KVTavrelLibrary &library)
{
    return library.moc()->qzFetchRecords<tavrel::model::DocumentSchema>(tavrel::model::qzPredicateNotDeleted());
}

// A missing or unparsable file gives an empty object, so the size check on its "pdf" list fails
// instead of the read.
QJsonObject fakeJson(const QString &root)
{
    QFile file(QDir(root).filePath(QStringLiteral("fake.json")));
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

struct DemoCase
{
    const char *name;
    bool sealed;
    // GoogleTest prints a failing parameter through this instead of dumping its bytes.
    friend void PrintTo(const DemoCase &c, std::ostream *os) { *os << c.name; }
};

class DemoLibrary : public ::testing::TestWithParam<DemoCase>
{
};

} // namespace

// The demo opens with its documents, each invoice of the script drawn as a
// PDF and stored as its document's file, sealed like the rest when the
// library is; "fake.json" is gone after the first opening.
TEST_P(DemoLibrary, OpensWithItsDocumentsDrawn)
{
    const auto alerts = std::make_shared<tavrel::foundation::QzScriptedAlertPresenter>();
    tavrel::create::StateCreate state;
    state.setMode(tavrel::create::StateCreateMode::fake);
    state.setFakeCount(3);
    if (GetParam().sealed) {
        state.setUseEncryption(true);
        state.setPassword(kCopyPassword);
        state.setPasswordConfirm(kCopyPassword);
    }
    const QString place = newPlace(QStringLiteral("demo"));
    // No value means success; a value means the generation failed.
    ASSERT_EQ(offMain([&] { return tavrel::create::generateDemoLibrary(place, state, *alerts); }), std::nullopt);
    const QJsonArray pdf = fakeJson(place).value(QStringLiteral("pdf")).toArray();
    ASSERT_EQ(pdf.size(), 3);
    const auto info = tavrel::storage::readInfoFile(std::optional<QString>(place));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->encryption.has_value(), GetParam().sealed);

    Device device(QStringLiteral("demo-") + QString::fromLatin1(GetParam().name));
    equipForDemos(device);
    OpenedLibrary demo = openWithImports(device, place, GetParam().sealed ? QStringList{kCopyPassword} : QStringList{});
    ASSERT_TRUE(demo.library && demo.library->isReady());
    EXPECT_FALSE(QFileInfo::exists(QDir(place).filePath(QStringLiteral("fake.json"))));
    // Documents gain their files one by one after the opening. The count covers all live
    // documents, listed or not, and the wait ends once it equals the size of the list, here 3.
    ASSERT_TRUE(testsupport::spinUntil(
        [&] {
            int drawn = 0;
            for (auto *doc : documents(*demo.library))
                drawn += doc->asset().isEmpty() ? 0 : 1;
            return drawn == pdf.size();
        },
        120000));
    for (const QJsonValue &entry : pdf) {
        auto *doc = documentOf(*demo.library, entry.toObject().value(QStringLiteral("id")).toString());
        ASSERT_NE(doc, nullptr);
        const auto bytes = fileOf(*demo.library, doc->asset());
        ASSERT_TRUE(bytes);
        EXPECT_TRUE(bytes->startsWith("%PDF"));
        // Drawn with its text, which recognition and search read.
        const auto pdfDocument = tavrel::pdf::SmartPDFDocument::fromData(*bytes);
        ASSERT_TRUE(pdfDocument);
        // simplified() folds runs of white space, so a page of mere blanks does not reach the 20
        // characters.
        EXPECT_GT(pdfDocument->string().simplified().size(), 20) << doc->title().toStdString();
    }
    // The checks below read the folder, so pending writes must be on disk first.
    demo.library->sync()->waitForWrites();
    EXPECT_TRUE(librarytest::verifyLibrary(*demo.library).passed());
    // Works both ways: the plain library must show "%PDF" in its files, which proves that the
    // search finds it, and the sealed one must not.
    EXPECT_EQ(holdsPlainText(place, "%PDF"), !GetParam().sealed);
}

// The name becomes part of the test's name, as in
// Demo/DemoLibrary.OpensWithItsDocumentsDrawn/Sealed, so it may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Demo, DemoLibrary,
                         ::testing::Values(DemoCase{"Plain", false}, DemoCase{"Sealed", true}),
                         [](const auto &info) { return std::string(info.param.name); });

// A "fake.json" dropped into a library that was not made as a demo changes
// nothing: no document gets a file and the file stays where it was put.
TEST(DemoContent, FakeJsonInAnOrdinaryLibraryIsIgnored)
{
    SourceLibrary source(QStringLiteral("demo-dropped"), false, true);
    auto *receipt = documentOf(source.library(), source.receipt);
    // Copied out now, since reopen() below replaces the library and with it this record.
    const QString before = receipt->asset();
    // The entry names an existing document, so a missing target cannot be what keeps it from being
    // drawn.
    const QJsonObject dropped{
        {QStringLiteral("pdf"), QJsonArray{QJsonObject{{QStringLiteral("id"), source.receipt},
                                                       {QStringLiteral("number"), QStringLiteral("R-666")}}}}};
    QFile file(QDir(source.root).filePath(QStringLiteral("fake.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(dropped).toJson());
    file.close();

    source.device.processPendingContent = tavrel::create::processPendingDemoContent;
    source.reopen();
    ASSERT_TRUE(source.library().isReady());
    auto *modules = tavrel::import::ImportModules::of(source.library());
    // Waits for the queue to finish, so that a wrongly queued drawing would have landed before the
    // comparison.
    ASSERT_TRUE(modules->waitForImports(std::chrono::seconds(20)));
    EXPECT_EQ(documentOf(source.library(), source.receipt)->asset(), before);
    EXPECT_TRUE(QFileInfo::exists(QDir(source.root).filePath(QStringLiteral("fake.json"))));
}

// A demo that cannot be written shows why and leaves nothing at the place.
TEST(DemoContent, FailedGenerationLeavesNothing)
{
    const auto alerts = std::make_shared<tavrel::foundation::QzScriptedAlertPresenter>(); // handed, not process-wide
    tavrel::create::StateCreate state;
    state.setFakeCount(2);
    // A plain file stands where the parent folder should be: nothing can be created at
    // file/Demo.tavrelhub, whatever rights the test runs with.
    const QString blocked = testsupport::freshDir(QStringLiteral("demo-blocked")) + QStringLiteral("/file");
    QFile file(blocked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString place = blocked + QStringLiteral("/Demo.tavrelhub");
    EXPECT_TRUE(offMain([&] { return tavrel::create::generateDemoLibrary(place, state, *alerts); }).has_value());
    EXPECT_FALSE(QFileInfo::exists(place));
    // The alert may be raised through the main loop, so it is awaited rather than read at once.
    EXPECT_TRUE(testsupport::spinUntil([&] { return !alerts->records().empty(); }, 10000));
}

// A demo document that has a file by the time the pending invoices are
// handled keeps it; the others get theirs drawn.
TEST(DemoContent, ADocumentWithAFileKeepsIt)
{
    const auto alerts = std::make_shared<tavrel::foundation::QzScriptedAlertPresenter>();
    tavrel::create::StateCreate state;
    state.setMode(tavrel::create::StateCreateMode::fake);
    state.setFakeCount(2);
    const QString place = newPlace(QStringLiteral("demo-keeps"));
    ASSERT_EQ(offMain([&] { return tavrel::create::generateDemoLibrary(place, state, *alerts); }), std::nullopt);
    const QJsonArray pdf = fakeJson(place).value(QStringLiteral("pdf")).toArray();
    ASSERT_EQ(pdf.size(), 2);
    const QString kept = pdf.at(0).toObject().value(QStringLiteral("id")).toString();
    const QString drawn = pdf.at(1).toObject().value(QStringLiteral("id")).toString();

    // Opened once without the demo step: the user gives one document a file.
    Device device(QStringLiteral("demo-keeps"));
    // Without processPendingContent the opening leaves "fake.json" in place, as the assertion
    // after the block confirms.
    device.makeModules = [](KVTavrelLibrary &library) -> std::unique_ptr<tavrel::library::LibraryModules> {
        return std::make_unique<tavrel::import::ImportModules>(library, noModifierKeys(), nullptr);
    };
    QString ownFile;
    {
        // The block ends this first opening before the folder is opened again with the demo step.
        OpenedLibrary first = openWithImports(device, place);
        ASSERT_TRUE(first.library && first.library->isReady());
        const auto assets = first.library->libraryAssets();
        ownFile = *offMain([assets] {
            return assets->qzAssetStoreInLibrary("%PDF-1.4 the user's own scan", QStringLiteral("Scan.pdf"),
                                                 QStringLiteral("application/pdf"), std::nullopt);
        });
        documentOf(*first.library, kept)->setAsset(ownFile);
        first.library->moc()->qzSaveAndHandleError();
        first.library->sync()->waitForWrites();
    }
    ASSERT_TRUE(QFileInfo::exists(QDir(place).filePath(QStringLiteral("fake.json"))));

    device.processPendingContent = tavrel::create::processPendingDemoContent;
    OpenedLibrary demo = openWithImports(device, place);
    ASSERT_TRUE(demo.library && demo.library->isReady());
    // The other document's file tells that the list was taken up. Imports are then waited out, so
    // a late drawing over the user's file would be caught.
    ASSERT_TRUE(testsupport::spinUntil([&] { return !documentOf(*demo.library, drawn)->asset().isEmpty(); }, 60000));
    auto *modules = tavrel::import::ImportModules::of(*demo.library);
    ASSERT_TRUE(modules->waitForImports(std::chrono::seconds(30)));
    EXPECT_EQ(documentOf(*demo.library, kept)->asset(), ownFile);
    EXPECT_FALSE(QFileInfo::exists(QDir(place).filePath(QStringLiteral("fake.json"))));
}

// A sealed demo takes no password shorter than sealed libraries take.
TEST(DemoContent, ShortPasswordIsRefused)
{
    const auto alerts = std::make_shared<tavrel::foundation::QzScriptedAlertPresenter>();
    tavrel::create::StateCreate state;
    state.setFakeCount(1);
    state.setUseEncryption(true);
    // Both password fields agree, so the length is what is left to object to.
    state.setPassword(QStringLiteral("short"));
    state.setPasswordConfirm(QStringLiteral("short"));
    const QString place = newPlace(QStringLiteral("demo-short"));
    EXPECT_TRUE(offMain([&] { return tavrel::create::generateDemoLibrary(place, state, *alerts); }).has_value());
    EXPECT_FALSE(QFileInfo::exists(place));
}
