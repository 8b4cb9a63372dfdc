#include "pdf/doccore_p.h"

#include <atomic>

#include "pdf/pagetree_p.h"
#include "pdf/pdfio_p.h"

#include "pdf/smartpdfdocument.h"
#include "pdf/smartpdfpage.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace tavrel::pdf::detail {

namespace {

// Copy maps by the cores they copy between, both ways of a pair made and
// gone together (each points at the other). Process-wide, as either core
// may go first; a core leaving takes its maps along.
struct CopyMapEntry
{
    const DocCore *source = nullptr;
    const DocCore *destination = nullptr;
    std::unique_ptr<CopyMap> map;
};
std::mutex g_copyMapLock;
std::vector<CopyMapEntry> g_copyMaps;

CopyMap *findCopyMap(const DocCore *source, const DocCore *destination)
{
    for (const CopyMapEntry &e : g_copyMaps)
        if (e.source == source && e.destination == destination)
            return e.map.get();
    return nullptr;
}

void dropCopyMapsOf(const DocCore *core)
{
    std::lock_guard lock(g_copyMapLock);
    std::erase_if(g_copyMaps, [core](const CopyMapEntry &e) { return e.source == core || e.destination == core; });
}

// MuPDF frees a decoded image kept in its store only once nothing but the
// store holds the image, and it checks that when some other holder lets go
// of an image, never when the store itself drops one. A document's images
// are held by the store's entries for the document's objects: emptied with
// the document, they leave the images and their decoded pixels (a scanned
// page: megabytes) behind, for good, until the store is full. Letting go of
// an image whose only other holder is the store starts that check for every
// image at once; a one-pixel image decoded here is one.
void freeOrphanedImages(fz_context *ctx)
{
    static const unsigned char onePixel[] = {'P', '5', ' ', '1', ' ', '1', ' ', '2', '5', '5', '\n', 0};
    fz_buffer *buffer = nullptr;
    fz_image *image = nullptr;
    fz_pixmap *pixels = nullptr;
    fz_var(buffer);
    fz_var(image);
    fz_var(pixels);
    fz_try(ctx)
    {
        buffer = fz_new_buffer_from_copied_data(ctx, onePixel, sizeof onePixel);
        image = fz_new_image_from_buffer(ctx, buffer);
        pixels = fz_get_pixmap_from_image(ctx, image, nullptr, nullptr, nullptr, nullptr);
    }
    fz_always(ctx)
    {
        fz_drop_pixmap(ctx, pixels);
        fz_drop_image(ctx, image);
        fz_drop_buffer(ctx, buffer);
    }
    fz_catch(ctx) {}
}

} // namespace

void dropStoredOf(fz_context *ctx, pdf_document *doc)
{
    pdf_empty_store(ctx, doc);
    freeOrphanedImages(ctx);
}

DocCore::~DocCore()
{
    pages.clear();
    dropCopyMapsOf(this);
    if (doc) {
        if (fz_context *ctx = threadContext()) {
            pdf_empty_store(ctx, doc);
            pdf_drop_document(ctx, doc);
            freeOrphanedImages(ctx);
        }
    }
}

void DocCore::openedFrom(qint64 bytes)
{
    static std::atomic<quint64> next{1};
    origins[next++] = bytes;
}

qint64 DocCore::sourceBytes() const
{
    qint64 sum = 0;
    for (const auto &[origin, bytes] : origins)
        sum += bytes;
    return sum;
}

CopyMap &DocCore::copyMapFrom(const DocCore &source)
{
    // A page that arrives brings the file it came from, once however many
    // hops it took (a moved page goes through a document of its own).
    origins.insert(source.origins.begin(), source.origins.end());
    std::lock_guard lock(g_copyMapLock);
    if (CopyMap *map = findCopyMap(&source, this))
        return *map;
    auto there = std::make_unique<CopyMap>();
    there->dst = doc;
    auto back = std::make_unique<CopyMap>();
    back->dst = source.doc;
    there->back = &back->copies;
    back->back = &there->copies;
    CopyMap &result = *there;
    g_copyMaps.push_back(CopyMapEntry{&source, this, std::move(there)});
    g_copyMaps.push_back(CopyMapEntry{this, &source, std::move(back)});
    return result;
}

std::shared_ptr<DocCore> DocCore::createEmpty(PdfError *error)
{
    fz_context *ctx = threadContext();
    if (!ctx) {
        setError(error, PdfErrorCode::outOfMemory, QStringLiteral("cannot create a PDF context"));
        return nullptr;
    }
    pdf_document *doc = nullptr;
    fz_var(doc);
    fz_try(ctx) doc = pdf_create_document(ctx);
    fz_catch(ctx) doc = nullptr;
    if (!doc) {
        setError(error, PdfErrorCode::outOfMemory, lastError(ctx));
        return nullptr;
    }
    auto core = std::make_shared<DocCore>();
    core->doc = doc;
    return core;
}

int DocCore::indexOf(const SmartPDFPage *page) const
{
    for (size_t i = 0; i < pages.size(); ++i)
        if (pages[i].get() == page)
            return int(i);
    if (pages.empty()) {
        for (size_t i = 0; i < orphans.size(); ++i)
            if (orphans[i].lock().get() == page)
                return int(i);
        // A page on its own is the only page of its core.
        if (orphans.empty() && page && PageAccess::core(*page).get() == this)
            return 0;
    }
    return -1;
}

bool DocCore::checkInvariants(fz_context *ctx) const
{
    std::vector<int> nums;
    if (!pageTreeNumbers(ctx, doc, nums))
        return false;
    int count = -1;
    fz_var(count);
    fz_try(ctx) count = pdf_count_pages(ctx, doc);
    fz_catch(ctx) return false;
    if (count != int(nums.size()))
        return false;
    if (owner.expired())
        return true;
    if (nums.size() != pages.size())
        return false;
    // pdf_to_num reads the reference itself and never throws.
    for (size_t i = 0; i < nums.size(); ++i)
        if (pdf_to_num(ctx, PageAccess::object(*pages[i])) != nums[i])
            return false;
    return true;
}

int normaliseRotation(int degrees)
{
    // PDF allows only quarter turns; round anything else to the nearest one.
    const long long quarter = std::llround(double(degrees) / 90.0);
    const int r = int(((quarter % 4) + 4) % 4) * 90;
    return r;
}

PageGeometry pageGeometry(fz_context *ctx, pdf_obj *pageObj, bool crop)
{
    const auto usable = [](fz_rect r) {
        return std::isfinite(r.x0) && std::isfinite(r.y0) && std::isfinite(r.x1) && std::isfinite(r.y1) && r.x1 > r.x0
               && r.y1 > r.y0;
    };
    PageGeometry g;
    fz_rect box = fz_empty_rect;
    fz_rect cropBox = fz_empty_rect;
    int rotate = 0;
    fz_var(box);
    fz_var(cropBox);
    fz_var(rotate);
    fz_try(ctx)
    {
        // Read as MuPDF reads it for drawing: whatever numbers the array
        // holds, in order.
        box = pdf_to_rect(ctx, pdf_dict_get_inheritable(ctx, pageObj, PDF_NAME(MediaBox)));
        pdf_obj *cb = crop ? pdf_dict_get_inheritable(ctx, pageObj, PDF_NAME(CropBox)) : nullptr;
        if (pdf_is_array(ctx, cb))
            cropBox = pdf_to_rect(ctx, cb);
        rotate = pdf_to_int(ctx, pdf_dict_get_inheritable(ctx, pageObj, PDF_NAME(Rotate)));
    }
    fz_catch(ctx)
    {
        box = fz_empty_rect;
        cropBox = fz_empty_rect;
        rotate = 0;
    }
    // Without a media box, or with an empty one (no array, zero width or
    // height), a page is US Letter: MuPDF draws it so, as other readers do.
    if (!usable(box))
        box = fz_rect{0, 0, 612, 792};
    // A crop box that leaves nothing of the page is ignored.
    else if (usable(cropBox) && usable(fz_intersect_rect(box, cropBox)))
        box = fz_intersect_rect(box, cropBox);
    g.mediaBox = box;
    g.rotation = normaliseRotation(rotate);
    // y flipped and turned clockwise as the page shows, then moved so that
    // the top left of the turned box is the origin.
    fz_matrix m = fz_pre_rotate(fz_scale(1, -1), float(-g.rotation));
    const fz_rect turned = fz_transform_rect(box, m);
    m = fz_concat(m, fz_translate(-turned.x0, -turned.y0));
    g.toDevice = m;
    g.deviceWidth = turned.x1 - turned.x0;
    g.deviceHeight = turned.y1 - turned.y0;
    return g;
}

QRectF toQRect(fz_rect r)
{
    return QRectF(r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
}

fz_rect toFzRect(const QRectF &r)
{
    return fz_rect{float(r.left()), float(r.top()), float(r.right()), float(r.bottom())};
}

void setError(PdfError *error, PdfErrorCode code, const QString &message)
{
    if (error) {
        error->code = code;
        error->message = message;
    }
}

std::shared_ptr<DocCore> copyPageIntoNewCore(fz_context *ctx, DocCore &src, int index, pdf_obj **newPageObj,
                                             PdfError *error)
{
    auto core = DocCore::createEmpty(error);
    if (!core)
        return nullptr;
    // The new core is this thread's alone until it is returned.
    pdf_obj *obj = graftPageAt(ctx, core->doc, 0, src.doc, index, core->copyMapFrom(src));
    if (!obj) {
        setError(error, PdfErrorCode::damaged, QStringLiteral("cannot copy page: ") + lastError(ctx));
        return nullptr;
    }
    *newPageObj = obj;
    return core;
}

std::shared_ptr<DocCore> PageAccess::core(const SmartPDFPage &page) { return page.m_core; }
pdf_obj *PageAccess::object(const SmartPDFPage &page) { return static_cast<pdf_obj *>(page.m_object); }

void PageAccess::rehome(SmartPDFPage &page, std::shared_ptr<DocCore> core, pdf_obj *obj)
{
    // The old object belongs to the old core's document; drop it under that
    // document's lock before the page forgets the core.
    {
        std::lock_guard lock(page.m_core->mutex);
        if (fz_context *ctx = threadContext())
            pdf_drop_obj(ctx, static_cast<pdf_obj *>(page.m_object));
    }
    page.m_core = std::move(core);
    page.m_object = obj;
}

std::shared_ptr<SmartPDFPage> PageAccess::make(std::shared_ptr<DocCore> core, pdf_obj *obj)
{
    return std::shared_ptr<SmartPDFPage>(new SmartPDFPage(std::move(core), obj));
}

std::shared_ptr<DocCore> PageAccess::core(const SmartPDFDocument &doc) { return doc.m_core; }

std::shared_ptr<SmartPDFDocument> PageAccess::makeDocument(std::shared_ptr<DocCore> core)
{
    auto doc = std::shared_ptr<SmartPDFDocument>(new SmartPDFDocument(core));
    core->owner = doc;
    return doc;
}

} // namespace tavrel::pdf::detail
