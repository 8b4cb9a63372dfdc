/*
 * Sets up an installation that imports into a real library and reads back what was stored.
 * makeImportLibrary() writes the folder, ImportInstallation opens it with ImportModules attached
 * and switches on the settings the import tests count on, and runBatch() then pushes files through
 * the importer until their batch ends. storedDocuments() copies the resulting records into plain
 * values, which stay usable after the record context has changed or gone.
 */
#include "support/importfixture.h"

#include "import/queue/kvimportsession.h"

#include "model/records/documentschema.h"
#include "model/records/documenttags.h"
#include "model/records/documentvalues.h"
#include "model/context/managedobjectcontext.h"
#include "model/predicates/predicate.h"
#include "model/records/settingsrecords.h"
#include "model/records/settingsschema.h"
#include "model/records/tagschema.h"
#include "sync/qzsyncmanager.h"
#include "support/heldmodifierkeys.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSignalSpy>

namespace importtest {

QString makeImportLibrary(const QString &name, LibraryKind kind)
{
    librarytest::LibrarySpec spec;
    if (kind == LibraryKind::sealed)
        spec.password = QString::fromLatin1(kSealedPassword);
    return librarytest::makeLibraryFolder(name, spec);
}

ImportInstallation::ImportInstallation(const QString &name, const QString &root, LibraryKind kind,
                                       std::shared_ptr<const tavrel::import::WebContentRenderer> web,
                                       std::shared_ptr<tavrel::foundation::QzAlertPresenter> alerts,
                                       std::chrono::milliseconds importDeadline)
    : device(std::make_unique<librarytest::Device>(name))
{
    // Without a presenter the device keeps its scripted one, which is the one ImportLibraryTest
    // reads its alerts from.
    if (alerts)
        device->alerts = std::move(alerts);
    // openLibrary() takes the deadline and the module factory out of the device through
    // environment(), so both must be set before it is called.
    device->importDeadline = importDeadline;
    device->makeModules = [web](tavrel::library::KVTavrelLibrary &library) -> std::unique_ptr<tavrel::library::LibraryModules> {
        return std::make_unique<tavrel::import::ImportModules>(library, noModifierKeys(), web);
    };
    QStringList passwords;
    if (kind == LibraryKind::sealed)
        passwords << QString::fromLatin1(kSealedPassword);
    opened = librarytest::openLibrary(*device, root, passwords);
    // A library that did not become ready gets no settings, no notifier and no resumed imports;
    // the caller has to check isReady().
    if (opened.library && opened.library->isReady()) {
        // The found currency counts and duplicates are looked for, as most
        // users set them.
        const auto moc = opened.library->moc();
        tavrel::model::qzSettingsSingleton(moc.get())->setSFeatureCurrency(true);
        tavrel::model::qzSettingsSingleton(moc.get())->setSDuplicateDetection(true);
        moc->qzSaveAndHandleError();
        // The notifier goes in before the imports resume, so that it is there for whatever they
        // report.
        importer().setNotifier(notifier);
        importer().resumeImports();
    }
}

tavrel::import::KVImport &ImportInstallation::importer()
{
    return tavrel::import::ImportModules::of(library())->importModule();
}

QString folderWith(const QString &name, const QStringList &dataFiles)
{
    const QString folder = testsupport::freshDir(name);
    // Only the last part of each path is kept, and QFile::copy() does not overwrite: of "a/x.pdf"
    // and "b/x.pdf" the first one stays.
    for (const QString &file : dataFiles)
        QFile::copy(testsupport::dataPath(file), folder + QLatin1Char('/') + QFileInfo(file).fileName());
    return folder;
}

QString fileWith(const QString &folder, const QString &fileName, const QByteArray &bytes)
{
    QDir().mkpath(folder);
    QFile file(folder + QLatin1Char('/') + fileName);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return file.fileName();
}

bool runBatch(tavrel::import::KVImport &importer, const QList<QUrl> &urls, tavrel::import::ImportSessionPtr session,
              int timeoutMs)
{
    if (!session) {
        session = std::make_shared<tavrel::import::KVImportSession>(noModifierKeys());
        session->isManualMode = true;
    }
    bool finished = false;
    const QString id = session->id();
    // Connected before addImport(), so a batch that finishes at once is not missed. The id is
    // compared because other batches of the same importer send this signal too.
    const auto connection = QObject::connect(&importer, &tavrel::import::KVImport::batchFinished,
                                             [&](const QString &done) { finished = finished || done == id; });
    importer.addImport(urls, session);
    const bool ok = testsupport::spinUntil([&] { return finished; }, timeoutMs);
    // The lambda refers to locals of this call, so it must be gone before returning, also after a
    // timeout.
    QObject::disconnect(connection);
    // Waits for the writes as well, so that a test looking into the library folder next finds what
    // the batch saved.
    if (const auto library = importer.library())
        library->sync()->waitForWrites();
    return ok;
}

std::vector<StoredDocument> storedDocuments(tavrel::library::KVTavrelLibrary &library)
{
    std::vector<StoredDocument> out;
    const auto moc = library.moc();
    for (auto *doc : moc->qzFetchRecords<tavrel::model::DocumentSchema>(tavrel::model::Predicate::truePredicate())) {
        StoredDocument d;
        d.uid = doc->uid();
        d.title = doc->title();
        // An amount the record lacks stays nullopt, which keeps it apart from a stored zero.
        if (const auto gross = doc->gross())
            d.gross = gross->toString();
        if (const auto tax = doc->tax())
            d.tax = tax->toString();
        d.currency = doc->currencyCode();
        d.date = doc->date().date();
        d.iban = doc->iban();
        d.ocr = doc->ocr();
        d.busy = doc->busy();
        d.deleted = doc->deleted_().value_or(false);
        d.asset = doc->asset();
        d.assetOriginal = doc->assetOriginal();
        for (auto *tag : tavrel::model::qzTags(*doc))
            d.tags << tag->title();
        d.statusCode = doc->statusCode();
        d.content = doc->content();
        out.push_back(d);
    }
    return out;
}

std::optional<StoredDocument> documentTitled(tavrel::library::KVTavrelLibrary &library, const QString &title)
{
    for (const StoredDocument &d : storedDocuments(library))
        if (d.title == title && !d.deleted)
            return d;
    // Deleted documents are passed over; with equal titles the first one fetched wins.
    return std::nullopt;
}

int storedFileCount(const QString &root, const QString &folder)
{
    int count = 0;
    // Subfolders are searched too, and a folder that does not exist counts as 0.
    QDirIterator it(root + QLatin1Char('/') + folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++count;
    }
    return count;
}

void ImportLibraryTest::SetUp()
{
    // Parameterized tests carry a slash in their name, which would split the folder name:
    // "imports/1" becomes "imports-1" and its library folder "imports-1-lib".
    name = QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()).replace(QLatin1Char('/'), QLatin1Char('-'));
    root = makeImportLibrary(name + QStringLiteral("-lib"), GetParam());
    first = std::make_unique<ImportInstallation>(name + QStringLiteral("-a"), root, GetParam(), web);
    alerts = first->device->scriptedAlerts;
    // The pointer is tested first because library() dereferences it.
    ASSERT_TRUE(first->opened.library && first->library().isReady());
}

} // namespace importtest
