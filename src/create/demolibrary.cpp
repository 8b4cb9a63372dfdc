/*
 * Makes a library filled with generated sample records and, when it is first opened, draws the PDF
 * files that belong to them. generateDemoLibrary runs writeDemo, which writes the info file, one
 * transaction tied to it and fake.json, and then hands over the key of a sealed library.
 * processPendingDemoContent later reads fake.json, has markedAsDemo check that transaction, and
 * queues a drawDemoDocument for each invoice. The two halves meet through what lies on disk, so
 * the file name, the marker key and the transaction's index 0 have to agree between them.
 */
#include "create/demolibrary.h"
#include "storage/storagecontract.h"

#include "create/newlibrary.h"
#include "create/statecreate.h"

#include "import/queue/importmodules.h"
#include "import/queue/kvimport.h"
#include "library/handedkey.h"
#include "library/librarysession.h"

#include "foundation/log.h"
#include "foundation/operationqueue.h"
#include "foundation/qzalert.h"
#include "foundation/qzid.h"
#include "foundation/qzstrings.h"
#include "model/context/deviceidentity.h"
#include "model/records/documentschema.h"
#include "model/context/kvprivatemanagedobjectcontext.h"
#include "model/context/managedobjectcontext.h"
#include "recognition/javascripteinvoiceapi.h"
#include "recognition/javascriptfakeapi.h"
#include "storage/qzlibraryassets.h"
#include "storage/qzstorage.h"
#include "storage/qzstoragesystem.h"
#include "storage/syncinfofile.h"
#include "storage/transactionfile.h"
#include "sync/synctransaction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <stdexcept>
#include <vector>

namespace tavrel::create {

namespace {

const QString kFakeJson = QStringLiteral("fake.json");

class DemoFailed : public std::runtime_error
{
public:
    // The text travels as UTF-8 in what(), and generateDemoLibrary turns it back with fromUtf8, so
    // paths outside ASCII survive.
    explicit DemoFailed(const QString &message) : std::runtime_error(message.toStdString()) {}
};

// The key the library was sealed with, none when it is plain.
std::shared_ptr<const tavrel::storage::QzSymmetricKey> writeDemo(const QString &path, const StateCreate &state)
{
    if (state.useEncryption() && !state.isPasswordValid())
        throw DemoFailed(QStringLiteral("The password of a sealed library needs at least %1 characters.")
                             .arg(kMinimumPasswordLength));
    if (QFileInfo::exists(path) && !(QFileInfo(path).isDir() && QDir(path).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)))
        throw DemoFailed(QStringLiteral("There is already an item at ") + path);
    if (!QDir().mkpath(path))
        throw DemoFailed(QStringLiteral("The folder could not be created: ") + path);
    const QString workspaceId = tavrel::foundation::qzNewId();
    const QString clientId = tavrel::foundation::qzNewId();
    tavrel::storage::QzStorageSystem storage(path);
    storage.setFileExtension(QString(tavrel::storage::contract::numberedFileExtension));
    storage.writeReadme();
    const std::optional<QString> password =
        state.useEncryption() ? std::optional<QString>(state.password()) : std::nullopt;
    // The info file comes first because the transaction chain starts from its hash: infoHash goes
    // into the first transaction, and markedAsDemo later compares that value with the info file's
    // checksum.
    const QString infoHash =
        tavrel::storage::createInfoFile(workspaceId, clientId, password, storage, tavrel::model::qzDeviceId());

    QList<double> rates;
    for (const auto &[name, rate] : state.taxRates())
        rates.append(rate.rate);
    tavrel::recognition::JavascriptFakeAPI script;
    const std::optional<QVariantMap> result = script.createFakeContent(state.fakeCount(), state.currency(), rates);
    if (!result || result->isEmpty() || !result->value(QStringLiteral("items")).canConvert<QVariantList>())
        throw DemoFailed(QStringLiteral("generationFailed"));
    std::vector<QJsonObject> changes = initialChanges(state);
    // The marker goes on the front record, which has to be the settings one: markedAsDemo looks no
    // further than the first line whose _type is settings.
    if (!changes.empty())
        changes.front().insert(QString::fromLatin1(kDemoMarkerKey), true);
    for (const QVariant &item : result->value(QStringLiteral("items")).toList()) {
        // One item that is no map fails the whole demo before the transaction is written, so no
        // sample record is dropped silently.
        if (item.typeId() != QMetaType::QVariantMap)
            throw DemoFailed(QStringLiteral("generationFailed"));
        changes.push_back(QJsonObject::fromVariantMap(item.toMap()));
    }
    // Starting records and samples share one transaction at index 0 of clientId, the file
    // markedAsDemo reads for the creating client.
    const QByteArray first = tavrel::sync::transactionInitalChanges(changes, infoHash, tavrel::model::qzDeviceId());
    storage.create(storage.numberedPath(QString(tavrel::storage::contract::transactionsFolder), clientId, 0), first);

    // Holds the script's whole result, of which the first opening reads the pdf array. QSaveFile
    // writes to a temporary file and puts it in place at commit, so a half-written fake.json does
    // not appear under this name.
    QSaveFile fake(QDir(path).filePath(kFakeJson));
    if (!fake.open(QIODevice::WriteOnly)
        || fake.write(QJsonDocument(QJsonObject::fromVariantMap(*result)).toJson(QJsonDocument::Indented)) < 0
        || !fake.commit())
        throw DemoFailed(QStringLiteral("fake.json could not be written"));
    return storage.encryptionKey();
}

// Whether the creating installation's first transaction, read through the
// library's storage (opened, and so authenticated, with its key when the
// library is sealed) and tied to the info file, marks the library a demo.
bool markedAsDemo(tavrel::storage::QzStorage &storage, const QString &root)
{
    // The info file says whose file 0 to read. Without a creating client nothing can be checked,
    // and the library counts as no demo.
    const auto info = tavrel::storage::readInfoFile(std::optional<QString>(root));
    if (!info || !info->createClientId)
        return false;
    try {
        const auto file = storage.readTransactionFile(*info->createClientId, 0);
        if (!file)
            return false;
        const auto parsed = tavrel::storage::parseTransactionFile(file->first, true);
        // The first transaction must carry the hash of this very info file, so one brought over
        // from another library does not mark this one.
        if (parsed.header.p != storage.infoFileChecksum())
            return false;
        // The first settings line decides alone. A missing marker is an undefined value, for which
        // toBool gives false.
        for (const QJsonValue &line : parsed.lines)
            if (line.toObject().value(QLatin1String("_type")) == QLatin1String("settings"))
                return line.toObject().value(QLatin1String(kDemoMarkerKey)).toBool();
    } catch (const std::exception &e) {
        QZ_LOG_WARNING(QStringLiteral("#lib Could not read the first transaction: ") + QString::fromUtf8(e.what()));
    }
    return false;
}

// Draws one invoice's PDF and stores it as its document's file.
void drawDemoDocument(const std::weak_ptr<tavrel::library::LibrarySession> &weak, const QVariantMap &invoice)
{
    // The operation holds the library weakly, so a queued drawing does not keep a closed library
    // alive; lock gives null once it is gone.
    const auto library = weak.lock();
    if (!library || library->isClosing()) {
        QZ_LOG_INFO(QStringLiteral("#import FakePdfOperation aborted: library is closing"));
        return;
    }
    const auto moc = library->storeContext();
    const auto assets = library->libraryAssets();
    const QString uid = invoice.value(QStringLiteral("id")).toString();
    if (!moc || !assets || uid.isEmpty())
        return;
    tavrel::recognition::JavascriptEInvoiceAPI script;
    const std::optional<QByteArray> pdf = script.pdfFromJson(invoice);
    if (!pdf || pdf->isEmpty()) {
        QZ_LOG_WARNING(QStringLiteral("#import No PDF drawn for demo document ") + uid);
        return;
    }
    // The edit is made in a private context and goes to its parent only through qzSaveToParent at
    // the end.
    const auto context = moc->qzNewPrivateContext();
    // The returns inside the block leave only the block, so changed tells the code after it
    // whether there is anything to save.
    bool changed = false;
    context->performAndWait([&] {
        auto *doc = tavrel::model::DocumentSchema::qzGetRecord(context.get(), uid);
        // A document that has a file keeps it.
        if (!doc || !doc->asset().isEmpty())
            return;
        const auto url = assets->qzAssetStoreInLibrary(*pdf, QStringLiteral("fake.pdf"),
                                                       QStringLiteral("application/pdf"), std::nullopt);
        // The address is set only after the PDF was stored, so a failed store leaves the record as
        // it was.
        if (!url)
            return;
        doc->setAsset(*url);
        changed = true;
    });
    // Closing may have begun while the PDF was being drawn and stored, so it is asked again before
    // saving.
    if (!changed || library->isClosing())
        return;
    context->qzSaveToParent();
}

} // namespace

std::optional<QString> generateDemoLibrary(const QString &path, const StateCreate &state,
                                           tavrel::foundation::QzAlertPresenter &alerts)
{
    const bool existed = QFileInfo::exists(path);
    try {
        // The opening that follows takes the key of the password just typed.
        if (const auto key = writeDemo(path, state))
            tavrel::library::qzHandOverKey(path, key);
        return std::nullopt;
    } catch (const std::exception &e) {
        const QString error = QString::fromUtf8(e.what());
        QZ_LOG_ERROR(QStringLiteral("Error writing changes: ") + error);
        // Only what this run wrote is there: the place was free or empty.
        if (!error.startsWith(QLatin1String("There is already an item"))) {
            if (existed) {
                for (const QFileInfo &entry :
                     QDir(path).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
                    qzDiscardPartialLibrary(entry.absoluteFilePath());
            } else {
                qzDiscardPartialLibrary(path);
            }
        }
        tavrel::foundation::qzPresentErrorAlert(
            alerts, tavrel::foundation::qzLocalized(QStringLiteral("The demo library could not be created at %1: %2"))
                .arg(path, error));
        return error;
    }
}

void processPendingDemoContent(const tavrel::library::SessionLink &link)
{
    const std::shared_ptr<tavrel::library::LibrarySession> library = link.session();
    if (!library)
        return;
    const auto url = library->fileUrl();
    const auto storage = library->storage();
    if (!url || !storage)
        return;
    const QString root = url->toLocalFile();
    std::optional<QByteArray> bytes;
    // A library whose fake.json is absent or cannot be read has nothing pending and is left as it
    // is.
    try {
        bytes = storage->readRaw({kFakeJson}, true, false);
    } catch (const std::exception &) {
        return;
    }
    if (!bytes)
        return;
    if (!markedAsDemo(*storage, root)) {
        QZ_LOG_USER_WARNING(QStringLiteral("#lib Ignoring fake.json in a library that was not made as a demo"));
        return;
    }
    const QJsonValue pdf = QJsonDocument::fromJson(*bytes).object().value(QStringLiteral("pdf"));
    auto *modules = tavrel::import::ImportModules::of(*library);
    if (pdf.isArray() && modules) {
        // Each operation captures the weak reference and its own copy of the invoice, so it needs
        // neither the file removed below nor a library that stays open.
        const std::weak_ptr<tavrel::library::LibrarySession> weak = library;
        for (const QJsonValue &entry : pdf.toArray())
            if (entry.isObject())
                modules->importModule().importQueue().addOperation(
                    [weak, invoice = entry.toObject().toVariantMap()] { drawDemoDocument(weak, invoice); });
    }
    // Removed once the operations are queued, without waiting for them to run, so the next opening
    // queues nothing again. A marked library whose pdf entry is no array loses the file as well.
    QFile::remove(QDir(root).filePath(kFakeJson));
}

} // namespace tavrel::create
