/*
 * Adapts the record model and the storage layer to each other: a document record appears to the
 * asset operations as a QzAssetRecord, and the model's file requests are forwarded to
 * QzLibraryAssets. The model side marks a missing string by a null QString, the storage side by an
 * empty optional, so values are converted on the way through. File names start from the library's
 * template and give way to a name QzPromisedFileNames has recorded.
 */
#include "storage/qzmodelglue.h"

#include "model/records/documentschema.h"
#include "model/context/librarycontext.h"
#include "model/context/managedobjectcontext.h"
#include "storage/assetinfo.h"
#include "storage/qzlibraryassets.h"
#include "storage/qzpromisedfilenames.h"

#include <mutex>

namespace tavrel::storage {

namespace {

// Only a null string becomes nothing; an empty string that is not null stays a value.
std::optional<QString> text(const QString &value)
{
    return value.isNull() ? std::nullopt : std::optional<QString>(value);
}

} // namespace

// Copies the uid and holds the context weakly, so that a late change notice needs neither the
// record nor a living context. Without a context m_context stays empty and didChangeValue() does
// nothing.
QzDocumentRecord::QzDocumentRecord(tavrel::model::DocumentSchema &doc) : m_doc(doc), m_uid(doc.uid())
{
    if (tavrel::model::ManagedObjectContext *context = doc.managedObjectContext())
        m_context = context->weak_from_this();
}

void QzDocumentRecord::didChangeValue(const QString &key)
{
    const std::shared_ptr<tavrel::model::ManagedObjectContext> context = m_context.lock();
    if (!context || m_uid.isEmpty())
        return;
    // Captures the weak pointer and copies of uid and key, not this: the adapter may be gone when
    // the block runs. The block locks the context again because waiting in the queue does not keep
    // it alive.
    context->perform([weak = m_context, uid = m_uid, key] {
        const std::shared_ptr<tavrel::model::ManagedObjectContext> moc = weak.lock();
        if (!moc)
            return;
        if (tavrel::model::DocumentSchema *doc = tavrel::model::DocumentSchema::qzGetRecordIncludingDeleted(moc.get(), uid))
            moc->announceValueChange(doc, key);
    });
}

std::optional<QString> QzDocumentRecord::asset() const
{
    return text(m_doc.asset());
}

std::optional<QString> QzDocumentRecord::assetOriginal() const
{
    return text(m_doc.assetOriginal());
}

void QzDocumentRecord::storeAsset(const std::optional<QString> &url)
{
    // No URL is passed on as a null string, the form text() reads as nothing.
    m_doc.setAsset(url.value_or(QString()));
}

void QzDocumentRecord::storeAssetOriginal(const std::optional<QString> &url)
{
    m_doc.setAssetOriginal(url.value_or(QString()));
}

std::optional<QString> QzDocumentRecord::uid() const
{
    return text(m_doc.uid());
}

QString QzDocumentRecord::promisedFileNameTorso() const
{
    return qzPromisedFileNameTorso(m_doc);
}

std::optional<QUrl> QzModelLibraryAssets::plainFileUrl(const QString &assetUrl)
{
    // Always a copy: the stored file may be sealed, and even a plain one must
    // not be handed to other programs that could change it.
    if (const auto file = m_library->qzAssetLocalFileUrl(assetUrl))
        return QUrl::fromLocalFile(*file);
    return std::nullopt;
}

std::optional<QString> QzModelLibraryAssets::store(const QByteArray &bytes, const QString &name,
                                                   const std::optional<QString> &type,
                                                   const std::optional<QString> &currentAssetUrl,
                                                   const std::function<void(const QString &)> &willWrite)
{
    return m_library->qzAssetStoreInLibrary(bytes, name, type, currentAssetUrl, willWrite);
}

QStringList QzModelLibraryAssets::temporaryFolders() const
{
    if (const auto folder = m_library->computeTmpFolderUrl())
        return {*folder};
    return {};
}

QString qzPromisedFileNameTorso(const tavrel::model::DocumentSchema &doc)
{
    // Each library renders with its own template; a store of no open
    // library has none.
    const auto library = tavrel::model::LibraryContext::of(doc.managedObjectContext());
    // Calls the overload for template results, which sanitizes the stem; given nothing, it returns
    // "tavrel-export".
    return qzPromisedFileNameTorso(library ? library->exportFileStem(doc) : std::nullopt);
}

namespace {

class StorageAssetUrlReader final : public tavrel::model::AssetUrlReader
{
public:
    std::optional<tavrel::model::AssetDescription> describe(const QString &assetUrl) const override
    {
        const auto info = assetInfoFromAssetUrl(assetUrl);
        if (!info)
            return std::nullopt;
        return tavrel::model::AssetDescription{info->name, info->type, info->checksum, info->size};
    }
};

} // namespace

std::shared_ptr<const tavrel::model::AssetUrlReader> qzAssetUrlReader()
{
    return std::make_shared<StorageAssetUrlReader>();
}

// The stem is rendered in any case, but a name the last batch recorded for the uid wins over it.
QString QzModelLibraryAssets::promisedFileName(const tavrel::model::DocumentSchema &doc) const
{
    return QzPromisedFileNames::promisedFileName(doc.uid(), qzPromisedFileNameTorso(doc));
}

} // namespace tavrel::storage
