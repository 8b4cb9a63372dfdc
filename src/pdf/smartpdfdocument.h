#pragma once

#include "pdf/pdferror.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tavrel::pdf {

class SmartPDFPage;
enum class PdfFlavour { plain, pdfA2b };
namespace detail {
struct DocCore;
struct PageAccess;
} // namespace detail

// The system's PDF document over MuPDF. Every page is a SmartPDFPage; pages
// are shared objects that keep their identity when they move between
// documents. Writing (dataRepresentation) adds each page's text layer and
// watermark as page content of the written copy only.
//
// Thread-safety: all operations lock the document, so it may be used from
// several threads, one operation at a time.
class SmartPDFDocument : public std::enable_shared_from_this<SmartPDFDocument>
{
public:
    // Outside files are untrusted: larger inputs are refused outright.
    static constexpr qint64 maxInputBytes = qint64(1) << 30;

    // An empty document (no pages). Use create() to have a shared one.
    static std::shared_ptr<SmartPDFDocument> create(PdfError *error = nullptr);
    // Null with a clear error for bytes that are no readable PDF (also one
    // without a single readable page), that need a password, or that are
    // beyond maxInputBytes.
    static std::shared_ptr<SmartPDFDocument> fromData(const QByteArray &data, PdfError *error = nullptr);
    static std::shared_ptr<SmartPDFDocument> fromFile(const QString &path, PdfError *error = nullptr);
    // Opens the bytes as fromData does, in a context of the calling thread
    // alone, and hands the document to read. Neither the document nor any
    // of its pages may outlive the call, and read may touch no other
    // document. Threads reading files this way share no lock, where
    // documents opened by fromData share MuPDF's.
    static bool readAlone(const QByteArray &data, const std::function<void(const SmartPDFDocument &)> &read,
                          PdfError *error = nullptr);

    ~SmartPDFDocument();
    SmartPDFDocument(const SmartPDFDocument &) = delete;
    SmartPDFDocument &operator=(const SmartPDFDocument &) = delete;

    int pageCount() const;
    std::shared_ptr<SmartPDFPage> smartPage(int index) const; // null out of range
    std::vector<std::shared_ptr<SmartPDFPage>> smartPages() const;
    int indexOfPage(const SmartPDFPage *page) const; // -1 when not listed
    // Entries of the file's page tree that were declared or listed but could
    // not be opened as pages (0 for a sound file); the others open.
    int unreadablePageCount() const;

    // Inserts at 0 <= index <= pageCount(). A page listed by another
    // document moves here (it leaves that document); a page already listed
    // here is refused.
    bool insertPage(const std::shared_ptr<SmartPDFPage> &page, int index, PdfError *error = nullptr);
    // The removed page stays usable on its own.
    bool removePage(int index, PdfError *error = nullptr);
    bool exchangePages(int a, int b, PdfError *error = nullptr);
    // An edit that fails changes neither the page list nor the page tree.

    // The whole document's text, pages in order.
    QString string() const;

    // Whether the catalog lists attached files (an embedded-files name tree
    // or associated files). A file MuPDF had to repair counts as one that
    // may: another reader may find a different catalog in it.
    bool mayHoldAttachedFiles() const;

    // Lets go of what MuPDF's shared store keeps of the document (decoded
    // images, loaded fonts), which it would keep until the document is
    // freed: for a document about to go, so that what is drawn next reuses
    // that memory. The document stays whole; a later drawing reads again.
    // A document none of whose drawings may have drawn an image keeps it:
    // its fonts are small and go with it.
    void dropStoredContent() const;

    // The four common document attributes ("" when absent or not text).
    QString title() const;
    QString author() const;
    QString creator() const;
    QString producer() const;
    void setTitle(const QString &value);
    void setAuthor(const QString &value);
    void setCreator(const QString &value);
    void setProducer(const QString &value);

    QVariantMap &userInfo() { return m_userInfo; }
    const QVariantMap &userInfo() const { return m_userInfo; }
    void setUserInfo(QVariantMap info) { m_userInfo = std::move(info); }

    // The document as PDF bytes, layers and badges drawn into the copy.
    // As PDF/A-2b the copy also gets the archive's metadata, colour profile
    // and embedded fonts, and loses scripts and encryption; content an
    // archive cannot hold (attached files, fonts that cannot be embedded,
    // multimedia) fails with notArchivable rather than a false claim.
    std::optional<QByteArray> dataRepresentation(PdfError *error = nullptr, PdfFlavour flavour = PdfFlavour::plain) const;
    bool writeToFile(const QString &path, PdfError *error = nullptr) const;

private:
    friend class SmartPDFPage;
    friend struct detail::PageAccess;
    explicit SmartPDFDocument(std::shared_ptr<detail::DocCore> core);
    QString infoValue(const char *key) const;
    // Walks the page tree into the page list (the core locked); how many
    // pages are dictionaries goes to `readable`.
    bool listPages(int *readable, PdfError *error) const;
    // Lists the pages of a document opened with its first page only.
    void settle() const;
    void setInfoValue(const char *key, const QString &value);

    std::shared_ptr<detail::DocCore> m_core;
    QVariantMap m_userInfo;
    mutable int m_unreadablePages = 0;
};

} // namespace tavrel::pdf
