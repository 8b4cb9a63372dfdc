#include "import/operation/kvimportoperation.h"
#include "import/operation/importfile.h"
#include "import/operation/importtypes.h"
#include "import/operation/earlyasset.h"
#include "import/operation/importassets.h"
#include "import/operation/importpopulate.h"
#include "import/operation/scriptcontextpool.h"
#include "import/convert/importocr.h"
#include "storage/storagecontract.h"
#include "import/importcontract.h"
#include "import/queue/importmodules.h"

#include "library/importjournal.h"
#include "library/librarysession.h"

#include "foundation/log.h"
#include "foundation/mainthread.h"
#include "foundation/operationqueueoperation.h"
#include "foundation/qzfiles.h"
#include "foundation/qztypes.h"
#include "model/records/contactschema.h"
#include "model/predicates/corepredicates.h"
#include "model/records/documentcontacts.h"
#include "model/records/documentschema.h"
#include "model/records/documentvalues.h"
#include "model/context/kvprivatemanagedobjectcontext.h"
#include "model/context/libraryassets.h"
#include "model/records/settingsrecords.h"
#include "recognition/foundextraction.h"
#include "recognition/javascriptfeaturesapi.h"
#include "recognition/recordglue.h"
#include "storage/qzlibraryassets.h"
#include "storage/qzstorage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <utility>

#include <unistd.h>

namespace tavrel::import {

using tavrel::model::DocumentSchema;

namespace {

std::optional<QString> textValue(const QVariantMap &map, const QString &key)
{
    const QVariant v = map.value(key);
    if (v.typeId() != QMetaType::QString)
        return std::nullopt;
    return v.toString();
}

std::optional<QString> foundValue(const QVariant &item, const QString &type)
{
    if (item.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = item.toMap();
    if (textValue(map, QStringLiteral("type")) != type)
        return std::nullopt;
    const auto value = textValue(map, QStringLiteral("value"));
    if (!value)
        return std::nullopt;
    QString compact = *value;
    compact.removeIf([](QChar c) { return c.isSpace(); });
    return compact.toUpper();
}

// The uid of the one live contact whose field is among the found values.
template <class Apply>
std::optional<QString> uniqueContact(tavrel::model::ManagedObjectContext &moc, const QVariantList &found, const QString &type,
                                     const QString &field, Apply apply)
{
    QStringList values;
    for (const QVariant &item : found)
        if (const auto v = foundValue(item, type))
            values << *v;
    if (values.isEmpty())
        return std::nullopt;
    const auto contacts = moc.qzFetchRecords<tavrel::model::ContactSchema>(
        tavrel::model::qzPredicateExcludingDeleted(field + QStringLiteral(" IN %@"), {QVariant(values)}));
    if (contacts.size() != 1)
        return std::nullopt;
    apply(*contacts.first());
    const QString uid = contacts.first()->uid();
    return uid.isEmpty() ? std::nullopt : std::optional<QString>(uid);
}

} // namespace

std::optional<QByteArray> readStoredAsset(const tavrel::library::SessionLink &library, const QString &assetUrl)
{
    const auto session = library.session();
    return session ? readStoredAsset(*session, assetUrl) : std::nullopt;
}

std::optional<QByteArray> readStoredAsset(const tavrel::library::LibrarySession &library, const QString &assetUrl)
{
    const auto info = tavrel::storage::assetInfoFromAssetUrl(assetUrl);
    const auto &storage = library.storage();
    if (!info || !storage)
        return std::nullopt;
    try {
        auto bytes = storage->read(storage->numberedPath(QString(tavrel::storage::contract::assetsFolder), info->clientId, info->index), false, true);
        if (!bytes || !tavrel::storage::verifyAssetChecksum(*bytes, info->checksum))
            return std::nullopt;
        return bytes;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

std::optional<QVariantMap> KVImportOperation::recognise(ImportContent &content, const ImportRecord &record,
                                                        tavrel::model::KVPrivateManagedObjectContext &moc) const
{
    QZ_LOG_INFO(QStringLiteral("#import Process ") + (url ? url->fileName() : QStringLiteral("unknown")) +
                QStringLiteral(" with uti=") + importUTI.value_or(content.type.isEmpty() ? QStringLiteral("unknown") : content.type));
    checkCancelled();
    QStringList pageTexts;
    std::optional<QVariantMap> features = extractFeatures(content, record, moc, &pageTexts);
    checkCancelled();
    if (!importtypes::conforms(content.type, importtypes::pdf))
        return features;
    // The feature script's reading of the PDF gave every page's own text:
    // where each carries text, recognition would keep every page as it is,
    // and opening the PDF again only to find that out cost an import of a
    // text PDF more than a third of its time.
    if (!pageTexts.isEmpty() && std::all_of(pageTexts.cbegin(), pageTexts.cend(), carriesOwnText))
        return features;
    // Each page is judged by its own text, so the scanned pages behind a
    // text page are read as well; a PDF whose every page carries text comes
    // back unread.
    const tavrel::model::SettingsSchema *settings = this->settings(moc);
    const int wordPages = settings ? std::max(1, tavrel::model::qzFeaturePages(*settings)) : 3;
    auto rebuilt = performOCR(content.data, content.type, [this] { return stopRequested(); }, wordPages);
    checkCancelled();
    if (!rebuilt) {
        // The source PDF stays the document's file; it only lacks the text.
        QZ_LOG_WARNING(QStringLiteral("#import Text recognition gave no PDF, keeping the source PDF"));
        return features;
    }
    if (rebuilt->recognisedPages == 0)
        return features;
    content.data = rebuilt->pdf;
    content.recognised = std::move(rebuilt->found);
    if (record.doc)
        record.doc->setOcr(true);
    // Features read on the text pages alone miss what the recognised pages
    // hold: the whole document is read again. Where that finds nothing (the
    // recognition read nothing on the pages), the features found on the
    // PDF's own text stay, however few its letters.
    std::optional<QVariantMap> ownTextFeatures = std::exchange(features, std::nullopt);
    features = extractFeatures(content, record, moc);
    if (!features)
        features = std::move(ownTextFeatures);
    return features;
}

std::optional<QVariantMap> KVImportOperation::extractFeatures(const ImportContent &content, const ImportRecord &record,
                                                              tavrel::model::KVPrivateManagedObjectContext &moc,
                                                              QStringList *pageTexts) const
{
    if (content.data.isEmpty())
        return std::nullopt;
    const tavrel::model::SettingsSchema *settings = this->settings(moc);
    const QString currency = record.doc ? tavrel::model::defaultCurrencyCode(*record.doc) : QStringLiteral("USD");
    const tavrel::recognition::FeatureLibrary library = tavrel::recognition::RecordGlue::featureLibrary(currency, settings);
    const auto lease = ScriptContextPool<tavrel::recognition::JavascriptFeaturesAPI>::take();
    tavrel::recognition::JavascriptFeaturesAPI &api = *lease;
    // Recognised words are read as the recognition found them, not again out
    // of the rebuilt page.
    auto features = content.recognised ? api.parseFeaturesForFoundDocument(*content.recognised, &library)
                                       : api.parseFeaturesForImport(content.data, &library,
                                                                    tavrel::recognition::FoundExtraction::documentExtractor(pageTexts));
    if (!features || features->isEmpty())
        return std::nullopt;
    return features;
}

void KVImportOperation::applyFoundValues(const QVariantMap &features, const ImportContent &content, ImportRecord &record,
                                         tavrel::model::KVPrivateManagedObjectContext &moc) const
{
    if (features.isEmpty() || !record.doc)
        return;
    const auto text = textValue(features, QStringLiteral("text"));
    if (!text || text->trimmed().size() < 9)
        return;
    DocumentSchema &doc = *record.doc;
    if (record.replacesExisting) {
        doc.setContent(*text);
        doc.setMetaData(tavrel::recognition::RecordGlue::matchingKey(doc));
        return;
    }
    // The values keep the script's text: populating sets it as the content
    // with its matching key.
    const bool ocr = doc.ocr();
    if (content.eInvoice)
        populateDoc(withEInvoiceValues(features, *content.eInvoice), doc, false, true, settings(moc));
    else
        populateDoc(features, doc, false, false, settings(moc));
    // The feature script reports on the text it read, not on how the text
    // came to be: a recognised page stays marked as recognised.
    if (ocr)
        doc.setOcr(true);
    std::optional<QString> contact;
    const QVariant found = features.value(QStringLiteral("found"));
    if (found.typeId() == QMetaType::QVariantList) {
        const QVariantList items = found.toList();
        // The account an e-invoice names stays the document's, whichever
        // contact the page's accounts point to.
        const bool ibanStated = content.eInvoice && eInvoiceStatesAccount(*content.eInvoice);
        contact = uniqueContact(moc, items, QStringLiteral("iban"), QStringLiteral("iban"),
                                [&](const tavrel::model::ContactSchema &c) {
                                    if (!ibanStated)
                                        doc.setIban(c.iban());
                                });
        if (!contact)
            contact = uniqueContact(moc, items, QStringLiteral("vatid"), QStringLiteral("vatId"),
                                    [](const tavrel::model::ContactSchema &) {});
    }
    if (!contact)
        contact = tavrel::model::qzContactUidFromSimilarDocument(doc);
    if (contact)
        tavrel::model::qzAssignContact(doc, contact, false, true);
}

namespace {

bool assetIsStored(const tavrel::library::LibrarySession &library, const QString &assetUrl)
{
    return readStoredAsset(library, assetUrl).has_value();
}

std::optional<QString> storeVerified(const tavrel::library::LibrarySession &library, const QByteArray &bytes, const QString &name,
                                     const std::optional<QString> &type, const QString &current,
                                     const std::optional<QString> &journalUid)
{
    // Noted before the file is written: a run killed right after the write
    // leaves a file the next opening must know of to remove it.
    tavrel::library::ImportJournal *journal = journalUid ? &library.importJournal() : nullptr;
    const auto stored = library.assets().store(bytes, name, type, current.isEmpty() ? std::nullopt : std::optional<QString>(current),
                                      [&](const QString &url) {
                                          if (journal)
                                              journal->noteStoredAsset(*journalUid, url);
                                      });
    if (!stored || !assetIsStored(library, *stored))
        return std::nullopt;
    return stored;
}

// Notes an address in the import's journal before its file can appear:
// a run killed right after leaves a file the next opening must know of.
std::function<void(const QString &)> journalNote(const tavrel::library::LibrarySession &library,
                                                 const std::optional<QString> &journalUid)
{
    tavrel::library::ImportJournal *journal = journalUid ? &library.importJournal() : nullptr;
    return [journal, journalUid](const QString &url) {
        if (journal)
            journal->noteStoredAsset(*journalUid, url);
    };
}

// The early PDF staged with its index reserved and noted, so that keeping it
// costs the import no more than its move.
std::optional<tavrel::storage::QzStagedAsset> stageEarly(const tavrel::library::LibrarySession &library, const QByteArray &bytes,
                                                         const QString &name, const std::optional<QString> &journalUid,
                                                         const std::optional<QString> &checksum)
{
    const auto &assets = library.libraryAssets();
    if (!assets)
        return std::nullopt;
    auto staged = assets->qzAssetStage(bytes, name, QStringLiteral("application/pdf"), true, checksum);
    if (staged)
        assets->qzAssetReserveIndex(*staged, journalNote(library, journalUid));
    return staged;
}

std::optional<QString> placeStaged(const tavrel::library::LibrarySession &library, const tavrel::storage::QzStagedAsset &staged,
                                   const std::optional<QString> &journalUid)
{
    const auto &assets = library.libraryAssets();
    return assets ? assets->qzAssetPlaceStaged(staged, journalNote(library, journalUid)) : std::nullopt;
}

} // namespace

bool libraryIsWritable(const tavrel::library::LibrarySession &library)
{
    const auto &assets = library.libraryAssets();
    if (!assets || !assets->libraryPath())
        return true;
    // access() answers for the file system as well: a read-only mount
    // refuses even a process that may write everywhere else.
    return ::access(QFile::encodeName(*assets->libraryPath()).constData(), W_OK) == 0;
}

void EarlyAsset::start(QByteArray bytes, Stage stage, Place place, Discard discard)
{
    drop();
    m_state = std::make_shared<State>();
    m_state->bytes = std::move(bytes);
    m_state->stage = std::move(stage);
    m_place = std::move(place);
    m_discard = std::move(discard);
    tavrel::foundation::qzOperationThreadPool().start([state = m_state] { run(*state); });
}

void EarlyAsset::run(State &state)
{
    {
        std::lock_guard guard(state.lock);
        if (state.claimed)
            return;
        state.claimed = true;
    }
    // The staging's closure holds the library's session: released here, on
    // whichever thread staged, not by the last holder of the state.
    const Stage stage = std::move(state.stage);
    std::optional<Staged> staged;
    std::exception_ptr failure;
    try {
        staged = stage();
    } catch (...) {
        // Nothing may leave a pool thread: the import gets it at take(), as
        // it would have from a write of its own.
        failure = std::current_exception();
    }
    std::lock_guard guard(state.lock);
    state.staged = std::move(staged);
    state.failure = failure;
    state.done = true;
    state.finished.notify_all();
}

std::optional<EarlyAsset::Staged> EarlyAsset::finish(bool write)
{
    if (!m_state)
        return std::nullopt;
    const std::shared_ptr<State> state = std::exchange(m_state, nullptr);
    std::unique_lock guard(state->lock);
    if (!state->claimed) {
        state->claimed = true;
        // The pool's task, should it run later, finds nothing to stage and
        // holds nothing of the library.
        const Stage stage = std::move(state->stage);
        guard.unlock();
        return write ? stage() : std::nullopt;
    }
    state->finished.wait(guard, [&] { return state->done; });
    if (state->failure && write)
        std::rethrow_exception(state->failure);
    return state->staged;
}

void EarlyAsset::discard(const Discard &discard, const Staged &staged) const
{
    if (!discard)
        return;
    // Also called while an import's failure unwinds, where nothing may be
    // thrown: a staged file that cannot be removed stays until the next
    // start, and the log says so.
    try {
        discard(staged);
    } catch (const std::exception &) {
        QZ_LOG_WARNING(QStringLiteral("#import A staged file the import did not keep could not be removed"));
    }
}

std::optional<QString> EarlyAsset::take()
{
    const Place place = std::exchange(m_place, nullptr);
    const Discard discardStaged = std::exchange(m_discard, nullptr);
    const auto staged = finish(true);
    if (!staged)
        return std::nullopt;
    std::optional<QString> url;
    try {
        url = place ? place(*staged) : std::nullopt;
    } catch (...) {
        discard(discardStaged, *staged);
        throw;
    }
    if (!url)
        discard(discardStaged, *staged);
    return url;
}

void EarlyAsset::drop()
{
    m_place = nullptr;
    const Discard discardStaged = std::exchange(m_discard, nullptr);
    if (const auto staged = finish(false))
        discard(discardStaged, *staged);
}

namespace {

QString sourceFileName(const ImportSource &source)
{
    return source.path ? tavrel::foundation::qzGetLastPathComponent(*source.path).value_or(*source.path) : QStringLiteral("unnamed");
}

QString pdfAssetName(const ImportSource &source)
{
    const QString base = sourceFileName(source);
    return base.toLower().endsWith(QLatin1String(".pdf")) ? base : base + QStringLiteral(".pdf");
}

} // namespace

void KVImportOperation::startStoringAsset(const ImportSource &source, const ImportContent &content, const ImportRecord &record,
                                          EarlyAsset &early) const
{
    // Only a new document's PDF stored as the file brought it: the original
    // of a converted file and the replacement of an existing document's file
    // are written in their turn.
    if (!record.doc || record.replacesExisting || !record.doc->asset().isEmpty() || !source.bytes
        || !importtypes::conforms(content.type, importtypes::pdf) || content.data.isEmpty() || content.data != *source.bytes)
        return;
    // Staged only where it moves in by a rename; elsewhere the file is
    // written in its turn, once it is known to stay.
    const std::shared_ptr<tavrel::storage::QzLibraryAssets> assets = m_session->libraryAssets();
    if (!assets || !assets->stagingFolder())
        return;
    std::shared_ptr<tavrel::library::LibrarySession> library = m_session;
    early.start(
        content.data,
        [library, bytes = content.data, name = pdfAssetName(source), journalUid = record.journalUid,
         checksum = source.checksumOf(content.data)] { return stageEarly(*library, bytes, name, journalUid, checksum); },
        [library, journalUid = record.journalUid](const EarlyAsset::Staged &staged) {
            return placeStaged(*library, staged, journalUid);
        },
        [](const EarlyAsset::Staged &staged) { tavrel::storage::QzLibraryAssets::discardStaged(staged); });
}

void KVImportOperation::storeAssets(const ImportSource &source, const ImportContent &content, ImportRecord &record,
                                    EarlyAsset &early) const
{
    DocumentSchema &doc = *record.doc;
    const tavrel::library::LibrarySession &library = librarySession();
    const QString previousAsset = doc.asset();
    // Recognition that rebuilt the PDF leaves the early write unused.
    std::optional<QString> asset;
    if (early.holds(content.data) && previousAsset.isEmpty()) {
        asset = early.take();
    } else {
        early.drop();
        asset = storeVerified(library, content.data, pdfAssetName(source), QStringLiteral("application/pdf"), previousAsset,
                              record.journalUid);
    }
    if (!asset) {
        QZ_LOG_WARNING(QStringLiteral("#import Storing the document file failed"));
        throw ImportError(libraryIsWritable(library) ? ImportErrorCode::assetStoreFailed : ImportErrorCode::libraryReadOnly);
    }
    doc.setAsset(*asset);
    QZ_LOG_DEBUG(QStringLiteral("#import originalUTI=") + source.type.value_or(QStringLiteral("nil")) +
                 QStringLiteral(" data=") + (source.bytes ? QStringLiteral("exists") : QStringLiteral("nil")) +
                 QStringLiteral(", mime"));
    if (source.type && source.bytes && *source.bytes != content.data) {
        std::optional<QString> mime;
        if (source.type->contains(QLatin1Char('/')))
            mime = *source.type;
        const auto original = storeVerified(library, *source.bytes, sourceFileName(source), mime, doc.assetOriginal(), record.journalUid);
        if (!original) {
            QZ_LOG_WARNING(QStringLiteral("#import Storing the original file failed"));
            // The PDF just stored would stay in the shared folder with no
            // document naming it.
            if (*asset != previousAsset) {
                doc.setAsset(previousAsset);
                if (const auto &assets = library.libraryAssets())
                    assets->discardUnreferencedAsset(*asset);
            }
            throw ImportError(libraryIsWritable(library) ? ImportErrorCode::assetStoreFailed : ImportErrorCode::libraryReadOnly);
        }
        doc.setAssetOriginal(*original);
    }
}

void KVImportOperation::scheduleTrashIfNeeded(const ImportSource &source) const
{
    if (!importSession || !importSession->deleteAfterImport || !source.path)
        return;
    const QString path = *source.path;
    tavrel::foundation::qzRunOnMainAsync([path] {
        QTimer::singleShot(2000, QCoreApplication::instance(), [path] { moveSourceToTrash(path); });
    });
}

void moveSourceToTrash(const QString &path)
{
    if (QFile::moveToTrash(path))
        return;
    QZ_LOG_WARNING(QStringLiteral("#import Item at URL ") + QFileInfo(path).fileName() +
                   QStringLiteral(" has not been moved to trash"));
    if (!QFileInfo(path).isFile())
        return;
    QZ_LOG_INFO(QStringLiteral("#import Trying to move to trash folder"));
    const QString folder = QFileInfo(path).absolutePath() + QLatin1Char('/') + contract::trashFolderName;
    if (!QDir().mkpath(folder)) {
        QZ_LOG_WARNING(QStringLiteral("#import Was not able to create folder ") + folder);
        return;
    }
    QZ_LOG_INFO(QStringLiteral("#import Moving to ") + folder);
    QString target = folder + QLatin1Char('/') + QFileInfo(path).fileName();
    // Keep an earlier file of the same name: number the newcomer.
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = folder + QLatin1Char('/') + QFileInfo(path).completeBaseName() + QStringLiteral(" %1.").arg(n) +
                 QFileInfo(path).suffix();
    if (!QFile::rename(path, target))
        QZ_LOG_WARNING(QStringLiteral("#import Moving into the trash folder failed"));
}

} // namespace tavrel::import
