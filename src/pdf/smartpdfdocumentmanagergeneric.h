#pragma once

#include "pdf/smartimage.h"
#include "pdf/smartpdfpagemeta.h"
#include "pdf/textlayer.h"

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace tavrel::pdf {

class PdfUndoManager;
class SmartPDFDocument;
class SmartPDFPage;

class SmartPDFDocumentManagerDelegate
{
public:
    virtual ~SmartPDFDocumentManagerDelegate() = default;
    // On the main thread, after a change, unless the manager is silent.
    virtual void managerDidChangeDocument() = 0;
    // On the thread that built the page.
    virtual void managerDidBuildPage(const std::shared_ptr<SmartPDFPage> &page) = 0;
};

// One PDF while it is assembled or edited: the document, one meta per page
// (invariant: pagesMeta()[i] belongs to page i, after every edit), the size
// in bytes and the notifications "SmartPDFDocumentContentChanged" and
// "SmartPDFDocumentBytesChanged". Page-list changes run on the main thread
// (qzMainQueueSync); never call an edit from a thread the main thread waits
// for.
class SmartPDFDocumentManagerGeneric
{
public:
    static constexpr std::int64_t notFound = std::numeric_limits<std::int64_t>::max();

    SmartPDFDocumentManagerGeneric();
    explicit SmartPDFDocumentManagerGeneric(const QString &path);
    virtual ~SmartPDFDocumentManagerGeneric();
    SmartPDFDocumentManagerGeneric(const SmartPDFDocumentManagerGeneric &) = delete;
    SmartPDFDocumentManagerGeneric &operator=(const SmartPDFDocumentManagerGeneric &) = delete;

    const QString &id() const { return m_id; }
    std::shared_ptr<SmartPDFDocumentManagerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<SmartPDFDocumentManagerDelegate> delegate) { m_delegate = std::move(delegate); }
    std::shared_ptr<SmartPDFDocument> pdfDoc() const;
    std::vector<SmartPDFPageMeta> pagesMeta() const;
    std::int64_t silent() const { return m_silent; }
    std::int64_t originalBytes() const { return m_originalBytes; }
    std::int64_t documentBytes() const { return m_documentBytes; }
    bool needsUpdateDocumentBytes() const { return m_needsUpdateDocumentBytes; }
    std::shared_ptr<PdfUndoManager> undoManager() const { return m_undoManager; }
    void setUndoManager(std::shared_ptr<PdfUndoManager> undo) { m_undoManager = std::move(undo); }
    const QString &pdfProducer() const { return m_pdfProducer; }
    void setPdfProducer(QString producer) { m_pdfProducer = std::move(producer); }

    // --- document, bytes, notification
    virtual bool load(const QByteArray &data);
    virtual bool load(const QString &path);
    virtual void setDocument(std::shared_ptr<SmartPDFDocument> doc);
    // PDF/A is asked for but not produced (see the implementation).
    virtual std::optional<QByteArray> documentData(bool pdfA = false);
    virtual void setDocumentBytes(std::int64_t count);
    virtual void updateDocumentBytesIfNeeded();
    virtual void didChangeDocument();
    virtual void wait();

    // --- lookups
    virtual std::shared_ptr<SmartPDFPage> page(std::int64_t index) const;
    virtual std::optional<SmartPDFPageMeta> meta(std::int64_t index) const;
    virtual std::optional<SmartPDFPageMeta> meta(const QString &id) const;
    virtual std::int64_t index(const QString &metaId) const;
    // The found content of each page meta, in page order (none where a meta
    // has none); the recognition builds its found document from it.
    virtual std::vector<std::optional<TextLayer>> foundPages() const;
    virtual QVariantMap pagesSummary() const;

    // --- page edits with undo
    virtual void replace(std::int64_t index, const std::shared_ptr<SmartPDFPage> &page, const SmartPDFPageMeta &meta,
                         bool force);
    virtual void _insert(const std::shared_ptr<SmartPDFPage> &page, std::int64_t index, const SmartPDFPageMeta &meta);
    virtual void _remove(std::int64_t index);
    virtual QString insert(const std::shared_ptr<SmartPDFPage> &page, std::int64_t index, SmartPDFPageMeta meta);
    virtual QString append(const std::shared_ptr<SmartPDFPage> &page);
    virtual void remove(std::int64_t index);
    virtual void remove(const std::shared_ptr<SmartPDFPage> &page);
    virtual std::vector<QString> insert(const std::shared_ptr<SmartPDFDocument> &doc, std::int64_t index);
    virtual std::vector<QString> append(const std::shared_ptr<SmartPDFDocument> &doc);
    virtual QString insert(const SmartImage &image, std::int64_t index, SmartPDFPageMeta meta);
    virtual QString append(const SmartImage &image, const SmartPDFPageMeta &meta);
    virtual void setDocumentData(const QByteArray &data);
    void rotatePage(std::int64_t index, bool counterclockwise);

    // --- building pages from their metas
    std::shared_ptr<SmartPDFPage> buildPage(const SmartPDFPageMeta &meta);
    void rebuildPage(const SmartPDFPageMeta &meta, bool force);
    void movePages(const std::vector<std::int64_t> &indexes, std::int64_t to);

private:
    std::vector<SmartPDFPageMeta> metasFor(const SmartPDFDocument &doc) const;
    void registerUndo(std::function<void()> action);

    const QString m_id;
    std::weak_ptr<SmartPDFDocumentManagerDelegate> m_delegate;
    mutable std::recursive_mutex m_lock; // guards m_pdfDoc and m_pagesMeta
    std::shared_ptr<SmartPDFDocument> m_pdfDoc;
    std::vector<SmartPDFPageMeta> m_pagesMeta;
    std::int64_t m_silent = 0;
    std::int64_t m_originalBytes = 0;
    std::int64_t m_documentBytes = 0;
    bool m_needsUpdateDocumentBytes = false;
    std::shared_ptr<PdfUndoManager> m_undoManager;
    QString m_pdfProducer;
};

} // namespace tavrel::pdf

Q_DECLARE_METATYPE(std::shared_ptr<tavrel::pdf::SmartPDFDocument>)
