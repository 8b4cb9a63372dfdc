#include "pdf/pagedraw_p.h"

#include "pdf/imagesmoothing_p.h"

#include "foundation/log.h"

#include <QChar>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace tavrel::pdf {

namespace {
// Raised by cancelAllDrawing(); a drawing stops when it changes under it.
std::atomic<unsigned> g_cancelRound{0};
} // namespace

void cancelAllDrawing()
{
    g_cancelRound.fetch_add(1);
}

} // namespace tavrel::pdf

namespace tavrel::pdf::detail {

namespace {

// Unpacked bytes of one stream, read up to `limit`.
qint64 streamBytes(fz_context *ctx, pdf_obj *stream, qint64 limit)
{
    fz_stream *stm = nullptr;
    qint64 total = 0;
    fz_var(stm);
    fz_var(total);
    fz_try(ctx)
    {
        stm = pdf_open_stream(ctx, stream);
        unsigned char chunk[64 * 1024];
        size_t n = 0;
        while (total <= limit && (n = fz_read(ctx, stm, chunk, sizeof chunk)) > 0)
            total += qint64(n);
    }
    fz_always(ctx) fz_drop_stream(ctx, stm);
    fz_catch(ctx) {} // damage is for the drawing to meet: what was read counts
    return total;
}

// How many times its stored size a stream can at most unpack to, judged by
// its filters alone; nothing when a filter may grow it without such a bound
// (LZW and any filter not named here). Deflate grows data at most 1032
// times; hex digits halve it, base-85 grows it at most four times (a "z"),
// run-length at most 64 times. Predictors add nothing.
std::optional<double> growthBound(fz_context *ctx, pdf_obj *stream)
{
    const auto factor = [&](pdf_obj *name) -> double {
        if (pdf_name_eq(ctx, name, PDF_NAME(FlateDecode)) || pdf_name_eq(ctx, name, PDF_NAME(Fl)))
            return 1100;
        if (pdf_name_eq(ctx, name, PDF_NAME(ASCIIHexDecode)) || pdf_name_eq(ctx, name, PDF_NAME(AHx)))
            return 1;
        if (pdf_name_eq(ctx, name, PDF_NAME(ASCII85Decode)) || pdf_name_eq(ctx, name, PDF_NAME(A85)))
            return 4;
        if (pdf_name_eq(ctx, name, PDF_NAME(RunLengthDecode)) || pdf_name_eq(ctx, name, PDF_NAME(RL)))
            return 64;
        return 0;
    };
    pdf_obj *filter = pdf_dict_get(ctx, stream, PDF_NAME(Filter));
    double growth = 1;
    if (pdf_is_name(ctx, filter)) {
        growth = factor(filter);
    } else if (pdf_is_array(ctx, filter)) {
        for (int i = 0, n = pdf_array_len(ctx, filter); i < n && growth > 0; ++i)
            growth *= factor(pdf_array_get(ctx, filter, i));
    } else if (filter) {
        growth = 0;
    }
    if (growth <= 0)
        return std::nullopt;
    return growth;
}

// The most one stream can unpack to, from its stored bytes and its filters
// without unpacking it; nothing when no bound is known.
std::optional<double> unpackedBound(fz_context *ctx, pdf_obj *stream)
{
    std::optional<double> growth;
    fz_try(ctx) growth = growthBound(ctx, stream);
    fz_catch(ctx) growth.reset();
    if (!growth)
        return std::nullopt;
    fz_buffer *raw = nullptr;
    qint64 stored = -1;
    fz_var(raw);
    fz_var(stored);
    fz_try(ctx)
    {
        raw = pdf_load_raw_stream(ctx, stream);
        stored = qint64(raw->len);
    }
    fz_always(ctx) fz_drop_buffer(ctx, raw);
    fz_catch(ctx) stored = -1;
    if (stored < 0)
        return std::nullopt;
    return double(stored) * *growth + 1;
}

// The streams a page's drawing unpacks as content: its content streams,
// the forms its resources hold (also inside other forms and patterns), and
// its annotations' appearances. `blends` is set when the page has
// annotations or Type 3 text, or any of them draws with patterns or
// transparency (graphics states, groups, soft masks): the only drawing that
// may leave a page drawn with alpha less than opaque. `images` is set when
// those resources name an image.
void contentStreamsOf(fz_context *ctx, pdf_obj *pageObj, std::vector<pdf_obj *> &out, bool &blends, bool &images)
{
    std::unordered_set<int> seen;
    std::vector<pdf_obj *> resources;
    const auto addStream = [&](pdf_obj *obj) {
        if (!pdf_is_stream(ctx, obj))
            return false;
        if (pdf_is_indirect(ctx, obj) && !seen.insert(pdf_to_num(ctx, obj)).second)
            return false;
        out.push_back(obj);
        return true;
    };
    fz_try(ctx)
    {
        pdf_obj *contents = pdf_dict_get(ctx, pageObj, PDF_NAME(Contents));
        if (pdf_is_array(ctx, contents))
            for (int i = 0, n = pdf_array_len(ctx, contents); i < n; ++i)
                addStream(pdf_array_get(ctx, contents, i));
        else
            addStream(contents);
        resources.push_back(pdf_dict_get_inheritable(ctx, pageObj, PDF_NAME(Resources)));
        pdf_obj *annots = pdf_dict_get(ctx, pageObj, PDF_NAME(Annots));
        // A page group, and annotations (which may be drawn translucent).
        if (pdf_dict_get(ctx, pageObj, PDF_NAME(Group)) || pdf_array_len(ctx, annots) > 0)
            blends = true;
        for (int i = 0, n = pdf_array_len(ctx, annots); i < n; ++i) {
            pdf_obj *normal = pdf_dict_getp(ctx, pdf_array_get(ctx, annots, i), "AP/N");
            if (addStream(normal))
                resources.push_back(pdf_dict_get(ctx, normal, PDF_NAME(Resources)));
            else if (pdf_is_dict(ctx, normal))
                for (int j = 0, m = pdf_dict_len(ctx, normal); j < m; ++j)
                    if (pdf_obj *state = pdf_dict_get_val(ctx, normal, j); addStream(state))
                        resources.push_back(pdf_dict_get(ctx, state, PDF_NAME(Resources)));
        }
        // Forms draw other forms: their resources join the list as found.
        for (size_t r = 0; r < resources.size() && out.size() < 100000; ++r) {
            if (pdf_dict_len(ctx, pdf_dict_get(ctx, resources[r], PDF_NAME(Pattern))) > 0
                || pdf_dict_len(ctx, pdf_dict_get(ctx, resources[r], PDF_NAME(ExtGState))) > 0)
                blends = true;
            // Type 3 glyphs are drawings of their own, with resources of their own.
            pdf_obj *fonts = pdf_dict_get(ctx, resources[r], PDF_NAME(Font));
            for (int i = 0, n = pdf_dict_len(ctx, fonts); i < n && !blends; ++i)
                if (pdf_name_eq(ctx, pdf_dict_get(ctx, pdf_dict_get_val(ctx, fonts, i), PDF_NAME(Subtype)), PDF_NAME(Type3)))
                    blends = true;
            for (pdf_obj *kind : {PDF_NAME(XObject), PDF_NAME(Pattern)}) {
                pdf_obj *dict = pdf_dict_get(ctx, resources[r], kind);
                for (int i = 0, n = pdf_dict_len(ctx, dict); i < n; ++i) {
                    pdf_obj *obj = pdf_dict_get_val(ctx, dict, i);
                    if (pdf_dict_get(ctx, obj, PDF_NAME(Group)) || pdf_dict_get(ctx, obj, PDF_NAME(SMask)))
                        blends = true;
                    if (kind == PDF_NAME(XObject) && !pdf_name_eq(ctx, pdf_dict_get(ctx, obj, PDF_NAME(Subtype)), PDF_NAME(Form))) {
                        if (pdf_name_eq(ctx, pdf_dict_get(ctx, obj, PDF_NAME(Subtype)), PDF_NAME(Image)))
                            images = true;
                        continue;
                    }
                    if (addStream(obj))
                        resources.push_back(pdf_dict_get(ctx, obj, PDF_NAME(Resources)));
                }
            }
        }
        // Resources left unwalked may name anything.
        if (out.size() >= 100000)
            images = true;
    }
    fz_catch(ctx) blends = images = true; // what was found is checked; the drawing meets the rest
}

bool contentWithin(fz_context *ctx, pdf_document *doc, int index, qint64 limit, bool &blends, bool &images)
{
    blends = images = true;
    pdf_obj *pageObj = nullptr;
    fz_var(pageObj);
    fz_try(ctx) pageObj = pdf_lookup_page_obj(ctx, doc, index);
    fz_catch(ctx) pageObj = nullptr;
    if (!pageObj)
        return true;
    std::vector<pdf_obj *> streams;
    blends = images = false;
    contentStreamsOf(ctx, pageObj, streams, blends, images);
    // Where the streams' bounds together stay within the limit, none is
    // unpacked only to be counted: the drawing unpacks them once more anyway.
    double bounds = 0;
    for (pdf_obj *stream : streams) {
        const std::optional<double> bound = unpackedBound(ctx, stream);
        if (!bound) {
            bounds = double(limit) + 1;
            break;
        }
        bounds += *bound;
        if (bounds > double(limit))
            break;
    }
    if (bounds <= double(limit))
        return true;
    qint64 total = 0;
    for (pdf_obj *stream : streams) {
        total += streamBytes(ctx, stream, limit - total);
        if (total > limit)
            return false;
    }
    return true;
}

// One watcher for every drawing under way: it sets a drawing's cookie to
// abort when its time limit passes, its cancel flag is set or
// cancelAllDrawing() is called (MuPDF only reads the cookie). It is one
// thread for the process, not one a drawing: a drawing's end then waits for
// no other thread to be scheduled, which on a busy machine cost
// milliseconds at every page shown.
class DrawingWatch
{
public:
    struct Entry
    {
        fz_cookie *cookie;
        const std::atomic<bool> *cancel;
        unsigned round;
        std::chrono::steady_clock::time_point deadline;
        SmartPDFPageError stopped = SmartPDFPageError::none;
    };

    static DrawingWatch &instance()
    {
        static DrawingWatch watch;
        return watch;
    }

    void add(Entry *entry)
    {
        std::lock_guard guard(m_lock);
        if (!m_thread.joinable())
            m_thread = std::thread([this] { watch(); });
        m_entries.push_back(entry);
        m_wake.notify_one();
    }

    // The watcher no longer touches the entry once this returns.
    void remove(Entry *entry)
    {
        std::lock_guard guard(m_lock);
        m_entries.erase(std::find(m_entries.begin(), m_entries.end(), entry));
    }

    ~DrawingWatch()
    {
        {
            std::lock_guard guard(m_lock);
            m_stop = true;
        }
        m_wake.notify_one();
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    DrawingWatch() = default;

    void watch()
    {
        std::unique_lock guard(m_lock);
        while (!m_stop) {
            if (m_entries.empty()) {
                m_wake.wait(guard, [this] { return m_stop || !m_entries.empty(); });
                continue;
            }
            // Cancels are looked at five times a second.
            auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
            for (const Entry *entry : m_entries)
                next = std::min(next, entry->deadline);
            m_wake.wait_until(guard, next);
            const auto now = std::chrono::steady_clock::now();
            for (Entry *entry : m_entries) {
                if (entry->stopped != SmartPDFPageError::none)
                    continue;
                if ((entry->cancel && entry->cancel->load()) || g_cancelRound.load() != entry->round)
                    entry->stopped = SmartPDFPageError::drawingCancelled;
                else if (now >= entry->deadline)
                    entry->stopped = SmartPDFPageError::drawingTooSlow;
                if (entry->stopped != SmartPDFPageError::none)
                    entry->cookie->abort = 1;
            }
        }
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::vector<Entry *> m_entries;
    bool m_stop = false;
    std::thread m_thread;
};

// Runs `run` with a cookie the watcher aborts when a limit or a cancel
// stops the drawing.
SmartPDFPageError runWatched(const RenderOptions &options, const std::function<bool(fz_cookie *)> &run)
{
    fz_cookie cookie{};
    DrawingWatch::Entry entry{&cookie, options.cancel, g_cancelRound.load(),
                              std::chrono::steady_clock::now() + options.timeLimit};
    DrawingWatch &watch = DrawingWatch::instance();
    watch.add(&entry);
    const bool ok = run(&cookie);
    watch.remove(&entry);
    if (entry.stopped != SmartPDFPageError::none)
        return entry.stopped;
    // A cancel set before the watcher first looked counts as well.
    if ((options.cancel && options.cancel->load()) || g_cancelRound.load() != entry.round)
        return SmartPDFPageError::drawingCancelled;
    return ok ? SmartPDFPageError::none : SmartPDFPageError::cannotGetPageAndContext;
}

// MuPDF runs a page in its own space (crop box, rotation, user unit); the
// matrix given to a run applies on top. Undoing MuPDF's page transform first
// puts everything into our space of the media box.
fz_matrix fromMupdfSpace(fz_context *ctx, pdf_page *page, const PageGeometry &geometry)
{
    fz_matrix pageCtm;
    pdf_page_transform(ctx, page, nullptr, &pageCtm);
    return fz_concat(fz_invert_matrix(pageCtm), geometry.toDevice);
}

} // namespace

namespace {

// The 4-byte formats MuPDF draws into directly: its "bgr" order with alpha
// lies in memory as Qt's 32-bit ARGB formats on a little-endian machine.
// Drawn there, a page for the screen needs no conversion after it.
enum class Layout { none, rgb, rgbAlpha, bgrAlpha };

Layout layoutOf(QImage::Format format)
{
    switch (format) {
    case QImage::Format_RGB888:
        return Layout::rgb;
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        return Layout::bgrAlpha;
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied:
        return Layout::rgbAlpha;
#endif
    default:
        return Layout::none;
    }
}

bool drawWithCookie(fz_context *ctx, pdf_document *doc, int index, const PageGeometry &geometry, QImage &target,
                    bool antialias, fz_cookie *cookie, bool white = false)
{
    const Layout layout = layoutOf(target.format());
    const int w = target.width();
    const int h = target.height();
    const int stride = int(target.bytesPerLine());
    unsigned char *samples = target.bits();
    const fz_matrix scale = fz_scale(float(w) / geometry.deviceWidth, float(h) / geometry.deviceHeight);
    const int aa = fz_aa_level(ctx);
    pdf_page *page = nullptr;
    fz_pixmap *pix = nullptr;
    fz_device *dev = nullptr;
    bool ok = false;
    fz_var(page);
    fz_var(pix);
    fz_var(dev);
    fz_var(ok);
    fz_try(ctx)
    {
        fz_set_aa_level(ctx, antialias ? 8 : 0);
        page = pdf_load_page(ctx, doc, index);
        const fz_matrix ctm = fz_concat(fromMupdfSpace(ctx, page, geometry), scale);
        fz_colorspace *cs = layout == Layout::bgrAlpha ? fz_device_bgr(ctx) : fz_device_rgb(ctx);
        pix = fz_new_pixmap_with_data(ctx, cs, w, h, nullptr, layout == Layout::rgb ? 0 : 1, stride, samples);
        // Opaque white, alpha included: the page is drawn onto its paper.
        if (!white)
            fz_clear_pixmap_with_value(ctx, pix, 255);
        dev = fz_new_draw_device(ctx, fz_identity, pix);
        // For the screen the page is drawn as MuPDF draws it. Without
        // anti-aliasing (recognition, squeeze, printing) shrunk images are
        // smoothed the cheaper way: MuPDF's filtered scaling was a quarter
        // of the time of such a drawing of a scanned page.
        if (!antialias)
            smoothShrunkImages(dev, fz_irect{0, 0, w, h});
        fz_run_page(ctx, &page->super, dev, ctm, cookie);
        fz_close_device(ctx, dev);
        ok = true;
    }
    fz_always(ctx)
    {
        fz_drop_device(ctx, dev);
        fz_drop_pixmap(ctx, pix);
        fz_drop_page(ctx, page ? &page->super : nullptr);
        fz_set_aa_level(ctx, aa);
    }
    fz_catch(ctx) ok = false;
    return ok;
}

// Drawn onto opaque white, every pixel stays opaque; MuPDF's rounding
// leaves some anti-aliased edges at 254, which are made 255 here (the
// formats promise it). Lower alpha is a hole: MuPDF's drawing with alpha
// lets a tiling pattern inside a clip (text filled with a pattern) wipe out
// what lay beneath it. False when there is one: the page must be drawn
// without alpha.
bool settleOpaque(QImage &image)
{
    const int w = image.width();
    // All bits of the alpha bytes together first: a pass that runs at the
    // speed of memory and answers for nearly every page.
    quint32 all = 0xFFFFFFFFu;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const quint32 *>(image.constScanLine(y));
        for (int x = 0; x < w; ++x)
            all &= line[x];
    }
    if ((all >> 24) == 0xFF)
        return true;
    quint32 lowest = 255;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const quint32 *>(image.constScanLine(y));
        for (int x = 0; x < w; ++x)
            lowest = std::min(lowest, line[x] >> 24);
    }
    if (lowest < 254)
        return false;
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < w; ++x)
            line[x] |= 0xFF000000u;
    }
    return true;
}

} // namespace

bool drawsInto(QImage::Format format)
{
    return layoutOf(format) != Layout::none;
}

namespace {

// False, and said why, when the page's content unpacks to more than the
// options allow; `blends` and `images` as contentStreamsOf() tells.
bool drawable(fz_context *ctx, pdf_document *doc, int index, const RenderOptions &options, bool &blends, bool &images)
{
    blends = images = true;
    if (contentWithin(ctx, doc, index, options.maxContentBytes, blends, images))
        return true;
    QZ_LOG_WARNING(QStringLiteral("#pdf page %1 not drawn: its content unpacks to more than %2 bytes")
                       .arg(index + 1)
                       .arg(options.maxContentBytes));
    return false;
}

SmartPDFPageError drawChecked(fz_context *ctx, pdf_document *doc, int index, const PageGeometry &geometry,
                              QImage &target, const RenderOptions &options, bool white, bool blends);

// Pages of memory mapped for one drawing; the grey image made of it keeps
// what it needs of them and gives them back when it goes.
struct MappedPages
{
    void *start = nullptr;
    size_t length = 0;
};

void unmapPages(void *info)
{
    auto *pages = static_cast<MappedPages *>(info);
    munmap(pages->start, pages->length);
    delete pages;
}

} // namespace

SmartPDFPageError drawPage(fz_context *ctx, pdf_document *doc, int index, const PageGeometry &geometry,
                           QImage &target, const RenderOptions &options, bool white, bool *mayStoreImages)
{
    if (target.isNull() || !drawsInto(target.format()) || geometry.deviceWidth <= 0 || geometry.deviceHeight <= 0)
        return SmartPDFPageError::cannotGetPageAndContext;
    bool blends = true, images = true;
    const bool within = drawable(ctx, doc, index, options, blends, images);
    // A drawing that blends may reach images the walk does not follow (a
    // soft mask's group, a Type 3 glyph).
    if (mayStoreImages)
        *mayStoreImages = images || blends;
    if (!within)
        return SmartPDFPageError::contentTooLarge;
    return drawChecked(ctx, doc, index, geometry, target, options, white, blends);
}

SmartPDFPageError drawPageGrey(fz_context *ctx, pdf_document *doc, int index, const PageGeometry &geometry, QSize size,
                               const RenderOptions &options, QImage &grey)
{
    grey = QImage();
    if (size.isEmpty() || !drawsInto(options.format) || geometry.deviceWidth <= 0 || geometry.deviceHeight <= 0)
        return SmartPDFPageError::cannotGetPageAndContext;
    bool blends = true, images = true;
    if (!drawable(ctx, doc, index, options, blends, images))
        return SmartPDFPageError::contentTooLarge;
    // A page that cannot blend comes out of MuPDF's drawing in RGB with the
    // same colours as with alpha (a quarter less to hold); one that may is
    // drawn as drawPage() draws it for the format asked for.
    const QImage::Format format = blends ? options.format : QImage::Format_RGB888;
    const qsizetype colourLine = (qsizetype(size.width()) * (format == QImage::Format_RGB888 ? 3 : 4) + 3) & ~qsizetype(3);
    const qsizetype greyLine = (qsizetype(size.width()) + 3) & ~qsizetype(3);
    // Mapped rather than allocated: the pages past the grey image go back to
    // the system as soon as it is made, wherever the allocator would have
    // put 26 MB.
    auto *pages = new MappedPages{nullptr, size_t(colourLine) * size_t(size.height())};
    pages->start = mmap(nullptr, pages->length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages->start == MAP_FAILED) {
        delete pages;
        return SmartPDFPageError::cannotCreateBitmap;
    }
    auto *bytes = static_cast<uchar *>(pages->start);
    QImage colour(bytes, size.width(), size.height(), colourLine, format);
    const SmartPDFPageError drawn = drawChecked(ctx, doc, index, geometry, colour, options, false, blends);
    if (drawn != SmartPDFPageError::none || colour.constBits() != bytes) {
        // Drawn again elsewhere (a page with holes in its alpha): turned
        // grey as it is.
        if (drawn == SmartPDFPageError::none)
            grey = colour.convertToFormat(QImage::Format_Grayscale8);
        colour = QImage();
        unmapPages(pages);
        if (drawn == SmartPDFPageError::none && grey.isNull())
            return SmartPDFPageError::cannotCreateBitmap;
        return drawn;
    }
    // Turned grey in place, some rows at a time: a grey row never reaches
    // past the start of the colour rows after it, which are still to come.
    constexpr int kRows = 256;
    for (int top = 0; top < size.height(); top += kRows) {
        const int rows = std::min(kRows, size.height() - top);
        const QImage rowsColour(bytes + qsizetype(top) * colourLine, size.width(), rows, colourLine, format);
        const QImage rowsGrey = rowsColour.convertToFormat(QImage::Format_Grayscale8);
        if (rowsGrey.isNull()) {
            colour = QImage();
            unmapPages(pages);
            return SmartPDFPageError::cannotCreateBitmap;
        }
        for (int y = 0; y < rows; ++y)
            std::memmove(bytes + qsizetype(top + y) * greyLine, rowsGrey.constScanLine(y), size_t(size.width()));
    }
    colour = QImage();
    const size_t pageSize = size_t(sysconf(_SC_PAGESIZE));
    const size_t kept = (size_t(greyLine) * size_t(size.height()) + pageSize - 1) / pageSize * pageSize;
    if (kept < pages->length) {
        munmap(bytes + kept, pages->length - kept);
        pages->length = kept;
    }
    grey = QImage(bytes, size.width(), size.height(), greyLine, QImage::Format_Grayscale8, unmapPages, pages);
    if (grey.isNull()) {
        unmapPages(pages);
        return SmartPDFPageError::cannotCreateBitmap;
    }
    return SmartPDFPageError::none;
}

namespace {

SmartPDFPageError drawChecked(fz_context *ctx, pdf_document *doc, int index, const PageGeometry &geometry,
                              QImage &target, const RenderOptions &options, bool white, bool blends)
{
    const SmartPDFPageError result = runWatched(options, [&](fz_cookie *cookie) {
        if (!drawWithCookie(ctx, doc, index, geometry, target, options.antialias, cookie, white))
            return false;
        // Opaque drawing onto opaque white stays opaque: only a page that
        // blends is looked at.
        if (layoutOf(target.format()) == Layout::rgb || !blends || settleOpaque(target))
            return true;
        // Drawn again without alpha, as MuPDF's own tools draw, and converted.
        QImage plain(target.size(), QImage::Format_RGB888);
        if (plain.isNull() || !drawWithCookie(ctx, doc, index, geometry, plain, options.antialias, cookie))
            return false;
        target = plain.convertToFormat(target.format());
        return !target.isNull();
    });
    if (result == SmartPDFPageError::drawingTooSlow)
        QZ_LOG_WARNING(QStringLiteral("#pdf page %1 not drawn: stopped after %2 ms")
                           .arg(index + 1)
                           .arg(options.timeLimit.count()));
    return result;
}

fz_stext_page *loadStext(fz_context *ctx, pdf_document *doc, int index, const PageGeometry &geometry,
                         fz_cookie *cookie)
{
    pdf_page *page = nullptr;
    fz_stext_page *text = nullptr;
    fz_device *dev = nullptr;
    bool ok = false;
    fz_var(page);
    fz_var(text);
    fz_var(dev);
    fz_var(ok);
    fz_stext_options opts{};
    // Characters outside the media box are not on the page a reader sees.
    opts.flags = FZ_STEXT_MEDIABOX_CLIP;
    const fz_rect bounds{0, 0, geometry.deviceWidth, geometry.deviceHeight};
    fz_try(ctx)
    {
        page = pdf_load_page(ctx, doc, index);
        text = fz_new_stext_page(ctx, bounds);
        dev = fz_new_stext_device(ctx, text, &opts);
        fz_run_page(ctx, &page->super, dev, fromMupdfSpace(ctx, page, geometry), cookie);
        fz_close_device(ctx, dev);
        ok = true;
    }
    fz_always(ctx)
    {
        fz_drop_device(ctx, dev);
        fz_drop_page(ctx, page ? &page->super : nullptr);
    }
    fz_catch(ctx) ok = false;
    if (!ok) {
        fz_drop_stext_page(ctx, text);
        return nullptr;
    }
    return text;
}

void appendSeparator(PageText &out, std::vector<float> &sizes)
{
    out.text.append(QLatin1Char('\n'));
    out.unitBoxes.emplace_back();
    sizes.push_back(0);
}

} // namespace

bool extractPageText(fz_context *ctx, pdf_document *doc, int index, const PageGeometry &geometry, PageText &out)
{
    out = PageText{};
    out.mediaBox = toQRect(geometry.mediaBox);
    out.rotation = geometry.rotation;
    if (geometry.deviceWidth <= 0 || geometry.deviceHeight <= 0)
        return true;
    // Text is read on import for every page: the limits of drawing hold.
    const RenderOptions limits;
    bool blends = true, images = true;
    if (!contentWithin(ctx, doc, index, limits.maxContentBytes, blends, images)) {
        QZ_LOG_WARNING(QStringLiteral("#pdf text of page %1 not read: its content unpacks to more than %2 bytes")
                           .arg(index + 1)
                           .arg(limits.maxContentBytes));
        return false;
    }
    fz_stext_page *text = nullptr;
    const SmartPDFPageError stopped = runWatched(limits, [&](fz_cookie *cookie) {
        text = loadStext(ctx, doc, index, geometry, cookie);
        return text != nullptr;
    });
    if (stopped != SmartPDFPageError::none) {
        fz_drop_stext_page(ctx, text);
        return false;
    }
    const fz_matrix back = fz_invert_matrix(geometry.toDevice);
    std::vector<float> sizes; // per UTF-16 unit, for the size of each word
    bool firstBlock = true;
    for (fz_stext_block *block = text->first_block; block; block = block->next) {
        if (block->type != FZ_STEXT_BLOCK_TEXT)
            continue;
        if (!firstBlock)
            appendSeparator(out, sizes);
        bool firstLine = true;
        for (fz_stext_line *line = block->u.t.first_line; line; line = line->next) {
            if (!line->first_char)
                continue;
            if (!firstLine || !firstBlock)
                appendSeparator(out, sizes);
            firstLine = false;
            firstBlock = false;
            TextLine tl;
            tl.start = int(out.text.size());
            tl.fontSize = line->first_char->size;
            if (line->first_char->font)
                tl.fontName = QString::fromUtf8(fz_font_name(ctx, line->first_char->font));
            for (fz_stext_char *ch = line->first_char; ch; ch = ch->next) {
                const fz_rect r = fz_rect_from_quad(fz_transform_quad(ch->quad, back));
                const QRectF box = toQRect(r);
                const char32_t c = char32_t(ch->c);
                if (QChar::requiresSurrogates(c)) {
                    out.text.append(QChar(QChar::highSurrogate(c)));
                    out.text.append(QChar(QChar::lowSurrogate(c)));
                    out.unitBoxes.push_back(box);
                    out.unitBoxes.push_back(box);
                    sizes.push_back(ch->size);
                    sizes.push_back(ch->size);
                } else {
                    out.text.append(QChar(char16_t(c <= 0xFFFF ? c : 0xFFFD)));
                    out.unitBoxes.push_back(box);
                    sizes.push_back(ch->size);
                }
                tl.bounds = tl.bounds.isNull() ? box : tl.bounds.united(box);
            }
            tl.length = int(out.text.size()) - tl.start;
            tl.text = out.text.mid(tl.start, tl.length);
            // Words: maximal runs of non-space units within the line.
            int i = tl.start;
            const int end = tl.start + tl.length;
            while (i < end) {
                while (i < end && out.text.at(i).isSpace())
                    ++i;
                if (i >= end)
                    break;
                const int ws = i;
                while (i < end && !out.text.at(i).isSpace())
                    ++i;
                TextWord w;
                w.start = ws;
                w.length = i - ws;
                w.text = out.text.mid(ws, w.length);
                w.bounds = out.boundsForRange(ws, w.length);
                w.fontSize = sizes[size_t(ws)];
                out.words.push_back(std::move(w));
            }
            out.lines.push_back(std::move(tl));
        }
    }
    fz_drop_stext_page(ctx, text);
    return true;
}

} // namespace tavrel::pdf::detail
