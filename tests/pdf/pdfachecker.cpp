/*
 * Parses PDF bytes with MuPDF, collects broken rules as sentences, and writes altered copies of a
 * document as test input. The reading functions go through parse(), which opens the bytes in a
 * fresh MuPDF context, runs read() over the trailer, the catalog and the objects, and copies the
 * results into Qt types before the context goes away. archivalFaults() then adds checks MuPDF does
 * not make: the raw header bytes, the ICC header and the agreement between the XMP packet and the
 * information dictionary. The copying functions share rewritten(), which has a context of its own.
 * MuPDF reports errors by a long jump, so code inside fz_try works with plain C data.
 */
#include "pdfachecker.h"

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include <QDateTime>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <cstring>
#include <map>

namespace pdftest {

namespace {

// What a checker pass collects inside fz_try, where no C++ object with a
// destructor may live: fixed texts only.
struct Found
{
    // Borrowed pointers to string literals, so nothing here is freed. Slots at index count and
    // above are uninitialised.
    const char *faults[64];
    int count = 0;
    void add(const char *fault)
    {
        // Compares texts, not addresses, because the same sentence is written out in several
        // places ("an embedded file" in checkObject() and in read()). A fault shared by a hundred
        // objects is thus listed once.
        for (int i = 0; i < count; ++i)
            if (!std::strcmp(faults[i], fault))
                return;
        if (count < 64)
            faults[count++] = fault;
    }
};

// Opens PDF bytes; throws as MuPDF does (call inside fz_try).
pdf_document *openBytes(fz_context *ctx, const QByteArray &pdf)
{
    // Made before fz_try: if this call throws, there is nothing to let go yet and the error goes
    // straight to the caller's fz_try.
    fz_buffer *buf = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char *>(pdf.constData()),
                                                    size_t(pdf.size()));
    fz_stream *stm = nullptr;
    pdf_document *doc = nullptr;
    // stm changes inside fz_try and is read in fz_always. Without fz_var a long jump could leave
    // it with a stale register value, and the stream would leak.
    fz_var(stm);
    fz_try(ctx)
    {
        stm = fz_open_buffer(ctx, buf);
        doc = pdf_open_document_with_stream(ctx, stm);
    }
    // Runs on success too: the open document holds its own reference to the stream, and the stream
    // one to the buffer, so the local references are no longer needed.
    fz_always(ctx)
    {
        fz_drop_stream(ctx, stm);
        fz_drop_buffer(ctx, buf);
    }
    fz_catch(ctx) fz_rethrow(ctx);
    return doc;
}

bool nameIs(fz_context *ctx, pdf_obj *obj, const char *name)
{
    return pdf_is_name(ctx, obj) && !std::strcmp(pdf_to_name(ctx, obj), name);
}

// Judges one action dictionary by its S name and by the presence of JS. An action such as << /S
// /JavaScript /JS (x) >> yields two faults, the forbidden type and the script.
void checkAction(fz_context *ctx, pdf_obj *action, Found &found)
{
    static const char *const forbidden[] = {"Launch", "Sound", "Movie", "ResetForm", "ImportData", "JavaScript",
                                            "Hide", "SetOCGState", "Rendition", "Trans", "GoTo3DView"};
    pdf_obj *s = pdf_dict_get(ctx, action, PDF_NAME(S));
    for (const char *name : forbidden)
        if (nameIs(ctx, s, name))
            found.add("a forbidden action type");
    if (pdf_dict_get(ctx, action, PDF_NAME(JS)))
        found.add("a JavaScript action");
}

// Examines one object from the cross-reference table by its own keys, following them just as far
// as the action, the font descriptor and the appearance. The tests are independent, so one object
// can add several faults. Anything that is not a dictionary or a stream is passed over.
void checkObject(fz_context *ctx, pdf_obj *obj, Found &found)
{
    if (!pdf_is_dict(ctx, obj))
        return;
    pdf_obj *type = pdf_dict_get(ctx, obj, PDF_NAME(Type));
    pdf_obj *subtype = pdf_dict_get(ctx, obj, PDF_NAME(Subtype));
    if (pdf_dict_get(ctx, obj, PDF_NAME(AA)))
        found.add("an additional-actions (AA) entry");
    // Catches an action stored as an object of its own, where JS sits at the top level and no A
    // entry leads to it from here.
    if (pdf_dict_get(ctx, obj, PDF_NAME(JS)))
        found.add("a JavaScript action");
    if (pdf_is_dict(ctx, pdf_dict_get(ctx, obj, PDF_NAME(A))))
        checkAction(ctx, pdf_dict_get(ctx, obj, PDF_NAME(A)), found);
    if (pdf_dict_get(ctx, obj, PDF_NAME(EF)) || pdf_name_eq(ctx, type, PDF_NAME(Filespec)))
        found.add("an embedded file");
    // Filter is either one name or an array of names. pdf_array_len() gives 0 for a name, so the
    // loop below runs for the array form alone.
    pdf_obj *filter = pdf_dict_get(ctx, obj, PDF_NAME(Filter));
    if (nameIs(ctx, filter, "LZWDecode"))
        found.add("an LZW-compressed stream");
    for (int i = 0; i < pdf_array_len(ctx, filter); ++i)
        if (nameIs(ctx, pdf_array_get(ctx, filter, i), "LZWDecode"))
            found.add("an LZW-compressed stream");
    // Type3 glyphs are content streams and a Type0 font leaves its font program to a descendant,
    // so neither is asked for a font file here.
    if (pdf_name_eq(ctx, type, PDF_NAME(Font)) && !pdf_name_eq(ctx, subtype, PDF_NAME(Type3))
        && !pdf_name_eq(ctx, subtype, PDF_NAME(Type0))) {
        pdf_obj *fd = pdf_dict_get(ctx, obj, PDF_NAME(FontDescriptor));
        if (!pdf_dict_get(ctx, fd, PDF_NAME(FontFile)) && !pdf_dict_get(ctx, fd, PDF_NAME(FontFile2))
            && !pdf_dict_get(ctx, fd, PDF_NAME(FontFile3)))
            found.add("a font that is not embedded");
        if (!pdf_is_array(ctx, pdf_dict_get(ctx, obj, PDF_NAME(Widths))))
            found.add("a simple font without widths");
    }
    if (pdf_name_eq(ctx, subtype, PDF_NAME(Image)) && pdf_to_bool(ctx, pdf_dict_get(ctx, obj, PDF_NAME(Interpolate))))
        found.add("an interpolated image");
    if (pdf_name_eq(ctx, type, PDF_NAME(Annot)) && !pdf_name_eq(ctx, subtype, PDF_NAME(Popup))) {
        // A missing F reads as 0 and fails, since bit 4 must be set. F 4 passes; F 2 fails on both
        // halves of the test; F 6 has bit 4 but still fails because bit 2 is set.
        const int flags = pdf_dict_get_int(ctx, obj, PDF_NAME(F));
        if (!(flags & 4) || (flags & (1 | 2 | 32 | 256)))
            found.add("an annotation that is not printed or is hidden");
        // Links are excused from having an appearance but not from the flag test above; pop-ups
        // are excused from both.
        if (!pdf_name_eq(ctx, subtype, PDF_NAME(Link)) && !pdf_dict_getp(ctx, obj, "AP/N"))
            found.add("an annotation without appearance");
    }
}

// Carries results out of fz_try as plain data. The info strings belong to the open document and
// die with it, while xmp and icc are references that parse() must drop.
struct Reading
{
    Found found;
    const char *info[8] = {};
    fz_buffer *xmp = nullptr;
    fz_buffer *icc = nullptr;
    bool opened = false;
};

// Index i here matches Reading::info[i], so the order and the length of eight must stay in step
// with that array and with the loops over it.
const char *const kInfoKeys[8] = {"Title", "Author", "Subject", "Keywords", "Creator", "Producer", "CreationDate", "ModDate"};

// Runs the structural checks; the caller drops the buffers and document.
void read(fz_context *ctx, pdf_document *doc, Reading &r)
{
    pdf_obj *trailer = pdf_trailer(ctx, doc);
    if (pdf_dict_get(ctx, trailer, PDF_NAME(Encrypt)))
        r.found.add("the file is encrypted");
    // A missing ID has array length 0 and fails at the first test. The first string needs at least
    // 16 bytes; the second just has to be a string.
    pdf_obj *id = pdf_dict_get(ctx, trailer, PDF_NAME(ID));
    if (pdf_array_len(ctx, id) != 2 || pdf_to_str_len(ctx, pdf_array_get(ctx, id, 0)) < 16
        || !pdf_is_string(ctx, pdf_array_get(ctx, id, 1)))
        r.found.add("no document ID in the trailer");
    pdf_obj *info = pdf_dict_get(ctx, trailer, PDF_NAME(Info));
    for (int i = 0; i < 8; ++i) {
        pdf_obj *v = pdf_dict_gets(ctx, info, kInfoKeys[i]);
        if (v)
            r.info[i] = pdf_to_text_string(ctx, v);
    }
    if (pdf_dict_gets(ctx, info, "Trapped"))
        r.found.add("a Trapped entry without its XMP twin");
    pdf_obj *root = pdf_dict_get(ctx, trailer, PDF_NAME(Root));
    pdf_obj *meta = pdf_dict_get(ctx, root, PDF_NAME(Metadata));
    // Without a metadata stream r.xmp stays null, and archivalFaults() later stops before its XMP
    // comparisons.
    if (!pdf_is_stream(ctx, meta))
        r.found.add("no metadata stream in the catalog");
    else {
        if (!pdf_name_eq(ctx, pdf_dict_get(ctx, meta, PDF_NAME(Type)), PDF_NAME(Metadata))
            || !pdf_name_eq(ctx, pdf_dict_get(ctx, meta, PDF_NAME(Subtype)), PDF_NAME(XML)))
            r.found.add("the metadata stream is not /Type /Metadata /Subtype /XML");
        // A filter is a fault but does not end the check: pdf_load_stream() decodes the data, so
        // the packet itself is still examined.
        if (pdf_dict_get(ctx, meta, PDF_NAME(Filter)))
            r.found.add("the metadata stream is filtered");
        r.xmp = pdf_load_stream(ctx, meta);
    }
    // Other kinds of output intent may stand beside the wanted one, so the array is searched by S.
    // If several match, the last one is used.
    pdf_obj *intents = pdf_dict_get(ctx, root, PDF_NAME(OutputIntents));
    pdf_obj *pdfa = nullptr;
    for (int i = 0; i < pdf_array_len(ctx, intents); ++i)
        if (nameIs(ctx, pdf_dict_get(ctx, pdf_array_get(ctx, intents, i), PDF_NAME(S)), "GTS_PDFA1"))
            pdfa = pdf_array_get(ctx, intents, i);
    pdf_obj *profile = pdf_dict_get(ctx, pdfa, PDF_NAME(DestOutputProfile));
    if (!pdfa || !pdf_is_string(ctx, pdf_dict_gets(ctx, pdfa, "OutputConditionIdentifier")))
        r.found.add("no GTS_PDFA1 output intent");
    else if (!pdf_is_stream(ctx, profile) || pdf_dict_get_int(ctx, profile, PDF_NAME(N)) != 3)
        r.found.add("the output intent has no three-component ICC profile");
    else
        r.icc = pdf_load_stream(ctx, profile);
    pdf_obj *names = pdf_dict_get(ctx, root, PDF_NAME(Names));
    if (pdf_dict_get(ctx, names, PDF_NAME(JavaScript)))
        r.found.add("a document-level JavaScript name tree");
    if (pdf_dict_get(ctx, names, PDF_NAME(EmbeddedFiles)))
        r.found.add("an embedded file");
    // OpenAction may also be a destination array, which is no action and has nothing to check.
    pdf_obj *open = pdf_dict_gets(ctx, root, "OpenAction");
    if (pdf_is_dict(ctx, open))
        checkAction(ctx, open, r.found);
    if (pdf_to_bool(ctx, pdf_dict_getp(ctx, root, "AcroForm/NeedAppearances")))
        r.found.add("NeedAppearances is set");
    // Object 0 heads the free list, so counting starts at 1. Type 'n' is an object at a file
    // offset and 'o' one inside an object stream; free entries are skipped. The catalog and the
    // pages pass through here as well, which is how their AA entries are found. pdf_load_object()
    // hands out a reference, dropped in each round.
    for (int num = 1, n = pdf_xref_len(ctx, doc); num < n; ++num) {
        pdf_xref_entry *x = pdf_get_xref_entry(ctx, doc, num);
        if (!x || (x->type != 'n' && x->type != 'o'))
            continue;
        pdf_obj *obj = pdf_load_object(ctx, doc, num);
        checkObject(ctx, obj, r.found);
        pdf_drop_obj(ctx, obj);
    }
}

// Makes a deep copy, so the result outlives both buffer and context. A null buffer gives an empty
// array.
QByteArray bufferBytes(fz_context *ctx, fz_buffer *buf)
{
    if (!buf)
        return {};
    unsigned char *data = nullptr;
    const size_t len = fz_buffer_storage(ctx, buf, &data);
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(len));
}

struct Parsed
{
    QStringList faults;
    std::map<QString, QString> info;
    QByteArray xmp;
    QByteArray icc;
};

// Does the whole reading for one call and keeps nothing between calls. If MuPDF throws halfway,
// the faults and entries gathered so far are still returned, with one more fault for the failure.
Parsed parse(const QByteArray &pdf)
{
    Parsed out;
    fz_context *ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    if (!ctx) {
        out.faults << QStringLiteral("no MuPDF context");
        return out;
    }
    Reading r;
    pdf_document *doc = nullptr;
    fz_var(doc);
    fz_try(ctx)
    {
        doc = openBytes(ctx, pdf);
        // MuPDF rebuilds a broken cross-reference table by itself and opens the file, so a
        // successful open does not show the damage; this flag does.
        if (doc->repair_attempted)
            r.found.add("the file needed repair");
        r.opened = true;
        read(ctx, doc, r);
    }
    fz_catch(ctx) r.found.add("MuPDF cannot read the file");
    for (int i = 0; i < r.found.count; ++i)
        out.faults << QString::fromLatin1(r.found.faults[i]);
    // Absent entries get no key in the map, so callers can tell them from entries that are present
    // but empty.
    for (int i = 0; i < 8; ++i)
        if (r.info[i])
            out.info[QString::fromLatin1(kInfoKeys[i])] = QString::fromUtf8(r.info[i]);
    // The copies have to come before the drops: the buffers end here, the info strings end with
    // the document, and the context must go last because the other drops use it.
    out.xmp = bufferBytes(ctx, r.xmp);
    out.icc = bufferBytes(ctx, r.icc);
    fz_drop_buffer(ctx, r.xmp);
    fz_drop_buffer(ctx, r.icc);
    pdf_drop_document(ctx, doc);
    fz_drop_context(ctx);
    return out;
}

// Accepts just the full form with seconds and a zone; a shorter or free-form date gives an invalid
// QDateTime. Impossible values such as month 13 match the pattern but also end up invalid, so
// callers test isValid().
QDateTime pdfDate(const QString &text)
{
    static const QRegularExpression re(
        QStringLiteral(R"(^D:(\d{4})(\d\d)(\d\d)(\d\d)(\d\d)(\d\d)(?:Z|([+-])(\d\d)'(\d\d)'?)$)"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return {};
    // Group 7 is empty for Z, which means offset 0. For -05'30' the result is -1 * (5 * 3600 + 30
    // * 60) = -19800 seconds.
    const int offset = m.captured(7).isEmpty()
                           ? 0
                           : (m.captured(7) == u'-' ? -1 : 1) * (m.captured(8).toInt() * 3600 + m.captured(9).toInt() * 60);
    return QDateTime(QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()),
                     QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt()), Qt::OffsetFromUTC,
                     offset);
}

// Property name (prefix:local) to its text; for rdf:Alt and rdf:Seq the
// first item.
std::map<QString, QString> xmpProperties(const QByteArray &xmp, QStringList &faults)
{
    std::map<QString, QString> props;
    if (!xmp.startsWith("<?xpacket begin="))
        faults << QStringLiteral("the metadata packet has no xpacket header");
    if (!xmp.trimmed().endsWith("<?xpacket end=\"w\"?>") && !xmp.trimmed().endsWith("<?xpacket end=\"r\"?>"))
        faults << QStringLiteral("the metadata packet has no xpacket trailer");
    QXmlStreamReader reader(xmp);
    QString property;
    // Depth counts open elements: x:xmpmeta is 1, rdf:RDF 2, rdf:Description 3 and a property 4.
    // propertyDepth is -1 while no property is open.
    int depth = 0, propertyDepth = -1;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            ++depth;
            const QString ns = reader.namespaceUri().toString();
            // The property name stays set while deeper elements open. In dc:title the text sits in
            // rdf:li at depth 6, below rdf:Alt at 5, and is still stored under dc:title. Keys use
            // the prefix as written in the packet.
            if (depth == 4 && ns != QLatin1String("http://www.w3.org/1999/02/22-rdf-syntax-ns#")) {
                property = reader.prefix().toString() + u':' + reader.name().toString();
                propertyDepth = depth;
            }
        } else if (reader.isEndElement()) {
            if (depth == propertyDepth)
                propertyDepth = -1;
            --depth;
        } else if (reader.isCharacters() && propertyDepth > 0 && !reader.isWhitespace()
                   && !props.count(property)) {
            props[property] = reader.text().toString();
        }
    }
    // A parse error also ends the loop above, so properties read before the error are still
    // returned and compared.
    if (reader.hasError())
        faults << QStringLiteral("the metadata packet is no well-formed XML: ") + reader.errorString();
    return props;
}

} // namespace

// Starts from the structural faults and appends its own. The header checks work on the raw bytes,
// so they give a result even when MuPDF could not open the file.
QStringList archivalFaults(const QByteArray &pdf)
{
    Parsed p = parse(pdf);
    QStringList faults = p.faults;
    static const QRegularExpression header(QStringLiteral("^%PDF-1\\.[0-7](\r\n|\r|\n)%"));
    if (!header.match(QString::fromLatin1(pdf.left(10))).hasMatch())
        faults << QStringLiteral("the header is no %PDF-1.0..1.7 line followed by a comment");
    else {
        // Searching from index 1 skips the percent sign of the header itself; in "%PDF-1.7\n%" the
        // comment is found at index 9. Bytes above 127 are then counted up to the end of that
        // line, with a cast because char may be signed.
        const qsizetype start = pdf.indexOf('%', 1);
        int high = 0;
        for (qsizetype i = start + 1; i < pdf.size() && pdf[i] != '\n' && pdf[i] != '\r'; ++i)
            high += uchar(pdf[i]) > 127;
        if (high < 4)
            faults << QStringLiteral("the header comment has fewer than four binary bytes");
    }
    // An ICC header is 128 bytes long, with the colour space at offset 16, padded by a blank, and
    // the signature at 36. A missing profile is passed over because parse() has already listed a
    // fault for it.
    if (!p.icc.isEmpty() && (p.icc.size() < 128 || p.icc.mid(36, 4) != "acsp" || p.icc.mid(16, 4) != "RGB "))
        faults << QStringLiteral("the output profile is no RGB ICC profile");
    if (p.xmp.isEmpty())
        return faults;
    const auto props = xmpProperties(p.xmp, faults);
    // A missing property reads as empty text, so it differs from any Info entry that has content.
    const auto prop = [&](const char *name) {
        const auto it = props.find(QString::fromLatin1(name));
        return it == props.end() ? QString() : it->second;
    };
    if (prop("pdfaid:part") != QLatin1String("2") || prop("pdfaid:conformance") != QLatin1String("B"))
        faults << QStringLiteral("the metadata does not identify PDF/A-2b");
    const std::pair<const char *, const char *> textTwins[] = {
        {"Title", "dc:title"},        {"Author", "dc:creator"},      {"Subject", "dc:description"},
        {"Keywords", "pdf:Keywords"}, {"Creator", "xmp:CreatorTool"}, {"Producer", "pdf:Producer"}};
    // Compares in one direction: an XMP property without an Info entry is no fault, while Info
    // Title "A" without dc:title is.
    for (const auto &[key, twin] : textTwins) {
        const auto it = p.info.find(QString::fromLatin1(key));
        if (it != p.info.end() && it->second != prop(twin))
            faults << QStringLiteral("Info %1 differs from %2").arg(QLatin1String(key), QLatin1String(twin));
    }
    const std::pair<const char *, const char *> dateTwins[] = {{"CreationDate", "xmp:CreateDate"},
                                                               {"ModDate", "xmp:ModifyDate"}};
    for (const auto &[key, twin] : dateTwins) {
        const auto it = p.info.find(QString::fromLatin1(key));
        if (it == p.info.end())
            continue;
        const QDateTime info = pdfDate(it->second);
        const QDateTime xmp = QDateTime::fromString(prop(twin), Qt::ISODate);
        // Comparing QDateTime values compares instants, so 12:00+01:00 equals 11:00Z. The offsets
        // are compared separately to make that pair a fault.
        if (!info.isValid() || !xmp.isValid() || info != xmp || info.offsetFromUtc() != xmp.offsetFromUtc())
            faults << QStringLiteral("Info %1 differs from %2").arg(QLatin1String(key), QLatin1String(twin));
    }
    return faults;
}

QString infoEntry(const QByteArray &pdf, const char *key)
{
    const Parsed p = parse(pdf);
    const auto it = p.info.find(QString::fromLatin1(key));
    return it == p.info.end() ? QString() : it->second;
}

QByteArray metadataPacket(const QByteArray &pdf) { return parse(pdf).xmp; }

namespace {

// Reads the bytes, sets one information entry when `key` is given and writes
// the document again with the options; empty on any failure.
QByteArray rewritten(const QByteArray &pdf, const pdf_write_options &opts, const char *key, const char *value)
{
    fz_context *ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    if (!ctx)
        return {};
    fz_buffer *out = nullptr;
    fz_output *o = nullptr;
    pdf_document *doc = nullptr;
    bool ok = false;
    // These four change inside fz_try and are read after a possible long jump, so they need
    // fz_var.
    fz_var(out);
    fz_var(o);
    fz_var(doc);
    fz_var(ok);
    fz_try(ctx)
    {
        doc = openBytes(ctx, pdf);
        if (key) {
            pdf_obj *info = pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(Info));
            // A document may come without an information dictionary. The new one is handed over to
            // the trailer, which keeps it alive, so info can still be used below.
            if (!pdf_is_dict(ctx, info)) {
                info = pdf_add_new_dict(ctx, doc, 1);
                pdf_dict_put_drop(ctx, pdf_trailer(ctx, doc), PDF_NAME(Info), info);
            }
            pdf_dict_puts_drop(ctx, info, key, pdf_new_text_string(ctx, value));
        }
        out = fz_new_buffer(ctx, 1024);
        o = fz_new_output_with_buffer(ctx, out);
        pdf_write_document(ctx, doc, o, &opts);
        // Closing flushes what the output still holds into the buffer. ok is set after it, so a
        // failure at any earlier step leaves it false.
        fz_close_output(ctx, o);
        ok = true;
    }
    fz_always(ctx)
    {
        fz_drop_output(ctx, o);
        pdf_drop_document(ctx, doc);
    }
    fz_catch(ctx) ok = false;
    // After a failure the buffer may hold half a file, which is discarded in favour of an empty
    // result.
    const QByteArray result = ok ? bufferBytes(ctx, out) : QByteArray();
    fz_drop_buffer(ctx, out);
    fz_drop_context(ctx);
    return result;
}

} // namespace

QByteArray encryptedCopy(const QByteArray &pdf)
{
    pdf_write_options opts = pdf_default_write_options;
    opts.do_encrypt = PDF_ENCRYPT_RC4_128;
    std::strcpy(opts.opwd_utf8, "owner");
    opts.upwd_utf8[0] = 0;
    // Sets all permission bits, so the copy differs by its encryption and not by restrictions.
    opts.permissions = ~0;
    return rewritten(pdf, opts, nullptr, nullptr);
}

// The value is stored as given, without a check of its form, so a test can plant an unreadable
// date.
QByteArray withInfoEntry(const QByteArray &pdf, const char *key, const char *value)
{
    return rewritten(pdf, pdf_default_write_options, key, value);
}

} // namespace pdftest
