#pragma once

#include "model/context/libraryassets.h"
#include "storage/qzdocumentassets.h"

#include <functional>
#include <memory>

namespace tavrel::model {
class DocumentSchema;
class ManagedObjectContext;
}

// Where the record model meets the storage layer: its documents' asset
// attributes, its view of the library's files, and the parser and file-name
// hooks it leaves for the storage layer to register.
namespace tavrel::storage {

class QzLibraryAssets;

// A document record seen by the asset operations. Holds the record, which
// its context owns, only for the duration of one operation.
class QzDocumentRecord : public QzAssetRecord
{
public:
    explicit QzDocumentRecord(tavrel::model::DocumentSchema &doc);
    std::optional<QString> asset() const override;
    std::optional<QString> assetOriginal() const override;
    void storeAsset(const std::optional<QString> &url) override;
    void storeAssetOriginal(const std::optional<QString> &url) override;
    std::optional<QString> uid() const override;
    QString promisedFileNameTorso() const override;
    // A change without a new value (a file downloaded, a loading state)
    // reaches the record's value observers on its context's queue. A
    // download may finish after the operation that watched it, so the
    // record is found again by its uid in a context that may be gone.
    void willChangeValue(const QString &) override {}
    void didChangeValue(const QString &key) override;

private:
    tavrel::model::DocumentSchema &m_doc;
    std::weak_ptr<tavrel::model::ManagedObjectContext> m_context;
    QString m_uid;
};

// The open library's files as the record model reaches them.
class QzModelLibraryAssets : public tavrel::model::LibraryAssets
{
public:
    explicit QzModelLibraryAssets(std::shared_ptr<QzLibraryAssets> library) : m_library(std::move(library)) {}
    std::optional<QUrl> plainFileUrl(const QString &assetUrl) override;
    std::optional<QString> store(const QByteArray &bytes, const QString &name, const std::optional<QString> &type,
                                 const std::optional<QString> &currentAssetUrl,
                                 const std::function<void(const QString &)> &willWrite = {}) override;
    QStringList temporaryFolders() const override;
    QString promisedFileName(const tavrel::model::DocumentSchema &doc) const override;

private:
    std::shared_ptr<QzLibraryAssets> m_library;
};

// The document's stem as the library it belongs to renders it with its
// export file-name template; the default export name when it renders none.
QString qzPromisedFileNameTorso(const tavrel::model::DocumentSchema &doc);

// The storage's reader of asset URLs, for the workspace of a library's
// record store.
std::shared_ptr<const tavrel::model::AssetUrlReader> qzAssetUrlReader();
} // namespace tavrel::storage
