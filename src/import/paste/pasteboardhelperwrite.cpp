/*
 * Turns selected documents into clipboard data and serves it when another application asks.
 * mimeData() has writer() build one item per document, and the first item also carries JSON texts
 * that list the whole selection in three formats. The mime object keeps these items and a link to
 * the library, because promisedFiles() writes its files only when a reader first asks for the URI
 * list. That step needs the library still open at paste time, while the JSON texts are ready
 * beforehand.
 */
#include "import/paste/pasteboardhelper.h"

#include "library/librarysession.h"

#include "foundation/log.h"
#include "foundation/pasteboardtypes.h"
#include "foundation/qzbundle.h"
#include "foundation/qzfiles.h"
#include "foundation/qzid.h"
#include "foundation/qzjson.h"
#include "model/json/documentjsonwriter.h"
#include "model/records/documentschema.h"
#include "model/context/libraryassets.h"
#include "storage/assetinfo.h"
#include "storage/qzlibraryassets.h"
#include "storage/qzmodelglue.h"

#include <QClipboard>
#include <QDir>

namespace tavrel::import {

using tavrel::foundation::QzJSONValue;
using Object = QzJSONValue::Object;
using Array = QzJSONValue::Array;

namespace {

// Maps an empty path to no value as well, because QUrl::fromLocalFile() would turn it into an
// empty URL that still counts as present.
std::optional<QUrl> fileUrl(const std::optional<QString> &path)
{
    if (!path || path->isEmpty())
        return std::nullopt;
    return QUrl::fromLocalFile(*path);
}

QByteArray textOf(const QzJSONValue &value) { return tavrel::foundation::qzJSONStringifyUtf8(value); }

} // namespace

// Describes one document. allItems is non-empty just for the item that must also carry the JSON
// rows of the whole selection.
std::optional<PasteboardItem> PasteboardHelper::writer(tavrel::model::DocumentSchema &doc,
                                                       const std::vector<tavrel::model::DocumentSchema *> &allItems,
                                                       const tavrel::library::SessionLink &link)
{
    // Held to the end, so the session lives on while the raw assets pointer is passed to the row
    // builders.
    const std::shared_ptr<tavrel::library::LibrarySession> library = link.session();
    const auto assets = library ? library->libraryAssets() : nullptr;
    if (!library || !assets) {
        QZ_LOG_WARNING(QStringLiteral("writer: No current library"));
        return std::nullopt;
    }
    PasteboardItem item;
    tavrel::storage::QzDocumentRecord record(doc);
    item.tmpFilePath = tavrel::storage::QzDocumentAssets::qzAssetPromisedFileUrl(*assets, record);
    if (const QString asset = doc.asset(); !asset.isEmpty())
        item.assetUrl = asset;
    // The promised name may contain folders: "2024/Invoice.pdf" gives the file name "Invoice.pdf".
    // Without a usable last component the whole promised name is taken.
    const QString promised = tavrel::model::qzPromisedFileName(doc);
    item.fileName = tavrel::foundation::qzGetLastPathComponent(promised).value_or(promised);
    if (item.fileName.isEmpty())
        item.fileName = promised;

    if (!allItems.empty()) {
        Array v1;
        Array v2;
        Array v3;
        for (tavrel::model::DocumentSchema *each : allItems) {
            v1.emplace_back(toPasteboardRowV1(*each, assets.get()));
            v2.emplace_back(toPasteboardRowV2(*each, assets.get()));
            tavrel::storage::QzDocumentRecord eachRecord(*each);
            const auto local = tavrel::storage::QzDocumentAssets::qzAssetPromisedFileUrl(*assets, eachRecord);
            const auto original = tavrel::storage::QzDocumentAssets::qzAssetOriginalPromisedFileUrl(*assets, eachRecord);
            v3.emplace_back(tavrel::model::toJSONObjectForPasteboard(*each, fileUrl(local), fileUrl(original)));
        }
        // With name "App" and version "1.2", r2 joins them as "App 1.2" in one field, while r3
        // keeps them apart. r1 has the rows alone.
        const QString name = tavrel::foundation::qzBundleName();
        const QString version = tavrel::foundation::qzBundleShortVersion();
        item.r1 = textOf(Object{{QStringLiteral("items"), std::move(v1)}});
        item.r2 = textOf(Object{
            {QStringLiteral("creator"), name + QLatin1Char(' ') + version},
            {QStringLiteral("version"), 2},
            {QStringLiteral("items"), std::move(v2)},
        });
        item.r3 = textOf(Object{
            {QStringLiteral("creator"), name},
            {QStringLiteral("creatorVersion"), version},
            {QStringLiteral("apiVersion"), QStringLiteral("1.0")},
            {QStringLiteral("type"), QStringLiteral("tavrel")},
            {QStringLiteral("id"), library->uid()},
            {QStringLiteral("items"), std::move(v3)},
        });
    }
    return item;
}

std::unique_ptr<PasteboardMimeData>
PasteboardHelper::mimeData(const std::vector<tavrel::model::DocumentSchema *> &documents,
                           const tavrel::library::SessionLink &library)
{
    const std::shared_ptr<tavrel::library::LibrarySession> target = library.session();
    if (target)
        preparePromisedFiles(documents, target);
    std::vector<PasteboardItem> items;
    // Three documents give three items, but only item 0 receives the full list and holds the rows
    // of all three. retrieveData() takes its JSON from the front item, so rows in the others would
    // never be read.
    for (size_t i = 0; i < documents.size(); ++i) {
        static const std::vector<tavrel::model::DocumentSchema *> none;
        if (auto item = writer(*documents[i], i == 0 ? documents : none, target))
            items.push_back(std::move(*item));
    }
    // Covers a closed library as well as an empty selection, so callers must expect null.
    if (!target || items.empty())
        return nullptr;
    return std::make_unique<PasteboardMimeData>(std::move(items), target);
}

// With nothing to offer, the clipboard keeps its earlier content. QClipboard takes ownership of
// the object, hence release().
void PasteboardHelper::write(const std::vector<tavrel::model::DocumentSchema *> &documents, QClipboard &clipboard,
                             const tavrel::library::SessionLink &library)
{
    if (auto data = mimeData(documents, library))
        clipboard.setMimeData(data.release());
}

// --- The mime data

PasteboardMimeData::PasteboardMimeData(std::vector<PasteboardItem> items,
                                       tavrel::library::SessionLink library)
    : m_items(std::move(items)), m_library(std::move(library))
{
}

PasteboardMimeData::~PasteboardMimeData() = default;

// The list is fixed and does not look at the items, so a format named here can still yield an
// invalid QVariant from retrieveData().
QStringList PasteboardMimeData::formats() const
{
    using namespace tavrel::foundation;
    return {
        PasteboardHelper::mimeTypeFor(qzPasteboardTypeV3),
        PasteboardHelper::mimeTypeFor(qzPasteboardTypeV2),
        PasteboardHelper::mimeTypeFor(qzPasteboardTypeV1),
        QStringLiteral("text/uri-list"),
    };
}

bool PasteboardMimeData::hasFormat(const QString &mimeType) const { return formats().contains(mimeType); }

QVariant PasteboardMimeData::retrieveData(const QString &mimeType, QMetaType type) const
{
    using namespace tavrel::foundation;
    if (m_items.empty())
        return {};
    const PasteboardItem &first = m_items.front();
    const std::pair<QString, const std::optional<QByteArray> *> own[] = {
        {PasteboardHelper::mimeTypeFor(qzPasteboardTypeV1), &first.r1},
        {PasteboardHelper::mimeTypeFor(qzPasteboardTypeV2), &first.r2},
        {PasteboardHelper::mimeTypeFor(qzPasteboardTypeV3), &first.r3},
    };
    for (const auto &[mime, text] : own) {
        if (mimeType != mime)
            continue;
        // A text that no longer reads as JSON is not offered as one.
        if (!*text || !qzJSONParse(**text))
            return {};
        return **text;
    }
    if (mimeType == QLatin1String("text/uri-list")) {
        const QList<QUrl> urls = promisedFiles();
        if (urls.isEmpty())
            return {};
        if (type.id() == QMetaType::QByteArray || type.id() == QMetaType::QString) {
            QByteArray list;
            for (const QUrl &url : urls)
                list += url.toEncoded() + "\r\n";
            return list;
        }
        QVariantList list;
        for (const QUrl &url : urls)
            list.append(url);
        return list;
    }
    return {};
}

QList<QUrl> PasteboardMimeData::promisedFiles() const
{
    // A reader may ask several times, and each run would make new folders and files. An empty
    // stored list counts too, so a run in which every file failed is not repeated.
    if (m_written)
        return *m_written;
    const auto library = m_library.session();
    const auto assets = library && !library->isClosing() ? library->libraryAssets() : nullptr;
    const auto base = assets ? assets->getTmpFolder() : std::nullopt;
    // Returns before m_written is set, so a later request tries again.
    if (!base) {
        QZ_LOG_WARNING(QStringLiteral("#paste No open library for the promised files"));
        return {};
    }
    // One folder per document: names from the export template may repeat.
    const QString batch = QStringLiteral("promised-") + tavrel::foundation::qzNewId();
    QList<QUrl> urls;
    for (size_t i = 0; i < m_items.size(); ++i) {
        const QString folder = QDir(*base).filePath(batch + QLatin1Char('-') + QString::number(i));
        if (!QDir().mkpath(folder)) {
            QZ_LOG_WARNING(QStringLiteral("#paste Could not make the folder ") + folder);
            continue;
        }
        const PasteboardItem &item = m_items[i];
        const QString destination =
            QDir(folder).filePath(PasteboardHelper::shared().fileNameForPromise(&item));
        // Lists only files whose write succeeded; a failed one leaves the others in place and the
        // list shorter than m_items.
        if (PasteboardHelper::shared().writePromise(&item, destination, library).ok())
            urls.append(QUrl::fromLocalFile(destination));
    }
    m_written = urls;
    return urls;
}

} // namespace tavrel::import
