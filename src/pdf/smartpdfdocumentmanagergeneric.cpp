/*
 * Edits a PDF document together with a parallel list of page metas, where meta i describes page i,
 * and records undo steps. Page edits go through _insert, _remove and replace, which change both
 * lists in main-queue blocks and end in didChangeDocument. A changed page setting is applied by
 * building a new page from the original kept in the meta and swapping it in. Edits mark the
 * document's byte count as stale, and it is recomputed on request. m_lock guards the document
 * pointer and the metas; m_silent holds back notifications during batches.
 */
#include "pdf/smartpdfdocumentmanagergeneric.h"

#include "pdf/pdfundomanager.h"
#include "pdf/smartimageoptimizer.h"
#include "pdf/smartpdfdocument.h"
#include "pdf/smartpdfpage.h"

#include "foundation/log.h"
#include "foundation/notificationcenter.h"
#include "foundation/version.h"

#include <QFile>
#include <QLocale>

#include <algorithm>

namespace tavrel::pdf {

namespace {

// Observers find these notifications by name, so a changed string would cut them off without an
// error. Both carry the current document as their value.
const QString kContentChanged = QStringLiteral("SmartPDFDocumentContentChanged");
const QString kBytesChanged = QStringLiteral("SmartPDFDocumentBytesChanged");

QString byteCount(std::int64_t bytes)
{
    return QLocale::system().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

// Pages, images and found text are reduced to flags. An unset squeeze or watermark becomes a null
// value, so the key is present either way.
QVariantMap metaValue(const SmartPDFPageMeta &m)
{
    QVariantMap v;
    v.insert(QStringLiteral("id"), m.id);
    v.insert(QStringLiteral("fresh"), m.fresh);
    v.insert(QStringLiteral("originalPageHasText"), m.originalPageHasText);
    v.insert(QStringLiteral("originalPageRotation"), m.originalPageRotation);
    v.insert(QStringLiteral("hasOriginalPage"), bool(m.originalPage));
    v.insert(QStringLiteral("hasOriginalImage"), m.originalImage.has_value());
    v.insert(QStringLiteral("hasFoundPage"), m.foundPage.has_value());
    v.insert(QStringLiteral("squeeze"), m.squeeze ? QVariant(m.squeeze->id()) : QVariant());
    v.insert(QStringLiteral("rotation"), m.rotation);
    v.insert(QStringLiteral("textRotation"), m.textRotation);
    v.insert(QStringLiteral("watermarkText"), m.watermarkText ? QVariant(*m.watermarkText) : QVariant());
    return v;
}

} // namespace

SmartPDFDocumentManagerGeneric::SmartPDFDocumentManagerGeneric()
    : m_id(SmartPDFPageMeta::newId()), m_pdfDoc(SmartPDFDocument::create()),
      m_pdfProducer(QStringLiteral("Tavrel ") + QStringLiteral(TAVREL_VERSION))
{
}

// The result of load() is not reported: after a failed load the manager holds the empty document
// made by the delegated constructor.
SmartPDFDocumentManagerGeneric::SmartPDFDocumentManagerGeneric(const QString &path) : SmartPDFDocumentManagerGeneric()
{
    load(path);
}

SmartPDFDocumentManagerGeneric::~SmartPDFDocumentManagerGeneric() = default;

// Returns a shared pointer taken under the lock, so the caller's document stays alive even if
// another one is set meanwhile.
std::shared_ptr<SmartPDFDocument> SmartPDFDocumentManagerGeneric::pdfDoc() const
{
    std::lock_guard lock(m_lock);
    return m_pdfDoc;
}

std::vector<SmartPDFPageMeta> SmartPDFDocumentManagerGeneric::pagesMeta() const
{
    std::lock_guard lock(m_lock);
    return m_pagesMeta;
}

void SmartPDFDocumentManagerGeneric::registerUndo(std::function<void()> action)
{
    if (m_undoManager)
        m_undoManager->registerUndo(std::move(action));
}

// The byte count is the size of the input, so nothing needs to be serialised to learn it. Bytes
// that cannot be opened leave the current document and count untouched.
bool SmartPDFDocumentManagerGeneric::load(const QByteArray &data)
{
    auto doc = SmartPDFDocument::fromData(data);
    if (!doc)
        return false;
    m_originalBytes = data.size();
    setDocument(doc);
    setDocumentBytes(m_originalBytes);
    return true;
}

bool SmartPDFDocumentManagerGeneric::load(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > SmartPDFDocument::maxInputBytes) {
        QZ_LOG_WARNING(QStringLiteral("Error loading document from ") + path);
        return false;
    }
    return load(file.readAll());
}

// Each meta keeps the listed page object itself as its original, not a copy, which is why
// buildPage clones it before changing anything. Text made of white space alone counts as no text.
std::vector<SmartPDFPageMeta> SmartPDFDocumentManagerGeneric::metasFor(const SmartPDFDocument &doc) const
{
    std::vector<SmartPDFPageMeta> metas;
    for (const auto &page : doc.smartPages()) {
        SmartPDFPageMeta m;
        m.fresh = false;
        m.originalPage = page;
        m.originalPageHasText = !page->string().trimmed().isEmpty();
        m.originalPageRotation = page->rotation();
        m.originalAnnotations = page->annotations();
        metas.push_back(std::move(m));
    }
    return metas;
}

void SmartPDFDocumentManagerGeneric::setDocument(std::shared_ptr<SmartPDFDocument> doc)
{
    if (!doc)
        return;
    // The recorded steps hold indexes and pages of the old document and would act on the wrong
    // pages of the new one.
    if (m_undoManager)
        m_undoManager->removeAllActions();
    doc->setProducer(m_pdfProducer);
    // Reads every page's text and annotations, so it runs before the lock is taken. The document
    // and its metas are then replaced under one lock, to change together.
    auto metas = metasFor(*doc);
    std::lock_guard lock(m_lock);
    m_pdfDoc = std::move(doc);
    m_pagesMeta = std::move(metas);
}

// Stamps producer and creator on the live document before writing, so a loaded file's own creator
// value is replaced from the first call on.
std::optional<QByteArray> SmartPDFDocumentManagerGeneric::documentData(bool pdfA)
{
    auto doc = pdfDoc();
    doc->setProducer(m_pdfProducer);
    doc->setCreator(m_pdfProducer);
    if (!pdfA)
        return doc->dataRepresentation();
    PdfError error;
    auto bytes = doc->dataRepresentation(&error, PdfFlavour::pdfA2b);
    if (!bytes)
        QZ_LOG_WARNING(QStringLiteral("#pdf ") + error.message);
    return bytes;
}

// Clears the stale mark even when the count is unchanged, but posts only for a new value: 1000
// followed by 1000 notifies once.
void SmartPDFDocumentManagerGeneric::setDocumentBytes(std::int64_t count)
{
    m_needsUpdateDocumentBytes = false;
    QZ_LOG_DEBUG(QStringLiteral("setDocumentBytes ") + byteCount(count));
    if (count == m_documentBytes)
        return;
    m_documentBytes = count;
    qzMainQueueSync([this] {
        QZ_LOG_DEBUG(QStringLiteral("notify setDocumentBytes ") + byteCount(m_documentBytes));
        tavrel::foundation::QzNotificationCenter::defaultCenter().post(kBytesChanged, QVariant::fromValue(pdfDoc()));
    });
}

void SmartPDFDocumentManagerGeneric::updateDocumentBytesIfNeeded()
{
    if (!m_needsUpdateDocumentBytes)
        return;
    qzMainQueueSync([this] {
        // Tested again on the main queue, because work that ran there first may already have
        // brought the count up to date. If the document cannot be written the mark stays set, and
        // the next call tries again.
        if (!m_needsUpdateDocumentBytes)
            return;
        if (const auto bytes = documentData(false))
            setDocumentBytes(bytes->size());
    });
}

// The byte count is marked stale before the silent test, so quiet edits count too. A batch raises
// m_silent, lowers it and calls this once more: five inserted pages then give one notification
// instead of five.
void SmartPDFDocumentManagerGeneric::didChangeDocument()
{
    m_needsUpdateDocumentBytes = true;
    QZ_LOG_DEBUG(QStringLiteral("Did change document ")
                 + (m_silent > 0 ? QStringLiteral("(silently)") : QStringLiteral("(will notify!)")));
    if (m_silent > 0)
        return;
    qzMainQueueSync([this] {
        if (auto d = delegate())
            d->managerDidChangeDocument();
        tavrel::foundation::QzNotificationCenter::defaultCenter().post(kContentChanged, QVariant::fromValue(pdfDoc()));
    });
}

// Runs a block that does nothing but log through the main queue and returns after it, behind the
// work queued there earlier.
void SmartPDFDocumentManagerGeneric::wait()
{
    qzMainQueueSync([] { QZ_LOG_DEBUG(QStringLiteral("Wait until PDF manipulations are done")); });
}

std::shared_ptr<SmartPDFPage> SmartPDFDocumentManagerGeneric::page(std::int64_t index) const
{
    auto doc = pdfDoc();
    // The range is tested on the 64-bit value before the cast: 4294967296 cut down to int would
    // otherwise become 0 and return the first page.
    if (index < 0 || index >= doc->pageCount())
        return nullptr;
    return doc->smartPage(int(index));
}

// Returns a copy. A change to it has no effect on the page until it is passed to rebuildPage or
// replace.
std::optional<SmartPDFPageMeta> SmartPDFDocumentManagerGeneric::meta(std::int64_t index) const
{
    std::lock_guard lock(m_lock);
    if (index < 0 || index >= std::int64_t(m_pagesMeta.size()))
        return std::nullopt;
    return m_pagesMeta[size_t(index)];
}

std::optional<SmartPDFPageMeta> SmartPDFDocumentManagerGeneric::meta(const QString &id) const
{
    std::lock_guard lock(m_lock);
    for (const auto &m : m_pagesMeta)
        if (m.id == id)
            return m;
    return std::nullopt;
}

std::int64_t SmartPDFDocumentManagerGeneric::index(const QString &metaId) const
{
    std::lock_guard lock(m_lock);
    for (size_t i = 0; i < m_pagesMeta.size(); ++i)
        if (m_pagesMeta[i].id == metaId)
            return std::int64_t(i);
    return notFound;
}

// Pages without a found layer give an empty entry, so positions in the result match the page
// numbers.
std::vector<std::optional<TextLayer>> SmartPDFDocumentManagerGeneric::foundPages() const
{
    std::vector<std::optional<TextLayer>> out;
    for (const auto &m : pagesMeta())
        out.push_back(m.foundPage);
    return out;
}

QVariantMap SmartPDFDocumentManagerGeneric::pagesSummary() const
{
    auto doc = pdfDoc();
    const auto metas = pagesMeta();
    const auto pages = doc->smartPages();
    QVariantList list;
    for (size_t i = 0; i < pages.size(); ++i) {
        QVariantMap entry;
        // Pages and metas are fetched in separate steps and may differ in length for a moment; a
        // page without a meta gets an empty entry. stringCount is in UTF-16 units, as QString
        // counts them.
        if (i < metas.size()) {
            entry.insert(QStringLiteral("meta"), metaValue(metas[i]));
            entry.insert(QStringLiteral("page"), QVariantMap{{QStringLiteral("stringCount"), pages[i]->string().size()}});
        }
        list << entry;
    }
    return QVariantMap{{QStringLiteral("count"), int(pages.size())}, {QStringLiteral("pages"), list}};
}

// Swaps the page and its meta at one index. An index without a page or meta, or a null new page,
// changes nothing. The undo step calls this again with the old pair, and that call registers its
// own reverse.
void SmartPDFDocumentManagerGeneric::replace(std::int64_t index, const std::shared_ptr<SmartPDFPage> &newPage,
                                             const SmartPDFPageMeta &newMeta, bool force)
{
    QZ_LOG_DEBUG(QStringLiteral("Replace at:") + QString::number(index));
    auto doc = pdfDoc();
    const auto oldPage = page(index);
    const auto oldMeta = meta(index);
    if (!newPage || !oldPage || !oldMeta)
        return;
    if (newPage == oldPage) {
        QZ_LOG_DEBUG(QStringLiteral("Replacing pages only allowed with different page object, not equal ones!"));
        return;
    }
    // If writing or reading back fails below, the page goes in as it is. With force the inserted
    // object is normally not newPage, so a caller should fetch it again by index.
    std::shared_ptr<SmartPDFPage> toInsert = newPage;
    if (force) {
        // Written and read back, the page carries its text layer and badge as
        // ordinary content.
        if (const auto bytes = newPage->dataRepresentation())
            if (auto written = SmartPDFDocument::fromData(*bytes))
                if (auto first = written->smartPage(0))
                    toInsert = first;
    }
    if (m_undoManager) {
        QZ_LOG_DEBUG(QStringLiteral("Undo step replace at:") + QString::number(index));
        // Captures by value, because the step outlives this call. The block below may capture by
        // reference, since it has finished when the function returns.
        registerUndo([this, index, oldPage, oldMeta = *oldMeta, force] { replace(index, oldPage, oldMeta, force); });
    }
    qzMainQueueSync([&] {
        {
            // The index is tested again because the list may have shrunk before this block ran.
            // The lock ends with the inner scope: didChangeDocument calls pdfDoc(), which takes it
            // again.
            std::lock_guard lock(m_lock);
            if (index >= std::int64_t(m_pagesMeta.size()))
                return;
            m_pagesMeta[size_t(index)] = newMeta;
        }
        // Removal comes first, so the same index fits the insertion: with 5 pages and index 4, 4
        // pages remain and inserting at 4 appends. The removed page gets a core of its own, which
        // keeps oldPage usable for the undo step.
        doc->removePage(int(index));
        doc->insertPage(toInsert, int(index));
        didChangeDocument();
    });
}

// An index of -1 appends. The page goes in before the meta, so a page that insertPage refuses
// leaves no meta and no undo step behind. This also runs from inside other main-queue blocks, so
// qzMainQueueSync has to allow nesting.
void SmartPDFDocumentManagerGeneric::_insert(const std::shared_ptr<SmartPDFPage> &newPage, std::int64_t index,
                                             const SmartPDFPageMeta &newMeta)
{
    QZ_LOG_DEBUG(QStringLiteral("Insert at: ") + QString::number(index));
    if (!newPage)
        return;
    qzMainQueueSync([&] {
        auto doc = pdfDoc();
        std::int64_t at = index == -1 ? doc->pageCount() : index;
        if (at < 0 || at > doc->pageCount()) {
            QZ_LOG_DEBUG(QStringLiteral("Tried to insert a page out of index: ") + QString::number(at));
            return;
        }
        SmartPDFPageMeta m = newMeta;
        m.refreshFromOriginalPage();
        if (!doc->insertPage(newPage, int(at))) {
            QZ_LOG_WARNING(QStringLiteral("Tried to insert a page that cannot be inserted at: ") + QString::number(at));
            return;
        }
        {
            std::lock_guard lock(m_lock);
            // Keeps the iterator in range should there be fewer metas than pages: position 5 with
            // 3 metas becomes 3.
            const size_t metaAt = std::min(size_t(at), m_pagesMeta.size());
            m_pagesMeta.insert(m_pagesMeta.begin() + std::ptrdiff_t(metaAt), m);
        }
        if (m_undoManager) {
            QZ_LOG_DEBUG(QStringLiteral("Undo step insert at:") + QString::number(at));
            // Captures the resolved position and not the index given: for an append that would be
            // -1, where _remove finds no page.
            registerUndo([this, at] { _remove(at); });
        }
        didChangeDocument();
    });
}

void SmartPDFDocumentManagerGeneric::_remove(std::int64_t index)
{
    QZ_LOG_DEBUG(QStringLiteral("Remove at: ") + QString::number(index));
    qzMainQueueSync([&] {
        auto doc = pdfDoc();
        const auto removed = page(index);
        if (!removed) {
            QZ_LOG_DEBUG(QStringLiteral("Tried to remove a page out of index: ") + QString::number(index));
            return;
        }
        const auto oldMeta = meta(index);
        if (m_undoManager) {
            QZ_LOG_DEBUG(QStringLiteral("Undo step remove at:") + QString::number(index));
            // The step keeps the removed page alive through its shared pointer, and its meta with
            // it, so undoing brings back the same page object under the same id.
            registerUndo([this, removed, index, m = oldMeta.value_or(SmartPDFPageMeta())] { _insert(removed, index, m); });
        }
        {
            std::lock_guard lock(m_lock);
            if (index < std::int64_t(m_pagesMeta.size()))
                m_pagesMeta.erase(m_pagesMeta.begin() + std::ptrdiff_t(index));
        }
        doc->removePage(int(index));
        didChangeDocument();
    });
}

QString SmartPDFDocumentManagerGeneric::insert(const std::shared_ptr<SmartPDFPage> &newPage, std::int64_t index,
                                               SmartPDFPageMeta m)
{
    // A meta with an original image is rebuilt from that image, so it needs no original page.
    // Otherwise the inserted page becomes the original that later rebuilds start from.
    if (!m.originalImage && newPage) {
        m.originalPage = newPage;
        m.originalAnnotations = newPage->annotations();
    }
    _insert(newPage, index, m);
    return m.id;
}

QString SmartPDFDocumentManagerGeneric::append(const std::shared_ptr<SmartPDFPage> &newPage)
{
    return insert(newPage, -1, SmartPDFPageMeta());
}

void SmartPDFDocumentManagerGeneric::remove(std::int64_t index)
{
    _remove(index);
}

void SmartPDFDocumentManagerGeneric::remove(const std::shared_ptr<SmartPDFPage> &p)
{
    // A null or unlisted page is passed on as notFound, for which _remove logs and does nothing.
    const int i = p ? pdfDoc()->indexOfPage(p.get()) : -1;
    _remove(i < 0 ? notFound : i);
}

std::vector<QString> SmartPDFDocumentManagerGeneric::insert(const std::shared_ptr<SmartPDFDocument> &other,
                                                            std::int64_t index)
{
    QZ_LOG_DEBUG(QStringLiteral("Insert document at: ") + QString::number(index));
    std::vector<QString> result;
    if (!other)
        return result;
    qzMainQueueSync([&] {
        // A document marked this way supplies pictures: the last embedded image of each page is
        // inserted as an image page, and the page itself stays where it is. A page without a
        // usable image moves over like any other.
        const bool sidecar = other->userInfo().contains(QStringLiteral("sidecar"));
        std::int64_t at = index == -1 ? pdfDoc()->pageCount() : index;
        if (at < 0 || at > pdfDoc()->pageCount()) {
            QZ_LOG_WARNING(QStringLiteral("Tried to insert a page out of index: ") + QString::number(at));
            return;
        }
        ++m_silent;
        if (m_undoManager)
            m_undoManager->beginUndoGrouping();
        // The pages move out of the other document as they are inserted, so
        // the list is taken once at the start.
        const auto pages = other->smartPages();
        for (const auto &p : pages) {
            if (sidecar) {
                const auto images = p->extractEmbeddedImages();
                if (!images.empty() && images.back().hasRepresentation()) {
                    SmartPDFPageMeta m;
                    result.push_back(insert(images.back(), at, m));
                    ++at;
                    continue;
                }
            }
            SmartPDFPageMeta m;
            m.originalPage = p;
            m.originalAnnotations = p->annotations();
            _insert(p, at, m);
            ++at;
            result.push_back(m.id);
        }
        // The group is closed and the silence lifted before the one notification. Inside a larger
        // batch m_silent is still above 0, and that batch notifies instead.
        if (m_undoManager)
            m_undoManager->endUndoGrouping();
        --m_silent;
        didChangeDocument();
    });
    return result;
}

std::vector<QString> SmartPDFDocumentManagerGeneric::append(const std::shared_ptr<SmartPDFDocument> &other)
{
    return insert(other, -1);
}

QString SmartPDFDocumentManagerGeneric::insert(const SmartImage &image, std::int64_t index, SmartPDFPageMeta m)
{
    if (!image.hasRepresentation()) {
        QZ_LOG_WARNING(QStringLiteral("Failed to get CGImage from SmartImage for PDF insertion"));
        return m.id;
    }
    // An original already in the meta is kept, so an edited picture can be shown while rebuilds
    // still start from the untouched one.
    if (!m.originalImage)
        m.originalImage = image;
    PdfError error;
    auto p = SmartPDFPage::fromImage(image.bitmap(), image.size(), QByteArray(), &error);
    if (!p) {
        QZ_LOG_ERROR(QStringLiteral("Failed to create SmartPDFPage from image"));
        return m.id;
    }
    _insert(p, index, m);
    return m.id;
}

QString SmartPDFDocumentManagerGeneric::append(const SmartImage &image, const SmartPDFPageMeta &m)
{
    return insert(image, -1, m);
}

// Unlike setDocument this keeps the undo history, adding a step that holds the previous document
// as bytes. The metas are made anew, so squeeze, rotation and found text of the old ones are not
// carried over.
void SmartPDFDocumentManagerGeneric::setDocumentData(const QByteArray &data)
{
    auto doc = SmartPDFDocument::fromData(data);
    if (!doc)
        return;
    m_originalBytes = data.size();
    if (m_undoManager) {
        if (const auto previous = pdfDoc()->dataRepresentation())
            registerUndo([this, bytes = *previous] { setDocumentData(bytes); });
    }
    doc->setProducer(m_pdfProducer);
    // The metas follow the new pages: metas of the old pages would make a
    // later rebuild put old pages over the new ones.
    auto metas = metasFor(*doc);
    {
        std::lock_guard lock(m_lock);
        m_pdfDoc = doc;
        m_pagesMeta = std::move(metas);
    }
    setDocumentBytes(m_originalBytes);
}

void SmartPDFDocumentManagerGeneric::rotatePage(std::int64_t i, bool counterclockwise)
{
    auto m = meta(i);
    if (!m)
        return;
    // The meta's rotation is the whole turn relative to the original, not to the page now shown.
    // Since each rebuild starts from the original, two clockwise turns store 180 and are applied
    // once.
    m->rotation += counterclockwise ? -90 : 90;
    rebuildPage(*m, true);
}

// Builds a page from the meta's originals without inserting it. An original image comes first;
// otherwise the original page is rendered to an image or cloned. Returns null when there is no
// original or the page cannot be made.
std::shared_ptr<SmartPDFPage> SmartPDFDocumentManagerGeneric::buildPage(const SmartPDFPageMeta &m)
{
    std::shared_ptr<SmartPDFPage> built;
    bool isCopy = false;
    if (m.originalImage) {
        const SmartImageMeta optimized = SmartImageOptimizer::optimizeImage(*m.originalImage, m.squeeze.get());
        // Only JPEG bytes are passed on as ready encoded data; for another mode fromImage gets an
        // empty array and the bitmap.
        const QByteArray encoded = optimized.mode == SmartImageMetaMode::jpg ? optimized.data : QByteArray();
        built = SmartPDFPage::fromImage(optimized.image.bitmap(), optimized.image.size(), encoded);
        if (!built)
            return nullptr;
        built->setFoundPage(m.foundPage);
        built->setTextRotation(m.textRotation);
    } else {
        if (!m.originalPage)
            return nullptr;
        // A clone would carry the page's own text next to the found layer, while an image page has
        // just the layer. The image is then taken even if it is larger. This matters only with a
        // squeeze, since without one no image is made.
        const bool mustUseImage = m.foundPage && m.originalPageHasText;
        std::optional<SmartImageMeta> optimized;
        if (m.squeeze)
            optimized = SmartImageOptimizer::optimizeImage(*m.originalPage, *m.squeeze);
        bool useImage = optimized && optimized->image.hasRepresentation();
        // Here the image must pay off: against an image of 250000 bytes, a page of 400000 is
        // replaced and one of 200000 is cloned. A tie goes to the image, as does a page that
        // cannot be written alone.
        if (useImage && !mustUseImage) {
            const auto own = m.originalPage->dataRepresentation();
            useImage = !own || own->size() >= optimized->count;
        }
        if (useImage) {
            const QByteArray encoded = optimized->mode == SmartImageMetaMode::jpg ? optimized->data : QByteArray();
            built = SmartPDFPage::fromImage(optimized->image.bitmap(), optimized->image.size(), encoded);
            if (built) {
                if (m.foundPage) {
                    built->setFoundPage(m.foundPage);
                } else {
                    // The image page has no text of its own: the original's
                    // lines become its text layer.
                    const PageText text = m.originalPage->text();
                    TextLayer layer;
                    layer.width = text.mediaBox.width();
                    layer.height = text.mediaBox.height();
                    // Makes the list exist before it is filled, so a page without usable lines
                    // gets an empty list rather than none.
                    layer.items.emplace();
                    for (const TextLine &line : text.lines) {
                        const QString trimmed = line.text.trimmed();
                        if (trimmed.isEmpty() || line.bounds.isEmpty())
                            continue;
                        TextLayerItem item;
                        item.text = trimmed;
                        // Moves x to the media box's own corner and counts y from its opposite
                        // edge. For a media box at (10, 20) sized 600 by 800, a line at (60, 700)
                        // sized 200 by 20 gives x 50 and y 820 - 720 = 100.
                        item.box = TextLayerBox{line.bounds.x() - text.mediaBox.x(),
                                                text.mediaBox.bottom() - line.bounds.bottom(), line.bounds.width(),
                                                line.bounds.height()};
                        layer.items->push_back(std::move(item));
                    }
                    built->setFoundPage(layer);
                }
                // The image was rendered with the page's rotation already in it, so that turn is
                // taken off: a text rotation of 90 on a page turned by 90 leaves 0.
                built->setTextRotation(m.textRotation - m.originalPageRotation);
            }
        }
        // Reached when no image was wanted and also when fromImage could not make a page from it.
        if (!built) {
            PdfError error;
            built = m.originalPage->clone(&error);
            if (!built) {
                // Never the original itself: the steps below would change
                // the page the meta keeps, and rotations would pile up.
                QZ_LOG_WARNING(QStringLiteral("#pdf cannot copy page for rebuilding: ") + error.message);
                return nullptr;
            }
            built->setFoundPage(m.foundPage);
            built->setTextRotation(m.textRotation);
            isCopy = true;
        }
    }
    // Adds to the rotation the built page already has: a clone at 90 with a meta rotation of 180
    // is set to 270.
    built->setRotation(built->rotation() + m.rotation);
    built->setWatermarkText(m.watermarkText);
    // A copy of the original page carries its annotations already; adding
    // them again would show each one twice. Image pages get them here.
    if (m.originalAnnotations && !isCopy)
        for (const auto &a : *m.originalAnnotations)
            built->addAnnotation(a);
    // The delegate sees the page fully set up but not yet in the document.
    if (auto d = delegate())
        d->managerDidBuildPage(built);
    return built;
}

// The position is looked up by id after building, so the caller needs no index. An id that is no
// longer listed gives notFound, and replace then changes nothing.
void SmartPDFDocumentManagerGeneric::rebuildPage(const SmartPDFPageMeta &m, bool force)
{
    auto built = buildPage(m);
    if (!built)
        return;
    replace(index(m.id), built, m, force);
}

// Moves pages by removing and inserting them again as one undo group. They land in the order
// given, so {3, 1} puts page 3 before page 1.
void SmartPDFDocumentManagerGeneric::movePages(const std::vector<std::int64_t> &indexes, std::int64_t to)
{
    ++m_silent;
    if (m_undoManager)
        m_undoManager->beginUndoGrouping();
    // An index given twice would otherwise remove one page too many.
    std::vector<std::int64_t> unique;
    for (const auto i : indexes)
        if (std::find(unique.begin(), unique.end(), i) == unique.end())
            unique.push_back(i);
    // Pages and metas are collected before the first removal, while the indexes still fit. An
    // index out of range gives an empty pair, which is skipped below.
    std::vector<std::pair<std::shared_ptr<SmartPDFPage>, std::optional<SmartPDFPageMeta>>> moved;
    for (const auto i : unique)
        moved.emplace_back(page(i), meta(i));
    // `to` counts positions before the removal, so each moved page in front of it lowers the
    // target. For A B C D E with {1, 3} and to 4, the target is 4 - 2 = 2: A C E remains, and B
    // and D go in at 2 and 3, giving A C B D E.
    std::int64_t at = to - std::int64_t(std::count_if(unique.begin(), unique.end(), [to](auto i) { return i < to; }));
    std::vector<std::int64_t> sorted = unique;
    std::sort(sorted.begin(), sorted.end());
    // Goes from the highest index down, so a removal does not shift the ones still to come.
    for (auto it = sorted.rbegin(); it != sorted.rend(); ++it)
        _remove(*it);
    for (auto &[p, m] : moved) {
        if (!p || !m)
            continue;
        if (!m->originalImage) {
            m->originalPage = p;
            m->originalAnnotations = p->annotations();
        }
        _insert(p, at, *m);
        ++at;
    }
    if (m_undoManager)
        m_undoManager->endUndoGrouping();
    --m_silent;
    didChangeDocument();
}

} // namespace tavrel::pdf
