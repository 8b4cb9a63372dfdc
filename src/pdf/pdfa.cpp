/*
 * Turns the finished bytes of a PDF into PDF/A-2b bytes, or gives a reason why that cannot be
 * done. writeArchival reopens the bytes as a copy, brings the information dictionary and the XMP
 * packet into agreement, runs makeArchival over the copy and writes it out. That pass settles
 * annotations, then the catalog, then the objects one by one, and adds metadata and output intent
 * last. Refusals travel up as constant strings with an object number, which describeRefusal turns
 * into a message naming the font and page. MuPDF errors stay inside fz_try regions, which must not
 * be left by a return.
 */
#include "pdf/pdfa_p.h"

#include "pdf/doccore_p.h"
#include "pdf/pdfio_p.h"

#include <QRandomGenerator>
#include <QRegularExpression>

#include <cstring>
#include <unordered_set>
#include <vector>

namespace tavrel::pdf::detail {

namespace {

// XML 1.0 has no place for most control characters, so the packet and the
// information dictionary both get the text without them.
QString xmlSafe(QString text)
{
    // Tab, line feed and carriage return are the only characters below 0x20 that XML 1.0 accepts,
    // so they stay. Trimming comes second, so a text of nothing but control characters and blanks
    // ends up empty and is then treated as absent.
    text.removeIf([](QChar c) { return c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r'; });
    return text.trimmed();
}

QByteArray escaped(const QString &text) { return text.toHtmlEscaped().toUtf8(); }

// Gives whole seconds and the zone, such as 2024-03-01T09:30:00Z for a UTC time or
// 2024-03-01T09:30:00+02:00 for one with an offset.
QByteArray xmpDate(const QDateTime &when) { return when.toString(Qt::ISODate).toLatin1(); }

QByteArray altText(const char *name, const QString &value)
{
    // A language alternative with the single entry x-default, the form XMP wants for titles and
    // descriptions. The tag name goes in unescaped, so callers must pass a literal; only the value
    // is escaped.
    return QByteArray("   <") + name + "><rdf:Alt><rdf:li xml:lang=\"x-default\">" + escaped(value) + "</rdf:li></rdf:Alt></"
           + name + ">\n";
}

QByteArray simpleText(const char *name, const QString &value)
{
    return QByteArray("   <") + name + ">" + escaped(value) + "</" + name + ">\n";
}

bool isName(fz_context *ctx, pdf_obj *obj, const char *name)
{
    // For names compared as text, among them those in the lists below that are walked in a loop.
    // Anything that is not a name, null included, compares false.
    return pdf_is_name(ctx, obj) && std::strcmp(pdf_to_name(ctx, obj), name) == 0;
}

// Action types an archive may carry; everything else (scripts, launching
// programs, media, form reset and import, hiding, layer switching) is
// dropped.
bool allowedAction(fz_context *ctx, pdf_obj *action, int depth)
{
    // An array passes as a destination; null, a string or any other non-dictionary fails.
    if (!pdf_is_dict(ctx, action))
        return pdf_is_array(ctx, action); // a plain destination
    // Next can chain actions into a loop, so the recursion is cut. Depth 0 to 16 is examined; a
    // longer chain counts as not allowed.
    if (depth > 16)
        return false;
    pdf_obj *s = pdf_dict_get(ctx, action, PDF_NAME(S));
    static const char *const allowed[] = {"GoTo", "GoToR", "GoToE", "Thread", "URI", "SubmitForm", "Named"};
    bool ok = false;
    for (const char *name : allowed)
        ok = ok || isName(ctx, s, name);
    // Named actions are allowed only for turning pages, so the verdict so far is withdrawn and N
    // must earn it again.
    if (ok && pdf_name_eq(ctx, s, PDF_NAME(Named))) {
        pdf_obj *n = pdf_dict_get(ctx, action, PDF_NAME(N));
        static const char *const pages[] = {"NextPage", "PrevPage", "FirstPage", "LastPage"};
        ok = false;
        for (const char *name : pages)
            ok = ok || isName(ctx, n, name);
    }
    // One forbidden action anywhere in the Next chain fails the whole of it: a GoTo followed by a
    // JavaScript action is dropped together with the script, not trimmed to the GoTo.
    pdf_obj *next = pdf_dict_get(ctx, action, PDF_NAME(Next));
    if (ok && pdf_is_dict(ctx, next))
        ok = allowedAction(ctx, next, depth + 1);
    else if (ok && pdf_is_array(ctx, next))
        for (int i = 0, n = pdf_array_len(ctx, next); i < n && ok; ++i)
            ok = allowedAction(ctx, pdf_array_get(ctx, next, i), depth + 1);
    return ok;
}

void dropForbiddenAction(fz_context *ctx, pdf_obj *dict)
{
    // Additional actions, the ones fired by events, go without a look at their kind. The argument
    // must be a dictionary, because deleting from anything else throws.
    pdf_dict_del(ctx, dict, PDF_NAME(AA));
    pdf_obj *a = pdf_dict_get(ctx, dict, PDF_NAME(A));
    if (a && !allowedAction(ctx, a, 0))
        pdf_dict_del(ctx, dict, PDF_NAME(A));
}

bool fontFileIn(fz_context *ctx, pdf_obj *descriptor)
{
    // The three keys stand for the three forms of font program: Type 1, TrueType and compact or
    // OpenType. A null descriptor yields null for each, so a font without one counts as not
    // embedded.
    return pdf_dict_get(ctx, descriptor, PDF_NAME(FontFile)) || pdf_dict_get(ctx, descriptor, PDF_NAME(FontFile2))
           || pdf_dict_get(ctx, descriptor, PDF_NAME(FontFile3));
}

// The glyph name of every code of a simple font's encoding (null where the
// code has none); false for an encoding this cannot read.
bool encodingNames(fz_context *ctx, pdf_obj *encoding, const char *names[256])
{
    // Encoding may be a name, a dictionary with an optional BaseEncoding, or absent. With no base
    // name the standard table stays in force; a base name outside the four known ones makes the
    // function fail.
    pdf_obj *baseName = pdf_is_dict(ctx, encoding) ? pdf_dict_get(ctx, encoding, PDF_NAME(BaseEncoding)) : encoding;
    const char *const *base = fz_glyph_name_from_adobe_standard;
    if (pdf_name_eq(ctx, baseName, PDF_NAME(WinAnsiEncoding)))
        base = fz_glyph_name_from_win_ansi;
    else if (isName(ctx, baseName, "MacRomanEncoding"))
        base = fz_glyph_name_from_mac_roman;
    else if (isName(ctx, baseName, "MacExpertEncoding"))
        base = fz_glyph_name_from_mac_expert;
    else if (baseName && !isName(ctx, baseName, "StandardEncoding"))
        return false;
    // Empty strings in MuPDF's tables become null, so that callers have one test for a code
    // without a glyph.
    for (int i = 0; i < 256; ++i)
        names[i] = base[i] && *base[i] ? base[i] : nullptr;
    pdf_obj *diffs = pdf_dict_get(ctx, encoding, PDF_NAME(Differences));
    // A number in Differences sets the code, and each name after it takes the next one: [65 /A /B
    // 200 /eacute] fills 65, 66 and 200. Names that would land outside 0 to 255 are skipped. If
    // the encoding is a plain name or absent, the array length is 0 and the loop does nothing.
    int code = 0;
    for (int i = 0, n = pdf_array_len(ctx, diffs); i < n; ++i) {
        pdf_obj *item = pdf_array_get(ctx, diffs, i);
        if (pdf_is_int(ctx, item))
            code = pdf_to_int(ctx, item);
        else if (pdf_is_name(ctx, item) && code >= 0 && code < 256)
            names[code++] = pdf_to_name(ctx, item);
    }
    return true;
}

// The font descriptors (with the programs) embedded so far, one per
// standard font however many font dictionaries name it; kept references.
struct Descriptors
{
    // Entry i here belongs to entry i of objects. The data address serves as the key, since MuPDF
    // hands out the same built-in block for the same standard font.
    const unsigned char *programs[14]; // MuPDF's data of each standard font
    // Each entry is a reference of its own, apart from the one addDescriptor returns; makeArchival
    // drops them when the pass ends, also after an error.
    pdf_obj *objects[14];
    int count;
};

// A font descriptor with the program embedded, kept (and remembered in
// `made`).
pdf_obj *addDescriptor(fz_context *ctx, pdf_document *doc, fz_font *program, const char *base,
                       const unsigned char *data, int len, Descriptors *made)
{
    // The buffer points at the data without copying it, so the data must outlive the buffer.
    // MuPDF's built-in fonts do.
    fz_buffer *buf = fz_new_buffer_from_shared_data(ctx, data, size_t(len));
    pdf_obj *file = nullptr;
    pdf_obj *descriptor = nullptr;
    // fz_try unwinds with longjmp, after which a local changed inside the region may hold a stale
    // value. fz_var prevents that for pointers that the cleanup blocks drop.
    fz_var(file);
    fz_var(descriptor);
    fz_try(ctx)
    {
        file = pdf_add_new_dict(ctx, doc, 2);
        pdf_dict_put(ctx, file, PDF_NAME(Subtype), PDF_NAME(Type1C));
        // The final 0 says that the bytes are not already compressed, so no Filter is implied.
        pdf_update_stream(ctx, doc, file, buf, 0);

        // MuPDF measures fonts in fractions of the em, while a descriptor counts in thousandths;
        // hence the factor 1000 below. An ascender of 0.683 is written as 683.
        const fz_rect box = fz_font_bbox(ctx, program);
        const float ascent = fz_font_ascender(ctx, program);
        const float descent = fz_font_descender(ctx, program);
        const bool italic = fz_font_is_italic(ctx, program);
        descriptor = pdf_add_new_dict(ctx, doc, 11);
        pdf_dict_put(ctx, descriptor, PDF_NAME(Type), PDF_NAME(FontDescriptor));
        pdf_dict_put_name(ctx, descriptor, PDF_NAME(FontName), base);
        // 32 marks a nonsymbolic font and is always set, as Symbol and ZapfDingbats never get this
        // far. A serif italic face gives 32 + 2 + 64 = 98.
        pdf_dict_put_int(ctx, descriptor, PDF_NAME(Flags),
                         32 | (fz_font_is_serif(ctx, program) ? 2 : 0) | (italic ? 64 : 0)
                             | (fz_font_is_monospaced(ctx, program) ? 1 : 0));
        pdf_dict_put_rect(ctx, descriptor, PDF_NAME(FontBBox),
                          fz_make_rect(box.x0 * 1000, box.y0 * 1000, box.x1 * 1000, box.y1 * 1000));
        // These entries are not all measured: the angle and StemV are fixed values chosen by the
        // italic and bold flags, and CapHeight reuses the ascender.
        pdf_dict_put_int(ctx, descriptor, PDF_NAME(ItalicAngle), italic ? -12 : 0);
        pdf_dict_put_real(ctx, descriptor, PDF_NAME(Ascent), ascent * 1000);
        pdf_dict_put_real(ctx, descriptor, PDF_NAME(Descent), descent * 1000);
        pdf_dict_put_real(ctx, descriptor, PDF_NAME(CapHeight), ascent * 1000);
        pdf_dict_put_int(ctx, descriptor, PDF_NAME(StemV), fz_font_is_bold(ctx, program) ? 120 : 80);
        pdf_dict_put(ctx, descriptor, PDF_NAME(FontFile3), file);
        // Remembered only after the descriptor is complete, so an error above leaves no half-built
        // entry in the table. With a full table the descriptor still works but is not shared.
        if (made->count < 14) {
            made->programs[made->count] = data;
            made->objects[made->count++] = pdf_keep_obj(ctx, descriptor);
        }
    }
    fz_always(ctx)
    {
        pdf_drop_obj(ctx, file);
        fz_drop_buffer(ctx, buf);
    }
    fz_catch(ctx)
    {
        pdf_drop_obj(ctx, descriptor);
        fz_rethrow(ctx);
    }
    return descriptor;
}

// A simple font without its program: a standard text font takes MuPDF's
// copy of its outlines (the same a reader substitutes), so that the page
// looks as before. Anything else cannot be embedded faithfully.
const char *embedFont(fz_context *ctx, pdf_document *doc, pdf_obj *fontRef, Descriptors *made)
{
    // Returns null when the font is fine or has been made so, otherwise the reason. The wording
    // matters: describeRefusal replaces the words "a font is" and "a composite font is" by the
    // font's name.
    pdf_obj *font = pdf_resolve_indirect(ctx, fontRef);
    pdf_obj *subtype = pdf_dict_get(ctx, font, PDF_NAME(Subtype));
    // The glyphs of a Type3 font are content streams in the font dictionary itself, so there is no
    // program to embed.
    if (pdf_name_eq(ctx, subtype, PDF_NAME(Type3)))
        return nullptr;
    if (pdf_name_eq(ctx, subtype, PDF_NAME(Type0))) {
        // A composite font keeps its descriptor in the descendant font, not in its own dictionary.
        pdf_obj *cid = pdf_array_get(ctx, pdf_dict_get(ctx, font, PDF_NAME(DescendantFonts)), 0);
        return fontFileIn(ctx, pdf_dict_get(ctx, cid, PDF_NAME(FontDescriptor))) ? nullptr
                                                                                   : "a composite font is not embedded";
    }
    if (fontFileIn(ctx, pdf_dict_get(ctx, font, PDF_NAME(FontDescriptor))))
        return nullptr;
    const char *base = pdf_to_name(ctx, pdf_dict_get(ctx, font, PDF_NAME(BaseFont)));
    int len = 0;
    const char *names[256];
    pdf_obj *encoding = pdf_dict_get(ctx, font, PDF_NAME(Encoding));
    // Embedding is tried only for a Type1 font whose base name MuPDF knows as a standard one.
    // Symbol and ZapfDingbats have built-in encodings of their own, which the standard table that
    // encodingNames starts from does not describe. The encoding is read last, and names is filled
    // only if it succeeds.
    if (!pdf_name_eq(ctx, subtype, PDF_NAME(Type1)) || !fz_lookup_base14_font(ctx, base, &len)
        || !std::strcmp(base, "Symbol") || !std::strcmp(base, "ZapfDingbats") || !encodingNames(ctx, encoding, names))
        return "a font is not embedded";
    const unsigned char *data = fz_lookup_base14_font(ctx, base, &len);
    fz_font *program = nullptr;
    pdf_obj *descriptor = nullptr;
    fz_var(program);
    fz_var(descriptor);
    // A second font dictionary with the same standard font shares the descriptor already written.
    // The extra reference taken here matches the drop in the cleanup below, whichever way the
    // descriptor was obtained.
    for (int i = 0; i < made->count && !descriptor; ++i)
        if (made->programs[i] == data)
            descriptor = pdf_keep_obj(ctx, made->objects[i]);
    fz_try(ctx)
    {
        // MuPDF's copies of the standard fonts are compact (CFF) fonts.
        program = fz_new_font_from_memory(ctx, base, data, len, 0, 0);
    }
    fz_catch(ctx)
    {
        pdf_drop_obj(ctx, descriptor);
        fz_rethrow(ctx);
    }
    fz_try(ctx)
    {
        if (!descriptor)
            descriptor = addDescriptor(ctx, doc, program, base, data, len, made);
        // The widths of the embedded program, which archives require to
        // agree with the dictionary, glyph by glyph name.
        int first = 0, last = 255;
        // Narrows the range to the codes that have a glyph name, so Widths is no longer than
        // needed. With names only at 32 to 126 it holds 95 entries. With no names at all both ends
        // meet at 255, and one entry of width 0 remains.
        while (first < 255 && !names[first])
            ++first;
        while (last > first && !names[last])
            --last;
        pdf_obj *widths = pdf_dict_put_array(ctx, font, PDF_NAME(Widths), last - first + 1);
        for (int code = first; code <= last; ++code) {
            // Glyph 0 means that the program lacks the name, and the width is then 0, as for a
            // code without a name. Otherwise the advance is rounded to thousandths: 0.5564 gives
            // 556.9, which is cut to 556.
            const int glyph = names[code] ? fz_encode_character_by_glyph_name(ctx, program, names[code]) : 0;
            pdf_array_push_int(ctx, widths, glyph ? int(fz_advance_glyph(ctx, program, glyph, 0) * 1000 + 0.5f) : 0);
        }
        pdf_dict_put_int(ctx, font, PDF_NAME(FirstChar), first);
        pdf_dict_put_int(ctx, font, PDF_NAME(LastChar), last);
        // Unembedded, no encoding means the standard one; embedded, it would
        // mean the program's own: the codes are spelt out.
        if (!pdf_is_name(ctx, encoding) || isName(ctx, encoding, "StandardEncoding")) {
            // Reached for a missing encoding, a dictionary or the standard name; the other three
            // predefined names stay as they are. The new dictionary has no BaseEncoding, so each
            // named code must appear in Differences.
            pdf_obj *dict = pdf_dict_put_dict(ctx, font, PDF_NAME(Encoding), 1);
            pdf_obj *diffs = pdf_dict_put_array(ctx, dict, PDF_NAME(Differences), 2 * (last - first + 1));
            for (int code = first; code <= last; ++code) {
                if (!names[code])
                    continue;
                // Every name gets its code written before it, so gaps in the range need no filler.
                // That makes two array entries per code, the size reserved above.
                pdf_array_push_int(ctx, diffs, code);
                pdf_array_push_name(ctx, diffs, names[code]);
            }
        }
        pdf_dict_put(ctx, font, PDF_NAME(FontDescriptor), descriptor);
    }
    fz_always(ctx)
    {
        pdf_drop_obj(ctx, descriptor);
        fz_drop_font(ctx, program);
    }
    fz_catch(ctx) fz_rethrow(ctx);
    return nullptr;
}

// Archives allow no LZW: such streams are stored decoded (and compressed
// again by the writer where it may).
void decodeLzw(fz_context *ctx, pdf_document *doc, int num, pdf_obj *obj)
{
    // Filter is a single name or an array of them, and inside an array LZW may sit at any place.
    // The array length of a plain name is 0, so the loop is then skipped.
    pdf_obj *filter = pdf_dict_get(ctx, obj, PDF_NAME(Filter));
    bool lzw = pdf_name_eq(ctx, filter, PDF_NAME(LZWDecode)) || pdf_name_eq(ctx, filter, PDF_NAME(LZW));
    for (int i = 0, n = pdf_array_len(ctx, filter); i < n; ++i) {
        pdf_obj *f = pdf_array_get(ctx, filter, i);
        lzw = lzw || pdf_name_eq(ctx, f, PDF_NAME(LZWDecode)) || pdf_name_eq(ctx, f, PDF_NAME(LZW));
    }
    if (!lzw)
        return;
    fz_buffer *buf = nullptr;
    pdf_obj *ref = nullptr;
    fz_var(buf);
    fz_var(ref);
    fz_try(ctx)
    {
        // Loading undoes the whole filter chain, not just LZW, which is why Filter and DecodeParms
        // go entirely. It has to come first, because it reads those very entries; deleting them
        // earlier would hand back the encoded bytes as if they were plain.
        buf = pdf_load_stream_number(ctx, doc, num);
        ref = pdf_new_indirect(ctx, doc, num, 0);
        pdf_dict_del(ctx, obj, PDF_NAME(Filter));
        pdf_dict_del(ctx, obj, PDF_NAME(DecodeParms));
        pdf_update_stream(ctx, doc, ref, buf, 0);
    }
    fz_always(ctx)
    {
        pdf_drop_obj(ctx, ref);
        fz_drop_buffer(ctx, buf);
    }
    fz_catch(ctx) fz_rethrow(ctx);
}

// Archives show every annotation: those hidden on screen go (so that the
// page looks as before), the others get an appearance drawn by MuPDF where
// they have none.
void settleAnnotations(fz_context *ctx, pdf_document *doc)
{
    // MuPDF draws appearances only for documents it was told to.
    doc->resynth_required = 1;
    const int pages = pdf_count_pages(ctx, doc);
    for (int i = 0; i < pages; ++i) {
        pdf_page *page = pdf_load_page(ctx, doc, i);
        fz_try(ctx)
        {
            pdf_annot *next = nullptr;
            for (pdf_annot *annot = pdf_first_annot(ctx, page); annot; annot = next) {
                // Taken before anything else in the round, because pdf_delete_annot below may
                // leave nothing to step on from.
                next = pdf_next_annot(ctx, annot);
                pdf_obj *obj = pdf_annot_obj(ctx, annot);
                pdf_obj *subtype = pdf_dict_get(ctx, obj, PDF_NAME(Subtype));
                if (pdf_name_eq(ctx, subtype, PDF_NAME(Popup)))
                    continue;
                const int flags = pdf_dict_get_int(ctx, obj, PDF_NAME(F));
                // Deleting takes the annotation off its page, but its object can still have an
                // entry in the cross-reference table. fixObject therefore meets the same flags
                // again and passes over them.
                if (flags & (PDF_ANNOT_IS_INVISIBLE | PDF_ANNOT_IS_HIDDEN | PDF_ANNOT_IS_NO_VIEW)) {
                    pdf_delete_annot(ctx, page, annot);
                    continue;
                }
                // Links need no appearance. For the others this has to happen before fixObject
                // runs, which refuses the document over a visible annotation that still has none.
                if (!pdf_name_eq(ctx, subtype, PDF_NAME(Link)) && !pdf_dict_getp(ctx, obj, "AP/N")) {
                    pdf_annot_request_resynthesis(ctx, annot);
                    pdf_update_annot(ctx, annot);
                }
            }
        }
        // The page is dropped before an error is passed on, so neither outcome leaks it.
        fz_always(ctx) fz_drop_page(ctx, &page->super);
        fz_catch(ctx) fz_rethrow(ctx);
    }
}

// The sRGB output intent makes device RGB and grey exact; device CMYK
// would need a CMYK profile, which neither the system nor MuPDF's build here
// has. Documents painting in it are refused rather than claimed.
bool cmykSpace(fz_context *ctx, pdf_obj *cs, int depth)
{
    // Colour spaces nest, and a damaged file can make one contain itself; the limit ends the
    // recursion, and such a space does not count as CMYK.
    if (depth > 8)
        return false;
    if (pdf_is_name(ctx, cs))
        return isName(ctx, cs, "DeviceCMYK") || isName(ctx, cs, "CMYK");
    if (!pdf_is_array(ctx, cs))
        return false;
    // The underlying space sits at index 1 in [/Indexed /DeviceCMYK 255 ...] and [/Pattern
    // /DeviceCMYK], but at index 2 in [/Separation /Spot /DeviceCMYK ...], after the colorant
    // name. Other families, such as ICCBased, describe their colour themselves and return false.
    pdf_obj *family = pdf_array_get(ctx, cs, 0);
    if (isName(ctx, family, "Indexed") || isName(ctx, family, "I") || isName(ctx, family, "Pattern"))
        return cmykSpace(ctx, pdf_array_get(ctx, cs, 1), depth + 1);
    if (isName(ctx, family, "Separation") || isName(ctx, family, "DeviceN"))
        return cmykSpace(ctx, pdf_array_get(ctx, cs, 2), depth + 1);
    return false;
}

// Skips inline image data, which ends at whitespace, "EI", whitespace.
void skipInlineData(fz_context *ctx, fz_stream *stm)
{
    // a and b are the last two bytes read. They start as blanks, so an EI right at the start
    // counts as well.
    int a = ' ', b = ' ';
    for (int c = fz_read_byte(ctx, stm); c != EOF; c = fz_read_byte(ctx, stm)) {
        const bool space = c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == 0;
        if (a == 'E' && b == 'I' && space)
            return;
        a = b;
        b = c;
        if (b == 'E' && !(a == ' ' || a == '\n' || a == '\r' || a == '\t'))
            b = ' '; // "EI" counts only after whitespace
    }
}

// Whether a content stream sets a device CMYK colour (k, K, the space by
// name, or an inline image in it).
bool paintsCmyk(fz_context *ctx, fz_stream *stm)
{
    // The lexer leaves the text of a keyword or name in buf.scratch. A k inside a text string
    // comes as a string token and is not taken for the operator.
    pdf_lexbuf buf;
    pdf_lexbuf_init(ctx, &buf, PDF_LEXBUF_SMALL);
    bool found = false;
    bool inlineDict = false;
    fz_try(ctx)
    {
        // Ends at the first hit, at the end, or at a token the lexer cannot read; in the last case
        // the answer rests on what was read before it. The result goes through found because a
        // return would leave fz_try without unwinding it.
        for (pdf_token tok = pdf_lex(ctx, stm, &buf); tok != PDF_TOK_EOF && tok != PDF_TOK_ERROR && !found;
             tok = pdf_lex(ctx, stm, &buf)) {
            if (tok == PDF_TOK_KEYWORD) {
                found = !std::strcmp(buf.scratch, "k") || !std::strcmp(buf.scratch, "K");
                // The short name CMYK is an abbreviation only between BI and ID, in the dictionary
                // of an inline image. Elsewhere it could be the name of a resource, so it is
                // ignored there.
                if (!std::strcmp(buf.scratch, "BI"))
                    inlineDict = true;
                if (!std::strcmp(buf.scratch, "ID")) {
                    inlineDict = false;
                    // Image bytes are binary and could read as a stray k or K, so the lexer must
                    // not see them.
                    skipInlineData(ctx, stm);
                }
            } else if (tok == PDF_TOK_NAME) {
                found = !std::strcmp(buf.scratch, "DeviceCMYK") || (inlineDict && !std::strcmp(buf.scratch, "CMYK"));
            }
        }
    }
    fz_always(ctx) pdf_lexbuf_fin(ctx, &buf);
    fz_catch(ctx) fz_rethrow(ctx);
    return found;
}

bool contentPaintsCmyk(fz_context *ctx, pdf_document *doc, pdf_obj *contents)
{
    // A page without Contents is legal and simply blank.
    if (!contents)
        return false;
    // Contents may be an array of streams; MuPDF joins them and the lexer reads them as one.
    fz_stream *stm = pdf_open_contents_stream(ctx, doc, contents);
    bool found = false;
    fz_try(ctx) found = paintsCmyk(ctx, stm);
    fz_always(ctx) fz_drop_stream(ctx, stm);
    fz_catch(ctx) fz_rethrow(ctx);
    return found;
}

// Looks at one object in each role it may have: resource dictionary, image or shading,
// transparency group, content stream, page or font. Both ref and obj are needed, since stream data
// belongs to the object number and not to the dictionary.
const char *checkColour(fz_context *ctx, pdf_document *doc, pdf_obj *ref, pdf_obj *obj)
{
    static const char *const kCmyk = "it paints in device CMYK colour";
    pdf_obj *cs = pdf_dict_get(ctx, obj, PDF_NAME(ColorSpace));
    if (pdf_is_dict(ctx, cs)) { // a resource dictionary's colour spaces
        for (int i = 0, n = pdf_dict_len(ctx, cs); i < n; ++i)
            if (cmykSpace(ctx, pdf_dict_get_val(ctx, cs, i), 0))
                return kCmyk;
    } else if (cmykSpace(ctx, cs, 0)) {
        return kCmyk;
    }
    if (pdf_name_eq(ctx, pdf_dict_get(ctx, obj, PDF_NAME(S)), PDF_NAME(Transparency))
        && cmykSpace(ctx, pdf_dict_get(ctx, obj, PDF_NAME(CS)), 0))
        return kCmyk;
    pdf_obj *type = pdf_dict_get(ctx, obj, PDF_NAME(Type));
    // Form XObjects and tiling patterns (PatternType 1) are streams of drawing operators. Shading
    // patterns have no such content.
    const bool content = pdf_is_stream(ctx, ref)
                         && (pdf_name_eq(ctx, pdf_dict_get(ctx, obj, PDF_NAME(Subtype)), PDF_NAME(Form))
                             || pdf_dict_get_int(ctx, obj, PDF_NAME(PatternType)) == 1);
    if (content && contentPaintsCmyk(ctx, doc, ref))
        return kCmyk;
    if (pdf_name_eq(ctx, type, PDF_NAME(Page)) && contentPaintsCmyk(ctx, doc, pdf_dict_get(ctx, obj, PDF_NAME(Contents))))
        return kCmyk;
    if (pdf_name_eq(ctx, type, PDF_NAME(Font))) {
        // Glyph procedures of a Type3 font carry no type that would mark them as content, so they
        // are read from the font that lists them. Other fonts have no CharProcs, and the loop runs
        // zero times.
        pdf_obj *procs = pdf_dict_get(ctx, obj, PDF_NAME(CharProcs));
        for (int i = 0, n = pdf_dict_len(ctx, procs); i < n; ++i)
            if (contentPaintsCmyk(ctx, doc, pdf_dict_get_val(ctx, procs, i)))
                return kCmyk;
    }
    return nullptr;
}

// One object of the document made fit for an archive; a reason when it
// cannot be.
const char *fixObject(fz_context *ctx, pdf_document *doc, int num, pdf_obj *ref, Descriptors *made)
{
    // Changes are made in place on the resolved dictionary. The null returned for anything else
    // means that nothing has to be done.
    pdf_obj *obj = pdf_resolve_indirect(ctx, ref);
    if (!pdf_is_dict(ctx, obj))
        return nullptr;
    pdf_obj *type = pdf_dict_get(ctx, obj, PDF_NAME(Type));
    pdf_obj *subtype = pdf_dict_get(ctx, obj, PDF_NAME(Subtype));
    if (pdf_is_stream(ctx, ref))
        decodeLzw(ctx, doc, num, obj);
    if (const char *refusal = checkColour(ctx, doc, ref, obj))
        return refusal;
    // Transitions and alternative presentations are no part of an archive.
    if (pdf_name_eq(ctx, type, PDF_NAME(Page))) {
        pdf_dict_dels(ctx, obj, "PresSteps");
        pdf_dict_dels(ctx, obj, "Trans");
    }
    // Comes after the colour check, so the glyphs of a Type3 font have been examined before
    // embedFont passes it.
    if (pdf_name_eq(ctx, type, PDF_NAME(Font)))
        return embedFont(ctx, doc, obj, made);
    if (pdf_name_eq(ctx, type, PDF_NAME(Filespec)) || pdf_dict_get(ctx, obj, PDF_NAME(EF)))
        return "it carries embedded files";
    if (pdf_name_eq(ctx, subtype, PDF_NAME(Image))) {
        pdf_dict_dels(ctx, obj, "Alternates");
        pdf_dict_dels(ctx, obj, "OPI");
        // Written only where the key exists, so that images without it stay untouched; false is
        // the default anyway.
        if (pdf_dict_get(ctx, obj, PDF_NAME(Interpolate)))
            pdf_dict_put_bool(ctx, obj, PDF_NAME(Interpolate), 0);
        return nullptr;
    }
    // Must stand before the Form branch: a PostScript XObject may call itself a Form and say PS
    // only in Subtype2, and that branch would accept it.
    if (isName(ctx, subtype, "PS") || isName(ctx, pdf_dict_get(ctx, obj, PDF_NAME(Subtype2)), "PS"))
        return "it holds PostScript";
    if (pdf_name_eq(ctx, subtype, PDF_NAME(Form))) {
        pdf_dict_dels(ctx, obj, "OPI");
        return nullptr;
    }
    if (pdf_name_eq(ctx, type, PDF_NAME(ExtGState))) {
        // A transfer function always goes, while TR2 may stay if it is the name Default. Deleting
        // a key that is absent does no harm.
        pdf_dict_del(ctx, obj, PDF_NAME(TR));
        if (!pdf_name_eq(ctx, pdf_dict_get(ctx, obj, PDF_NAME(TR2)), PDF_NAME(Default)))
            pdf_dict_del(ctx, obj, PDF_NAME(TR2));
        return nullptr;
    }
    // Type is optional in annotations, so a dictionary with a Rect and a Subtype name but no Type
    // is taken for one too.
    const bool annot = pdf_name_eq(ctx, type, PDF_NAME(Annot))
                       || (pdf_dict_get(ctx, obj, PDF_NAME(Rect)) && pdf_is_name(ctx, subtype) && !type);
    if (annot) {
        static const char *const media[] = {"Sound", "Movie", "Screen", "3D", "RichMedia", "FileAttachment"};
        for (const char *name : media)
            if (isName(ctx, subtype, name))
                return "it holds multimedia or attached files";
        dropForbiddenAction(ctx, obj);
        if (pdf_name_eq(ctx, subtype, PDF_NAME(Popup)))
            return nullptr;
        int flags = pdf_dict_get_int(ctx, obj, PDF_NAME(F));
        // Hidden ones left their pages above; the writer drops them.
        if (flags & (PDF_ANNOT_IS_INVISIBLE | PDF_ANNOT_IS_HIDDEN | PDF_ANNOT_IS_NO_VIEW))
            return nullptr;
        // An archive requires annotations to print, hence the flag is set even where F was missing
        // and read as 0. The other remaining flags keep their value.
        flags |= PDF_ANNOT_IS_PRINT;
        flags &= ~PDF_ANNOT_IS_TOGGLE_NO_VIEW;
        pdf_dict_put_int(ctx, obj, PDF_NAME(F), flags);
        if (pdf_name_eq(ctx, subtype, PDF_NAME(Link)))
            return nullptr;
        pdf_obj *ap = pdf_dict_get(ctx, obj, PDF_NAME(AP));
        // settleAnnotations has already run, so an appearance still missing here is one that MuPDF
        // did not draw.
        if (!pdf_dict_get(ctx, ap, PDF_NAME(N)))
            return "an annotation has no appearance";
        // Only the normal appearance counts in an archive; buttons keep
        // their states.
        if (!pdf_name_eq(ctx, pdf_dict_get_inheritable(ctx, obj, PDF_NAME(FT)), PDF_NAME(Btn))) {
            pdf_dict_del(ctx, ap, PDF_NAME(D));
            pdf_dict_del(ctx, ap, PDF_NAME(R));
        }
        return nullptr;
    }
    // Pages, outline items, form fields: actions of their own.
    dropForbiddenAction(ctx, obj);
    return nullptr;
}

const char *fixObjectNumber(fz_context *ctx, pdf_document *doc, int num, Descriptors *made)
{
    // fixObject wants a reference, not the bare object, to reach the stream behind it; it is made
    // for the call and dropped afterwards.
    pdf_obj *ref = pdf_new_indirect(ctx, doc, num, 0);
    const char *refusal = nullptr;
    fz_try(ctx) refusal = fixObject(ctx, doc, num, ref, made);
    fz_always(ctx) pdf_drop_obj(ctx, ref);
    fz_catch(ctx) fz_rethrow(ctx);
    return refusal;
}

void fixCatalog(fz_context *ctx, pdf_document *doc, pdf_obj *root, const char **refusal)
{
    pdf_dict_del(ctx, root, PDF_NAME(AA));
    // OpenAction is either an action or a plain destination array; allowedAction accepts the
    // array.
    pdf_obj *open = pdf_dict_gets(ctx, root, "OpenAction");
    if (open && !allowedAction(ctx, open, 0))
        pdf_dict_dels(ctx, root, "OpenAction");
    // (MuPDF refuses to delete from what is no dictionary.)
    pdf_obj *names = pdf_dict_get(ctx, root, PDF_NAME(Names));
    if (pdf_is_dict(ctx, names))
        pdf_dict_del(ctx, names, PDF_NAME(JavaScript));
    // Looking up a key in null gives null, so this needs no test for names, unlike the deletion
    // above. The refusal is only noted, and the rest of the catalog is still processed.
    if (pdf_dict_get(ctx, names, PDF_NAME(EmbeddedFiles)))
        *refusal = "it carries embedded files";
    pdf_obj *form = pdf_dict_get(ctx, root, PDF_NAME(AcroForm));
    if (pdf_is_dict(ctx, form)) {
        pdf_dict_dels(ctx, form, "NeedAppearances");
        pdf_dict_del(ctx, form, PDF_NAME(XFA));
    }
    pdf_dict_dels(ctx, root, "Requirements");
    if (pdf_is_dict(ctx, names))
        pdf_dict_dels(ctx, names, "AlternatePresentations");
    // Each optional-content configuration needs a name and may not switch
    // layers by itself.
    pdf_obj *oc = pdf_dict_get(ctx, root, PDF_NAME(OCProperties));
    pdf_obj *configs = pdf_dict_get(ctx, oc, PDF_NAME(Configs));
    // Round -1 takes the default configuration D, and the rounds from 0 on take the Configs array.
    // Without that array the length is 0 and just D is handled.
    for (int i = -1, n = pdf_array_len(ctx, configs); i < n; ++i) {
        pdf_obj *config = i < 0 ? pdf_dict_get(ctx, oc, PDF_NAME(D)) : pdf_array_get(ctx, configs, i);
        if (!pdf_is_dict(ctx, config))
            continue;
        if (!pdf_is_string(ctx, pdf_dict_get(ctx, config, PDF_NAME(Name))))
            pdf_dict_put_text_string(ctx, config, PDF_NAME(Name), i < 0 ? "Default" : "Layers");
        pdf_dict_del(ctx, config, PDF_NAME(AS));
    }
    // Archives build on PDF 1.7.
    if (doc->version > 17)
        doc->version = 17;
    // A Version in the catalog can override the one in the file header, so it goes and
    // doc->version alone decides. That is an integer with 17 for 1.7: a 20 is lowered to 17, a 14
    // stays.
    pdf_dict_del(ctx, root, PDF_NAME(Version));
}

// A new stream object of the bytes with the entries of `dict` (kept by the
// caller), uncompressed: the writer compresses what archives let it.
pdf_obj *addBytesStream(fz_context *ctx, pdf_document *doc, const QByteArray &bytes, pdf_obj *dict)
{
    // The bytes are copied, so the stream does not depend on how long the QByteArray lives. The
    // caller owns the returned reference and has to drop it.
    fz_buffer *buf = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char *>(bytes.constData()),
                                                    size_t(bytes.size()));
    pdf_obj *ref = nullptr;
    fz_try(ctx) ref = pdf_add_stream(ctx, doc, buf, dict, 0);
    fz_always(ctx) fz_drop_buffer(ctx, buf);
    fz_catch(ctx) fz_rethrow(ctx);
    return ref;
}

void addOutputIntent(fz_context *ctx, pdf_document *doc, pdf_obj *root, const QByteArray &icc)
{
    pdf_obj *dict = pdf_new_dict(ctx, doc, 1);
    pdf_obj *profile = nullptr;
    fz_var(profile);
    fz_try(ctx)
    {
        // N is the number of colour components in the profile, 3 for RGB.
        pdf_dict_put_int(ctx, dict, PDF_NAME(N), 3);
        profile = addBytesStream(ctx, doc, icc, dict);
        // Putting a new array replaces any output intents the document had.
        pdf_obj *intents = pdf_dict_put_array(ctx, root, PDF_NAME(OutputIntents), 1);
        pdf_obj *intent = pdf_array_push_dict(ctx, intents, 5);
        pdf_dict_put(ctx, intent, PDF_NAME(Type), PDF_NAME(OutputIntent));
        pdf_dict_put_name(ctx, intent, PDF_NAME(S), "GTS_PDFA1");
        pdf_dict_put_text_string(ctx, intent, PDF_NAME(OutputConditionIdentifier), "sRGB IEC61966-2.1");
        pdf_dict_put_text_string(ctx, intent, PDF_NAME(Info), "sRGB IEC61966-2.1");
        pdf_dict_put(ctx, intent, PDF_NAME(DestOutputProfile), profile);
    }
    fz_always(ctx)
    {
        // The document holds references of its own by now; these are just the ones taken in this
        // function.
        pdf_drop_obj(ctx, profile);
        pdf_drop_obj(ctx, dict);
    }
    fz_catch(ctx) fz_rethrow(ctx);
}

void addMetadata(fz_context *ctx, pdf_document *doc, pdf_obj *root, const QByteArray &xmp)
{
    pdf_obj *dict = pdf_new_dict(ctx, doc, 2);
    pdf_obj *meta = nullptr;
    fz_var(meta);
    fz_try(ctx)
    {
        pdf_dict_put(ctx, dict, PDF_NAME(Type), PDF_NAME(Metadata));
        pdf_dict_put(ctx, dict, PDF_NAME(Subtype), PDF_NAME(XML));
        // Takes the place of the document's former packet, whose statements could contradict the
        // information dictionary.
        meta = addBytesStream(ctx, doc, xmp, dict);
        pdf_dict_put(ctx, root, PDF_NAME(Metadata), meta);
    }
    fz_always(ctx)
    {
        pdf_drop_obj(ctx, meta);
        pdf_drop_obj(ctx, dict);
    }
    fz_catch(ctx) fz_rethrow(ctx);
}

struct Inputs
{
    const QByteArray *xmp;
    const QByteArray *icc;
    const unsigned char *id; // 16 bytes
};

// Every object in turn; the first reason for refusal (and the number of the
// object refused in `refused`), or null. Throws as MuPDF does.
const char *fixObjects(fz_context *ctx, pdf_document *doc, Descriptors *made, int *refused)
{
    // Counted once, before the loop: the fonts and descriptors that embedFont appends get higher
    // numbers and are not visited. Number 0 heads the list of free entries, so the loop starts at
    // 1.
    const int count = pdf_xref_len(ctx, doc);
    for (int num = 1; num < count; ++num) {
        // Looked up through every section: the entries written above live
        // in a section of their own.
        pdf_xref_entry *entry = pdf_cache_object(ctx, doc, num);
        // Only objects in use count, stored either directly ('n') or inside an object stream
        // ('o').
        if (!entry || (entry->type != 'n' && entry->type != 'o'))
            continue;
        if (const char *refusal = fixObjectNumber(ctx, doc, num, made)) {
            *refused = num;
            return refusal;
        }
    }
    return nullptr;
}

// The whole pass, one fz_try region; a reason for refusal, or null.
const char *makeArchival(fz_context *ctx, pdf_document *doc, const Inputs &in, bool *failed, int *refused)
{
    // There are three outcomes: a reason, null with *failed set after a MuPDF error, or null alone
    // for success. A reason noted before an error is still returned, so callers test the reason
    // first.
    const char *refusal = nullptr;
    Descriptors made{};
    fz_var(refusal);
    fz_try(ctx)
    {
        pdf_obj *root = pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(Root));
        if (!pdf_is_dict(ctx, root))
            fz_throw(ctx, FZ_ERROR_GENERIC, "no document catalog");
        // The order counts: fixObject refuses annotations without an appearance, so they are drawn
        // first. Metadata and output intent follow only once no object was refused, and are not
        // themselves visited by fixObjects.
        settleAnnotations(ctx, doc);
        fixCatalog(ctx, doc, root, &refusal);
        if (!refusal)
            refusal = fixObjects(ctx, doc, &made, refused);
        if (!refusal) {
            addMetadata(ctx, doc, root, *in.xmp);
            addOutputIntent(ctx, doc, root, *in.icc);
            pdf_obj *trailer = pdf_trailer(ctx, doc);
            // An existing identifier is kept. A new one has the same 16 bytes in both halves, as
            // for a file that has not been changed since it was made.
            if (!pdf_is_array(ctx, pdf_dict_get(ctx, trailer, PDF_NAME(ID)))) {
                pdf_obj *id = pdf_dict_put_array(ctx, trailer, PDF_NAME(ID), 2);
                pdf_array_push_string(ctx, id, reinterpret_cast<const char *>(in.id), 16);
                pdf_array_push_string(ctx, id, reinterpret_cast<const char *>(in.id), 16);
            }
        }
    }
    fz_always(ctx)
    {
        for (int i = 0; i < made.count; ++i)
            pdf_drop_obj(ctx, made.objects[i]);
    }
    fz_catch(ctx) *failed = true;
    return refusal;
}

// Whether object `num` is reached from page `page` through anything the
// page draws (contents, resources, annotations), not through the page tree.
bool pageUses(fz_context *ctx, pdf_obj *page, int num)
{
    // A breadth-first search over borrowed references. The containers live outside the fz_try
    // region, so they are still destroyed properly when MuPDF jumps out of it.
    std::vector<pdf_obj *> todo{page};
    std::unordered_set<int> seen;
    bool found = false;
    fz_var(found);
    fz_try(ctx)
    {
        // Also true if the page dictionary belongs directly to the object looked for, as when page
        // was handed over already resolved.
        found = pdf_to_num(ctx, page) == num || pdf_obj_parent_num(ctx, page) == num;
        // Walks by index because the list grows under the loop. The limit on the list ends the
        // search in huge documents, and the page then counts as not using the object.
        for (size_t i = 0; i < todo.size() && !found && todo.size() < 200000; ++i) {
            pdf_obj *obj = todo[i];
            if (pdf_is_indirect(ctx, obj)) {
                if (pdf_to_num(ctx, obj) == num) {
                    found = true;
                    break;
                }
                // Objects refer to each other in circles; each number is expanded once. Direct
                // objects are not recorded, as they have no number.
                if (!seen.insert(pdf_to_num(ctx, obj)).second)
                    continue;
            }
            if (pdf_is_array(ctx, obj)) {
                for (int k = 0, n = pdf_array_len(ctx, obj); k < n; ++k)
                    todo.push_back(pdf_array_get(ctx, obj, k));
            } else if (pdf_is_dict(ctx, obj)) {
                for (int k = 0, n = pdf_dict_len(ctx, obj); k < n; ++k) {
                    // Names that MuPDF predefines have one fixed pointer each, so comparing
                    // pointers is enough here.
                    pdf_obj *key = pdf_dict_get_key(ctx, obj, k);
                    // Up the tree or back to the page: other pages lie there.
                    if (key != PDF_NAME(Parent) && key != PDF_NAME(P))
                        todo.push_back(pdf_dict_get_val(ctx, obj, k));
                }
            }
        }
    }
    fz_catch(ctx) found = false;
    return found;
}

// The refusal with what stands in the way: the font by its name, and the
// first page that uses the refused object.
QString describeRefusal(fz_context *ctx, pdf_document *doc, const char *reason, int num)
{
    QString text = QString::fromLatin1(reason);
    // Refusals from the catalog leave the number at 0, and their reason stands as it is.
    if (num <= 0)
        return text;
    QString fontName;
    int pageNumber = 0;
    pdf_obj *ref = nullptr;
    fz_var(ref);
    fz_try(ctx)
    {
        ref = pdf_new_indirect(ctx, doc, num, 0);
        if (pdf_name_eq(ctx, pdf_dict_get(ctx, ref, PDF_NAME(Type)), PDF_NAME(Font)))
            fontName = QString::fromUtf8(pdf_to_name(ctx, pdf_dict_get(ctx, ref, PDF_NAME(BaseFont))));
    }
    fz_always(ctx) pdf_drop_obj(ctx, ref);
    // A failure here costs only the font's name; the message is still built.
    fz_catch(ctx) fontName.clear();
    int pages = 0;
    fz_var(pages);
    fz_try(ctx) pages = pdf_count_pages(ctx, doc);
    fz_catch(ctx) pages = 0;
    // Stops at the first page that uses the object. Page numbers in the message start at 1, so 0
    // can mean that none was found.
    for (int i = 0; i < pages && pageNumber == 0; ++i) {
        pdf_obj *page = lookupPageObject(ctx, doc, i);
        if (page && pageUses(ctx, page, num))
            pageNumber = i + 1;
    }
    if (!fontName.isEmpty()) {
        // With the name Arial, "a font is not embedded" becomes "the font Arial is not embedded".
        // The two patterns do not overlap, so at most one applies to a given reason.
        text.replace(QLatin1String("a font is"), QStringLiteral("the font %1 is").arg(fontName));
        text.replace(QLatin1String("a composite font is"), QStringLiteral("the composite font %1 is").arg(fontName));
    }
    if (pageNumber > 0) {
        // On page 3, "it paints in device CMYK colour" becomes "page 3 paints in device CMYK
        // colour"; other reasons get " on page 3" at the end.
        if (text.startsWith(QLatin1String("it ")))
            text.replace(0, 2, QStringLiteral("page %1").arg(pageNumber));
        else
            text += QStringLiteral(" on page %1").arg(pageNumber);
    }
    return text;
}

void dropInfoKey(fz_context *ctx, pdf_document *doc, const char *key)
{
    // Deleting throws if the document has no information dictionary. The key is absent then as
    // well, so the error is swallowed.
    fz_try(ctx) pdf_dict_dels(ctx, pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(Info)), key);
    fz_catch(ctx) {}
}

void putInfo(fz_context *ctx, pdf_document *doc, const char *key, const QString &value)
{
    // An empty value removes the key, just as archivalXmp leaves out an empty field, so both
    // places stay silent together.
    if (value.isEmpty())
        dropInfoKey(ctx, doc, key);
    else
        writeInfoString(ctx, doc, key, value);
}

} // namespace

QDateTime parsePdfDate(const QString &text)
{
    // Only the year is required. Groups 1 to 6 are the date and time, 7 is Z, 8 the sign, 9 and 10
    // the hours and minutes of the offset. The end is not anchored, so trailing text is ignored.
    static const QRegularExpression re(QStringLiteral(
        R"(^(?:D:)?(\d{4})(\d{2})?(\d{2})?(\d{2})?(\d{2})?(\d{2})?(?:(Z)|([+-])(\d{2})'?(\d{2})?'?)?)"));
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch())
        return {};
    // Missing parts take the defaults given here: "D:2024" becomes midnight on 1 January 2024.
    // Without a zone the time is taken as UTC.
    const auto part = [&](int i, int fallback) { return m.captured(i).isEmpty() ? fallback : m.captured(i).toInt(); };
    const QDate date(part(1, 0), part(2, 1), part(3, 1));
    const QTime time(part(4, 0), part(5, 0), part(6, 0));
    if (!date.isValid() || !time.isValid())
        return {};
    int offset = 0;
    // "+05'30'" gives 5 * 3600 + 30 * 60 = 19800 seconds, and "-08'00'" gives -28800.
    if (!m.captured(8).isEmpty())
        offset = (m.captured(8) == u'-' ? -1 : 1) * (part(9, 0) * 3600 + part(10, 0) * 60);
    // Offsets beyond 14 hours are rejected like an invalid date, and the caller sees an invalid
    // QDateTime.
    if (offset < -14 * 3600 || offset > 14 * 3600)
        return {};
    return QDateTime(date, time, Qt::OffsetFromUTC, offset);
}

QString formatPdfDate(const QDateTime &when)
{
    const int offset = when.offsetFromUtc();
    QString text = QStringLiteral("D:") + when.toString(QStringLiteral("yyyyMMddHHmmss"));
    if (offset == 0)
        return text + u'Z';
    // The sign is set aside before dividing, so that hours and minutes split the same way on both
    // sides of UTC: -12600 seconds gives 210 minutes and is written as -03'30'. parsePdfDate reads
    // this form back.
    const int minutes = std::abs(offset) / 60;
    return text + (offset < 0 ? u'-' : u'+')
           + QStringLiteral("%1'%2'").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QByteArray archivalXmp(const ArchivalInfo &info)
{
    // Empty texts and invalid dates leave no element behind. The texts are escaped here but not
    // filtered for control characters, so they must have passed xmlSafe already.
    QByteArray body;
    body += simpleText("pdfaid:part", QStringLiteral("2"));
    body += simpleText("pdfaid:conformance", QStringLiteral("B"));
    body += simpleText("dc:format", QStringLiteral("application/pdf"));
    if (!info.title.isEmpty())
        body += altText("dc:title", info.title);
    // XMP keeps creators as an ordered list; the author text goes in whole as one entry, even if
    // it names several people.
    if (!info.author.isEmpty())
        body += "   <dc:creator><rdf:Seq><rdf:li>" + escaped(info.author) + "</rdf:li></rdf:Seq></dc:creator>\n";
    if (!info.subject.isEmpty())
        body += altText("dc:description", info.subject);
    if (!info.keywords.isEmpty())
        body += simpleText("pdf:Keywords", info.keywords);
    if (!info.producer.isEmpty())
        body += simpleText("pdf:Producer", info.producer);
    if (!info.creator.isEmpty())
        body += simpleText("xmp:CreatorTool", info.creator);
    if (info.created.isValid())
        body += "   <xmp:CreateDate>" + xmpDate(info.created) + "</xmp:CreateDate>\n";
    if (info.modified.isValid()) {
        body += "   <xmp:ModifyDate>" + xmpDate(info.modified) + "</xmp:ModifyDate>\n";
        body += "   <xmp:MetadataDate>" + xmpDate(info.modified) + "</xmp:MetadataDate>\n";
    }
    // The three bytes in begin are the UTF-8 byte order mark and tell a scanner the encoding of
    // the packet. The prefixes used in the body must all be declared here.
    QByteArray packet = "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
                        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
                        " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
                        "  <rdf:Description rdf:about=\"\"\n"
                        "    xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\"\n"
                        "    xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n"
                        "    xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\"\n"
                        "    xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">\n";
    packet += body;
    packet += "  </rdf:Description>\n </rdf:RDF>\n</x:xmpmeta>\n";
    // Room for editors that rewrite the packet in place.
    packet += QByteArray(2000, ' ');
    // The "w" marks the packet as writable, which is what the padding before it is for.
    packet += "\n<?xpacket end=\"w\"?>";
    return packet;
}

std::optional<QByteArray> writeArchival(fz_context *ctx, const QByteArray &written, PdfError *error)
{
    // All changes are made on a copy reread from the bytes, so a refusal halfway leaves the
    // caller's data as it was.
    OpenResult copy = openPdfBytes(ctx, written.constData(), size_t(written.size()));
    if (!copy.doc) {
        setError(error, PdfErrorCode::damaged, QStringLiteral("cannot reread written PDF: ") + copy.message);
        return std::nullopt;
    }
    ArchivalInfo info;
    // The texts are filtered once and then used for both the packet and the dictionary; filtering
    // just one of them would make the two disagree.
    info.title = xmlSafe(readInfoString(ctx, copy.doc, "Title"));
    info.author = xmlSafe(readInfoString(ctx, copy.doc, "Author"));
    info.subject = xmlSafe(readInfoString(ctx, copy.doc, "Subject"));
    info.keywords = xmlSafe(readInfoString(ctx, copy.doc, "Keywords"));
    info.creator = xmlSafe(readInfoString(ctx, copy.doc, "Creator"));
    info.producer = xmlSafe(readInfoString(ctx, copy.doc, "Producer"));
    const QDateTime clock = QDateTime::currentDateTimeUtc();
    // With a clock at 12:00:05.730 the 730 milliseconds are taken off.
    const QDateTime now = clock.addMSecs(-clock.time().msec()); // dates have whole seconds
    info.created = parsePdfDate(readInfoString(ctx, copy.doc, "CreationDate"));
    // A creation date that is missing or unreadable is replaced by the present time, since both
    // places are to carry one.
    if (!info.created.isValid())
        info.created = now;
    info.modified = now;
    // The information dictionary says exactly what the packet says.
    putInfo(ctx, copy.doc, "Title", info.title);
    putInfo(ctx, copy.doc, "Author", info.author);
    putInfo(ctx, copy.doc, "Subject", info.subject);
    putInfo(ctx, copy.doc, "Keywords", info.keywords);
    putInfo(ctx, copy.doc, "Creator", info.creator);
    putInfo(ctx, copy.doc, "Producer", info.producer);
    putInfo(ctx, copy.doc, "CreationDate", formatPdfDate(info.created));
    putInfo(ctx, copy.doc, "ModDate", formatPdfDate(info.modified));
    // The packet has no entry for Trapped, so the dictionary must not have one either.
    dropInfoKey(ctx, copy.doc, "Trapped");

    const QByteArray xmp = archivalXmp(info);
    const QByteArray icc = srgbProfile();
    unsigned char id[16];
    QRandomGenerator::system()->generate(std::begin(id), std::end(id));
    bool failed = false;
    int refused = 0;
    const char *refusal = makeArchival(ctx, copy.doc, Inputs{&xmp, &icc, id}, &failed, &refused);
    std::optional<QByteArray> result;
    QString message;
    // The reason is tested before the error flag because both can be set. The description needs
    // the document, which is therefore still open.
    if (refusal)
        setError(error, PdfErrorCode::notArchivable,
                 QStringLiteral("cannot write the document as PDF/A: ")
                     + describeRefusal(ctx, copy.doc, refusal, refused));
    else if (failed)
        setError(error, PdfErrorCode::damaged, QStringLiteral("cannot write the document as PDF/A: ") + lastError(ctx));
    else if (!(result = writeDocBytes(ctx, copy.doc, true, &message, true)))
        setError(error, PdfErrorCode::damaged, QStringLiteral("cannot write PDF: ") + message);
    // From the successful opening on, every path ends here; an early return above would leak the
    // document.
    pdf_drop_document(ctx, copy.doc);
    return result;
}

} // namespace tavrel::pdf::detail
