/*
 * Gives tests of observed folders a fresh library, a folder of their own, and the import and
 * sources objects wired together. SetUp() builds them through makeSources(), which a test may call
 * again to start anew with or without observing. Each batchHandedOver signal is turned into a
 * Batch and appended to batches, which the waiting and lookup helpers read. The sources object is
 * built on the import object, so it is dropped first.
 */
#pragma once

#include "support/libraryfixture.h"

#include "import/queue/kvimport.h"
#include "import/folders/kvsources.h"

#include "model/context/deviceidentity.h"
#include "model/context/managedobjectcontext.h"
#include "model/records/sourceschema.h"
#include "support/heldmodifierkeys.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>
#include <optional>

namespace sourcestest {

// Creates the missing parent folders first, and replaces the content of a file that already
// exists.
inline void writeFile(const QString &path, const QByteArray &content = QByteArray("%PDF-1.4 observed"))
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
}

// A source of this device unless another device's id is given.
inline tavrel::model::SourceSchema *addSource(tavrel::library::KVTavrelLibrary &library, const QString &folder,
                                              bool deleteAfterImport = false,
                                              const std::optional<QString> &did = std::nullopt, bool deleted = false)
{
    tavrel::model::ManagedObjectContext &moc = *library.moc();
    auto *source = tavrel::model::SourceSchema::qzInsert(&moc);
    // The last part of the path becomes the title below, so "/a/Invoices" is titled "Invoices".
    source->setFolderPath(folder);
    source->setTitle(QFileInfo(folder).fileName());
    source->setDid(did.value_or(tavrel::model::qzDeviceId()));
    source->setDeleteAfterImport(deleteAfterImport);
    if (deleted)
        source->setQzIsDeleted(true);
    moc.qzSaveAndHandleError();
    return source;
}

// One batch as the sources handed it to the import.
struct Batch
{
    QStringList files; // sorted local paths
    // Empty when the session names no source.
    QString sourceID;
    bool deleteAfterImport = false;
    bool isManualMode = true;
};

// Observed folders of the opened library, with the import module they hand
// their batches to; the batches are recorded as they go.
class SourcesTest : public librarytest::FreshLibraryTest
{
protected:
    void SetUp() override
    {
        FreshLibraryTest::SetUp();
        // A fatal failure in the base SetUp() only returns from that function, so it is checked
        // here before the opened library is used.
        if (HasFatalFailure())
            return;
        // The running test's name goes into the folder's name, which keeps tests with different
        // names apart.
        base = testsupport::freshDir(QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name())
                                     + QStringLiteral("-folders"));
        makeSources(true);
    }
    void TearDown() override { dropSources(); }

    // Replaces both objects but leaves batches alone, so what was recorded before a second call
    // still counts in waitForBatches() and filesOf().
    void makeSources(bool shouldObserve)
    {
        dropSources();
        import = std::make_unique<tavrel::import::KVImport>(opened.library->session(), noModifierKeys(), nullptr);
        sources = std::make_unique<tavrel::import::KVSources>(opened.library->session(), *import, shouldObserve);
        // 100 ms is far below the 5000 ms that waitForBatches() allows by default.
        sources->setImportDelay(std::chrono::milliseconds(100));
        // With no context object the lambda runs directly in the emitting thread. The connection
        // ends with sources, which this fixture owns, so the captured this stays valid.
        QObject::connect(sources.get(), &tavrel::import::KVSources::batchHandedOver,
                         [this](const QList<QUrl> &urls, const tavrel::import::ImportSessionPtr &session) {
                             Batch batch;
                             for (const QUrl &url : urls)
                                 batch.files.append(url.toLocalFile());
                             batch.files.sort();
                             batch.sourceID = session->sourceID.value_or(QString());
                             batch.deleteAfterImport = session->deleteAfterImport;
                             batch.isManualMode = session->isManualMode;
                             batches.push_back(batch);
                         });
    }
    void dropSources()
    {
        // The check covers the first makeSources() call and a SetUp() that returned early, when
        // there is nothing to tear down.
        if (sources)
            sources->tearDown();
        sources.reset();
        import.reset();
    }
    QString at(const QString &relative) const { return base + QLatin1Char('/') + relative; }
    // Counts all batches since the test began, not just new ones, and returns as soon as there are
    // at least count.
    bool waitForBatches(size_t count, int timeoutMs = 5000)
    {
        return testsupport::spinUntil([&] { return batches.size() >= count; }, timeoutMs);
    }
    // The first batch of the source, or null. It points into the vector, so a batch recorded later
    // may invalidate it.
    const Batch *batchOf(const QString &sourceID) const
    {
        for (const Batch &batch : batches)
            if (batch.sourceID == sourceID)
                return &batch;
        return nullptr;
    }

    // Every file handed over from the source, over all its batches.
    QStringList filesOf(const QString &sourceID) const
    {
        QStringList files;
        for (const Batch &batch : batches)
            if (batch.sourceID == sourceID)
                files.append(batch.files);
        // Each batch is sorted only in itself: [a, c] followed by [b] gives a, c, b until this
        // sort.
        files.sort();
        return files;
    }

    QString base;
    std::unique_ptr<tavrel::import::KVImport> import;
    std::unique_ptr<tavrel::import::KVSources> sources;
    std::vector<Batch> batches;
};

} // namespace sourcestest
