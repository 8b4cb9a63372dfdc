#include "support/importfixture.h"

#include "import/operation/importaddresses.h"
#include "import/operation/importassets.h"
#include "import/operation/importload.h"
#include "import/operation/scriptcontextpool.h"
#include "import/operation/kvimportoperation.h"
#include "import/queue/kvimportsession.h"

#include "library/importjournal.h"
#include "library/librarysession.h"

#include "foundation/librarychanges.h"
#include "foundation/notificationcenter.h"
#include "foundation/notificationnames.h"
#include "model/records/documentschema.h"
#include "model/context/managedobjectcontext.h"
#include "model/predicates/predicate.h"
#include "pdf/smartpdfdocument.h"
#include "pdf/smartpdfpage.h"
#include "recognition/javascriptfeaturesapi.h"
#include "storage/qzfileio.h"
#include "storage/qzlibraryassets.h"
#include "storage/qzstorage.h"
#include "support/heldalertpresenter.h"
#include "support/loopbackservice.h"
#include "sync/qzsyncmanager.h"
#include "support/heldmodifierkeys.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QHostAddress>
#include <QHostInfo>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace importtest;
using tavrel::import::ImportSessionPtr;
using tavrel::import::KVImportSession;

using testsupport::fileBytes;

namespace {

QList<QUrl> urlsOf(const QString &folder) { return {QUrl::fromLocalFile(folder)}; }

// Stored files the library's documents name (their PDF and original).
int namedFileCount(tavrel::library::KVTavrelLibrary &library)
{
    QSet<QString> named;
    for (const StoredDocument &d : storedDocuments(library))
        for (const QString &asset : {d.asset, d.assetOriginal})
            if (!asset.isEmpty())
                named.insert(asset);
    return int(named.size());
}

ImportSessionPtr manualSession()
{
    auto session = std::make_shared<KVImportSession>(noModifierKeys());
    session->isManualMode = true;
    return session;
}

// A PDF file of these objects, numbered from 1, the first the catalog.
QByteArray pdfFromObjects(const QList<QByteArray> &objects)
{
    QByteArray pdf = "%PDF-1.7\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

// A one-page PDF carrying an attached invoice file of these bytes,
// compressed as such files are.
QByteArray pdfWithAttachedInvoice(const QByteArray &attached)
{
    const QByteArray packed = qCompress(attached, 9).mid(4); // the zlib stream without Qt's length
    const QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R /Names << /EmbeddedFiles << /Names [(factur-x.xml) 4 0 R] >> >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
        "<< /Type /Filespec /F (factur-x.xml) /UF (factur-x.xml) /EF << /F 5 0 R >> >>",
        "<< /Type /EmbeddedFile /Filter /FlateDecode /Length " + QByteArray::number(packed.size()) + " >>\nstream\n" + packed +
            "\nendstream",
    };
    return pdfFromObjects(objects);
}

// One import of a file, queued by the test so that it can see how the
// import ended after the library (and its queue) went.
std::shared_ptr<tavrel::import::KVImportOperation> lateImportOperation(ImportInstallation &installation, const QUrl &file)
{
    auto operation = std::make_shared<tavrel::import::KVImportOperation>(installation.library().session(), nullptr);
    operation->url = file;
    operation->importSession = manualSession();
    return operation;
}

class ImportPipeline : public ImportLibraryTest
{
};

} // namespace

// Every kind of file the import reads, through the queue into a real
// library: the stored documents, their values and files, what the sync
// engine wrote, and a second installation that receives it all.
TEST_P(ImportPipeline, FolderOfEveryKindBecomesDocumentsThatReachASecondInstallation)
{
    const QString folder = folderWith(name + QStringLiteral("-in"),
                                      {QStringLiteral("invoices/doc-01.pdf"), QStringLiteral("invoices/doc-03.pdf"),
                                       QStringLiteral("invoices/doc-12.jpg"), QStringLiteral("einvoice/EN16931_Einfach.pdf"),
                                       QStringLiteral("einvoice/XRECHNUNG_Einfach.ubl.xml")});
    fileWith(folder, QStringLiteral("records.json"),
             R"([{"title": "From JSON", "amountsOriginal": {"currency": "EUR", "gross": "12.34"}},])");
    const ImportSessionPtr session = manualSession();
    ASSERT_TRUE(runBatch(first->importer(), urlsOf(folder), session));
    EXPECT_EQ(session->errorMessages(), QStringList());
    EXPECT_EQ(session->importCount(), 5);

    struct Expected
    {
        const char *title;
        const char *gross;
        const char *currency;
        bool ocr;
        bool original; // a stored original beside the PDF
        bool eInvoice;
    };
    const Expected expected[] = {
        {"doc-01.pdf", "4213.81", "EUR", false, false, false},
        {"doc-03.pdf", "364.32", "EUR", true, true, false},
        {"doc-12.jpg", "36.52", "USD", true, true, false},
        {"EN16931_Einfach.pdf", "529.87", "EUR", false, false, true},
        {"XRECHNUNG_Einfach.ubl.xml", "529.87", "EUR", false, true, true},
        {"From JSON", "12.34", "EUR", false, false, false},
    };
    for (const Expected &e : expected) {
        SCOPED_TRACE(e.title);
        const auto doc = documentTitled(first->library(), QString::fromLatin1(e.title));
        ASSERT_TRUE(doc);
        EXPECT_FALSE(doc->busy);
        EXPECT_EQ(doc->gross, QString::fromLatin1(e.gross));
        EXPECT_EQ(doc->currency, QString::fromLatin1(e.currency));
        if (QByteArray(e.title) == "From JSON")
            continue;
        EXPECT_EQ(doc->ocr, e.ocr);
        EXPECT_EQ(doc->tags.contains(QStringLiteral("e-invoice")), e.eInvoice);
        const auto pdf = tavrel::import::readStoredAsset(first->library(), doc->asset);
        ASSERT_TRUE(pdf);
        EXPECT_TRUE(pdf->startsWith("%PDF"));
        EXPECT_EQ(!doc->assetOriginal.isEmpty(), e.original);
        if (e.original) {
            EXPECT_TRUE(tavrel::import::readStoredAsset(first->library(), doc->assetOriginal));
        } else {
            EXPECT_EQ(*pdf, fileBytes(folder + QLatin1Char('/') + QString::fromLatin1(e.title)));
        }
        if (e.ocr) {
            EXPECT_FALSE(doc->content.trimmed().isEmpty());
        }
    }
    // The engine wrote the batch as transaction files of this installation.
    EXPECT_GT(storedFileCount(root, QStringLiteral("transactions")), 0);

    ImportInstallation second(name + QStringLiteral("-b"), root, GetParam());
    ASSERT_TRUE(second.opened.library && second.library().isReady());
    ASSERT_TRUE(librarytest::syncUntil(second.library(), [&] { return storedDocuments(second.library()).size() == 6; }));
    for (const Expected &e : expected) {
        const auto doc = documentTitled(second.library(), QString::fromLatin1(e.title));
        ASSERT_TRUE(doc) << e.title;
        EXPECT_EQ(doc->gross, QString::fromLatin1(e.gross)) << e.title;
        if (!doc->asset.isEmpty()) {
            EXPECT_TRUE(tavrel::import::readStoredAsset(second.library(), doc->asset)) << e.title;
        }
    }
}

// A picture in each of the image formats the import panel offers beside
// JPEG and PNG is read and recognised, not refused as unreadable.
TEST_P(ImportPipeline, APictureOfAnOfferedImageFormatIsRecognised)
{
    struct Row
    {
        const char *file;
        const char *word; // printed on the picture; the recognised text holds it
    };
    const Row rows[] = {
        {"receipt-photo.tiff", "TOTAL"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.file);
        const QString file = QString::fromLatin1(row.file);
        const QString folder = folderWith(name + QStringLiteral("-") + file, {QStringLiteral("import/scans/") + file});
        const ImportSessionPtr session = manualSession();
        ASSERT_TRUE(runBatch(first->importer(), urlsOf(folder), session));
        EXPECT_EQ(session->errorMessages(), QStringList());
        const auto doc = documentTitled(first->library(), file);
        ASSERT_TRUE(doc);
        EXPECT_TRUE(doc->ocr);
        EXPECT_TRUE(doc->content.contains(QString::fromLatin1(row.word), Qt::CaseInsensitive)) << doc->content.toStdString();
        const auto pdf = tavrel::import::readStoredAsset(first->library(), doc->asset);
        ASSERT_TRUE(pdf);
        EXPECT_TRUE(pdf->startsWith("%PDF"));
        const auto original = tavrel::import::readStoredAsset(first->library(), doc->assetOriginal);
        ASSERT_TRUE(original);
        EXPECT_EQ(*original, fileBytes(folder + QLatin1Char('/') + file));
    }
}

namespace {

// The text of each page of a PDF, as the PDF layer reads it.
QStringList pageTexts(const QByteArray &pdf)
{
    QStringList texts;
    const auto doc = tavrel::pdf::SmartPDFDocument::fromData(pdf);
    if (doc)
        for (const auto &page : doc->smartPages())
            texts << page->string();
    return texts;
}

} // namespace

// Pages are read one by one: a page with its own text is stored as it came,
// a scanned page gets the recognised text, also behind a text page; the
// values come from every page.
TEST_P(ImportPipeline, ScannedPagesAreRecognisedBesideTextPages)
{
    enum class Page { ownText, recognised };
    struct Row
    {
        const char *file;
        std::vector<Page> pages;
        const char *gross;
        const char *pageWord; // a word of a scanned page that the content holds
    };
    const Row rows[] = {
        // the first page of doc-01 (no total on it), then doc-03
        {"mixed-text-scan.pdf", {Page::ownText, Page::recognised}, "364.32", "Brenner"},
        {"doc-03.pdf", {Page::recognised}, "364.32", "Brenner"},
        {"doc-01.pdf", {Page::ownText, Page::ownText}, "4213.81", nullptr},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.file);
        const QString file = QString::fromLatin1(row.file);
        const QString folder = folderWith(name + QStringLiteral("-") + file, {QStringLiteral("invoices/") + file});
        const QString path = folder + QLatin1Char('/') + file;
        const ImportSessionPtr session = manualSession();
        ASSERT_TRUE(runBatch(first->importer(), {QUrl::fromLocalFile(path)}, session));
        EXPECT_EQ(session->errorMessages(), QStringList());
        const auto doc = documentTitled(first->library(), file);
        ASSERT_TRUE(doc);
        const bool anyRecognised = std::count(row.pages.begin(), row.pages.end(), Page::recognised) > 0;
        EXPECT_EQ(doc->ocr, anyRecognised);
        EXPECT_EQ(doc->gross, QString::fromLatin1(row.gross));
        if (row.pageWord) {
            EXPECT_TRUE(doc->content.contains(QString::fromLatin1(row.pageWord))) << doc->content.toStdString();
        }
        const auto stored = tavrel::import::readStoredAsset(first->library(), doc->asset);
        ASSERT_TRUE(stored);
        // The PDF first written as it came is gone where recognition rebuilt it.
        EXPECT_EQ(storedFileCount(root, QStringLiteral("assets")), namedFileCount(first->library()));
        const QStringList source = pageTexts(fileBytes(path));
        const QStringList kept = pageTexts(*stored);
        ASSERT_EQ(kept.size(), qsizetype(row.pages.size()));
        for (std::size_t i = 0; i < row.pages.size(); ++i) {
            SCOPED_TRACE(i);
            if (row.pages[i] == Page::ownText) {
                EXPECT_EQ(kept[qsizetype(i)], source[qsizetype(i)]);
                // the page's own words are in the content as well
                const QStringList words = source[qsizetype(i)].split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
                for (const QString &word : words.mid(0, 8))
                    EXPECT_TRUE(doc->content.contains(word)) << word.toStdString();
            } else {
                EXPECT_TRUE(source[qsizetype(i)].trimmed().isEmpty());
                EXPECT_TRUE(kept[qsizetype(i)].contains(QString::fromLatin1(row.pageWord)))
                    << kept[qsizetype(i)].toStdString();
            }
        }
    }
}

// A broken file of each kind: a clear entry in the batch, and nothing of it
// in the store or among the library's stored files.
TEST_P(ImportPipeline, BrokenFilesFailWithClearEntriesAndLeaveNothingBehind)
{
    struct Broken
    {
        const char *file;
        QByteArray bytes;
        const char *error;
    };
    const Broken broken[] = {
        {"damaged.pdf", "%PDF-1.7\nthis is no PDF at all", "The PDF file is damaged and cannot be opened"},
        {"empty.pdf", "", "File has no content"},
        {"photo.jpg", "\xff\xd8\xff\xe0 not a picture", "The picture could not be read"},
        {"invoice.xml", "<?xml version=\"1.0\"?><note>no invoice</note>", "The e-invoice could not be read"},
        {"notes.txt", "plain text", "Unsupported file type"},
        {"records.json", "{ this is not json", "The file could not be read"},
    };
    const QString folder = testsupport::freshDir(name + QStringLiteral("-in"));
    for (const Broken &b : broken)
        fileWith(folder, QString::fromLatin1(b.file), b.bytes);
    const ImportSessionPtr session = manualSession();
    ASSERT_TRUE(runBatch(first->importer(), urlsOf(folder), session));
    const QStringList errors = session->errorMessages();
    EXPECT_EQ(errors.size(), int(std::size(broken)));
    for (const Broken &b : broken)
        EXPECT_TRUE(errors.contains(QString::fromLatin1(b.file) + QStringLiteral(": ") + QString::fromLatin1(b.error)))
            << b.file << "\n" << errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(session->importCount(), 0);
    EXPECT_TRUE(storedDocuments(first->library()).empty());
    EXPECT_EQ(storedFileCount(root, QStringLiteral("assets")), 0);
    // The user started the batch: the failures are shown.
    const auto records = alerts->records();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().message, QStringLiteral("%1 entries failed to import.").arg(std::size(broken)));
}

// A document file that cannot be stored fails the import, and its source
// is not moved away even when the batch asks for it.
TEST_P(ImportPipeline, FailedAssetStoreFailsTheImportAndKeepsTheSource)
{
    const QString folder = folderWith(name + QStringLiteral("-in"), {QStringLiteral("invoices/doc-01.pdf")});
    const QString source = folder + QStringLiteral("/doc-01.pdf");
    // Nothing can be written below a file.
    QDir(root + QStringLiteral("/assets")).removeRecursively();
    fileWith(root, QStringLiteral("assets"), "in the way");
    const ImportSessionPtr session = manualSession();
    session->deleteAfterImport = true;
    ASSERT_TRUE(runBatch(first->importer(), urlsOf(folder), session));
    EXPECT_EQ(session->errorMessages(), QStringList{QStringLiteral("doc-01.pdf: The file could not be stored in the library")});
    EXPECT_EQ(session->importCount(), 0);
    EXPECT_TRUE(storedDocuments(first->library()).empty());
    // The move would come 2 s after the import; it must not come at all.
    EXPECT_FALSE(testsupport::spinUntil([&] { return !QFileInfo::exists(source); }, 3000));
}

// The original cannot be stored after the PDF made from it was: the PDF
// leaves the shared folder with the failed import.
TEST_P(ImportPipeline, FailedOriginalStoreTakesTheStoredPDFWithIt)
{
    const QString folder = folderWith(name + QStringLiteral("-in"), {QStringLiteral("invoices/doc-12.jpg")});
    const auto assets = first->library().libraryAssets();
    ASSERT_TRUE(assets && assets->indexSource() && assets->storage());
    // The PDF takes the next index, the original the one after it; a folder
    // where the original's file would go keeps it from being written.
    const qint64 taken = assets->indexSource()->takeNextAssetIndex();
    const QString client = assets->indexSource()->localClientId();
    const QString blocked = assets->storage()->fileUrl(assets->storage()->numberedPath(QStringLiteral("assets"), client, taken + 2));
    ASSERT_TRUE(QDir().mkpath(blocked));
    const ImportSessionPtr session = manualSession();
    ASSERT_TRUE(runBatch(first->importer(), urlsOf(folder), session));
    EXPECT_EQ(session->errorMessages(), QStringList{QStringLiteral("doc-12.jpg: The file could not be stored in the library")});
    EXPECT_TRUE(storedDocuments(first->library()).empty());
    EXPECT_FALSE(QFileInfo::exists(assets->storage()->fileUrl(assets->storage()->numberedPath(QStringLiteral("assets"), client, taken + 1))));
    EXPECT_EQ(storedFileCount(root, QStringLiteral("assets")), 0);
}

TEST_P(ImportPipeline, ImportedSourceOfADeletingBatchLeavesItsFolder)
{
    const QString folder = folderWith(name + QStringLiteral("-in"), {QStringLiteral("invoices/doc-01.pdf")});
    const QString source = folder + QStringLiteral("/doc-01.pdf");
    const ImportSessionPtr session = manualSession();
    session->deleteAfterImport = true;
    ASSERT_TRUE(runBatch(first->importer(), {QUrl::fromLocalFile(source)}, session));
    ASSERT_EQ(session->importCount(), 1);
    EXPECT_TRUE(documentTitled(first->library(), QStringLiteral("doc-01.pdf")));
    EXPECT_TRUE(testsupport::spinUntil([&] { return !QFileInfo::exists(source); }, 10000));
}

// A run may die at any moment of an import: by the time its busy document
// reaches the store, the journal already names it, so the next opening
// finds what it has to tidy up.
TEST_P(ImportPipeline, TheJournalNamesTheImportBeforeItsDocumentIsStored)
{
    const QString folder = folderWith(name + QStringLiteral("-in"), {QStringLiteral("invoices/doc-01.pdf")});
    tavrel::library::KVTavrelLibrary &library = first->library();
    QStringList stored;
    QStringList unnamed;
    const auto connection = QObject::connect(
        library.moc().get(), &tavrel::model::ManagedObjectContext::didSave, library.moc().get(),
        [&](const tavrel::model::SaveNotification &note) {
            QStringList journalled;
            for (const auto &entry : library.importJournal()->entries())
                journalled << entry.uid;
            for (const tavrel::model::RecordChange &change : note.inserted) {
                if (change.entityName != tavrel::model::DocumentSchema::staticEntityName())
                    continue;
                stored << change.uid;
                if (!journalled.contains(change.uid))
                    unnamed << change.uid;
            }
        });
    const ImportSessionPtr session = manualSession();
    EXPECT_TRUE(runBatch(first->importer(), urlsOf(folder), session));
    QObject::disconnect(connection);
    EXPECT_EQ(session->importCount(), 1);
    EXPECT_EQ(stored.size(), 1);
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(QLatin1Char(',')).toStdString();
}

// The same file again: the import announces the earlier document at once,
// as a set of its own, so the windows show it where its new import group
// puts it before the store's save tells of it.
TEST_P(ImportPipeline, DuplicateAnnouncesTheEarlierDocumentAtOnce)
{
    const QString folder = folderWith(name + QStringLiteral("-in"), {QStringLiteral("invoices/doc-01.pdf")});
    const QUrl file = QUrl::fromLocalFile(folder + QStringLiteral("/doc-01.pdf"));
    ASSERT_TRUE(runBatch(first->importer(), {file}));
    const auto earlier = documentTitled(first->library(), QStringLiteral("doc-01.pdf"));
    ASSERT_TRUE(earlier);
    std::vector<tavrel::foundation::LibraryChanges> fromImport;
    auto &center = tavrel::foundation::QzNotificationCenter::defaultCenter();
    const auto token = center.addObserver(tavrel::foundation::qz_didUpdateRecords, tavrel::foundation::QzNotificationQueue::main,
                                          [&](const tavrel::foundation::QzNotification &note) {
                                              const auto changes = note.object.value<tavrel::foundation::LibraryChanges>();
                                              if (changes.source == tavrel::foundation::LibraryChanges::Source::import)
                                                  fromImport.push_back(changes);
                                          });
    ASSERT_TRUE(runBatch(first->importer(), {file}, manualSession()));
    EXPECT_TRUE(testsupport::spinUntil([&] { return !fromImport.empty(); }));
    center.removeObserver(token);
    ASSERT_EQ(fromImport.size(), 1u);
    ASSERT_EQ(fromImport[0].records.size(), 1u);
    const auto &record = fromImport[0].records[0];
    EXPECT_EQ(record.uid, earlier->uid);
    EXPECT_EQ(record.entityName, QStringLiteral("DocumentSchema"));
    EXPECT_EQ(record.kind, tavrel::foundation::LibraryChanges::Kind::updated);
    EXPECT_EQ(record.keys, (QStringList{"importGroupDate", "statusCode"}));
}

// The same file again: the earlier document is brought forward and marked;
// once that document was deleted, the file is imported anew.
TEST_P(ImportPipeline, DuplicateIsSkippedUntilItsDocumentWasDeleted)
{
    const QString folder = folderWith(name + QStringLiteral("-in"), {QStringLiteral("invoices/doc-01.pdf")});
    const QUrl file = QUrl::fromLocalFile(folder + QStringLiteral("/doc-01.pdf"));
    ASSERT_TRUE(runBatch(first->importer(), {file}));
    const ImportSessionPtr again = manualSession();
    ASSERT_TRUE(runBatch(first->importer(), {file}, again));
    EXPECT_EQ(again->importCount(), 0);
    EXPECT_EQ(again->errorMessages(), QStringList());
    // The batch's own record of duplicates is not kept by the import.
    EXPECT_EQ(again->duplicateCount, 0);
    EXPECT_TRUE(again->duplicateMessages.isEmpty());
    EXPECT_TRUE(again->additionalInfo.isEmpty());
    auto docs = storedDocuments(first->library());
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_EQ(docs[0].statusCode, 333);

    // Once its document is deleted, the file comes in again, handed over by
    // the user or found in an observed folder.
    const auto moc = first->library().moc();
    for (const bool observed : {false, true}) {
        const auto live = documentTitled(first->library(), QStringLiteral("doc-01.pdf"));
        ASSERT_TRUE(live) << observed;
        tavrel::model::DocumentSchema::qzGetRecord(moc.get(), live->uid)->setQzIsDeleted(true);
        moc->qzSaveAndHandleError();
        first->library().sync()->waitForWrites();
        const ImportSessionPtr session = manualSession();
        if (observed)
            session->sourceID = QStringLiteral("an-observed-folder");
        ASSERT_TRUE(runBatch(first->importer(), {file}, session));
        EXPECT_EQ(session->importCount(), 1) << observed;
        const auto back = documentTitled(first->library(), QStringLiteral("doc-01.pdf"));
        ASSERT_TRUE(back) << observed;
        EXPECT_NE(back->uid, live->uid) << observed;
    }
}

// Records of an import file only ever make new documents, and read files
// only from the import file's own folder.
TEST_P(ImportPipeline, OutsideJSONMakesOnlyNewDocumentsAndReadsOnlyItsOwnFolder)
{
    const QString kept = librarytest::addDocument(first->library(), QStringLiteral("Keep me"));
    const QString gone = librarytest::addDocument(first->library(), QStringLiteral("In the trash"));
    const auto moc = first->library().moc();
    tavrel::model::DocumentSchema::qzGetRecord(moc.get(), gone)->setQzIsDeleted(true);
    moc->qzSaveAndHandleError();

    const QString outside = folderWith(name + QStringLiteral("-outside"), {QStringLiteral("invoices/doc-01.pdf")});
    const QString package = folderWith(name + QStringLiteral("-package"), {QStringLiteral("einvoice/EN16931_Einfach.pdf")});
    const QString json = QStringLiteral(R"([
        {"id": "%1", "title": "Changed", "onDuplicateUnarchive": true, "onDuplicateIncludeKeys": ["title"]},
        {"id": "%2", "title": "Brought back"},
        {"title": "Outside file", "asset": {"fileurl": "%3", "name": "x.pdf"}},
        {"title": "Own file", "asset": {"fileurl": "%4", "name": "y.pdf"}}
    ])")
                             .arg(kept, gone, QUrl::fromLocalFile(outside + QStringLiteral("/doc-01.pdf")).toString(),
                                  QUrl::fromLocalFile(package + QStringLiteral("/EN16931_Einfach.pdf")).toString());
    const QString file = fileWith(package, QStringLiteral("import.json"), json.toUtf8());
    ASSERT_TRUE(runBatch(first->importer(), {QUrl::fromLocalFile(file)}));

    EXPECT_EQ(tavrel::model::DocumentSchema::qzGetRecord(moc.get(), kept)->title(), QStringLiteral("Keep me"));
    EXPECT_FALSE(tavrel::model::DocumentSchema::qzGetRecord(moc.get(), gone));
    const auto changed = documentTitled(first->library(), QStringLiteral("Changed"));
    ASSERT_TRUE(changed);
    EXPECT_NE(changed->uid, kept);
    const auto back = documentTitled(first->library(), QStringLiteral("Brought back"));
    ASSERT_TRUE(back);
    EXPECT_NE(back->uid, gone);
    const auto outsideDoc = documentTitled(first->library(), QStringLiteral("Outside file"));
    ASSERT_TRUE(outsideDoc);
    EXPECT_TRUE(outsideDoc->asset.isEmpty());
    const auto own = documentTitled(first->library(), QStringLiteral("Own file"));
    ASSERT_TRUE(own);
    EXPECT_FALSE(own->asset.isEmpty());
}

// An import the close stopped waiting for (a scanned page takes longer to
// read than the close waits) goes on after the library has closed. It ends
// on its own without touching what the close let go, tells how it ended,
// and leaves the next opening neither a half-made document nor a stored
// file that no document names.
TEST_P(ImportPipeline, AnImportStillRunningWhenTheLibraryClosesEndsCleanly)
{
    const QString lateRoot = makeImportLibrary(name + QStringLiteral("-late-lib"), GetParam());
    auto late = std::make_unique<ImportInstallation>(name + QStringLiteral("-late"), lateRoot, GetParam(), nullptr,
                                                     nullptr, std::chrono::milliseconds(1));
    ASSERT_TRUE(late->opened.library && late->library().isReady());
    const QString folder = folderWith(name + QStringLiteral("-late-in"), {QStringLiteral("invoices/doc-03.pdf")});
    const auto operation = lateImportOperation(*late, QUrl::fromLocalFile(folder + QStringLiteral("/doc-03.pdf")));
    late->importer().addImportOperation(operation);
    // Its busy document is there while the page is being read.
    ASSERT_TRUE(testsupport::spinUntil(
        [&] {
            return !late->library().moc()->qzFetchRecords<tavrel::model::DocumentSchema>(
                                             tavrel::model::Predicate::format(QStringLiteral("busy == TRUE")))
                        .isEmpty();
        },
        60000));
    ASSERT_FALSE(operation->isFinished());
    // The close stops waiting for the import at once; the import ends
    // while the store closes or after the close.
    late->library().close();
    ASSERT_TRUE(late->library().isClosed());
    ASSERT_TRUE(testsupport::spinUntil([&] { return operation->isFinished(); }, 60000));
    EXPECT_EQ(operation->outcome(), tavrel::import::ImportOutcome::failed);
    EXPECT_TRUE(operation->wasStopped());
    EXPECT_FALSE(operation->documentUID());

    librarytest::Device &device = *late->device;
    QStringList passwords;
    if (GetParam() == LibraryKind::sealed)
        passwords << QString::fromLatin1(kSealedPassword);
    auto reopened = librarytest::openLibrary(device, lateRoot, passwords);
    ASSERT_TRUE(reopened.library && reopened.library->isReady());
    QSet<QString> named;
    for (const StoredDocument &d : storedDocuments(*reopened.library)) {
        EXPECT_FALSE(d.busy && !d.deleted) << d.title.toStdString();
        if (!d.deleted) {
            EXPECT_FALSE(d.asset.isEmpty()) << d.title.toStdString();
            named << d.asset << d.assetOriginal;
        }
    }
    named.remove(QString());
    EXPECT_EQ(storedFileCount(lateRoot, QStringLiteral("assets")), named.size());
}

namespace {

// Every name that came into these folders (created, or moved in) while it
// watched, as other computers' copies of the folder learn of it.
class FolderEntries
{
public:
    explicit FolderEntries(const QStringList &folders) : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        for (const QString &folder : folders) {
            const int wd = ::inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_CREATE | IN_MOVED_TO);
            if (wd >= 0)
                m_folders.insert(wd, folder);
        }
    }
    ~FolderEntries()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FolderEntries(const FolderEntries &) = delete;
    FolderEntries &operator=(const FolderEntries &) = delete;
    bool watching(qsizetype folders) const { return m_fd >= 0 && m_folders.size() == folders; }

    QStringList entered()
    {
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            for (ssize_t at = 0; at < n;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                if (event->len > 0)
                    m_entered << m_folders.value(event->wd) + QLatin1Char('/') + QFile::decodeName(event->name);
                at += ssize_t(sizeof(inotify_event)) + ssize_t(event->len);
            }
        }
        return m_entered;
    }

private:
    int m_fd;
    QHash<int, QString> m_folders;
    QStringList m_entered;
};

} // namespace

// A scanned page (its PDF rebuilt with a text layer, the file as it came
// kept as the original) and a text PDF (kept as it came, written while it is
// recognised): the library's file folder, which other computers copy, gains
// each stored file once and only files that stay, never one that is taken
// back, nor a temporary of one. What was staged outside it is gone.
TEST_P(ImportPipeline, TheSharedFolderGainsOnlyFilesThatStay)
{
    const auto assets = first->library().session()->libraryAssets();
    const auto storage = first->library().storage();
    ASSERT_TRUE(assets && storage && assets->indexSource());
    const QString client = assets->indexSource()->localClientId();
    // The folders a fresh library's first files go to, made beforehand so
    // that they are watched from the start.
    QStringList folders{root + QStringLiteral("/assets")};
    for (const QString &part : storage->numberedPath(QStringLiteral("assets"), client, 0).mid(1, 2))
        folders << folders.last() + QLatin1Char('/') + part;
    ASSERT_TRUE(QDir().mkpath(folders.last()));
    FolderEntries watch(folders);
    ASSERT_TRUE(watch.watching(folders.size()));

    const QString folder = folderWith(name + QStringLiteral("-in"),
                                      {QStringLiteral("invoices/doc-01.pdf"), QStringLiteral("invoices/doc-03.pdf")});
    const ImportSessionPtr session = manualSession();
    ASSERT_TRUE(runBatch(first->importer(), urlsOf(folder), session));
    EXPECT_EQ(session->errorMessages(), QStringList());
    EXPECT_EQ(session->importCount(), 2);
    first->library().saveDocument();
    first->library().sync()->waitForWrites();

    const auto scanned = documentTitled(first->library(), QStringLiteral("doc-03.pdf"));
    ASSERT_TRUE(scanned);
    EXPECT_TRUE(scanned->ocr);
    EXPECT_FALSE(scanned->assetOriginal.isEmpty());
    QStringList entered = watch.entered();
    entered.sort();
    const QStringList stored = testsupport::filesBelow(root + QStringLiteral("/assets"));
    EXPECT_EQ(entered, stored);
    EXPECT_EQ(stored.size(), namedFileCount(first->library()));
    const auto staging = assets->stagingFolder();
    ASSERT_TRUE(staging);
    EXPECT_EQ(testsupport::filesBelow(*staging), QStringList());
}

// A staged file lies outside the library's folder on its file system (so it
// moves in by a rename), readable by the user alone, and in the library's
// stored form: a sealed library's document is never in clear there. Placed,
// it reads back whole; discarded, it leaves nothing in either folder.
TEST_P(ImportPipeline, AStagedFileIsStoredAsTheLibraryStoresAndLeavesNoTrace)
{
    const auto assets = first->library().session()->libraryAssets();
    const auto storage = first->library().storage();
    ASSERT_TRUE(assets && storage);
    const auto staging = assets->stagingFolder();
    ASSERT_TRUE(staging);
    EXPECT_FALSE(QDir::cleanPath(*staging).startsWith(QDir::cleanPath(root) + QLatin1Char('/')));
    EXPECT_TRUE(tavrel::storage::qzOnSameFileSystem(*staging, root));
    const QByteArray pdf = fileBytes(testsupport::dataPath(QStringLiteral("invoices/doc-01.pdf")));
    const int filesBefore = storedFileCount(root, QStringLiteral("assets"));

    const auto kept = assets->qzAssetStage(pdf, QStringLiteral("doc-01.pdf"), QStringLiteral("application/pdf"));
    ASSERT_TRUE(kept);
    const QByteArray onDisk = fileBytes(kept->file);
    if (GetParam() == LibraryKind::sealed) {
        EXPECT_FALSE(onDisk.startsWith("%PDF"));
        EXPECT_EQ(storage->openStored(onDisk), pdf);
    } else {
        EXPECT_EQ(onDisk, pdf);
    }
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(kept->file).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 077, 0u);
    EXPECT_EQ(storedFileCount(root, QStringLiteral("assets")), filesBefore);

    // Writes to the library's storage are refused on the main thread.
    const auto url = std::async(std::launch::async, [&] { return assets->qzAssetPlaceStaged(*kept); }).get();
    ASSERT_TRUE(url);
    EXPECT_FALSE(QFileInfo::exists(kept->file));
    EXPECT_EQ(tavrel::import::readStoredAsset(first->library(), *url), pdf);
    EXPECT_EQ(storedFileCount(root, QStringLiteral("assets")), filesBefore + 1);

    // The index reserved while staging may be taken by a file by the time
    // it moves in (a counter behind the files): that file stays, the next
    // index is taken.
    const QByteArray late = pdf + "%late";
    auto blocked = assets->qzAssetStage(late, QStringLiteral("doc-01.pdf"), QStringLiteral("application/pdf"));
    ASSERT_TRUE(blocked && assets->qzAssetReserveIndex(*blocked));
    const QString taken = storage->fileUrl(
        storage->numberedPath(QStringLiteral("assets"), assets->indexSource()->localClientId(), blocked->index));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(taken).absolutePath()));
    fileWith(QFileInfo(taken).absolutePath(), QFileInfo(taken).fileName(), "a file of its own");
    const auto moved = std::async(std::launch::async, [&] { return assets->qzAssetPlaceStaged(*blocked); }).get();
    ASSERT_TRUE(moved);
    EXPECT_EQ(fileBytes(taken), QByteArray("a file of its own"));
    EXPECT_EQ(tavrel::import::readStoredAsset(first->library(), *moved), late);
    EXPECT_EQ(storedFileCount(root, QStringLiteral("assets")), filesBefore + 3);

    const auto dropped = assets->qzAssetStage(pdf + "%dropped", QStringLiteral("doc-01.pdf"), QStringLiteral("application/pdf"));
    ASSERT_TRUE(dropped);
    tavrel::storage::QzLibraryAssets::discardStaged(*dropped);
    EXPECT_EQ(testsupport::filesBelow(*staging), QStringList());
    EXPECT_EQ(storedFileCount(root, QStringLiteral("assets")), filesBefore + 3);
}

INSTANTIATE_TEST_SUITE_P(Libraries, ImportPipeline, ::testing::Values(LibraryKind::plain, LibraryKind::sealed),
                         [](const auto &info) { return info.param == LibraryKind::plain ? "plain" : "sealed"; });

// ------------------------------------------------------------ one library

class ImportQueue : public ::testing::Test
{
protected:
    void SetUp() override
    {
        name = QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
        root = makeImportLibrary(name + QStringLiteral("-lib"), LibraryKind::plain);
        installation = std::make_unique<ImportInstallation>(name, root, LibraryKind::plain);
        alerts = installation->device->scriptedAlerts;
        ASSERT_TRUE(installation->opened.library && installation->library().isReady());
    }
    std::shared_ptr<tavrel::foundation::QzScriptedAlertPresenter> alerts;
    QString name;
    QString root;
    std::unique_ptr<ImportInstallation> installation;
};

TEST_F(ImportQueue, ProgressFollowsTheBacklogAndPostsIt)
{
    tavrel::import::KVImport &importer = installation->importer();
    std::vector<std::pair<qint64, qint64>> posted;
    const auto connection = QObject::connect(&importer, &tavrel::import::KVImport::progressChanged,
                                             [&](qint64 value, qint64 max) { posted.emplace_back(max, value); });
    const std::pair<int, std::pair<qint64, qint64>> steps[] = {{3, {3, 0}}, {2, {3, 1}}, {5, {5, 0}}, {1, {5, 4}}, {0, {0, 0}}};
    for (const auto &[count, want] : steps) {
        importer.updateOperationCount(count);
        EXPECT_EQ(std::make_pair(qint64(importer.progressMax()), qint64(importer.progressValue())), want) << count;
        ASSERT_FALSE(posted.empty());
        EXPECT_EQ(posted.back(), want);
    }
    QObject::disconnect(connection);
}

TEST_F(ImportQueue, BatchReportsFilesDoneFailedAndLeft)
{
    const QString folder = folderWith(name + QStringLiteral("-in"), {QStringLiteral("invoices/doc-01.pdf")});
    fileWith(folder, QStringLiteral("broken.pdf"), "no pdf");
    std::vector<std::array<qint64, 3>> reports;
    const auto connection = QObject::connect(&installation->importer(), &tavrel::import::KVImport::batchProgress,
                                             [&](const QString &, qint64 done, qint64 failed, qint64 left) {
                                                 reports.push_back({done, failed, left});
                                             });
    ASSERT_TRUE(runBatch(installation->importer(), urlsOf(folder)));
    QObject::disconnect(connection);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports.back(), (std::array<qint64, 3>{1, 1, 0}));
}

TEST_F(ImportQueue, NotifiesForABatchThatAskedAndOnlyThen)
{
    const QString folder = folderWith(name + QStringLiteral("-in"), {QStringLiteral("invoices/doc-01.pdf")});
    ASSERT_TRUE(runBatch(installation->importer(), urlsOf(folder)));
    EXPECT_TRUE(installation->notifier->delivered().empty());
    const auto session = manualSession();
    session->userNotify = true;
    const QString second = folderWith(name + QStringLiteral("-in2"), {QStringLiteral("einvoice/EN16931_Einfach.pdf")});
    ASSERT_TRUE(runBatch(installation->importer(), urlsOf(second), session));
    const auto delivered = installation->notifier->delivered();
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_TRUE(delivered[0].identifier.startsWith(QStringLiteral("import-")));
    const auto doc = documentTitled(installation->library(), QStringLiteral("EN16931_Einfach.pdf"));
    ASSERT_TRUE(doc);
    EXPECT_EQ(delivered[0].userInfo.value(QStringLiteral("uid")).toString(), doc->uid);
    ASSERT_TRUE(delivered[0].imagePath);
    const QString picture = *delivered[0].imagePath;
    EXPECT_FALSE(QImage(picture).isNull());
    // A plain picture of a page goes with the library's other plain copies.
    installation->library().close();
    EXPECT_FALSE(QFileInfo::exists(picture)) << picture.toStdString();
}

// Web addresses from outside: http(s) only, and never a service on this
// computer other than the system's own.
TEST_F(ImportQueue, AddressesOutsideTheAllowedOnesAreRefused)
{
    const char *addresses[] = {"http://127.0.0.1:9/invoice.pdf", "http://localhost:8080/report",
                               "https://[::1]:4443/x.png", "ftp://example.com/invoice.pdf",
                               // Other spellings of a loopback address, as the network layer reads them.
                               "http://2130706433:9/invoice.pdf", "http://127.1:9/invoice.pdf",
                               "http://0x7f000001:9/invoice.pdf", "http://[::ffff:127.0.0.1]:9/invoice.pdf",
                               "http://LOCALHOST.:9/invoice.pdf"};
    for (const char *address : addresses) {
        const auto session = manualSession();
        ASSERT_TRUE(runBatch(installation->importer(), {QUrl(QString::fromLatin1(address))}, session)) << address;
        ASSERT_EQ(session->errorMessages().size(), 1) << address;
        EXPECT_TRUE(session->errorMessages()[0].endsWith(QStringLiteral(": This address cannot be imported"))) << address;
    }
    EXPECT_TRUE(storedDocuments(installation->library()).empty());
    EXPECT_TRUE(tavrel::import::isAllowedImportAddress(QUrl(QStringLiteral("http://127.0.0.1:8123/asset/x")), 8123));
    EXPECT_TRUE(tavrel::import::isAllowedImportAddress(QUrl(QStringLiteral("https://example.com/a.pdf")), std::nullopt));
}

// What a page, a mail, a record or a redirect leads to by itself stays out
// of the networks around this computer; an address the user gives may lie
// there. Loopback stays refused either way.
TEST(ImportAddresses, NearbyNetworksOnlyForAnAddressTheUserGave)
{
    struct Row
    {
        const char *address;
        bool byItself;
        bool userGiven;
    };
    const Row rows[] = {
        {"10.1.2.3", false, true},        {"172.16.0.9", false, true},     {"172.31.255.1", false, true},
        {"192.168.1.1", false, true},     {"169.254.169.254", false, true}, {"fc00::1", false, true},
        {"fd12:3456::1", false, true},    {"fe80::1", false, true},         {"::ffff:192.168.0.1", false, true},
        {"127.0.0.1", false, false},      {"127.0.1.1", false, false},      {"::1", false, false},
        {"0.0.0.0", false, false},        {"::ffff:127.0.0.1", false, false},
        // Just outside the ranges.
        {"172.32.0.1", true, true},       {"192.169.0.1", true, true},      {"11.0.0.1", true, true},
        {"93.184.216.34", true, true},    {"2001:db8::1", true, true},
    };
    for (const Row &row : rows) {
        const QHostAddress address(QString::fromLatin1(row.address));
        ASSERT_FALSE(address.isNull()) << row.address;
        EXPECT_EQ(tavrel::import::isAllowedImportConnection(address, 80, std::nullopt, false), row.byItself) << row.address;
        EXPECT_EQ(tavrel::import::isAllowedImportConnection(address, 80, std::nullopt, true), row.userGiven) << row.address;
        const QUrl url(QStringLiteral("http://%1/x.png").arg(address.protocol() == QAbstractSocket::IPv6Protocol
                                                                 ? QLatin1Char('[') + address.toString() + QLatin1Char(']')
                                                                 : address.toString()));
        EXPECT_EQ(tavrel::import::isAllowedPageRequest(url, std::nullopt), row.byItself) << row.address;
        EXPECT_EQ(tavrel::import::isAllowedPageRequest(url, std::nullopt, true), row.userGiven) << row.address;
        EXPECT_EQ(tavrel::import::isAllowedImportAddress(url, std::nullopt, true), row.userGiven) << row.address;
        // The fetch asks the same of each address a name leads to: only the
        // address the user named may be nearby, not where it forwards.
        const auto policy = tavrel::import::importFetchPolicy(std::nullopt, QUrl(QStringLiteral("http://printer.example/scan.pdf")));
        EXPECT_EQ(policy.allowConnection(QUrl(QStringLiteral("http://printer.example/scan.pdf")), address), row.userGiven) << row.address;
        EXPECT_EQ(policy.allowConnection(QUrl(QStringLiteral("http://printer.example/elsewhere.pdf")), address), row.byItself)
            << row.address;
    }
}

// A name that resolves to this computer (its own host name, a name of the
// hosts file) is this computer: neither an address to import nor a file a
// record names reaches the service behind it.
TEST_F(ImportQueue, HostNamesOfThisComputerReachNoLocalService)
{
    const QString host = QHostInfo::localHostName();
    // One list: addresses() gives a copy each time it is called.
    const QList<QHostAddress> addresses = QHostInfo::fromName(host).addresses();
    const bool resolvesHere = !addresses.isEmpty() &&
                              std::all_of(addresses.begin(), addresses.end(), [](const QHostAddress &a) { return a.isLoopback(); });
    if (host.isEmpty() || !resolvesHere)
        GTEST_SKIP() << "this computer's name does not resolve to a loopback address";
    LoopbackService service;
    ASSERT_TRUE(service.isListening());
    const QByteArray pdf = fileBytes(testsupport::dataPath(QStringLiteral("invoices/doc-01.pdf")));
    for (const QByteArray &path : {QByteArray("/invoice.pdf"), QByteArray("/asset.pdf")})
        service.answer(path, "HTTP/1.1 200 OK\r\nContent-Type: application/pdf\r\nContent-Length: " +
                                 QByteArray::number(pdf.size()) + "\r\nConnection: close\r\n\r\n" + pdf);
    const QString base = QStringLiteral("http://%1:%2").arg(host).arg(service.port());
    const QString folder = testsupport::freshDir(name + QStringLiteral("-in"));
    const QString json = fileWith(folder, QStringLiteral("records.json"),
                                  QStringLiteral(R"([{"title": "Named file", "asset": {"url": "%1/asset.pdf", "name": "a.pdf"}}])")
                                      .arg(base)
                                      .toUtf8());
    struct Case
    {
        const char *road;
        QUrl url;
        QStringList errors;
    };
    const Case cases[] = {
        {"address", QUrl(base + QStringLiteral("/invoice.pdf")), {QStringLiteral("invoice.pdf: This address cannot be imported")}},
        {"record", QUrl::fromLocalFile(json), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.road);
        service.reset();
        const auto session = manualSession();
        ASSERT_TRUE(runBatch(installation->importer(), {c.url}, session));
        EXPECT_EQ(session->errorMessages(), c.errors);
        EXPECT_EQ(service.connections(), 0);
    }
    for (const StoredDocument &d : storedDocuments(installation->library()))
        EXPECT_TRUE(d.asset.isEmpty()) << d.title.toStdString();
}

// A download that gives nothing says why, and leaves no document behind.
TEST_F(ImportQueue, DownloadFailuresSayWhatHappened)
{
    LoopbackService service;
    ASSERT_TRUE(service.isListening());
    service.answer("/forward.pdf", "HTTP/1.1 302 Found\r\nLocation: ftp://127.0.0.1/x.pdf\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    service.answer("/huge.pdf", "HTTP/1.1 200 OK\r\nContent-Type: application/pdf\r\nContent-Length: " +
                                    QByteArray::number(tavrel::import::kMaxImportBytes + 1) + "\r\n\r\n%PDF-1.7\n");
    service.answer("/slow.pdf", QByteArray());
    service.answer("/gone.pdf", "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    const std::pair<const char *, const char *> cases[] = {
        {"forward.pdf", "The address forwarded to an address that cannot be imported"},
        {"huge.pdf", "The download is larger than an import may be (100 MB)"},
        {"slow.pdf", "The server did not answer in time"},
        {"gone.pdf", "The download failed"},
    };
    const auto session = manualSession();
    std::vector<std::shared_ptr<tavrel::import::KVImportOperation>> operations;
    for (const auto &[file, error] : cases) {
        auto op = std::make_shared<tavrel::import::KVImportOperation>(installation->importer().session(),
                                                                 installation->importer().webContentRenderer());
        op->importSession = session;
        op->url = QUrl(QString::fromLatin1(service.address("/" + QByteArray(file))));
        // Trusted, so that the service on this computer may be reached.
        op->fromOutsideInput = false;
        operations.push_back(op);
        installation->importer().addImportOperation(op);
    }
    ASSERT_TRUE(testsupport::spinUntil([&] {
        return std::all_of(operations.begin(), operations.end(), [](const auto &op) { return op->isFinished(); });
    }, 120000));
    const QStringList errors = session->errorMessages();
    for (const auto &[file, error] : cases)
        EXPECT_TRUE(errors.contains(QString::fromLatin1(file) + QStringLiteral(": ") + QString::fromLatin1(error)))
            << file << "\n" << errors.join(QLatin1Char('\n')).toStdString();
    installation->library().sync()->waitForWrites();
    EXPECT_TRUE(storedDocuments(installation->library()).empty());
}

// A refused import (a refused address, a file that is no file, an empty
// one, one of a type not imported) writes nothing to the shared folder: no
// placeholder document and no removal of it travel to other installations.
TEST_F(ImportQueue, RefusedImportsLeaveNothingInTheSharedFolder)
{
    const QString folder = testsupport::freshDir(name + QStringLiteral("-in"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder + QStringLiteral("/pipe.pdf")).constData(), 0600), 0);
    const QList<QUrl> urls = {QUrl(QStringLiteral("http://127.0.0.1:9/invoice.pdf")), QUrl(QStringLiteral("ftp://example.com/a.pdf")),
                              QUrl::fromLocalFile(folder + QStringLiteral("/pipe.pdf")),
                              QUrl::fromLocalFile(fileWith(folder, QStringLiteral("empty.pdf"), QByteArray())),
                              QUrl::fromLocalFile(fileWith(folder, QStringLiteral("notes.txt"), "plain text"))};
    installation->library().sync()->waitForWrites();
    const int before = storedFileCount(root, QStringLiteral("transactions"));
    const auto session = manualSession();
    ASSERT_TRUE(runBatch(installation->importer(), urls, session));
    EXPECT_EQ(session->errorMessages().size(), urls.size()) << session->errorMessages().join(QLatin1Char('\n')).toStdString();
    installation->library().saveDocument();
    installation->library().sync()->waitForWrites();
    EXPECT_EQ(storedFileCount(root, QStringLiteral("transactions")), before);
    EXPECT_TRUE(storedDocuments(installation->library()).empty());
}

TEST_F(ImportQueue, ClosingTheLibraryStopsQueuedWorkWithoutHalfMadeDocuments)
{
    tavrel::import::KVImport &importer = installation->importer();
    const QString folder = testsupport::freshDir(name + QStringLiteral("-in"));
    for (int i = 0; i < 12; ++i)
        fileWith(folder, QStringLiteral("copy-%1.pdf").arg(i), fileBytes(testsupport::dataPath(QStringLiteral("invoices/doc-03.pdf"))) + QByteArray::number(i));
    importer.addImport(urlsOf(folder), manualSession());
    ASSERT_TRUE(testsupport::spinUntil([&] { return importer.importQueue().operationCount() < 14; }, 180000));
    // The close waits for its imports only so long; one still recognising
    // its file then (a busy computer) removes its early written PDF as it
    // stops, after the close returned.
    const auto underWay = importer.importQueue().operations();
    installation->library().close();
    EXPECT_TRUE(installation->library().isClosed());
    ASSERT_TRUE(testsupport::spinUntil([&] {
        return std::all_of(underWay.begin(), underWay.end(), [](const auto &op) { return op->isFinished(); });
    }, 180000));
    librarytest::Device reader(name + QStringLiteral("-reader"));
    auto reopened = librarytest::openLibrary(reader, root);
    ASSERT_TRUE(reopened.library && reopened.library->isReady());
    ASSERT_TRUE(librarytest::syncUntil(*reopened.library, [] { return true; }));
    for (const StoredDocument &d : storedDocuments(*reopened.library))
        EXPECT_FALSE(d.busy && !d.deleted) << d.title.toStdString();
    // An import stopped while its file was recognised takes its early
    // written PDF with it.
    EXPECT_EQ(storedFileCount(root, QStringLiteral("assets")), namedFileCount(*reopened.library));
}

namespace {

// A page whose drawing takes long (millions of tiny fills, far below the
// size limit), as a scan-sized page of a heavy PDF does.
std::shared_ptr<tavrel::pdf::SmartPDFPage> slowToDrawPage()
{
    const QByteArray content = qCompress(QByteArray("0 0 1 1 re f\n").repeated(3000000), 1).mid(4);
    const QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
        "<< /Filter /FlateDecode /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content
            + "\nendstream",
    };
    const auto doc = tavrel::pdf::SmartPDFDocument::fromData(pdfFromObjects(objects));
    return doc ? doc->smartPage(0) : nullptr;
}

} // namespace

// Closing the library stops the drawing of a page under way (for the
// recognition of an import, or a window of the library), so the close is
// not held for as long as that drawing would take.
TEST_F(ImportQueue, ClosingTheLibraryStopsADrawingUnderWay)
{
    const auto page = slowToDrawPage();
    ASSERT_TRUE(page);
    auto drawing = std::async(std::launch::async, [&page] {
        auto error = tavrel::pdf::SmartPDFPageError::none;
        page->renderImage(300, &error);
        return error;
    });
    // The library's close cancels its imports through its modules; asked
    // again until the drawing has stopped, as the drawing may not have
    // begun at the first ask.
    auto *modules = installation->library().modules();
    ASSERT_TRUE(modules);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (drawing.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready
           && std::chrono::steady_clock::now() < deadline)
        modules->cancelImports();
    ASSERT_EQ(drawing.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    EXPECT_EQ(drawing.get(), tavrel::pdf::SmartPDFPageError::drawingCancelled);
    installation->library().close();
    EXPECT_TRUE(installation->library().isClosed());
}

// Only a regular file within the size limit is read: a FIFO would hold its
// import slot in open, a link to a device would be read and hashed for
// ever, a huge file would be read whole into memory. Each ends with its
// reason in the batch, and the batch ends.
TEST_F(ImportQueue, OnlyRegularFilesWithinTheLimitAreRead)
{
    const QString folder = testsupport::freshDir(name + QStringLiteral("-in"));
    const auto fifo = [&](const QString &file) {
        ASSERT_EQ(::mkfifo(QFile::encodeName(folder + QLatin1Char('/') + file).constData(), 0600), 0);
    };
    const auto linkToZero = [&](const QString &file) {
        ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), folder + QLatin1Char('/') + file));
    };
    // Sparse: the size without the disk space.
    const auto huge = [&](const QString &file) {
        QFile f(folder + QLatin1Char('/') + file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(tavrel::import::kMaxImportBytes + 1));
    };
    struct Case
    {
        const char *file;
        std::function<void(const QString &)> make;
        const char *error;
    };
    const Case cases[] = {
        {"pipe.pdf", fifo, "Only regular files can be imported"},
        {"zero.pdf", linkToZero, "Only regular files can be imported"},
        {"huge.pdf", huge, "The file is larger than an import may be (100 MB)"},
        {"pipe.json", fifo, "Only regular files can be imported"},
        {"zero.json", linkToZero, "Only regular files can be imported"},
        {"huge.json", huge, "The file is larger than an import may be (100 MB)"},
    };
    QList<QUrl> urls;
    for (const Case &c : cases) {
        c.make(QString::fromLatin1(c.file));
        urls << QUrl::fromLocalFile(folder + QLatin1Char('/') + QString::fromLatin1(c.file));
    }
    const auto session = manualSession();
    ASSERT_TRUE(runBatch(installation->importer(), urls, session, 60000));
    const QStringList errors = session->errorMessages();
    for (const Case &c : cases)
        EXPECT_TRUE(errors.contains(QString::fromLatin1(c.file) + QStringLiteral(": ") + QString::fromLatin1(c.error)))
            << c.file << "\n" << errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(session->importCount(), 0);
    EXPECT_TRUE(storedDocuments(installation->library()).empty());
    EXPECT_EQ(storedFileCount(root, QStringLiteral("assets")), 0);
}

// An attached invoice file is unpacked only up to its limit: a few
// compressed bytes could otherwise unfold to gigabytes in memory. Larger
// ones refuse the PDF with their reason.
TEST_F(ImportQueue, AttachedFilesAreReadOnlyWithinTheLimit)
{
    constexpr qsizetype kLimit = 16 * 1024 * 1024;
    struct Case
    {
        const char *file;
        qsizetype attachedBytes;
        QStringList errors;
        int imported;
    };
    const Case cases[] = {
        {"within.pdf", 4096, {}, 1},
        {"oversized.pdf", kLimit + 1, {QStringLiteral("oversized.pdf: The file attached to the PDF is larger than an import may be (16 MB)")}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const QString folder = testsupport::freshDir(name + QStringLiteral("-") + QString::fromLatin1(c.file));
        const QByteArray head = "<?xml version=\"1.0\"?><x>";
        const QByteArray tail = "</x>\n";
        const QByteArray attached = head + QByteArray(c.attachedBytes - head.size() - tail.size(), ' ') + tail;
        ASSERT_EQ(attached.size(), c.attachedBytes);
        const QString path = fileWith(folder, QString::fromLatin1(c.file), pdfWithAttachedInvoice(attached));
        const auto session = manualSession();
        ASSERT_TRUE(runBatch(installation->importer(), {QUrl::fromLocalFile(path)}, session));
        EXPECT_EQ(session->errorMessages(), c.errors);
        EXPECT_EQ(session->importCount(), c.imported);
    }
}

// A library on a read-only mount refuses each import with that reason, not
// as a file that "could not be stored", and before any record is made.
TEST_F(ImportQueue, AReadOnlyLibrarySaysSo)
{
    const QString folder = folderWith(name + QStringLiteral("-in"), {QStringLiteral("invoices/doc-01.pdf")});
    installation->library().sync()->waitForWrites();
    const auto mount = [](const QStringList &arguments) {
        QProcess process;
        process.start(QStringLiteral("mount"), arguments);
        return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    };
    if (!mount({QStringLiteral("--bind"), root, root}))
        GTEST_SKIP() << "this test needs to mount the library folder read-only";
    const bool readOnly = mount({QStringLiteral("-o"), QStringLiteral("remount,bind,ro"), root});
    const int before = storedFileCount(root, QStringLiteral("transactions"));
    const auto session = manualSession();
    const bool ran = readOnly && runBatch(installation->importer(), urlsOf(folder), session);
    installation->library().sync()->waitForWrites();
    const int after = storedFileCount(root, QStringLiteral("transactions"));
    ASSERT_TRUE(mount({QStringLiteral("-o"), QStringLiteral("remount,bind,rw"), root}) || !readOnly);
    QProcess::execute(QStringLiteral("umount"), {root});
    ASSERT_TRUE(readOnly);
    ASSERT_TRUE(ran);
    EXPECT_EQ(session->errorMessages(), QStringList{QStringLiteral("doc-01.pdf: The library cannot be written to")});
    EXPECT_EQ(after, before);
    EXPECT_TRUE(storedDocuments(installation->library()).empty());
}

// What the import logs of a document: keys and sizes, never its text, its
// IBAN or its amounts.
TEST_F(ImportQueue, LogKeepsNoDocumentTextIbanOrAmount)
{
    librarytest::LogScope scope;
    const QString folder = folderWith(name + QStringLiteral("-in"), {QStringLiteral("invoices/doc-01.pdf")});
    ASSERT_TRUE(runBatch(installation->importer(), urlsOf(folder)));
    ASSERT_TRUE(documentTitled(installation->library(), QStringLiteral("doc-01.pdf")));
    const char *secrets[] = {"DE42391011389955515618", "DE42 3910", "4213.81", "4.213,81", "Feinkost", "Rechnungsbetrag"};
    for (const QString &line : scope.log->lines())
        for (const char *secret : secrets)
            EXPECT_FALSE(line.contains(QLatin1String(secret))) << line.toStdString();
}

// Replacing one document's file keeps that document on failure and asks
// before a duplicate; the other files of the same batch stay new imports,
// selected after their import.
TEST_F(ImportQueue, ReplacingAFileChangesOnlyItsOwnOperation)
{
    tavrel::import::KVImport &importer = installation->importer();
    const QString existing = librarytest::addDocument(installation->library(), QStringLiteral("Existing"));
    const QString folder = folderWith(name + QStringLiteral("-in"), {QStringLiteral("invoices/doc-01.pdf")});
    fileWith(folder, QStringLiteral("broken.pdf"), "no pdf");
    QStringList selected;
    const auto connection = QObject::connect(&importer, &tavrel::import::KVImport::documentImported,
                                             [&](const QString &uid, bool chosen) {
                                                 if (chosen)
                                                     selected << uid;
                                             });
    const auto session = manualSession();
    std::vector<std::shared_ptr<tavrel::import::KVImportOperation>> operations;
    for (const auto &[file, uid] : {std::pair<QString, std::optional<QString>>{QStringLiteral("broken.pdf"), existing},
                                    {QStringLiteral("doc-01.pdf"), std::nullopt}}) {
        auto op = std::make_shared<tavrel::import::KVImportOperation>(importer.session(), importer.webContentRenderer());
        op->importSession = session;
        op->objectUID = uid;
        op->url = QUrl::fromLocalFile(folder + QLatin1Char('/') + file);
        operations.push_back(op);
        importer.addImportOperation(op);
    }
    for (const auto &op : operations)
        op->waitUntilFinished();
    ASSERT_TRUE(testsupport::spinUntil([&] { return !selected.isEmpty(); }));
    QObject::disconnect(connection);
    EXPECT_EQ(session->errorMessages().size(), 1);
    // The replaced document survives the failed replacement.
    EXPECT_TRUE(tavrel::model::DocumentSchema::qzGetRecord(installation->library().moc().get(), existing));
    const auto imported = documentTitled(installation->library(), QStringLiteral("doc-01.pdf"));
    ASSERT_TRUE(imported);
    EXPECT_EQ(selected, QStringList{imported->uid});
}

// While the main thread is busy elsewhere and takes no save, the imports
// whose saves wait for it hold no import thread: the files after them are
// read and recognised meanwhile (each notes its start in the journal before
// its document goes to the main thread). Once the main thread turns, every
// file is stored.
TEST_F(ImportQueue, FilesGoOnWhileTheMainThreadTakesNoSave)
{
    tavrel::import::KVImport &importer = installation->importer();
    // The first batch sets the queue up as the program's start does.
    const QString first = folderWith(name + QStringLiteral("-first"), {QStringLiteral("invoices/doc-01.pdf")});
    ASSERT_TRUE(runBatch(importer, urlsOf(first)));
    QFile source(first + QStringLiteral("/doc-01.pdf"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray pdf = source.readAll();
    const int files = 2 * tavrel::import::importWorkers() + 1;
    const QString folder = testsupport::freshDir(name + QStringLiteral("-copies"));
    for (int i = 0; i < files; ++i)
        fileWith(folder, QStringLiteral("copy-%1.pdf").arg(i), pdf + "\n%copy " + QByteArray::number(i) + "\n");

    bool ended = false;
    tavrel::import::ImportBatch batch;
    batch.urls = urlsOf(folder);
    importer.submit(batch, manualSession(), [&](bool) { ended = true; });
    tavrel::library::ImportJournal &journal = importer.session()->importJournal();
    // This thread serves nothing while it waits.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    size_t begun = 0;
    while (begun < size_t(files) && std::chrono::steady_clock::now() < deadline) {
        begun = journal.entries().size();
        std::this_thread::yield();
    }
    EXPECT_EQ(begun, size_t(files));
    ASSERT_TRUE(testsupport::spinUntil([&] { return ended; }, 180000));
    const auto stored = storedDocuments(installation->library());
    EXPECT_EQ(stored.size(), size_t(files) + 1);
    EXPECT_TRUE(std::none_of(stored.begin(), stored.end(), [](const StoredDocument &doc) { return doc.busy; }));
    EXPECT_TRUE(journal.entries().empty());
}

// The duplicate question, unanswered, does not hold the import: once its
// deadline passed the duplicate stays out, and an answer given later
// changes nothing.
TEST_F(ImportQueue, UnansweredDuplicateQuestionLeavesTheFileOutAtItsDeadline)
{
    // A person slow to answer sits at the library: it is opened again with
    // them, who let go once the operation asked about has finished.
    const auto asked = std::make_shared<std::weak_ptr<tavrel::import::KVImportOperation>>();
    const auto person = std::make_shared<HeldAlertPresenter>(
        [asked] {
            const auto op = asked->lock();
            return op && op->isFinished();
        },
        std::chrono::seconds(20));
    installation.reset();
    installation = std::make_unique<ImportInstallation>(name + QStringLiteral("-held"), root, LibraryKind::plain,
                                                        nullptr, person);
    ASSERT_TRUE(installation->opened.library && installation->library().isReady());
    tavrel::import::KVImport &importer = installation->importer();
    const QString folder = folderWith(name + QStringLiteral("-in"), {QStringLiteral("invoices/doc-01.pdf")});
    const QUrl file = QUrl::fromLocalFile(folder + QStringLiteral("/doc-01.pdf"));
    ASSERT_TRUE(runBatch(importer, {file}));
    ASSERT_TRUE(documentTitled(installation->library(), QStringLiteral("doc-01.pdf")));
    const QString existing = librarytest::addDocument(installation->library(), QStringLiteral("Existing"));

    auto op = std::make_shared<tavrel::import::KVImportOperation>(importer.session(), importer.webContentRenderer());
    op->importSession = manualSession();
    op->objectUID = existing;
    op->url = file;
    *asked = op;
    tavrel::import::KVImportOperation::setDuplicateQuestionDeadline(std::chrono::milliseconds(500));
    importer.addImportOperation(op);
    const bool finished = testsupport::spinUntil([&] { return op->isFinished(); }, 60000);
    tavrel::import::KVImportOperation::setDuplicateQuestionDeadline(std::chrono::minutes(2));
    ASSERT_TRUE(finished);
    EXPECT_EQ(person->asked(), 1);
    EXPECT_TRUE(person->answeredLate());
    EXPECT_EQ(op->outcome(), tavrel::import::ImportOutcome::skipped);
    const auto doc = documentTitled(installation->library(), QStringLiteral("Existing"));
    ASSERT_TRUE(doc);
    EXPECT_TRUE(doc->asset.isEmpty());
}

TEST_F(ImportQueue, StopAllCancelsWaitingWorkAndReportsAnEmptyQueueFromTheBackground)
{
    tavrel::import::KVImport &importer = installation->importer();
    importer.importQueue().setSuspended(true);
    const QString folder = folderWith(name + QStringLiteral("-in"), {QStringLiteral("invoices/doc-01.pdf")});
    importer.addImport(urlsOf(folder), manualSession());
    ASSERT_GT(importer.importQueue().operationCount(), 0);
    std::atomic<bool> called{false};
    std::atomic<bool> onMain{true};
    const QThread *mainThread = QThread::currentThread();
    EXPECT_TRUE(importer.stopAll([&] {
        onMain = QThread::currentThread() == mainThread;
        called = true;
    }));
    importer.importQueue().setSuspended(false);
    ASSERT_TRUE(testsupport::spinUntil([&] { return called.load(); }, 20000));
    EXPECT_FALSE(onMain);
    EXPECT_EQ(importer.importQueue().operationCount(), 0);
    EXPECT_TRUE(storedDocuments(installation->library()).empty());
}

// The feature script's context is kept for the thread's next import; a
// context is never in use on two threads, nor twice at once on one (the
// engine's collector halts every thread that ran a context's scripts).
TEST(ImportScriptContexts, EachThreadKeepsItsOwnAndAUseWithinAUseGetsAnother)
{
    using Pool = tavrel::import::ScriptContextPool<tavrel::recognition::JavascriptFeaturesAPI>;
    const tavrel::recognition::JavascriptFeaturesAPI *kept = nullptr;
    {
        const auto outer = Pool::take();
        const auto inner = Pool::take();
        EXPECT_NE(&*outer, &*inner);
        EXPECT_TRUE((*outer).isInitialized());
        EXPECT_TRUE((*inner).isInitialized());
        kept = &*inner; // given back first, so it is the one kept
    }
    {
        const auto again = Pool::take();
        EXPECT_EQ(&*again, kept);
    }
    const auto *onAnotherThread = std::async(std::launch::async, [] {
                                      const auto lease = Pool::take();
                                      EXPECT_TRUE((*lease).isInitialized());
                                      return &*lease;
                                  }).get();
    EXPECT_NE(onAnotherThread, kept);
    const auto last = Pool::take();
    EXPECT_EQ(&*last, kept);
}
