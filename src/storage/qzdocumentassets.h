#pragma once

#include "storage/qzassetloadingstate.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace tavrel::storage {

class QzLibraryAssets;

// A document record as its asset operations see it: the two asset URL
// attributes, its uid and its promised file-name stem. The record model's
// document implements it through a thin adapter.
class QzAssetRecord : public QzAssetDocument
{
public:
    virtual std::optional<QString> asset() const = 0;
    virtual std::optional<QString> assetOriginal() const = 0;
    virtual void storeAsset(const std::optional<QString> &url) = 0;
    virtual void storeAssetOriginal(const std::optional<QString> &url) = 0;
    virtual std::optional<QString> uid() const = 0;
    virtual QString promisedFileNameTorso() const = 0;

    std::optional<QString> assetText() const override { return asset(); }
};

// Reaching a document's files: checked URL setters, verified reads (lazy
// reads start a cloud download instead of blocking), copies out, storing new
// bytes, and the temporary and promised file URLs under the document's name.
// Each names the library whose files it reaches; with none (null) it reads
// and stores nothing.
class QzDocumentAssets
{
public:
    // Only texts beginning with "asset:" are stored; others are refused with a warning.
    static void setQzAsset(QzAssetRecord &doc, const std::optional<QString> &url);
    static void setQzAssetOriginal(QzAssetRecord &doc, const std::optional<QString> &url);

    static std::optional<QByteArray> qzAssetToData(QzLibraryAssets *library, const std::shared_ptr<QzAssetRecord> &doc,
                                                   const std::optional<QString> &asset, bool lazy);
    static std::optional<QByteArray> qzAssetData(QzLibraryAssets *library, const std::shared_ptr<QzAssetRecord> &doc);
    static std::optional<QByteArray> qzAssetDataLazy(QzLibraryAssets *library, const std::shared_ptr<QzAssetRecord> &doc);

    // True only when the whole file was written.
    static bool qzAssetCopyTo(QzLibraryAssets *library, const std::shared_ptr<QzAssetRecord> &doc, const QString &fileUrl);
    static bool qzAssetOriginalCopyTo(QzLibraryAssets *library, const std::shared_ptr<QzAssetRecord> &doc,
                                      const QString &fileUrl);

    // The file name a document's PDF is stored under: name ("unnamed" when
    // none) with ".pdf" unless it ends so already, in any case.
    static QString qzPdfAssetFileName(const std::optional<QString> &name);
    static void qzSetAsset(QzLibraryAssets *library, QzAssetRecord &doc, const QByteArray &data, const std::optional<QString> &name,
                           const std::optional<QString> &type);

    static std::optional<QString> qzAssetOriginalFileExtension(const QzAssetRecord &doc);

    // Plain copies in the library's temporary folder, made when missing.
    // Nothing when no file could be made there.
    static std::optional<QString> qzAssetTemporaryFileUrl(QzLibraryAssets &library, const std::shared_ptr<QzAssetRecord> &doc);
    static std::optional<QString> qzAssetOriginalTemporaryFileUrl(QzLibraryAssets &library,
                                                                  const std::shared_ptr<QzAssetRecord> &doc);
    // Where those copies go; nothing is created.
    static std::optional<QString> qzAssetPromisedFileUrl(QzLibraryAssets &library, const QzAssetRecord &doc);
    static std::optional<QString> qzAssetOriginalPromisedFileUrl(QzLibraryAssets &library, const QzAssetRecord &doc);
};

// The stored (possibly sealed) file of an asset in the library; nothing
// without one.
std::optional<QString> assetFileUrl(QzLibraryAssets *library, const std::optional<QString> &assetUrl);

} // namespace tavrel::storage
