/*
 * Builds an empty library on disk from the create panel's choices and hands it to an opener.
 * createNewLibrary gets two starting records from initialChanges, writes the info file, then
 * builds the first transaction with the hash of that info file, so these two steps cannot change
 * places. An exception while writing becomes one failure text, and the cleanup that follows
 * depends on what was at the place beforehand. scheduleOpenLibrary stands apart from this path: it
 * queues an opening on the application's event loop.
 */
#include "create/newlibrary.h"
#include "storage/storagecontract.h"

#include "create/statecreate.h"

#include "foundation/log.h"
#include "foundation/qzalert.h"
#include "foundation/qzfiles.h"
#include "foundation/qzid.h"
#include "foundation/qzstrings.h"
#include "import/queue/kvimport.h"
#include "library/handedkey.h"
#include "model/store/attribute.h"
#include "model/context/deviceidentity.h"
#include "model/records/settingsrecords.h"
#include "settings/defaulttemplates.h"
#include "storage/qzstorageerror.h"
#include "storage/qzstoragesystem.h"
#include "storage/syncinfofile.h"
#include "sync/synctransaction.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QThread>

#include <exception>

namespace tavrel::create {

namespace {

// The check reports and does not stop: for an unknown entity or key it logs, then still returns
// the key, so the caller's insert goes ahead under that name.
QString checkedKey(const QString &entity, const QString &key)
{
    const tavrel::model::EntityDescription *description = tavrel::model::EntityDescription::named(entity);
    if (!description || !description->keys().contains(key))
        QZ_LOG_ERROR(QStringLiteral("Invalid key name ") + key);
    return key;
}

// Picks the most telling text by the error's dynamic type. The refusal of an occupied place takes
// the second branch, and an exception of neither type falls back to what(), read as UTF-8.
QString describe(const std::exception &error)
{
    if (const auto *storage = dynamic_cast<const tavrel::storage::QzStorageException *>(&error))
        return storage->description();
    if (const auto *thrown = dynamic_cast<const tavrel::foundation::QzThrowException *>(&error))
        return thrown->message;
    return QString::fromUtf8(error.what());
}

// Wraps each rate in an object of its own: an entry with key "a" and rate 7 becomes {"a": {"rate":
// 7}}. An empty table gives an empty object, so sTaxRates is present in the shared record either
// way.
QJsonObject taxRatesObject(const tavrel::model::TaxRateTable &rates)
{
    QJsonObject object;
    for (const auto &[key, rate] : rates)
        object.insert(key, QJsonObject{{QStringLiteral("rate"), rate.rate}});
    return object;
}

} // namespace

QString sname(const QString &key) { return checkedKey(QStringLiteral("SettingsSchema"), key); }
QString lname(const QString &key) { return checkedKey(QStringLiteral("LocalSchema"), key); }

// Of the state, the currency and the tax rates are read here and nothing else; the password stays
// out of the records and reaches the library through createInfoFile.
std::vector<QJsonObject> initialChanges(const StateCreate &state)
{
    namespace settings = tavrel::settings;
    const QString deviceId = tavrel::model::qzDeviceId();
    const QString deviceTitle = tavrel::model::qzDeviceTitle();

    QJsonObject shared;
    shared.insert(QStringLiteral("_id"), tavrel::model::qzSharedSettingsUid());
    shared.insert(QStringLiteral("_type"), QStringLiteral("settings"));
    shared.insert(sname(QStringLiteral("sCurrency")), state.currency());
    // Carried under the record form's name for sTaxRatesJson, not an attribute.
    shared.insert(QStringLiteral("sTaxRates"), taxRatesObject(state.taxRates()));
    // Switched on as a converted library has them: left out they read as
    // off, and every document in another currency would be filed in the
    // library's, the rate never filled, and a batch retried after a crash
    // doubled.
    for (const char *key : {"sFeatureCurrency", "sDuplicateDetection", "sExchangeRate", "sFeatureClassification"})
        shared.insert(sname(QString::fromLatin1(key)), true);
    shared.insert(sname(QStringLiteral("sShowReference")), false);
    for (const char *key : {"sShowTitle", "sShowTax", "sShowContact", "sShowCategory", "sShowTag", "sShowNotes",
                            "sShowPayment", "sShowBank"})
        shared.insert(sname(QString::fromLatin1(key)), true);
    shared.insert(sname(QStringLiteral("sTemplateBankReason")), settings::qzDefaultTemplateBankReason());
    shared.insert(sname(QStringLiteral("sTemplateExport")), settings::qzDefaultTemplateExport());
    shared.insert(sname(QStringLiteral("sTemplatePDFBottomLeft")), settings::qzDefaultTemplatePDFBottomLeft());
    shared.insert(sname(QStringLiteral("sTemplatePDFBottomRight")), settings::qzDefaultTemplatePDFBottomRight());
    shared.insert(sname(QStringLiteral("sTemplatePDFTopLeft")), settings::qzDefaultTemplatePDFTopLeft());
    shared.insert(sname(QStringLiteral("sTemplatePDFTopRight")), settings::qzDefaultTemplatePDFTopRight());
    shared.insert(sname(QStringLiteral("sTemplateReference")), settings::qzDefaultTemplateReference());

    QJsonObject local;
    // The local record is filed under the device id, the same id that createNewLibrary passes to
    // the info file and the transaction.
    local.insert(QStringLiteral("_id"), deviceId);
    local.insert(QStringLiteral("_type"), QStringLiteral("local"));
    local.insert(lname(QStringLiteral("title")), deviceTitle);
    local.insert(lname(QStringLiteral("name")), deviceTitle);
    local.insert(lname(QStringLiteral("lExportPDF")), true);
    local.insert(lname(QStringLiteral("lExportXLS")), true);
    return {shared, local};
}

void qzDiscardPartialLibrary(const QString &path)
{
    // A failure can come before anything was created at the path; then there is nothing to discard
    // and no warning is logged.
    if (!QFileInfo::exists(path))
        return;
    if (QFile::moveToTrash(path))
        return;
    QZ_LOG_WARNING(QStringLiteral("Could not move the partial library to the Trash, removing it: ") + path);
    // The fallback deletes for good. It has to tell folders from files because callers pass a
    // library root as well as single entries of a folder.
    if (QFileInfo(path).isDir())
        QDir(path).removeRecursively();
    else
        QFile::remove(path);
}

std::optional<QString> createNewLibrary(const QString &path, const StateCreate &state, const QzLibraryOpener &open,
                                        tavrel::foundation::QzAlertPresenter &alerts)
{
    const QFileInfo place(path);
    // These live outside the try block because the failure handling and the opening below still
    // need them after the storage object is gone.
    bool createdRoot = false;
    bool refused = false;
    std::optional<QString> failure;
    std::shared_ptr<const tavrel::storage::QzSymmetricKey> key;
    try {
        // Only a free place is written: the failure road below trashes what
        // is at the place, which must never be an item the user had there.
        refused = place.exists() && !(place.isDir() && QDir(path).isEmpty());
        if (refused)
            throw tavrel::foundation::QzThrowException(QStringLiteral("An item already exists at ") + path);
        // Has to be read before the folder is ensured, since afterwards the place exists in any
        // case. It decides whether a failure discards the root itself or just its contents.
        createdRoot = !place.exists();
        tavrel::foundation::qzEnsureFolder(QUrl::fromLocalFile(path));

        tavrel::storage::QzStorageSystem storage(path);
        // Set before any numbered path is made: the transaction's path below takes its extension
        // from this storage.
        storage.setFileExtension(QString(tavrel::storage::contract::numberedFileExtension));
        storage.writeReadme();
        const QString workspaceId = tavrel::foundation::qzNewId();
        const QString clientId = tavrel::foundation::qzNewId();
        // The encryption switch decides, not the text: a password left in the model while
        // encryption is off gives nullopt and an unsealed library.
        const std::optional<QString> password =
            state.useEncryption() ? std::optional<QString>(state.password()) : std::nullopt;
        const QString deviceId = tavrel::model::qzDeviceId();
        const QString infoHash = tavrel::storage::createInfoFile(workspaceId, clientId, password, storage, deviceId);
        const QByteArray transaction = tavrel::sync::transactionInitalChanges(initialChanges(state), infoHash, deviceId);
        // Index 0 makes this the first transaction of the new client id, the same id the info file
        // was written with.
        storage.create(tavrel::sync::transactionPath(clientId, 0, storage.fileExtension()), transaction);
        // Reached once the info file and the transaction are written, so a creation that threw
        // earlier does not register its workspace as sealed.
        if (password)
            tavrel::storage::QzSealedLibraryRegistry::rememberSealed(workspaceId);
        key = storage.encryptionKey();
    } catch (const std::exception &error) {
        // The presence of a value marks the failure, not its text: an error with an empty message
        // still takes the failure path.
        failure = describe(error);
    }

    // Three cases: a refused place is untouched, a root made here goes as a whole, and a folder
    // that existed before stays while its entries are discarded.
    if (failure) {
        if (refused) {
            // Not ours: left as it is.
        } else if (createdRoot) {
            qzDiscardPartialLibrary(path);
        } else {
            // The place was an empty folder of the user's: empty it again.
            for (const QFileInfo &entry : QDir(path).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
                qzDiscardPartialLibrary(entry.absoluteFilePath());
        }
        QZ_LOG_ERROR(QStringLiteral("Failed to create new library at ") + path + QStringLiteral(": ") + *failure);
        tavrel::foundation::qzPresentErrorAlert(
            alerts, tavrel::foundation::qzLocalized(QStringLiteral("The library could not be created at %1: %2")).arg(path, *failure));
        return failure;
    }
    // Without an opener the key is not handed over either. With one, the handover must come first,
    // because the opening looks for the key under this path.
    if (open) {
        // The password was typed a moment ago: the opening takes its key.
        if (key)
            tavrel::library::qzHandOverKey(path, key);
        open(QUrl::fromLocalFile(path));
    }
    return std::nullopt;
}

void scheduleOpenLibrary(const QUrl &url, QzLibraryOpener open)
{
    // Checked at once on the calling thread, so a location that is no library queues nothing.
    if (!tavrel::import::KVImport::isLibraryURL(url))
        return;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    // Queued even when called from the main thread, so this returns before the library opens. The
    // url and the opener are held by the lambda, which makes the caller's own copies free to go;
    // with app as context, the call is dropped if the application object is destroyed first.
    QMetaObject::invokeMethod(app, [url, open = std::move(open)] {
        if (open)
            open(url);
    }, Qt::QueuedConnection);
}

} // namespace tavrel::create
