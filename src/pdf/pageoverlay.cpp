#include "pdf/pageoverlay_p.h"

#include "pdf/smartpdfpage.h"

#include "foundation/log.h"
#include "foundation/userdefaults.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace tavrel::pdf::detail {

namespace {

// Every glyph of the glyph-less fonts advances half an em; the horizontal
// scaling of each word then fits that advance to the word's box.
constexpr double kGlyphAdvance = 0.5;
// The glyph-less fonts' box: a character's box then spans its whole font
// size, from the descender at -0.2 em to the ascender at 0.8 em.
constexpr double kDescender = 0.2;

QByteArray num(double v)
{
    if (!std::isfinite(v))
        v = 0;
    // PDF numbers have no exponent form.
    QByteArray s = QByteArray::number(v, 'f', 4);
    if (s.contains('.')) {
        while (s.endsWith('0'))
            s.chop(1);
        if (s.endsWith('.'))
            s.chop(1);
    }
    if (s == "-0")
        s = "0";
    return s;
}

QByteArray hex2(unsigned v)
{
    return QByteArray::number(v, 16).rightJustified(2, '0').toUpper();
}

QByteArray utf16Hex(char32_t c)
{
    QByteArray out;
    const auto unit = [&](unsigned u) { out += QByteArray::number(u, 16).rightJustified(4, '0').toUpper(); };
    if (QChar::requiresSurrogates(c)) {
        unit(QChar::highSurrogate(c));
        unit(QChar::lowSurrogate(c));
    } else {
        unit(unsigned(c));
    }
    return out;
}

// Assigns one-byte codes of glyph-less fonts to characters, 256 per font.
class GlyphlessFonts
{
public:
    // Runs of (font index, hex codes) for a text.
    std::vector<std::pair<int, QByteArray>> encode(const QString &text)
    {
        std::vector<std::pair<int, QByteArray>> runs;
        for (char32_t c : text.toUcs4()) {
            auto it = m_codes.find(c);
            if (it == m_codes.end()) {
                if (m_fonts.empty() || m_fonts.back().size() == 256)
                    m_fonts.emplace_back();
                m_fonts.back().push_back(c);
                it = m_codes.emplace(c, std::make_pair(int(m_fonts.size() - 1), int(m_fonts.back().size() - 1))).first;
            }
            const auto [font, code] = it->second;
            if (runs.empty() || runs.back().first != font)
                runs.emplace_back(font, QByteArray());
            runs.back().second += hex2(unsigned(code));
        }
        return runs;
    }

    std::vector<GlyphlessFont> fonts() const
    {
        std::vector<GlyphlessFont> out;
        for (size_t i = 0; i < m_fonts.size(); ++i) {
            GlyphlessFont f;
            f.name = "Tv@L" + QByteArray::number(qulonglong(i));
            f.codes = int(m_fonts[i].size());
            QByteArray cmap = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                              "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                              "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                              "1 begincodespacerange\n<00> <FF>\nendcodespacerange\n";
            const auto &chars = m_fonts[i];
            for (size_t start = 0; start < chars.size(); start += 100) {
                const size_t end = std::min(chars.size(), start + 100);
                cmap += QByteArray::number(qulonglong(end - start)) + " beginbfchar\n";
                for (size_t k = start; k < end; ++k)
                    cmap += "<" + hex2(unsigned(k)) + "> <" + utf16Hex(chars[k]) + ">\n";
                cmap += "endbfchar\n";
            }
            cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
            f.toUnicode = cmap;
            out.push_back(std::move(f));
        }
        return out;
    }

private:
    std::map<char32_t, std::pair<int, int>> m_codes;
    std::vector<std::vector<char32_t>> m_fonts;
};

// Unicode of the WinAnsi codes 0x80..0x9F (0 where the code is unused).
constexpr char16_t kWinAnsiHigh[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// The WinAnsi bytes of a text for the standard fonts, with '?' for what
// they cannot show, and the Unicode of each byte for measuring.
QByteArray toWinAnsi(const QString &text, std::vector<unsigned> *unicode)
{
    QByteArray out;
    for (char32_t c : text.toUcs4()) {
        int byte = -1;
        if ((c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c <= 0xFF))
            byte = int(c);
        for (int i = 0; i < 32 && byte < 0; ++i)
            if (kWinAnsiHigh[i] && kWinAnsiHigh[i] == c)
                byte = 0x80 + i;
        if (byte < 0) {
            byte = '?';
            c = '?';
        }
        out += char(byte);
        unicode->push_back(unsigned(c));
    }
    return out;
}

QByteArray pdfString(const QByteArray &bytes)
{
    QByteArray out = "<";
    for (unsigned char b : bytes)
        out += hex2(b);
    return out + ">";
}

struct Metrics
{
    double width = 0;     // in em
    double ascender = 0.77;
    double descender = -0.23;
};

// Measures with MuPDF's own copy of the standard font, the same outlines
// a reader substitutes for the unembedded standard font.
Metrics measureStandard(const char *fontName, const std::vector<unsigned> &unicode)
{
    Metrics m;
    fz_context *ctx = threadContext();
    if (!ctx)
        return m;
    fz_font *font = nullptr;
    double width = 0;
    double asc = 0.77;
    double desc = -0.23;
    fz_var(font);
    fz_var(width);
    fz_var(asc);
    fz_var(desc);
    const unsigned *chars = unicode.data();
    const size_t n = unicode.size();
    fz_try(ctx)
    {
        font = fz_new_base14_font(ctx, fontName);
        for (size_t i = 0; i < n; ++i)
            width += fz_advance_glyph(ctx, font, fz_encode_character(ctx, font, int(chars[i])), 0);
        asc = fz_font_ascender(ctx, font);
        desc = fz_font_descender(ctx, font);
    }
    fz_always(ctx) fz_drop_font(ctx, font);
    fz_catch(ctx) width = 0.5 * double(n);
    m.width = width;
    m.ascender = asc;
    m.descender = desc;
    return m;
}

void roundedRect(QByteArray &out, double x, double y, double w, double h, double r)
{
    r = std::max(0.0, std::min({r, w / 2, h / 2}));
    const double k = r * 0.5523; // Bezier control distance of a quarter circle
    out += num(x + r) + " " + num(y) + " m\n";
    out += num(x + w - r) + " " + num(y) + " l\n";
    out += num(x + w - r + k) + " " + num(y) + " " + num(x + w) + " " + num(y + r - k) + " " + num(x + w) + " "
           + num(y + r) + " c\n";
    out += num(x + w) + " " + num(y + h - r) + " l\n";
    out += num(x + w) + " " + num(y + h - r + k) + " " + num(x + w - r + k) + " " + num(y + h) + " "
           + num(x + w - r) + " " + num(y + h) + " c\n";
    out += num(x + r) + " " + num(y + h) + " l\n";
    out += num(x + r - k) + " " + num(y + h) + " " + num(x) + " " + num(y + h - r + k) + " " + num(x) + " "
           + num(y + h - r) + " c\n";
    out += num(x) + " " + num(y + r) + " l\n";
    out += num(x) + " " + num(y + r - k) + " " + num(x + r - k) + " " + num(y) + " " + num(x + r) + " " + num(y)
           + " c\nh\n";
}

QByteArray rgb(const QColor &c)
{
    return num(c.redF()) + " " + num(c.greenF()) + " " + num(c.blueF());
}

// A recognised word in PDF space (y up): its box, from the bottom left.
struct PlacedWord
{
    QString text;
    double x, y, w, h;
};

// Words follow in reading order; the next word is on the same line when its
// middle lies within the line's height and it starts after the word before.
bool sameLine(const PlacedWord &previous, double bottom, double top, const PlacedWord &next)
{
    const double middle = next.y + next.h / 2;
    return middle >= bottom && middle <= top && next.x >= previous.x + previous.w - 0.25 * next.h;
}

// Each line is one text object: a word, a space stretched over the gap to the
// next word, that word, and so on. Other readers then get the words of a line
// in their order with a space between them (one text object per word reads
// back out of order, and some readers drop words). Every word sets its own
// scaling to fill its box: scaling is text state that outlives a word.
void writeLines(const std::vector<PlacedWord> &words, OverlayPlan &plan, GlyphlessFonts &fonts)
{
    const auto font = [](int index) { return "/Tv@L" + QByteArray::number(index); };
    // A line is the words whose middles lie within its first word's height,
    // and its glyphs are as tall as its words mostly are. Grown by each word
    // instead, a line that recognition runs on into a column beside it (a
    // total a little lower than the note it stands next to) took in the word
    // after too and got glyphs twice a line tall, reaching into the lines
    // under it: other readers then wove the two lines' words together.
    std::vector<double> bottoms, heights;
    const auto middleOf = [](std::vector<double> &values) {
        std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(values.size() / 2), values.end());
        return values[values.size() / 2];
    };
    for (size_t first = 0; first < words.size();) {
        const double bandBottom = words[first].y;
        const double bandTop = words[first].y + words[first].h;
        bottoms.assign(1, words[first].y);
        heights.assign(1, words[first].h);
        size_t end = first + 1;
        while (end < words.size() && sameLine(words[end - 1], bandBottom, bandTop, words[end])) {
            bottoms.push_back(words[end].y);
            heights.push_back(words[end].h);
            ++end;
        }
        const double bottom = middleOf(bottoms);
        const double size = middleOf(heights);
        plan.content += "BT 3 Tr 1 0 0 1 " + num(words[first].x) + " " + num(bottom + kDescender * size) + " Tm\n";
        for (size_t k = first; k < end; ++k) {
            const PlacedWord &w = words[k];
            const double codepoints = double(w.text.toUcs4().size());
            plan.content += num(100.0 * w.w / (codepoints * kGlyphAdvance * size)) + " Tz";
            for (const auto &[index, hex] : fonts.encode(w.text))
                plan.content += " " + font(index) + " " + num(size) + " Tf <" + hex + "> Tj";
            plan.content += "\n";
            if (k + 1 == end)
                break;
            // The space advances by the gap: (advance - adjust / 1000) x size.
            const double gap = words[k + 1].x - (w.x + w.w);
            const double adjust = (kGlyphAdvance - gap / size) * 1000;
            for (const auto &[index, hex] : fonts.encode(QStringLiteral(" ")))
                plan.content += "100 Tz " + font(index) + " " + num(size) + " Tf [<" + hex + "> " + num(adjust) + "] TJ\n";
        }
        plan.content += "ET\n";
        first = end;
    }
}

void planTextLayer(const SmartPDFPage &page, const PageGeometry &g, OverlayPlan &plan, GlyphlessFonts &fonts)
{
    const auto &found = page.foundPage();
    if (!found || !found->width || !found->height || !found->items)
        return;
    const double sizeW = *found->width;
    const double sizeH = *found->height;
    const auto &items = *found->items;
    const bool debug = page.debug();
    QZ_LOG_DEBUG(QStringLiteral("Draws %1 found items. debug = %2")
                     .arg(items.size())
                     .arg(debug ? QStringLiteral("true") : QStringLiteral("false")));
    if (items.empty() || !(sizeW > 0) || !(sizeH > 0))
        return;
    const double W = g.mediaBox.x1 - g.mediaBox.x0;
    const double H = g.mediaBox.y1 - g.mediaBox.y0;
    const double sx = W / sizeW;
    const double sy = H / sizeH;
    const double step = 0.8 / double(items.size());
    std::vector<PlacedWord> words;
    bool toggle = true;
    double alpha = 0.1;
    int alphaIndex = 0;
    for (const TextLayerItem &item : items) {
        if (!item.text || !item.box || !item.box->x || !item.box->y || !item.box->w || !item.box->h)
            continue;
        const QString &text = *item.text;
        if (text.trimmed().isEmpty())
            continue;
        const double bx = *item.box->x;
        const double by = sizeH - *item.box->y - *item.box->h; // flipped to y up
        const double bw = *item.box->w;
        const double bh = *item.box->h;
        // The page box's origin is where the page starts: boxes are placed
        // from it, not from 0,0, or they miss the page's content entirely.
        const double rx = g.mediaBox.x0 + bx * sx;
        const double ry = g.mediaBox.y0 + by * sy;
        const double rw = bw * sx;
        const double rh = bh * sy;
        if (!std::isfinite(rx) || !std::isfinite(ry) || !(rw > 0) || !(rh > 0) || !std::isfinite(rw)
            || !std::isfinite(rh))
            continue;
        if (debug) {
            const QByteArray gs = "Tv@A" + QByteArray::number(alphaIndex++);
            plan.alphas.emplace_back(gs, alpha);
            plan.content += "q /" + gs + " gs 0 1 " + (toggle ? "0" : "1") + " rg " + num(rx) + " " + num(ry) + " "
                            + num(rw) + " " + num(rh) + " re f Q\n";
            alpha += step;
            toggle = !toggle;
            // Visible check of the placement: Helvetica in red at half alpha.
            std::vector<unsigned> unicode;
            const QByteArray bytes = toWinAnsi(text, &unicode);
            const Metrics m = measureStandard("Helvetica", unicode);
            const double textWidth = m.width * rh;
            const double tz = textWidth > 0 ? 100.0 * rw / textWidth : 100.0;
            plan.needsHelvetica = true;
            const QByteArray textGs = "Tv@A" + QByteArray::number(alphaIndex++);
            plan.alphas.emplace_back(textGs, 0.5);
            plan.content += "q /" + textGs + " gs 1 0 0 rg BT 0 Tr /Tv@H " + num(rh) + " Tf " + num(tz) + " Tz 1 0 0 1 "
                            + num(rx) + " " + num(ry - m.descender * rh) + " Tm " + pdfString(bytes) + " Tj ET Q\n";
            continue;
        }
        words.push_back(PlacedWord{text, rx, ry, rw, rh});
    }
    writeLines(words, plan, fonts);
}

void planWatermark(const SmartPDFPage &page, const PageGeometry &g, OverlayPlan &plan)
{
    const auto &text = page.watermarkText();
    if (!text || text->isEmpty())
        return;
    QZ_LOG_DEBUG(QStringLiteral("Draws watermark"));
    const double W = g.mediaBox.x1 - g.mediaBox.x0;
    const double H = g.mediaBox.y1 - g.mediaBox.y0;
    const double m = std::min(H / 10, std::max(W / 60, H / 60));
    if (!(m > 0))
        return;
    std::vector<unsigned> unicode;
    const QByteArray bytes = toWinAnsi(*text, &unicode);
    const Metrics metrics = measureStandard("Helvetica-Bold", unicode);
    const double tw = metrics.width * m;
    const double th = (metrics.ascender - metrics.descender) * m;
    const double bw = tw + 1.5 * m;
    const double bh = 1.5 * m;
    const double x = g.mediaBox.x0 + (W - 2 * m - bw) * 0.5;
    const double y = g.mediaBox.y0 + 0.75 * m;
    plan.needsHelvetica = true;
    plan.content += "q " + rgb(page.watermarkForegroundColor()) + " rg " + rgb(page.watermarkBackgroundColor())
                    + " RG 1 w\n";
    roundedRect(plan.content, x, y, bw, bh, m / 2);
    plan.content += "B Q\n";
    const double ox = x + (bw - tw) * 0.5;
    const double oy = y + (bh - th) * 0.5;
    plan.content += "q " + rgb(page.watermarkBackgroundColor()) + " rg BT 0 Tr 100 Tz /Tv@HB " + num(m)
                    + " Tf 1 0 0 1 " + num(ox) + " " + num(oy - metrics.descender * m) + " Tm " + pdfString(bytes)
                    + " Tj ET Q\n";
}

} // namespace

bool hasOverlay(const SmartPDFPage &page)
{
    const auto &found = page.foundPage();
    const bool layer = found && found->width && found->height && found->items && !found->items->empty();
    const bool mark = page.watermarkText() && !page.watermarkText()->isEmpty();
    return layer || mark;
}

OverlayPlan planOverlay(SmartPDFPage &page, const PageGeometry &g)
{
    OverlayPlan plan;
    if (tavrel::foundation::QzUserDefaults::standard().boolForKey(QStringLiteral("debug")))
        page.setDebug(true);
    GlyphlessFonts fonts;
    planTextLayer(page, g, plan, fonts);
    planWatermark(page, g, plan);
    if (plan.content.isEmpty())
        return plan;
    QByteArray head = "q\n";
    const int r = page.textRotation() % 360;
    if (r != 0) {
        const double W = g.mediaBox.x1 - g.mediaBox.x0;
        const double H = g.mediaBox.y1 - g.mediaBox.y0;
        const double cx = (g.mediaBox.x0 + g.mediaBox.x1) / 2;
        const double cy = (g.mediaBox.y0 + g.mediaBox.y1) / 2;
        const bool half = r % 180 == 0;
        const double sx = half ? 1 : H / W;
        const double sy = half ? 1 : W / H;
        const double t = r * M_PI / 180.0;
        const double cs = std::cos(t);
        const double sn = std::sin(t);
        // p' = c + Rot(r) * Scale(sx, sy) * (p - c), as a PDF matrix.
        const double a = cs * sx, b = sn * sx, c = -sn * sy, d = cs * sy;
        const double e = cx - (a * cx + c * cy);
        const double f = cy - (b * cx + d * cy);
        if (std::isfinite(a) && std::isfinite(d))
            head += num(a) + " " + num(b) + " " + num(c) + " " + num(d) + " " + num(e) + " " + num(f) + " cm\n";
    }
    plan.content = head + plan.content + "Q\n";
    plan.fonts = fonts.fonts();
    return plan;
}

namespace {

std::vector<QByteArray> resourceNames(const OverlayPlan &plan, const QByteArray &suffix)
{
    std::vector<QByteArray> names;
    for (const auto &f : plan.fonts)
        names.push_back(QByteArray(f.name).replace('@', suffix));
    if (plan.needsHelvetica) {
        names.push_back("Tv" + suffix + "H");
        names.push_back("Tv" + suffix + "HB");
    }
    for (const auto &a : plan.alphas)
        names.push_back(QByteArray(a.first).replace('@', suffix));
    names.push_back("Tv" + suffix + "P"); // the page's own content as a form
    return names;
}

bool namesFree(fz_context *ctx, pdf_obj *pageObj, const std::vector<QByteArray> &names)
{
    bool taken = false;
    fz_var(taken);
    const size_t n = names.size();
    fz_try(ctx)
    {
        pdf_obj *res = pdf_dict_get_inheritable(ctx, pageObj, PDF_NAME(Resources));
        pdf_obj *fonts = pdf_dict_get(ctx, res, PDF_NAME(Font));
        pdf_obj *states = pdf_dict_get(ctx, res, PDF_NAME(ExtGState));
        pdf_obj *xobjects = pdf_dict_get(ctx, res, PDF_NAME(XObject));
        for (size_t i = 0; i < n && !taken; ++i)
            taken = pdf_dict_gets(ctx, fonts, names[i].constData()) || pdf_dict_gets(ctx, states, names[i].constData())
                    || pdf_dict_gets(ctx, xobjects, names[i].constData());
    }
    fz_catch(ctx) taken = true;
    return !taken;
}

// Called inside fz_try regions: raw bytes only, no C++ objects.
pdf_obj *addStream(fz_context *ctx, pdf_document *doc, const char *bytes, size_t length, pdf_obj *dict)
{
    fz_buffer *buf = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char *>(bytes), length);
    pdf_obj *ref = nullptr;
    fz_try(ctx) ref = pdf_add_stream(ctx, doc, buf, dict, 0);
    fz_always(ctx) fz_drop_buffer(ctx, buf);
    fz_catch(ctx) fz_rethrow(ctx);
    return ref;
}

// Puts `value` under a key of that name and lets go of it, also when the
// put fails: MuPDF's pdf_dict_puts_drop keeps it when making the key fails.
// Borrowed: the dictionary holds the value.
pdf_obj *putNamedDrop(fz_context *ctx, pdf_obj *dict, const char *name, pdf_obj *value)
{
    fz_try(ctx) pdf_dict_puts(ctx, dict, name, value);
    fz_always(ctx) pdf_drop_obj(ctx, value);
    fz_catch(ctx) fz_rethrow(ctx);
    return value;
}

pdf_obj *copiedSubdict(fz_context *ctx, pdf_document *doc, pdf_obj *parent, pdf_obj *key)
{
    pdf_obj *old = pdf_dict_get(ctx, parent, key);
    pdf_obj *copy = pdf_is_dict(ctx, old) ? pdf_copy_dict(ctx, pdf_resolve_indirect(ctx, old)) : pdf_new_dict(ctx, doc, 4);
    pdf_dict_put_drop(ctx, parent, key, copy);
    return copy;
}

// The page's content streams, decoded and joined, as a form over the media
// box with the page's resources.
pdf_obj *pageContentForm(fz_context *ctx, pdf_document *doc, pdf_obj *pageObj, pdf_obj *resources)
{
    fz_buffer *data = fz_new_buffer(ctx, 1024);
    fz_buffer *part = nullptr;
    pdf_obj *dict = nullptr;
    pdf_obj *form = nullptr;
    fz_var(part);
    fz_var(dict);
    fz_try(ctx)
    {
        pdf_obj *contents = pdf_dict_get(ctx, pageObj, PDF_NAME(Contents));
        const int n = pdf_is_array(ctx, contents) ? pdf_array_len(ctx, contents) : (contents ? 1 : 0);
        for (int i = 0; i < n; ++i) {
            pdf_obj *stm = pdf_is_array(ctx, contents) ? pdf_array_get(ctx, contents, i) : contents;
            if (!pdf_is_stream(ctx, stm))
                continue;
            part = pdf_load_stream(ctx, stm);
            fz_append_buffer(ctx, data, part);
            fz_append_byte(ctx, data, '\n');
            fz_drop_buffer(ctx, part);
            part = nullptr;
        }
        fz_rect box = pdf_to_rect(ctx, pdf_dict_get_inheritable(ctx, pageObj, PDF_NAME(MediaBox)));
        if (fz_is_empty_rect(box))
            box = fz_make_rect(-14400, -14400, 14400, 14400);
        dict = pdf_new_dict(ctx, doc, 4);
        pdf_dict_put(ctx, dict, PDF_NAME(Type), PDF_NAME(XObject));
        pdf_dict_put(ctx, dict, PDF_NAME(Subtype), PDF_NAME(Form));
        pdf_dict_put_rect(ctx, dict, PDF_NAME(BBox), box);
        if (resources)
            pdf_dict_put(ctx, dict, PDF_NAME(Resources), resources);
        form = pdf_add_stream(ctx, doc, data, dict, 0);
    }
    fz_always(ctx)
    {
        pdf_drop_obj(ctx, dict);
        fz_drop_buffer(ctx, part);
        fz_drop_buffer(ctx, data);
    }
    fz_catch(ctx) fz_rethrow(ctx);
    return form;
}

void addOverlayResources(fz_context *ctx, pdf_document *doc, pdf_obj *pageObj, pdf_obj *res, pdf_obj *form,
                         const OverlayPlan &plan, const std::vector<QByteArray> &names, const QByteArray &draw,
                         const QByteArray &content)
{
    pdf_obj *newRes = pdf_is_dict(ctx, res) ? pdf_copy_dict(ctx, pdf_resolve_indirect(ctx, res))
                                            : pdf_new_dict(ctx, doc, 4);
    pdf_dict_put_drop(ctx, pageObj, PDF_NAME(Resources), newRes);
    pdf_obj *fonts = copiedSubdict(ctx, doc, newRes, PDF_NAME(Font));
    size_t nameIndex = 0;
    for (const GlyphlessFont &f : plan.fonts) {
        pdf_obj *font = pdf_add_new_dict(ctx, doc, 12);
        putNamedDrop(ctx, fonts, names[nameIndex++].constData(), font);
        pdf_dict_put(ctx, font, PDF_NAME(Type), PDF_NAME(Font));
        pdf_dict_put(ctx, font, PDF_NAME(Subtype), PDF_NAME(Type3));
        pdf_dict_put_rect(ctx, font, PDF_NAME(FontBBox), fz_make_rect(0, -200, 500, 800));
        pdf_dict_put_matrix(ctx, font, PDF_NAME(FontMatrix), fz_make_matrix(0.001f, 0, 0, 0.001f, 0, 0));
        pdf_obj *procs = pdf_dict_put_dict(ctx, font, PDF_NAME(CharProcs), 1);
        // The one glyph advances and draws nothing.
        static const char kGlyph[] = "500 0 d0\n";
        putNamedDrop(ctx, procs, "g", addStream(ctx, doc, kGlyph, sizeof kGlyph - 1, nullptr));
        pdf_obj *enc = pdf_dict_put_dict(ctx, font, PDF_NAME(Encoding), 2);
        pdf_dict_put(ctx, enc, PDF_NAME(Type), PDF_NAME(Encoding));
        pdf_obj *diff = pdf_dict_put_array(ctx, enc, PDF_NAME(Differences), f.codes + 1);
        pdf_array_push_int(ctx, diff, 0);
        pdf_obj *widths = pdf_dict_put_array(ctx, font, PDF_NAME(Widths), f.codes);
        for (int i = 0; i < f.codes; ++i) {
            pdf_array_push_name(ctx, diff, "g");
            pdf_array_push_int(ctx, widths, 500);
        }
        pdf_dict_put_int(ctx, font, PDF_NAME(FirstChar), 0);
        pdf_dict_put_int(ctx, font, PDF_NAME(LastChar), f.codes - 1);
        pdf_dict_put_dict(ctx, font, PDF_NAME(Resources), 0);
        pdf_dict_put_drop(ctx, font, PDF_NAME(ToUnicode), addStream(ctx, doc, f.toUnicode.constData(), size_t(f.toUnicode.size()), nullptr));
    }
    if (plan.needsHelvetica) {
        for (const char *base : {"Helvetica", "Helvetica-Bold"}) {
            pdf_obj *font = pdf_add_new_dict(ctx, doc, 4);
            putNamedDrop(ctx, fonts, names[nameIndex++].constData(), font);
            pdf_dict_put(ctx, font, PDF_NAME(Type), PDF_NAME(Font));
            pdf_dict_put(ctx, font, PDF_NAME(Subtype), PDF_NAME(Type1));
            pdf_dict_put_name(ctx, font, PDF_NAME(BaseFont), base);
            pdf_dict_put(ctx, font, PDF_NAME(Encoding), PDF_NAME(WinAnsiEncoding));
        }
    }
    if (!plan.alphas.empty()) {
        pdf_obj *states = copiedSubdict(ctx, doc, newRes, PDF_NAME(ExtGState));
        for (const auto &a : plan.alphas) {
            pdf_obj *gs = putNamedDrop(ctx, states, names[nameIndex++].constData(), pdf_new_dict(ctx, doc, 3));
            pdf_dict_put(ctx, gs, PDF_NAME(Type), PDF_NAME(ExtGState));
            pdf_dict_put_real(ctx, gs, PDF_NAME(ca), a.second);
            pdf_dict_put_real(ctx, gs, PDF_NAME(CA), a.second);
        }
    }
    // The page's own content becomes a form drawn by a stream of ours, and
    // the drawing follows in a stream of its own. A form is read on its own,
    // so damaged content (a string or an operator cut off at its end,
    // unbalanced q, a clip left set) cannot swallow or hide what follows.
    pdf_obj *xobjects = copiedSubdict(ctx, doc, newRes, PDF_NAME(XObject));
    pdf_dict_puts(ctx, xobjects, names.back().constData(), form);
    pdf_obj *list = pdf_new_array(ctx, doc, 2);
    fz_try(ctx)
    {
        pdf_array_push_drop(ctx, list, addStream(ctx, doc, draw.constData(), size_t(draw.size()), nullptr));
        pdf_array_push_drop(ctx, list, addStream(ctx, doc, content.constData(), size_t(content.size()), nullptr));
        pdf_dict_put(ctx, pageObj, PDF_NAME(Contents), list);
    }
    fz_always(ctx) pdf_drop_obj(ctx, list);
    fz_catch(ctx) fz_rethrow(ctx);
}

void installOverlay(fz_context *ctx, pdf_document *doc, pdf_obj *pageObj, const OverlayPlan &plan,
                    const std::vector<QByteArray> &names, const QByteArray &draw, const QByteArray &content)
{
    pdf_obj *res = pdf_dict_get_inheritable(ctx, pageObj, PDF_NAME(Resources));
    // Made first: the form keeps the page's resources as they are. Held
    // here until the end, so that a call that throws on the way lets it go.
    pdf_obj *form = pageContentForm(ctx, doc, pageObj, res);
    fz_try(ctx) addOverlayResources(ctx, doc, pageObj, res, form, plan, names, draw, content);
    fz_always(ctx) pdf_drop_obj(ctx, form);
    fz_catch(ctx) fz_rethrow(ctx);
}

} // namespace

bool applyOverlay(fz_context *ctx, pdf_document *doc, pdf_obj *pageObj, const OverlayPlan &plan)
{
    if (plan.empty())
        return true;
    QByteArray suffix;
    std::vector<QByteArray> names;
    for (int k = 0;; ++k) {
        if (k > 1000)
            return false;
        suffix = k == 0 ? QByteArray() : QByteArray::number(k);
        names = resourceNames(plan, suffix);
        if (namesFree(ctx, pageObj, names))
            break;
    }
    const QByteArray content = QByteArray(plan.content).replace('@', suffix);
    const QByteArray draw = "q /" + names.back() + " Do Q\n";
    bool ok = false;
    fz_var(ok);
    fz_try(ctx)
    {
        installOverlay(ctx, doc, pageObj, plan, names, draw, content);
        ok = true;
    }
    fz_catch(ctx)
    {
        QZ_LOG_WARNING(QStringLiteral("#pdf cannot add text layer or watermark: ") + lastError(ctx));
        ok = false;
    }
    return ok;
}

} // namespace tavrel::pdf::detail
