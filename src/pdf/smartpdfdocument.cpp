/*
 * Keeps a list of page objects in step with MuPDF's page tree. Opening checks and parses the bytes
 * and may list just the first page; settle() walks the rest of the tree for the first call that
 * needs it. Edits change the tree first and the list once that has worked, with the core's mutex
 * held. Writing makes one overlay plan per listed page and hands the plans to the writer along
 * with the document.
 */
#include "pdf/smartpdfdocument.h"

#include "pdf/doccore_p.h"
#include "pdf/pageoverlay_p.h"
#include "pdf/pagetree_p.h"
#include "pdf/pdfio_p.h"
#include "pdf/smartpdfpage.h"

#include "foundation/log.h"

#include <QFile>

namespace tavrel::pdf {

using namespace detail;

namespace {

// A hostile file may claim any page count; beyond this it is refused rather
// than holding a handle per claimed page.
constexpr int kMaxPages = 50000;

} // namespace

SmartPDFDocument::SmartPDFDocument(std::shared_ptr<DocCore> core) : m_core(std::move(core)) {}

SmartPDFDocument::~SmartPDFDocument()
{
    // Pages hold the core; the core's list holds the pages. Breaking the
    // list here lets pages still held elsewhere live on, and frees the rest.
    std::vector<std::shared_ptr<SmartPDFPage>> pages;
    {
        // The local list is declared outside this block, so the references it holds are dropped
        // after the mutex is released. With the owner reset, insertPage treats a surviving page as
        // having no document to leave.
        std::lock_guard lock(m_core->mutex);
        pages.swap(m_core->pages);
        m_core->orphans.assign(pages.begin(), pages.end());
        m_core->owner.reset();
    }
}

std::shared_ptr<SmartPDFDocument> SmartPDFDocument::create(PdfError *error)
{
    auto core = DocCore::createEmpty(error);
    if (!core)
        return nullptr;
    return PageAccess::makeDocument(core);
}

// Runs the cheap checks before parsing. The pages are listed without the core's mutex, because no
// other thread knows the document yet.
std::shared_ptr<SmartPDFDocument> SmartPDFDocument::fromData(const QByteArray &data, PdfError *error)
{
    if (data.isEmpty()) {
        setError(error, PdfErrorCode::empty, QStringLiteral("no PDF data"));
        return nullptr;
    }
    if (data.size() > maxInputBytes) {
        setError(error, PdfErrorCode::tooLarge, QStringLiteral("PDF data larger than %1 bytes").arg(maxInputBytes));
        return nullptr;
    }
    // MuPDF repairs almost anything into a document; bytes without a PDF
    // header anywhere near the start, nor a PDF's end, are no PDF, not a
    // damaged one. (A header with a flipped byte still ends as a PDF.)
    const QByteArray tail = data.right(1024);
    if (!data.left(1024).contains("%PDF-") && !tail.contains("startxref") && !tail.contains("%%EOF")) {
        setError(error, PdfErrorCode::notPdf, QStringLiteral("not a PDF"));
        return nullptr;
    }
    fz_context *ctx = threadContext();
    if (!ctx) {
        setError(error, PdfErrorCode::outOfMemory, QStringLiteral("cannot create a PDF context"));
        return nullptr;
    }
    OpenResult opened = openPdfBytes(ctx, data.constData(), size_t(data.size()));
    if (!opened.doc) {
        setError(error, opened.code, opened.message);
        return nullptr;
    }
    auto core = std::make_shared<DocCore>();
    core->doc = opened.doc;
    core->openedFrom(data.size());
    auto doc = PageAccess::makeDocument(core);
    // A long manual shows its first page at once: the walk of its whole
    // page tree waits for the first call that needs more than that page.
    if (opened.pageCount <= kMaxPages) {
        // A claimed count above the limit, or no first page found this way, leads to the full walk
        // below, whose errors reach the caller. In the deferred case they surface later in
        // settle(), which can only log them.
        if (pdf_obj *first = firstPageWithoutWalk(ctx, core->doc)) {
            core->pages.push_back(PageAccess::make(core, first));
            core->deferred = true;
            return doc;
        }
    }
    int readable = 0;
    if (!doc->listPages(&readable, error))
        return nullptr;
    // What other readers refuse is no document: bytes that MuPDF's repair
    // turned into a tree without a single page dictionary.
    if (readable == 0) {
        setError(error, PdfErrorCode::damaged, QStringLiteral("the PDF holds no readable page"));
        return nullptr;
    }
    return doc;
}

// Turns each handle from readPageTree into a list entry. `readable` must not be null. The new list
// is built aside and put in place at the end, so a failed walk leaves the old one standing. It is
// const because settle() runs it from const getters; it changes the core through its pointer, and
// a mutable counter.
bool SmartPDFDocument::listPages(int *readable, PdfError *error) const
{
    fz_context *ctx = threadContext();
    if (!ctx) {
        setError(error, PdfErrorCode::outOfMemory, QStringLiteral("cannot create a PDF context"));
        return false;
    }
    PageTreeRead tree;
    if (!readPageTree(ctx, m_core->doc, kMaxPages, tree)) {
        setError(error, PdfErrorCode::damaged, QStringLiteral("damaged page tree: ") + lastError(ctx));
        return false;
    }
    if (tree.tooLarge) {
        setError(error, PdfErrorCode::tooLarge, QStringLiteral("PDF with more than %1 pages").arg(kMaxPages));
        for (pdf_obj *obj : tree.pages)
            pdf_drop_obj(ctx, obj);
        return false;
    }
    // The first page, handed out before the walk, keeps its handle.
    const std::shared_ptr<SmartPDFPage> first = m_core->pages.empty() ? nullptr : m_core->pages.front();
    std::vector<std::shared_ptr<SmartPDFPage>> pages;
    pages.reserve(tree.pages.size());
    for (pdf_obj *obj : tree.pages) {
        if (first && pages.empty()) {
            // The walk yields a second handle for the page already handed out. With the same
            // object number the new handle is surplus; otherwise the tree starts with another
            // object, and the existing page is pointed at that one so that it still matches entry
            // 0.
            if (pdf_to_num(ctx, obj) == pdf_to_num(ctx, PageAccess::object(*first)))
                pdf_drop_obj(ctx, obj);
            else
                PageAccess::rehome(*first, m_core, obj);
            pages.push_back(first);
        } else {
            pages.push_back(PageAccess::make(m_core, obj));
        }
    }
    // A walk that lists nothing must not take away the page a caller may already hold.
    if (first && pages.empty())
        pages.push_back(first);
    m_core->pages = std::move(pages);
    m_unreadablePages = tree.unreadable;
    *readable = tree.readable;
    if (tree.unreadable > 0)
        QZ_LOG_WARNING(QStringLiteral("#pdf %1 entries of the page tree cannot be read; opened the %2 that can")
                           .arg(tree.unreadable)
                           .arg(tree.pages.size()));
    Q_ASSERT(m_core->checkInvariants(ctx));
    return true;
}

// Expects the mutex to be held. The flag is cleared before the walk, so a failed walk is not tried
// again: the document then keeps its first page and pageCount() gives 1.
void SmartPDFDocument::settle() const
{
    if (!m_core->deferred)
        return;
    m_core->deferred = false;
    int readable = 0;
    PdfError error;
    if (!listPages(&readable, &error))
        QZ_LOG_WARNING(QStringLiteral("#pdf cannot list the pages after the first: ") + error.message);
}

int SmartPDFDocument::unreadablePageCount() const
{
    std::lock_guard lock(m_core->mutex);
    settle();
    return m_unreadablePages;
}

bool SmartPDFDocument::readAlone(const QByteArray &data, const std::function<void(const SmartPDFDocument &)> &read,
                                 PdfError *error)
{
    // Declared before the document, so it is destroyed after it and the document is still freed
    // inside this scope.
    OwnContextScope scope;
    const std::shared_ptr<SmartPDFDocument> doc = fromData(data, error);
    if (!doc)
        return false;
    read(*doc);
    return true;
}

std::shared_ptr<SmartPDFDocument> SmartPDFDocument::fromFile(const QString &path, PdfError *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, PdfErrorCode::io, QStringLiteral("cannot read file: ") + file.errorString());
        return nullptr;
    }
    // Tested before readAll so that an oversized file is not pulled into memory. A file of exactly
    // 1073741824 bytes passes; fromData tests the bytes really read once more.
    if (file.size() > maxInputBytes) {
        setError(error, PdfErrorCode::tooLarge, QStringLiteral("PDF file larger than %1 bytes").arg(maxInputBytes));
        return nullptr;
    }
    return fromData(file.readAll(), error);
}

int SmartPDFDocument::pageCount() const
{
    std::lock_guard lock(m_core->mutex);
    settle();
    return int(m_core->pages.size());
}

// Index 0 is answered without walking the tree. listPages keeps that same object at the front, so
// a later walk does not change which page a caller got.
std::shared_ptr<SmartPDFPage> SmartPDFDocument::smartPage(int index) const
{
    std::lock_guard lock(m_core->mutex);
    if (index != 0)
        settle();
    if (index < 0 || index >= int(m_core->pages.size()))
        return nullptr;
    return m_core->pages[size_t(index)];
}

std::vector<std::shared_ptr<SmartPDFPage>> SmartPDFDocument::smartPages() const
{
    std::lock_guard lock(m_core->mutex);
    settle();
    return m_core->pages;
}

// Needs no settle(): before the walk the first page is the one listed page object, so no other
// pointer could be found anyway.
int SmartPDFDocument::indexOfPage(const SmartPDFPage *page) const
{
    std::lock_guard lock(m_core->mutex);
    for (size_t i = 0; i < m_core->pages.size(); ++i)
        if (m_core->pages[i].get() == page)
            return int(i);
    return -1;
}

bool SmartPDFDocument::insertPage(const std::shared_ptr<SmartPDFPage> &page, int index, PdfError *error)
{
    if (!page) {
        setError(error, PdfErrorCode::invalidArgument, QStringLiteral("no page"));
        return false;
    }
    fz_context *ctx = threadContext();
    if (!ctx) {
        setError(error, PdfErrorCode::outOfMemory, QStringLiteral("cannot create a PDF context"));
        return false;
    }
    // Kept in a local declared before the lock: rehome below can drop the page's reference to its
    // old core while that core's mutex is still locked.
    std::shared_ptr<DocCore> from = PageAccess::core(*page);
    if (from == m_core) {
        setError(error, PdfErrorCode::invalidArgument, QStringLiteral("page already in this document"));
        return false;
    }
    // scoped_lock takes both mutexes without deadlock when two threads move pages in opposite
    // directions. Both lists must then be complete, because the indexes are used on the trees as
    // well as on the lists.
    std::scoped_lock lock(m_core->mutex, from->mutex);
    settle();
    if (auto fromOwner = from->owner.lock())
        fromOwner->settle();
    if (index < 0 || index > int(m_core->pages.size())) {
        setError(error, PdfErrorCode::invalidArgument, QStringLiteral("page index %1 out of range").arg(index));
        return false;
    }
    const int fromIndex = from->indexOf(page.get());
    if (fromIndex < 0) {
        setError(error, PdfErrorCode::damaged, QStringLiteral("page not found in its document"));
        return false;
    }
    pdf_obj *obj = graftPageAt(ctx, m_core->doc, index, from->doc, fromIndex, m_core->copyMapFrom(*from));
    if (!obj) {
        setError(error, PdfErrorCode::damaged, QStringLiteral("cannot copy page: ") + lastError(ctx));
        return false;
    }
    // A page listed by another document leaves it: one page, one place.
    auto previousOwner = from->owner.lock();
    // A page whose document is gone has no owner, so its old tree is left as it is.
    if (previousOwner) {
        if (!deletePageAt(ctx, from->doc, fromIndex)) {
            // Read before the clean-up, whose MuPDF calls could replace the last error.
            const QString message = lastError(ctx);
            // Take the copy back out: the page stays where it was.
            pdf_drop_obj(ctx, obj);
            deletePageAt(ctx, m_core->doc, index);
            setError(error, PdfErrorCode::damaged, QStringLiteral("cannot move page: ") + message);
            Q_ASSERT(m_core->checkInvariants(ctx));
            return false;
        }
        auto &list = from->pages;
        list.erase(list.begin() + fromIndex);
        Q_ASSERT(from->checkInvariants(ctx));
    }
    PageAccess::rehome(*page, m_core, obj);
    // An index equal to the page count appends: with 3 pages, index 3 gives the fourth place.
    m_core->pages.insert(m_core->pages.begin() + index, page);
    Q_ASSERT(m_core->checkInvariants(ctx));
    return true;
}

// Copies the page into a core of its own, deletes it from the tree, then points the existing page
// object at the copy. Callers that hold the page keep the same object and can insert it again, as
// an undo step does.
bool SmartPDFDocument::removePage(int index, PdfError *error)
{
    fz_context *ctx = threadContext();
    if (!ctx) {
        setError(error, PdfErrorCode::outOfMemory, QStringLiteral("cannot create a PDF context"));
        return false;
    }
    std::lock_guard lock(m_core->mutex);
    settle();
    if (index < 0 || index >= int(m_core->pages.size())) {
        setError(error, PdfErrorCode::invalidArgument, QStringLiteral("page index %1 out of range").arg(index));
        return false;
    }
    pdf_obj *obj = nullptr;
    auto own = copyPageIntoNewCore(ctx, *m_core, index, &obj, error);
    if (!own)
        return false;
    if (!deletePageAt(ctx, m_core->doc, index)) {
        setError(error, PdfErrorCode::damaged, QStringLiteral("cannot remove page: ") + lastError(ctx));
        std::lock_guard ownLock(own->mutex);
        pdf_drop_obj(ctx, obj);
        return false;
    }
    std::shared_ptr<SmartPDFPage> page = m_core->pages[size_t(index)];
    m_core->pages.erase(m_core->pages.begin() + index);
    PageAccess::rehome(*page, own, obj);
    Q_ASSERT(m_core->checkInvariants(ctx));
    return true;
}

// The range is tested before equality: in a document of 3 pages, (1, 1) succeeds without touching
// the tree, while (7, 7) fails.
bool SmartPDFDocument::exchangePages(int a, int b, PdfError *error)
{
    fz_context *ctx = threadContext();
    if (!ctx) {
        setError(error, PdfErrorCode::outOfMemory, QStringLiteral("cannot create a PDF context"));
        return false;
    }
    std::lock_guard lock(m_core->mutex);
    settle();
    const int n = int(m_core->pages.size());
    if (a < 0 || b < 0 || a >= n || b >= n) {
        setError(error, PdfErrorCode::invalidArgument, QStringLiteral("page index out of range"));
        return false;
    }
    if (a == b)
        return true;
    if (!swapPagesInTree(ctx, m_core->doc, a, b)) {
        setError(error, PdfErrorCode::damaged, QStringLiteral("cannot reorder pages: ") + lastError(ctx));
        return false;
    }
    std::swap(m_core->pages[size_t(a)], m_core->pages[size_t(b)]);
    Q_ASSERT(m_core->checkInvariants(ctx));
    return true;
}

// Joins over a copy of the list, so the lock is not held across the loop. A page without text
// still adds its separator: "a", "" and "b" give an empty line between a and b.
QString SmartPDFDocument::string() const
{
    QStringList parts;
    for (const auto &page : smartPages())
        parts << page->string();
    return parts.join(QLatin1Char('\n'));
}

void SmartPDFDocument::dropStoredContent() const
{
    fz_context *ctx = threadContext();
    if (!ctx)
        return;
    std::lock_guard lock(m_core->mutex);
    // Without an image drawn, what is stored (fonts) is small and goes with
    // the document; walking the store for it cost more than it gave back.
    if (m_core->doc && m_core->mayStoreImages) {
        dropStoredOf(ctx, m_core->doc);
        // Cleared so that another call skips the walk of the store until the flag is raised again.
        m_core->mayStoreImages = false;
    }
}

// Each doubt counts as yes: no context, an error thrown by MuPDF, a repaired file or a missing
// catalog. The mere presence of an entry is tested, so an empty name tree also counts.
bool SmartPDFDocument::mayHoldAttachedFiles() const
{
    fz_context *ctx = threadContext();
    if (!ctx)
        return true;
    std::lock_guard lock(m_core->mutex);
    bool listed = true;
    fz_try(ctx)
    {
        pdf_obj *root = pdf_dict_get(ctx, pdf_trailer(ctx, m_core->doc), PDF_NAME(Root));
        if (!m_core->doc->repair_attempted && pdf_is_dict(ctx, root)) {
            pdf_obj *names = pdf_dict_get(ctx, root, PDF_NAME(Names));
            listed = pdf_dict_get(ctx, names, PDF_NAME(EmbeddedFiles)) || pdf_dict_gets(ctx, root, "AF");
        }
    }
    // fz_catch is reached by a long jump, after which a local changed inside fz_try may hold
    // either value; assigning it here settles that.
    fz_catch(ctx) listed = true;
    return listed;
}

QString SmartPDFDocument::infoValue(const char *key) const
{
    fz_context *ctx = threadContext();
    if (!ctx)
        return {};
    std::lock_guard lock(m_core->mutex);
    return readInfoString(ctx, m_core->doc, key);
}

void SmartPDFDocument::setInfoValue(const char *key, const QString &value)
{
    fz_context *ctx = threadContext();
    if (!ctx)
        return;
    std::lock_guard lock(m_core->mutex);
    writeInfoString(ctx, m_core->doc, key, value);
}

QString SmartPDFDocument::title() const { return infoValue("Title"); }
QString SmartPDFDocument::author() const { return infoValue("Author"); }
QString SmartPDFDocument::creator() const { return infoValue("Creator"); }
QString SmartPDFDocument::producer() const { return infoValue("Producer"); }
void SmartPDFDocument::setTitle(const QString &value) { setInfoValue("Title", value); }
void SmartPDFDocument::setAuthor(const QString &value) { setInfoValue("Author", value); }
void SmartPDFDocument::setCreator(const QString &value) { setInfoValue("Creator", value); }
void SmartPDFDocument::setProducer(const QString &value) { setInfoValue("Producer", value); }

std::optional<QByteArray> SmartPDFDocument::dataRepresentation(PdfError *error, PdfFlavour flavour) const
{
    fz_context *ctx = threadContext();
    if (!ctx) {
        setError(error, PdfErrorCode::outOfMemory, QStringLiteral("cannot create a PDF context"));
        return std::nullopt;
    }
    std::lock_guard lock(m_core->mutex);
    // Without the walk, a document opened with its first page alone would get a plan for that page
    // and none for the others.
    settle();
    std::vector<OverlayPlan> plans;
    plans.reserve(m_core->pages.size());
    for (const auto &page : m_core->pages) {
        if (hasOverlay(*page)) {
            const PageGeometry g = pageGeometry(ctx, PageAccess::object(*page));
            plans.push_back(planOverlay(*page, g));
        } else {
            // An empty plan holds the place of a page without overlay, so plan i belongs to page
            // i: when just the third page has one, two empty plans come before it.
            plans.emplace_back();
        }
    }
    return writeWithOverlays(ctx, m_core->doc, plans, error, flavour == PdfFlavour::pdfA2b, m_core->sourceBytes());
}

bool SmartPDFDocument::writeToFile(const QString &path, PdfError *error) const
{
    // The bytes are made before the file is opened, since opening truncates it: a document that
    // cannot be serialised leaves an existing file as it was.
    const auto data = dataRepresentation(error);
    if (!data)
        return false;
    QFile file(path);
    // A short write counts as failure, and flush() pushes out QFile's buffer so that a full disk
    // is reported here rather than lost when the file closes.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(*data) != data->size()
        || !file.flush()) {
        setError(error, PdfErrorCode::io, QStringLiteral("cannot write file: ") + file.errorString());
        return false;
    }
    return true;
}

} // namespace tavrel::pdf
