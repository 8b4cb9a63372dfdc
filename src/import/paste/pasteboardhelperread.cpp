/*
 * Turns clipboard or drop content into work for the import module. read tries the formats in a
 * fixed order, richest first: the own format, other applications' records, data held in memory,
 * then files, links and promised files. The first usable one decides and the rest are ignored,
 * since a sender often offers the same content in several forms. Documents in the own format pass
 * through sanitizePastedDocument before they are submitted. Promised files arrive after read has
 * returned and are submitted from a callback.
 */
#include "import/paste/pasteboardhelper.h"

#include "import/queue/importmodules.h"
#include "import/queue/kvimport.h"

#include "library/librarysession.h"

#include "foundation/log.h"
#include "foundation/qzalert.h"
#include "foundation/qzstrings.h"
#include "foundation/pasteboardtypes.h"
#include "foundation/qzid.h"
#include "foundation/qzjson.h"
#include "model/context/assetsource.h"
#include "storage/qzlibraryassets.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>

namespace tavrel::import {

using tavrel::foundation::QzJSONValue;
using Object = QzJSONValue::Object;
using Kind = QzJSONValue::Kind;

namespace {

const QString kSidecarMarker = QStringLiteral("com.apple.sidecar.pasteboard-info");

// The file manager's own copy of files ("copy" or "cut", then one URL a
// line), which it may put on the clipboard without a URL list beside it.
QList<QUrl> copiedFiles(const QMimeData &data)
{
    const QString type = PasteboardHelper::mimeTypeFor(QStringLiteral("org.gnome.copied-files"));
    if (!data.hasFormat(type))
        return {};
    // The first line is the verb and is dropped, so "cut" is read exactly like "copy". trimmed()
    // below takes off a carriage return that would otherwise end up in the URL, and lines that are
    // not local files are skipped.
    QList<QByteArray> lines = data.data(type).split('\n');
    if (!lines.isEmpty())
        lines.removeFirst();
    QList<QUrl> urls;
    for (const QByteArray &line : std::as_const(lines))
        if (const QUrl url = QUrl::fromEncoded(line.trimmed()); url.isLocalFile())
            urls << url;
    return urls;
}

bool isWebUrl(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

// Accepts a file URL, as a URL value or as text, and an absolute path. A relative name such as
// "scan.pdf" gives nothing, as there is no folder it could be relative to.
std::optional<QString> localPathOf(const QzJSONValue &value)
{
    if (value.kind() == Kind::url)
        return value.toUrl().isLocalFile() ? std::optional(value.toUrl().toLocalFile()) : std::nullopt;
    if (value.kind() != Kind::string || value.toString().isEmpty())
        return std::nullopt;
    const QString text = value.toString();
    if (text.startsWith(QLatin1Char('/')))
        return text;
    const QUrl url(text);
    if (url.isLocalFile())
        return url.toLocalFile();
    return std::nullopt;
}

// An asset object keeps its description; its bytes come embedded, or from a
// file inside an allowed folder, and no path or address is passed on.
QzJSONValue sanitizedAsset(const QzJSONValue &asset, const tavrel::model::AssetSourcePolicy &policy)
{
    // Anything but an object comes back absent, which makes the caller leave the key out
    // altogether.
    if (asset.kind() != Kind::object)
        return {};
    Object object = asset.toObject();
    // Embedded bytes win: when "data" is present, no file is looked at, whatever paths stand
    // beside it.
    const bool embedded = object.count(QStringLiteral("data")) != 0;
    std::optional<QByteArray> bytes;
    if (!embedded) {
        for (const char *key : {"fileurl", "path", "url"}) {
            const auto it = object.find(QString::fromLatin1(key));
            if (it == object.end())
                continue;
            if (const auto path = localPathOf(it->second)) {
                // The policy decides whether the file may be read. A refused path does not end the
                // search: the next key is tried, and the first one that yields bytes stops it.
                bytes = tavrel::model::qzReadAllowedLocalFile(*path, policy);
                if (bytes)
                    break;
                QZ_LOG_WARNING(QStringLiteral("#paste Refused asset file outside the sender's temporary folder: ")
                               + *path);
            }
        }
    }
    // Erased in every case, also when the bytes were embedded or no file could be read, so the
    // importer never meets a path from the sender.
    for (const char *key : {"fileurl", "path", "url"})
        object.erase(QString::fromLatin1(key));
    if (bytes)
        object[QStringLiteral("data")] = *bytes;
    return object;
}

} // namespace

Object sanitizePastedDocument(const Object &form, const QStringList &allowedFolders)
{
    tavrel::model::AssetSourcePolicy policy;
    policy.allowedFolders = allowedFolders;
    Object out;
    for (const auto &[key, value] : form) {
        // Deletion and archive state, duplicate control and references to
        // another library's stored files never come in from outside.
        if (key == QLatin1String("isDeleted") || key == QLatin1String("deleted") || key == QLatin1String("deleted_")
            || key == QLatin1String("isArchived") || key == QLatin1String("archived")
            || key == QLatin1String("isDuplicate") || key.startsWith(QLatin1String("onDuplicate"))
            || key == QLatin1String("assetUrl") || key == QLatin1String("assetUrlOriginal"))
            continue;
        // The two asset objects are cleaned one by one; "assetUrl" and "assetUrlOriginal" were
        // already dropped above as references.
        if (key == QLatin1String("asset") || key == QLatin1String("assetOriginal")) {
            QzJSONValue asset = sanitizedAsset(value, policy);
            if (!asset.isAbsent())
                out[key] = std::move(asset);
            continue;
        }
        // Other keys pass unchanged. That includes "id", which is why the fresh one is written
        // after the loop: set earlier, it would be overwritten by the sender's.
        out[key] = value;
    }
    // Always a new document: an id from outside could name one of ours.
    out[QStringLiteral("id")] = tavrel::foundation::qzNewId();
    return out;
}

bool PasteboardHelper::read(const QMimeData &data, const tavrel::library::SessionLink &link,
                            const std::optional<QString> &existingObjectUID)
{
    // Resolved once and held for the whole call, so the session cannot go away between two
    // formats. The callback that outlives this call takes a weak pointer instead.
    const std::shared_ptr<tavrel::library::LibrarySession> library = link.session();
    using namespace tavrel::foundation;
    const QStringList formats = data.formats();
    QZ_LOG_INFO(QStringLiteral("#paste Pasteboard: types=") + formats.join(QStringLiteral(", ")));
    ImportModules *modules = library ? ImportModules::of(*library) : nullptr;
    if (!modules) {
        QZ_LOG_WARNING(QStringLiteral("#paste No import module available"));
        return false;
    }
    KVImport &importer = modules->importModule();
    if (formats.isEmpty())
        return false;

    // The modifier keys are read now, at the moment of the paste, and shared with the later
    // callback, by which time the keys may have been released.
    auto session = std::make_shared<KVImportSession>(importer.modifierKeys());
    session->isManualMode = true;
    // Stays false through the own-format step and for a paste onto an existing document. finish
    // captures it by reference and so sees the value it has when called.
    bool selectRecent = false;
    bool handled = false;
    QList<QUrl> urls;

    const auto finish = [&selectRecent, &importer] {
        if (!selectRecent)
            return;
        // After the reading: the imports are queued by then.
        auto announce = [import = QPointer<KVImport>(&importer)] {
            if (import)
                emit import->importsHandedIn();
        };
        // Queued, so that the signal goes out from the event loop after read has returned. The
        // importer may be gone by then, hence the QPointer. Without an application object there is
        // no loop to wait for and the signal is emitted directly.
        if (QCoreApplication::instance())
            QMetaObject::invokeMethod(&importer, announce, Qt::QueuedConnection);
        else
            announce();
    };
    const auto has = [&data](const QString &typeId) { return data.hasFormat(mimeTypeFor(typeId)); };
    const auto bytes = [&data](const QString &typeId) { return data.data(mimeTypeFor(typeId)); };

    QZ_LOG_INFO(QStringLiteral("#paste Pasteboard item: ") + formats.join(QStringLiteral(", ")));

    // 1. Documents of another library of this system.
    if (has(qzPasteboardTypeV3)) {
        QzJSONReadOptions options;
        options.json5 = true;
        // Content that does not parse to an object falls through to the other formats. Once it
        // does, read ends here with true, even if the checks below let nothing be submitted.
        if (const auto value = qzJSONParse(bytes(qzPasteboardTypeV3), options); value && value->kind() == Kind::object) {
            QZ_LOG_INFO(QStringLiteral("#paste from Tavrel"));
            const Object &object = value->toObject();
            const QzJSONValue &id = (*value)[QStringLiteral("id")];
            const QzJSONValue &items = (*value)[QStringLiteral("items")];
            bool itemsOk = items.kind() == Kind::array;
            if (itemsOk)
                for (const QzJSONValue &item : items.toArray())
                    itemsOk = itemsOk && item.kind() == Kind::object;
            // One entry that is not an object rejects the whole set. Documents whose id is this
            // library's own uid are not imported, so dropping a document back onto its own list
            // makes no second copy.
            if (!object.empty() && id.kind() == Kind::string && itemsOk && id.toString() != library->uid()) {
                // Files only from where libraries hand out their plain copies.
                const QStringList allowed{tavrel::storage::QzLibraryAssets::syncTmpFolderUrl()};
                ImportBatch batch;
                for (const QzJSONValue &item : items.toArray())
                    batch.records << QzJSONValue(sanitizePastedDocument(item.toObject(), allowed));
                importer.submit(batch, session);
            }
            finish();
            return true;
        }
    }

    // Set only after the own format has been dealt with, so the finish call above announces
    // nothing. From here on each paste without a target document is announced.
    if (!existingObjectUID)
        selectRecent = true;

    // 3. GrandTotal's interchange records.
    if (has(qzGrandTotalPasteboardType)) {
        // A list that cannot be parsed is no error: the remaining formats get their turn.
        if (const auto value = parsePastedPropertyList(bytes(qzGrandTotalPasteboardType))) {
            QZ_LOG_INFO(QStringLiteral("#paste from GrandTotal"));
            importer.importFromGrandTotal(value->toVariant(), true);
            finish();
            return true;
        }
    }

    // 4. The banking application's transaction rows.
    if (has(qzMoneyMoneyPasteboardType)) {
        const QByteArray raw = bytes(qzMoneyMoneyPasteboardType);
        QZ_LOG_INFO(QStringLiteral("#paste from MoneyMoney"));
        const auto value = parsePastedPropertyList(raw);
        // All or nothing: of ten rows with one that is not an object, none is imported. Unlike the
        // format before it, this one ends the reading even when its content is unusable.
        bool rowsOk = false;
        if (value && value->kind() == Kind::object && !value->toObject().empty()) {
            const QzJSONValue &rows = (*value)[QStringLiteral("transactions")];
            rowsOk = rows.kind() == Kind::array;
            if (rowsOk)
                for (const QzJSONValue &row : rows.toArray())
                    rowsOk = rowsOk && row.kind() == Kind::object;
            if (rowsOk)
                importMoneyMoneyTransactions(rows.toArray(), importer, session);
        }
        // Only the first 2000 bytes go into the log, enough to recognise the format without
        // writing out a long list of transactions.
        if (!rowsOk)
            QZ_LOG_WARNING(QStringLiteral("#paste Unexpected MoneyMoney pasteboard format: ")
                           + QString::fromUtf8(raw.left(2000)));
        finish();
        return true;
    }

    // 5.-8. Data held in memory.
    const std::pair<const char *, const char *> dataTypes[] = {
        {"com.adobe.pdf", "#paste from PDF with isSidecarMode="},
        {"public.png", "#paste from PNG"},
        {"public.jpeg", "#paste from JPG"},
        {"public.tiff", "#paste from TIFF"},
    };
    // The order of the table is the order of preference. A sender offering a PDF and a PNG of the
    // same page gets one import, the PDF; an empty PDF entry is passed over and the PNG is taken.
    for (const auto &[typeId, logText] : dataTypes) {
        const QString type = QString::fromLatin1(typeId);
        if (!has(type))
            continue;
        const QByteArray payload = bytes(type);
        if (payload.isEmpty())
            continue;
        QString line = QString::fromLatin1(logText);
        if (type == QLatin1String("com.adobe.pdf")) {
            // Only the marker's presence counts, its content is not read. It is looked for with a
            // PDF alone; for pictures the mode is left as it was.
            session->isSidecarMode = has(kSidecarMarker);
            line += session->isSidecarMode ? QStringLiteral("true") : QStringLiteral("false");
        }
        QZ_LOG_INFO(line);
        ImportBatch batch;
        batch.data.append({payload, type});
        importer.submit(batch, session);
        // Keeps the file and link branches from importing the same content again, as a sender may
        // list a URL beside the data.
        handled = true;
        break;
    }

    if (!handled) {
        // The file manager's own format is asked only when there is no URL list, so files named in
        // both are not taken twice.
        const QList<QUrl> listed = data.hasUrls() ? data.urls() : copiedFiles(data);
        QList<QUrl> files;
        QList<QUrl> web;
        QStringList missing;
        // Sorts each URL into one list at most. Local files are checked for existence first;
        // addresses that are neither local nor web go nowhere.
        for (const QUrl &url : listed) {
            if (url.isLocalFile() && !QFileInfo::exists(url.toLocalFile()))
                missing << QFileInfo(url.toLocalFile()).fileName();
            else if (url.isLocalFile())
                files.append(url);
            else if (isWebUrl(url))
                web.append(url);
        }
        // A file the clipboard names but that is gone is said, not left out
        // without a word.
        if (!missing.isEmpty()) {
            QZ_LOG_WARNING(QStringLiteral("#paste Files not found: ") + missing.join(QStringLiteral(", ")));
            // A missing file does not stop the others: with two of three gone, the alert says 2
            // and the third is still imported. A library without alerts gets the log line alone.
            if (const auto alerts = library->alerts())
                qzShowAlert(*alerts,
                            missing.size() == 1
                                ? qzLocalized(QStringLiteral("“%1” could not be imported: it is no longer there.")).arg(missing.first())
                                : qzLocalized(QStringLiteral("%1 files could not be imported: they are no longer there.")).arg(missing.size()));
        }
        // The item's own plain text, not the text Qt makes of a URL list.
        const QString plain = data.formats().contains(QStringLiteral("text/plain"))
            ? QString::fromUtf8(data.data(QStringLiteral("text/plain"))).trimmed()
            : QString();
        // Text that starts with a web address marks a link dragged as such. This is tested before
        // the promises below, so such a link is imported as an address even if the sender promises
        // a file as well.
        const bool browserText =
            plain.startsWith(QLatin1String("https://")) || plain.startsWith(QLatin1String("http://"));
        // Called on the spot: gives the first promise type, in the order of filePromiseTypes, that
        // the data offers, or nothing.
        const auto promiseType = [&]() -> std::optional<QString> {
            for (const QString &type : filePromiseTypes())
                if (has(type))
                    return type;
            return std::nullopt;
        }();

        // Local files win over everything after them; web addresses in the same list are then left
        // out.
        if (!files.isEmpty()) {
            // 9. Files.
            for (const QUrl &url : std::as_const(files))
                QZ_LOG_INFO(QStringLiteral("#paste from fileUrl=") + url.toString());
            urls += files;
            handled = true;
        } else if (browserText && !web.isEmpty()) {
            // 10. A link dragged out of a browser.
            QZ_LOG_INFO(QStringLiteral("#paste from Safari URL=") + web.first().toString());
            urls += web;
            handled = true;
        } else if (promiseType) {
            // 11. Files another application promises.
            QZ_LOG_INFO(QStringLiteral("#paste from file promise (Apple Mail?)"));
            const QByteArray announced = bytes(*promiseType).trimmed();
            // One announced entry per line: three lines give 3, an empty announcement 0. Without
            // the trim above, a closing line break would count as one more file to wait for.
            const int count = announced.isEmpty() ? 0 : int(announced.split('\n').size());
            std::weak_ptr<tavrel::library::LibrarySession> weak = library;
            const std::optional<QString> uid = existingObjectUID;
            // Runs later, when the files have arrived or the wait is over. It looks the session
            // and its modules up again, since the library may have closed meanwhile, and captures
            // the uid by value because the argument is gone by then.
            setupFilePromiseHandling(library, count, [weak, session, uid](const QStringList &paths) {
                const auto lib = weak.lock();
                ImportModules *m = lib && !lib->isClosing() ? ImportModules::of(*lib) : nullptr;
                if (!m)
                    return;
                QZ_LOG_INFO(QStringLiteral("#paste Pasteboard file names: ") + paths.join(QStringLiteral(", ")));
                ImportBatch batch;
                for (const QString &path : paths)
                    batch.urls << QUrl::fromLocalFile(path);
                batch.replacing = uid;
                batch.asNamed = true;
                m->importModule().submit(batch, session);
            });
            // No paste location can be named to the sender here: the folder
            // is watched for a sender that writes into it on its own.
            finish();
            // Returns here because there are no URLs to submit yet; the callback makes its own
            // batch.
            return true;
        } else if (!web.isEmpty()) {
            // 12. Any web address.
            QZ_LOG_INFO(QStringLiteral("#paste from generic URL=") + web.first().toString());
            urls += web;
            handled = true;
        } else {
            QZ_LOG_WARNING(QStringLiteral("#paste Unsupported pasteboard type(s): ") + formats.join(QStringLiteral(", ")));
        }
    }

    if (!urls.isEmpty()) {
        ImportBatch batch;
        // One document can be replaced by one file only: of three files dropped onto it, the first
        // is used and the other two are ignored. Without a target, all of them go in as new
        // imports.
        if (existingObjectUID) {
            batch.urls << urls.first();
            batch.replacing = existingObjectUID;
        } else {
            session->isManualMode = true;
            batch.urls = urls;
            batch.handedIn = true;
        }
        importer.submit(batch, session);
    }
    // Also reached when nothing matched. handled is then false, for instance when each listed file
    // was missing and no link or promise was offered.
    finish();
    return handled;
}

} // namespace tavrel::import
