#include "pdf/pagedraw_p.h"

#include <QChar>

#include <vector>

namespace tavrel::pdf::detail {

namespace {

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

bool drawPage(fz_context *ctx, pdf_document *doc, int index, const PageGeometry &geometry, QImage &target,
              bool antialias)
{
    if (target.isNull() || target.format() != QImage::Format_RGB888 || geometry.deviceWidth <= 0
        || geometry.deviceHeight <= 0)
        return false;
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
        fz_run_page(ctx, &page->super, dev, ctm, nullptr);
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

namespace {

fz_stext_page *loadStext(fz_context *ctx, pdf_document *doc, int index, const PageGeometry &geometry)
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
        fz_run_page(ctx, &page->super, dev, fromMupdfSpace(ctx, page, geometry), nullptr);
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
    fz_stext_page *text = loadStext(ctx, doc, index, geometry);
    if (!text)
        return false;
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
