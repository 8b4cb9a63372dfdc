#pragma once

#include "import/queue/kvimportsession.h"

#include "foundation/qzjsonvalue.h"
#include "library/librarysession.h"

#include <QByteArray>
#include <QList>
#include <QMimeData>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QClipboard;

namespace tavrel::model {
class DocumentSchema;
}
namespace tavrel::storage {
class QzLibraryAssets;
}

namespace tavrel::import {

class KVImport;
class PastePromiseReceiver;

// What one copied or dragged document carries: the promised file's name,
// where its bytes are (the stored asset, else the plain copy prepared in the
// library's temporary folder) and, for the first document of a set only,
// the three own-format texts describing the whole set.
struct PasteboardItem
{
    QString fileName;
    std::optional<QString> assetUrl;
    std::optional<QString> tmpFilePath;
    std::optional<QByteArray> r1;
    std::optional<QByteArray> r2;
    std::optional<QByteArray> r3;
};

// The outcome handed back for one promised file: code 0 on success, -1 when
// there is no item, -2 when no source gives the bytes, -3 for a failed write.
struct PromiseResult
{
    int code = 0;
    QString message;
    bool ok() const { return code == 0; }
};

// The documents of one copy or drag as clipboard and drag data. The own
// formats come from the first item; the file list is the promise: each
// document's PDF is written into a fresh folder inside the library's
// temporary folder the first time a receiver asks for it (that folder goes
// when the library closes, so no plain copy of a sealed document outlives it).
class PasteboardMimeData : public QMimeData
{
    Q_OBJECT

public:
    PasteboardMimeData(std::vector<PasteboardItem> items, tavrel::library::SessionLink library);
    ~PasteboardMimeData() override;

    const std::vector<PasteboardItem> &items() const { return m_items; }
    QStringList formats() const override;
    bool hasFormat(const QString &mimeType) const override;

protected:
    QVariant retrieveData(const QString &mimeType, QMetaType type) const override;

private:
    QList<QUrl> promisedFiles() const;

    std::vector<PasteboardItem> m_items;
    tavrel::library::SessionLink m_library;
    mutable std::optional<QList<QUrl>> m_written;
};

// All pasteboard operations of the system: writing documents (copy and
// drag), the promised files, reading what is pasted or dropped. Keeps no
// state of its own apart from the promise receivers of open libraries.
// Main thread, unless a member says otherwise.
class PasteboardHelper
{
public:
    static PasteboardHelper &shared();

    // --- Types. The type identifiers of the pasteboard formats and the MIME
    // names they travel under here.
    static QString mimeTypeFor(const QString &typeId);
    static const QStringList &filePromiseTypes();
    static const QStringList &supportedPasteboardTypes();
    static bool containsSupportedType(const QMimeData &data);

    // --- Writing
    // One document's item; the texts of the whole set when allItems is not
    // empty. Nothing without a library.
    std::optional<PasteboardItem> writer(tavrel::model::DocumentSchema &doc,
                                         const std::vector<tavrel::model::DocumentSchema *> &allItems,
                                         const tavrel::library::SessionLink &library);
    // The mime data of a set of documents (the first carries the texts);
    // starts the preparation of the plain copies. Null without a library.
    std::unique_ptr<PasteboardMimeData> mimeData(const std::vector<tavrel::model::DocumentSchema *> &documents,
                                                 const tavrel::library::SessionLink &library);
    // Copy: puts the set on the clipboard, which takes ownership.
    void write(const std::vector<tavrel::model::DocumentSchema *> &documents, QClipboard &clipboard,
               const tavrel::library::SessionLink &library);

    // --- Promised files
    QString fileNameForPromise(const PasteboardItem *item) const;
    // Writes the promised file to destination: the stored asset's verified
    // bytes, else the prepared plain copy. The destination is replaced only
    // once the new bytes are complete; on failure it stays as it was.
    PromiseResult writePromise(const PasteboardItem *item, const QString &destination,
                               const tavrel::library::SessionLink &library) const;
    // The asset's bytes from the library's storage, checked against the
    // checksum in its URL; nothing (logged) otherwise.
    std::optional<QByteArray> readAssetData(const QString &assetUrl,
                                            const tavrel::library::SessionLink &library) const;
    // Queues on the library's import queue the placing of each document's
    // PDF and original in the temporary folder. Returns at once.
    void preparePromisedFiles(const std::vector<tavrel::model::DocumentSchema *> &documents,
                              const tavrel::library::SessionLink &library);

    // --- Reading. True when the data was taken.
    bool read(const QMimeData &data, const tavrel::library::SessionLink &library,
              const std::optional<QString> &existingObjectUID = std::nullopt);

    // --- Receiving promised files. Watches a fresh folder until the
    // announced number of files has arrived or the time-out passed, and hands
    // each complete, visible, regular file over once. One receiver per
    // library; a new one stops the previous one, the library's closing stops it.
    using PromiseCompletion = std::function<void(const QStringList &paths)>;
    bool setupFilePromiseHandling(const tavrel::library::SessionLink &library,
                                  int announcedFiles, PromiseCompletion completion,
                                  std::chrono::milliseconds timeout = std::chrono::seconds(60));
    // The folder of the library's running receiver, if any.
    std::optional<QString> filePromiseFolder(const tavrel::library::SessionLink &library) const;
    static std::optional<QString> makeFilePromiseFolder();
    // False when one of the last ten names of the path (the file's own
    // first) begins with ".".
    static bool isVisiblePath(const QString &path);

private:
    PasteboardHelper();
    ~PasteboardHelper();
    struct Impl;
    std::unique_ptr<Impl> d;
};

// --- Rows of the own format's versions 1 and 2 and other applications' rows.
// "url" names the stored file in the given library's storage.
tavrel::foundation::QzJSONValue::Object toPasteboardRowV1(const tavrel::model::DocumentSchema &doc,
                                                          const tavrel::storage::QzLibraryAssets *assets);
tavrel::foundation::QzJSONValue::Object toPasteboardRowV2(const tavrel::model::DocumentSchema &doc,
                                                          const tavrel::storage::QzLibraryAssets *assets);

// One document record from one banking-application row; nothing for a row
// without a numeric amount. Amounts stay decimal from the row's own text.
std::optional<tavrel::foundation::QzJSONValue::Object>
moneyMoneyRecord(const tavrel::foundation::QzJSONValue::Object &row);
void importMoneyMoneyTransactions(const tavrel::foundation::QzJSONValue::Array &rows, KVImport &importer,
                                  const ImportSessionPtr &session);

// A pasted document of the own format made safe for the JSON import: a
// fresh uid, no deletion, archive or duplicate-control keys, no reference to
// stored assets, and file bytes only from files inside one of the allowed
// folders (embedded as data; every other path or address is dropped).
tavrel::foundation::QzJSONValue::Object sanitizePastedDocument(const tavrel::foundation::QzJSONValue::Object &form,
                                                               const QStringList &allowedFolders);

// Other applications' property lists as they arrive here: XML property
// lists (reals keep their decimal text) or JSON; nothing for anything else.
std::optional<tavrel::foundation::QzJSONValue> parsePastedPropertyList(const QByteArray &bytes);

} // namespace tavrel::import
