#include "pdf/pagedraw_p.h"

#include "foundation/log.h"

#include <QChar>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <vector>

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

// The streams a page's drawing unpacks as content: its content streams,
// the forms its resources hold (also inside other forms and patterns), and
// its annotations' appearances.
void contentStreamsOf(fz_context *ctx, pdf_obj *pageObj, std::vector<pdf_obj *> &out)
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
            for (pdf_obj *kind : {PDF_NAME(XObject), PDF_NAME(Pattern)}) {
                pdf_obj *dict = pdf_dict_get(ctx, resources[r], kind);
                for (int i = 0, n = pdf_dict_len(ctx, dict); i < n; ++i) {
                    pdf_obj *obj = pdf_dict_get_val(ctx, dict, i);
                    if (kind == PDF_NAME(XObject) && !pdf_name_eq(ctx, pdf_dict_get(ctx, obj, PDF_NAME(Subtype)), PDF_NAME(Form)))
                        continue;
                    if (addStream(obj))
                        resources.push_back(pdf_dict_get(ctx, obj, PDF_NAME(Resources)));
                }
            }
        }
    }
    fz_catch(ctx) {} // what was found is checked; the drawing meets the rest
}

bool contentWithin(fz_context *ctx, pdf_document *doc, int index, qint64 limit)
{
    pdf_obj *pageObj = nullptr;
    fz_var(pageObj);
    fz_try(ctx) pageObj = pdf_lookup_page_obj(ctx, doc, index);
    fz_catch(ctx) pageObj = nullptr;
    if (!pageObj)
        return true;
    std::vector<pdf_obj *> streams;
    contentStreamsOf(ctx, pageObj, streams);
    qint64 total = 0;
    for (pdf_obj *stream : streams) {
        total += streamBytes(ctx, stream, limit - total);
        if (total > limit)
            return false;
    }
    return true;
}

// One watcher thread for every page being drawn or read at a time. A thread
// started and joined for each page cost more than reading a small page's
// text, and on a busy machine the join waited for that thread to be given a
// processor at all.
class PageWatcher
{
public:
    struct Watch
    {
        fz_cookie *cookie = nullptr;
        std::chrono::steady_clock::time_point deadline;
        const std::atomic<bool> *cancel = nullptr;
        unsigned round = 0;
        SmartPDFPageError stopped = SmartPDFPageError::none; // written under the watcher's lock
    };

    // Kept for the life of the process, as its thread is.
    static PageWatcher &shared()
    {
        static auto *watcher = new PageWatcher;
        return *watcher;
    }

    void add(Watch *watch)
    {
        bool wake = false;
        {
            std::lock_guard guard(m_lock);
            if (!m_started) {
                std::thread([this] { run(); }).detach();
                m_started = true;
            }
            wake = m_watches.empty();
            m_watches.push_back(watch);
        }
        // With nothing to watch the watcher sleeps until told; otherwise it
        // looks again within a fifth of a second anyway.
        if (wake)
            m_changed.notify_one();
    }

    // After this the watcher no longer touches the watch or its cookie.
    SmartPDFPageError remove(Watch *watch)
    {
        std::lock_guard guard(m_lock);
        m_watches.erase(std::remove(m_watches.begin(), m_watches.end(), watch), m_watches.end());
        return watch->stopped;
    }

private:
    PageWatcher() = default;

    void run()
    {
        std::unique_lock guard(m_lock);
        for (;;) {
            if (m_watches.empty()) {
                m_changed.wait(guard, [this] { return !m_watches.empty(); });
                continue;
            }
            // Cancels are looked at five times a second.
            auto wakeAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
            // A stopped page is left to notice its cookie; its deadline,
            // passed already, would keep this loop from sleeping.
            for (const Watch *watch : m_watches)
                if (watch->stopped == SmartPDFPageError::none)
                    wakeAt = std::min(wakeAt, watch->deadline);
            m_changed.wait_until(guard, wakeAt);
            const auto now = std::chrono::steady_clock::now();
            for (Watch *watch : m_watches) {
                if (watch->stopped != SmartPDFPageError::none)
                    continue;
                if ((watch->cancel && watch->cancel->load()) || g_cancelRound.load() != watch->round)
                    watch->stopped = SmartPDFPageError::drawingCancelled;
                else if (now >= watch->deadline)
                    watch->stopped = SmartPDFPageError::drawingTooSlow;
                if (watch->stopped != SmartPDFPageError::none)
                    watch->cookie->abort = 1;
            }
        }
    }

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<Watch *> m_watches;
    bool m_started = false;
};

// Runs `run` with a cookie that the watcher sets to abort when the time
// limit passes, the cancel flag is set or cancelAllDrawing() is called.
// MuPDF only reads the cookie.
SmartPDFPageError runWatched(const RenderOptions &options, const std::function<bool(fz_cookie *)> &run)
{
    fz_cookie cookie{};
    PageWatcher::Watch watch;
    watch.cookie = &cookie;
    watch.deadline = std::chrono::steady_clock::now() + options.timeLimit;
    watch.cancel = options.cancel;
    watch.round = g_cancelRound.load();
    PageWatcher &watcher = PageWatcher::shared();
    watcher.add(&watch);
    const bool ok = run(&cookie);
    const SmartPDFPageError stopped = watcher.remove(&watch);
    if (stopped != SmartPDFPageError::none)
        return stopped;
    // A cancel set before the watcher first looked counts as well.
    if ((options.cancel && options.cancel->load()) || g_cancelRound.load() != watch.round)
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

bool drawWithCookie(fz_context *ctx, pdf_document *doc, int index, const PageGeometry &geometry, QImage &target,
                    bool antialias, fz_cookie *cookie)
{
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
        pix = fz_new_pixmap_with_data(ctx, fz_device_rgb(ctx), w, h, nullptr, 0, stride, samples);
        fz_clear_pixmap_with_value(ctx, pix, 255);
        dev = fz_new_draw_device(ctx, fz_identity, pix);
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

} // namespace

SmartPDFPageError drawPage(fz_context *ctx, pdf_document *doc, int index, const PageGeometry &geometry,
                           QImage &target, const RenderOptions &options)
{
    if (target.isNull() || target.format() != QImage::Format_RGB888 || geometry.deviceWidth <= 0
        || geometry.deviceHeight <= 0)
        return SmartPDFPageError::cannotGetPageAndContext;
    if (!contentWithin(ctx, doc, index, options.maxContentBytes)) {
        QZ_LOG_WARNING(QStringLiteral("#pdf page %1 not drawn: its content unpacks to more than %2 bytes")
                           .arg(index + 1)
                           .arg(options.maxContentBytes));
        return SmartPDFPageError::contentTooLarge;
    }
    const SmartPDFPageError result = runWatched(options, [&](fz_cookie *cookie) {
        return drawWithCookie(ctx, doc, index, geometry, target, options.antialias, cookie);
    });
    if (result == SmartPDFPageError::drawingTooSlow)
        QZ_LOG_WARNING(QStringLiteral("#pdf page %1 not drawn: stopped after %2 ms")
                           .arg(index + 1)
                           .arg(options.timeLimit.count()));
    return result;
}

namespace {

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
    if (!contentWithin(ctx, doc, index, limits.maxContentBytes)) {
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
