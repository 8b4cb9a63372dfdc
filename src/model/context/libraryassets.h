#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

namespace tavrel::model {

// What an asset URL says about its file, without touching the file.
struct AssetDescription
{
    QString name;
    QString type;     // MIME type
    QString checksum; // SHA-256, base64url
    qint64 size = 0;
};

// Reads asset URLs: what one says about its file, without touching the
// file. Their form is the storage layer's, which makes the reader; a record
// store's workspace is handed it when it is made.
class AssetUrlReader
{
public:
    virtual ~AssetUrlReader() = default;
    virtual std::optional<AssetDescription> describe(const QString &assetUrl) const = 0;
};

class DocumentSchema;
class LibraryContext;
class ManagedObjectContext;

// What an asset URL of the records of context says; nothing for an empty or
// unparsable one, and nothing in a store whose workspace reads none.
std::optional<AssetDescription> qzDescribeAssetUrl(const ManagedObjectContext *context,
                                                   const std::optional<QString> &assetUrl);

// The file name (stem plus ".pdf") under which a document's file is handed
// out, as the library it belongs to names it; "tavrel-export.pdf" in a store
// of no open library.
QString qzPromisedFileName(const DocumentSchema &doc);
// The same name as the given library (nullptr: none) names it.
QString qzPromisedFileName(const DocumentSchema &doc, LibraryContext *library);

// The stored files of one open library, as the record model reaches them.
// A sealed library keeps ciphertext on disk, so nothing here ever names a
// stored file: readers get plain bytes or a plain copy.
class LibraryAssets
{
public:
    virtual ~LibraryAssets() = default;

    // A file holding the asset's plain bytes, for handing to other programs:
    // the stored file where it is plain, else a temporary plain copy.
    virtual std::optional<QUrl> plainFileUrl(const QString &assetUrl) = 0;
    // Stores bytes as an asset of the library; the present URL when it
    // already describes these bytes. Nothing when the library cannot store.
    // willWrite hears the URL of each file before it is written, so that a
    // run killed in between still knows of the file it may have left.
    virtual std::optional<QString> store(const QByteArray &bytes, const QString &name,
                                         const std::optional<QString> &type,
                                         const std::optional<QString> &currentAssetUrl,
                                         const std::function<void(const QString &)> &willWrite = {}) = 0;
    // Folders of the plain copies this library hands out; files inside them
    // may be read back (the duplicate action round-trips through them).
    virtual QStringList temporaryFolders() const = 0;
    // The file name (stem plus ".pdf") under which the document's file is
    // handed out: made from the library's export template, unique among the
    // names handed out.
    virtual QString promisedFileName(const DocumentSchema &doc) const = 0;
};

} // namespace tavrel::model
