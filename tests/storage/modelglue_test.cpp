/*
 * Checks the glue between records of the data model and the sealed library on disk. RecordStore
 * builds both sides for each test: a workspace with a managed object context for the records, and
 * a keyed storage with QzLibraryAssets on top. Tests insert a DocumentSchema, may wrap it in a
 * QzDocumentRecord to set its asset, and then look at the result from the model's side, through
 * the url, the promised name or the value observers.
 */
#include "storage/assetinfo.h"
#include "storage/qzassetloadingstate.h"
#include "storage/qzlibraryassets.h"
#include "storage/qzmodelglue.h"
#include "storage/qzpromisedfilenames.h"
#include "storage/qzstoragesystem.h"

#include "model/context/appworkspace.h"
#include "model/records/documentschema.h"
#include "model/context/managedobjectcontext.h"
#include "model/store/qzcoredatamanager.h"

#include "common/testsupport.h"
#include "support/fakelibrarycontext.h"
#include "fakes.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace tavrel::storage;

namespace {

struct RecordStore : ::testing::Test
{
    void SetUp() override
    {
        folder = testsupport::freshDir("glue");
        workspace = std::make_shared<tavrel::model::AppWorkspace>(qzAssetUrlReader());
        auto setup = tavrel::model::QzCoreDataManager::qzSetupCoreDataStack(folder + "/store/records.sqlite", workspace);
        // A failure here skips the test body but TearDown still runs, so workspace has to exist
        // before this line.
        ASSERT_TRUE(setup.context) << setup.errorString.toStdString();
        moc = setup.context;
        storage = std::make_shared<QzStorageSystem>(folder + "/library");
        storage->setEncryptionKey(std::make_shared<const QzSymmetricKey>(QByteArray(32, 'g')));
        source = std::make_shared<FakeIndexSource>();
        assets = std::make_shared<QzLibraryAssets>(folder + "/library");
        assets->setStorage(storage);
        assets->setIndexSource(source);
    }
    void TearDown() override
    {
        // The file name test leaves a library that points at a local of its test body, so the
        // workspace lets go of it here.
        workspace->setLibrary(nullptr);
    }
    QString folder;
    std::shared_ptr<tavrel::model::AppWorkspace> workspace;
    std::shared_ptr<tavrel::model::ManagedObjectContext> moc;
    std::shared_ptr<QzStorageSystem> storage;
    std::shared_ptr<FakeIndexSource> source;
    std::shared_ptr<QzLibraryAssets> assets;
};

} // namespace

TEST_F(RecordStore, DocumentAssetRoundTripsThroughASealedLibrary)
{
    tavrel::model::DocumentSchema *doc = tavrel::model::DocumentSchema::qzInsert(moc.get(), QString());
    ASSERT_TRUE(doc);
    auto record = std::make_shared<QzDocumentRecord>(*doc);
    QzDocumentAssets::qzSetAsset(assets.get(), *record, "%PDF-1.7 sealed", QString("Beleg"), QString("application/pdf"));
    ASSERT_FALSE(doc->asset().isEmpty());
    const auto described = tavrel::model::qzDescribeAssetUrl(moc.get(), doc->asset());
    ASSERT_TRUE(described);
    // The name Beleg was given without an extension; .pdf is added to suit the type
    // application/pdf.
    EXPECT_EQ(described->name, "Beleg.pdf");
    EXPECT_EQ(described->checksum, AssetContent("%PDF-1.7 sealed", {}, {}).checksum);

    // With the cache still filled, the read below could be answered from memory and would not
    // prove that the sealed file opens.
    assets->assetCache().clear();
    EXPECT_EQ(QzDocumentAssets::qzAssetData(assets.get(), record), QByteArray("%PDF-1.7 sealed"));

    QzModelLibraryAssets modelView(assets);
    const auto plain = modelView.plainFileUrl(doc->asset());
    ASSERT_TRUE(plain);
    QFile f(plain->toLocalFile());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("%PDF-1.7 sealed"));
    EXPECT_TRUE(plain->toLocalFile().startsWith(modelView.temporaryFolders().value(0)));
}

TEST_F(RecordStore, PromisedFileNameComesFromTheTemplateRenderer)
{
    tavrel::model::DocumentSchema *doc = tavrel::model::DocumentSchema::qzInsert(moc.get(), QString());
    EXPECT_EQ(tavrel::model::qzPromisedFileName(*doc), "tavrel-export.pdf");
    // The library the record belongs to renders it with its template.
    const auto library = std::make_shared<FakeLibraryContext>(folder + "/fake-library");
    QzModelLibraryAssets modelView(assets);
    library->assetsInUse = &modelView;
    library->exportStem = QStringLiteral("../2024/Rechnung.PDF");
    workspace->setLibrary(library);
    // The leading ../ is dropped, the folder 2024 stays and .PDF gives way to .pdf.
    EXPECT_EQ(tavrel::model::qzPromisedFileName(*doc), "2024/Rechnung.pdf");
}

// A change without a new value (a downloaded file, asking again) reaches the
// record's value observers.
TEST_F(RecordStore, ChangesWithoutANewValueReachTheValueObservers)
{
    tavrel::model::DocumentSchema *doc = tavrel::model::DocumentSchema::qzInsert(moc.get(), QString());
    ASSERT_TRUE(doc);
    ASSERT_TRUE(moc->save());
    QStringList heard;
    const int token = moc->addValueObserver([&](tavrel::model::BaseSchema *record, const QString &key) {
        if (record == doc)
            heard << key;
    });
    auto record = std::make_shared<QzDocumentRecord>(*doc);
    QzDocumentAssets::qzSetAsset(assets.get(), *record, "%PDF-1.7 glue", QString("Beleg"), QString("application/pdf"));
    // Setting the asset is a change of its own; clearing leaves only what retry causes.
    heard.clear();
    QzAssetLoading::retry(*record);
    EXPECT_TRUE(testsupport::spinUntil([&] { return heard.contains(QStringLiteral("asset")); }));
    // The lambda refers to locals of this test while moc belongs to the fixture and lives longer,
    // so the observer has to go first.
    moc->removeValueObserver(token);
}
