#pragma once

#include "import/operation/importaddresses.h"
#include "import/operation/kvimportoperation.h"

#include "model/context/assetsource.h"
#include "recognition/smartfounddocument.h"
#include "storage/assetinfo.h"

#include <QHostAddress>

#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace tavrel::library {
class KVTavrelLibrary;
}

namespace tavrel::import {

// Script contexts kept for the next import on the same thread: making one
// evaluates the whole script bundle, which costs more than most imports.
// Each thread keeps its own. The engine's collector stops and scans every
// thread that ever ran a context's scripts; contexts handed from one of the
// queue's threads to the next made every collection halt the imports
// running on all the others. A thread's context goes with the thread.
template <class Api>
class ScriptContextPool
{
public:
    class Lease
    {
    public:
        explicit Lease(std::unique_ptr<Api> api) : m_api(std::move(api)) {}
        Lease(const Lease &) = delete;
        Lease &operator=(const Lease &) = delete;
        ~Lease()
        {
            std::unique_ptr<Api> &kept = idle();
            if (!kept)
                kept = std::move(m_api);
        }
        Api &operator*() const { return *m_api; }

    private:
        std::unique_ptr<Api> m_api;
    };

    // A lease taken while the thread's context is already lent out (one
    // script calling into the import again) gets a context of its own.
    static Lease take()
    {
        std::unique_ptr<Api> &kept = idle();
        return Lease(kept ? std::move(kept) : std::make_unique<Api>());
    }

private:
    static std::unique_ptr<Api> &idle()
    {
        thread_local std::unique_ptr<Api> kept;
        return kept;
    }
};

// What one import brings in, as loading finds it: where it comes from and,
// once read, its bytes as received (stored as the original when the
// document's file is made from them).
struct ImportSource
{
    std::optional<QString> path; // normalised path of a local source file
    bool isRemote = false;       // a web address, loaded or laid out as a page
    std::optional<QByteArray> bytes;
    std::optional<QString> type; // MIME type name of bytes
    // What the desktop keeps about a local file, for a new document.
    std::optional<QStringList> tagNames;
    std::optional<QString> notes;
};

// The record the import fills: an object of the operation's private
// context, made busy and saved before it is filled.
struct ImportRecord
{
    tavrel::model::DocumentSchema *doc = nullptr;
    // An existing document whose file is replaced: a duplicate is imported
    // only when the user says so, found values are not written, a failure
    // keeps the document and nothing is selected.
    bool replacesExisting = false;
    // The document as this installation's journal of imports under way
    // names it, from the record's first save to the end of the import.
    std::optional<QString> journalUid;
};

// The duplicate cache's hold on the source bytes, released when the import
// ends without a document holding them.
struct ImportReservation
{
    tavrel::storage::AssetContent content;
    QString token;
};

// What the duplicate test found.
struct Duplicate
{
    bool found = false;
    std::optional<ImportReservation> reservation;
};

// The document's file as conversion made it: the working bytes, their type
// and what was learnt on the way.
struct ImportContent
{
    QByteArray data;
    QString type; // MIME type name of data
    // The words text recognition found, read by the feature script as they are.
    std::optional<tavrel::recognition::SmartFoundDocument> recognised;
    // What an e-invoice of the file stated, applied before the feature
    // script ran; the script's reading of the page never replaces it.
    std::optional<QVariantMap> eInvoice;
};

// The document's PDF written to the library on another thread while the
// file is recognised: a PDF with text of its own is kept as it came, so its
// write and the syncs after it need not hold the import. What is not taken
// is removed again once its write is over (the import stopped, or
// recognition rebuilt the PDF). Should no thread have begun the write when
// the import needs it, the import writes it itself: a busy pool never holds
// an import.
class EarlyAsset
{
public:
    using Store = std::function<std::optional<QString>()>;
    using Discard = std::function<void(const QString &)>;

    EarlyAsset() = default;
    EarlyAsset(const EarlyAsset &) = delete;
    EarlyAsset &operator=(const EarlyAsset &) = delete;
    ~EarlyAsset() { drop(); }

    void start(QByteArray bytes, Store store, Discard discard);
    // Started for exactly these bytes.
    bool holds(const QByteArray &bytes) const { return m_state && m_state->bytes == bytes; }
    // The stored file's URL, or nothing when the write failed (what the
    // write threw is thrown here); the document is now the file's owner.
    std::optional<QString> take();
    void drop();

private:
    struct State
    {
        QByteArray bytes;
        Store store;
        std::mutex lock;
        std::condition_variable finished;
        bool claimed = false;
        bool done = false;
        std::optional<QString> url;
        // What the write threw, thrown again to the import that takes it.
        std::exception_ptr failure;
    };
    static void run(State &state);
    std::optional<QString> finish(bool write);

    std::shared_ptr<State> m_state;
    Discard m_discard;
};

// One file's way through the import: each stage adds its part.
struct ImportFile
{
    ImportRecord record;
    std::optional<ImportReservation> reservation;
    ImportSource source;
    ImportContent content;
};

// The most a file or a download may hold to be imported: its bytes are
// held in memory, several times over while they are converted and stored.
inline constexpr qint64 kMaxImportBytes = 100LL * 1024 * 1024;

// A limit as the batch's entries name it ("100 MB").
QString megabytesText(qint64 bytes);

// The bytes of a local file to import: a regular file within the limit.
// Throws ImportError (notARegularFile, fileTooLarge, fileReadFailed).
QByteArray readImportFile(const QString &path);

// Content types are handled as MIME type names; type identifiers of other
// platforms ("com.adobe.pdf", "public.jpeg") are mapped onto them.
namespace importtypes {
inline constexpr const char *pdf = "application/pdf";
inline constexpr const char *html = "text/html";
inline constexpr const char *xml = "application/xml";
inline constexpr const char *image = "image/";
inline constexpr const char *mail = "message/rfc822";
inline constexpr const char *json = "application/json";

QString normalized(const QString &typeOrIdentifier);
// True when type is base or inherits from it; "image/" matches every image.
bool conforms(const QString &type, const char *base);
// One of the types a local file may be imported as, judged by its name.
bool isSupportedImportFileName(const QString &fileName);
// The type a URL's path extension names, nothing when none is known.
std::optional<QString> typeForExtension(const QString &path);
} // namespace importtypes

// Text recognition of an image, or of the pages of a PDF that carry no text
// of their own (at most three of them); the PDF rebuilt with the recognised
// words as the invisible text layer of those pages, or nothing (unknown type,
// undecodable bytes, cancelled, no pages).
struct RecognisedPDF
{
    QByteArray pdf;
    // Every page as the feature script reads it, in page order: recognised
    // pages as recognised, the others from their own text; the word forms of
    // the first wordPages pages and the text of all.
    tavrel::recognition::SmartFoundDocument found;
    int recognisedPages = 0;
    bool keptOwnText = false; // some page kept its own text
};
std::optional<RecognisedPDF> performOCR(const QByteArray &data, const QString &type,
                                        const std::function<bool()> &isCancelled = {}, int wordPages = 3);
// Whether a page's (or a document's) text is text to read rather than the
// stray marks of a scan: more than 8 ASCII letters.
bool carriesOwnText(const QString &text);

// Writes extracted values (feature script or e-invoice) into a document of
// its context's queue; with skipValues only text, content key and ocr. A
// stated currency is the document's own (an e-invoice's) and is taken
// whatever the found-currency setting says; a found one only when it is on.
// Without settings the library's are looked up in the document's context.
void populateDoc(const QVariantMap &info, tavrel::model::DocumentSchema &doc, bool skipValues,
                 bool currencyStated = false, const tavrel::model::SettingsSchema *settings = nullptr);

// The feature script's values with each value the e-invoice states in its
// place: the script reads the printed page, where another date, a number of
// the footer or an unsigned total can look like the invoice's own. The
// text, title and found items stay the script's.
QVariantMap withEInvoiceValues(const QVariantMap &features, const QVariantMap &eInvoice);
// Whether the e-invoice says which account, if any, it is paid to.
bool eInvoiceStatesAccount(const QVariantMap &eInvoice);

// Whether the library's folder takes files: a library on a read-only mount
// (or not writable by this user) refuses every import with its own message.
bool libraryIsWritable(const tavrel::library::LibrarySession &library);

// A stored asset read back through the library's storage (unsealed when
// the library has a key), only when its bytes match the URL's checksum.
std::optional<QByteArray> readStoredAsset(const tavrel::library::LibrarySession &library, const QString &assetUrl);
std::optional<QByteArray> readStoredAsset(tavrel::library::KVTavrelLibrary &library, const QString &assetUrl);

// Moves an imported source file to the trash, else into ".TavrelTrash"
// beside it. Main thread.
void moveSourceToTrash(const QString &path);

} // namespace tavrel::import
