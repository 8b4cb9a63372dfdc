/*
 * Walks the XObject dictionary of one page and turns each image entry into either undecoded JPEG
 * or JPEG 2000 bytes or a grey or RGB bitmap. extractImages holds the core's mutex for the whole
 * walk and passes entries one by one to readXObject, which confines MuPDF's exceptions and lets
 * readEntry validate the entry before decodeImage is asked for pixels. Results cross the fz_try
 * boundary in an EntryResult made of plain values and owned MuPDF pointers. Qt objects are built
 * from it only afterwards, since a longjmp would skip their destructors. The loop then releases
 * the pointers whether the entry succeeded or failed.
 */
#include "pdf/embeddedimage.h"

#include "pdf/doccore_p.h"
#include "pdf/smartpdfpage.h"

#include "foundation/log.h"

#include <cstring>

namespace tavrel::pdf {

using namespace detail;

namespace {

// All values are negative, so checkColorSpace can return them through the same int as a component
// count, which is 1, 3 or 4.
enum ColorSpaceFailure { csUnknown = -1, csCorrupt = -2, csNoLookup = -3 };

constexpr int kMaxFilters = 8;
constexpr int kNameLength = 64;

// What one XObject entry gave, in plain data: it is filled inside fz_try.
struct EntryResult
{
    // While this stays false, extractImages ignores the entry, even if `failed` is set.
    bool isImage = false;
    bool failed = false;
    // Takes precedence over rawError when the failure is logged.
    int readError = 0;               // PDFReadError as int, when not 0
    int rawError = -1;               // RawDecodingError::Code as int, when >= 0
    char colorSpaceName[kNameLength] = {};
    int filterCount = -1;            // -1: no list
    char filters[kMaxFilters][kNameLength] = {};
    bool encoded = false;            // JPEG or JPEG 2000 bytes in `bytes`
    fz_buffer *bytes = nullptr;      // owned
    fz_pixmap *pixmap = nullptr;     // owned, RGB or grey, no alpha
};

// strncpy leaves no terminator when the source fills the space, hence the explicit last byte.
// Names longer than 63 bytes are cut, and null gives an empty string.
void copyName(char *dst, const char *src)
{
    std::strncpy(dst, src ? src : "", kNameLength - 1);
    dst[kNameLength - 1] = 0;
}

bool isNumber(fz_context *ctx, pdf_obj *o)
{
    return pdf_is_int(ctx, o) || pdf_is_real(ctx, o);
}

// Entries that are not numbers are passed over, not treated as an error: [0 1 /X 1] counts 3.
int numberCount(fz_context *ctx, pdf_obj *array)
{
    int n = 0;
    for (int i = 0, len = pdf_array_len(ctx, array); i < len; ++i)
        n += isNumber(ctx, pdf_array_get(ctx, array, i)) ? 1 : 0;
    return n;
}

// Components of a supported colour space, or a ColorSpaceFailure (with
// `name` set for an unknown one). Reads only what the PDF holds: short
// lookup tables and parameter arrays count as corrupt.
int checkColorSpace(fz_context *ctx, pdf_obj *cs, char *name, int depth)
{
    // Indexed bases and ICC alternates recurse, and a file can make them refer back to themselves;
    // the limit ends such a loop as corrupt.
    if (depth > 8)
        return csCorrupt;
    if (pdf_is_name(ctx, cs)) {
        const char *n = pdf_to_name(ctx, cs);
        if (!std::strcmp(n, "DeviceGray"))
            return 1;
        if (!std::strcmp(n, "DeviceRGB"))
            return 3;
        if (!std::strcmp(n, "DeviceCMYK"))
            return 4;
        copyName(name, n);
        return csUnknown;
    }
    // Anything but a plain name must be an array that starts with its family name.
    if (!pdf_is_array(ctx, cs) || !pdf_is_name(ctx, pdf_array_get(ctx, cs, 0)))
        return csCorrupt;
    const char *family = pdf_to_name(ctx, pdf_array_get(ctx, cs, 0));
    if (!std::strcmp(family, "Indexed")) {
        pdf_obj *base = pdf_array_get(ctx, cs, 1);
        if (!base)
            return csCorrupt;
        // A failure of the base is the failure of the whole space, and for an unknown base `name`
        // already holds the base's name.
        const int baseComponents = checkColorSpace(ctx, base, name, depth + 1);
        if (baseComponents < 0)
            return baseComponents;
        pdf_obj *hival = pdf_array_get(ctx, cs, 2);
        if (!pdf_is_int(ctx, hival) || pdf_to_int(ctx, hival) > 255 || pdf_to_int(ctx, hival) < 0)
            return csCorrupt;
        // One table entry per index from 0 to hival, each with a value for every base component:
        // hival 255 over DeviceRGB needs 256 * 3 = 768 bytes.
        const size_t needed = size_t(pdf_to_int(ctx, hival) + 1) * size_t(baseComponents);
        pdf_obj *lookup = pdf_array_get(ctx, cs, 3);
        if (pdf_is_string(ctx, lookup)) {
            const size_t len = pdf_to_str_len(ctx, lookup);
            // An Indexed pixel is a single index, so the space counts as one component whatever
            // its base has.
            return len == 0 || len < needed ? csCorrupt : 1;
        }
        if (pdf_is_stream(ctx, lookup)) {
            fz_buffer *table = nullptr;
            size_t len = 0;
            // Both are changed inside fz_try and read after a possible longjmp; without fz_var
            // their values would be indeterminate there.
            fz_var(table);
            fz_var(len);
            fz_try(ctx)
            {
                table = pdf_load_stream(ctx, lookup);
                len = fz_buffer_storage(ctx, table, nullptr);
            }
            fz_always(ctx) fz_drop_buffer(ctx, table);
            // Returning is allowed from fz_catch but not from inside fz_try, which would leave
            // MuPDF's exception stack unbalanced. The error ends here, so the caller sees a
            // corrupt space and no exception.
            fz_catch(ctx) return csCorrupt;
            return len == 0 || len < needed ? csCorrupt : 1;
        }
        return csNoLookup;
    }
    if (!std::strcmp(family, "ICCBased")) {
        pdf_obj *stream = pdf_array_get(ctx, cs, 1);
        if (!pdf_is_stream(ctx, stream))
            return csCorrupt;
        pdf_obj *n = pdf_dict_get(ctx, stream, PDF_NAME(N));
        if (!pdf_is_int(ctx, n))
            return csCorrupt;
        const int components = pdf_to_int(ctx, n);
        if (components != 1 && components != 3 && components != 4)
            return csCorrupt;
        fz_buffer *profile = nullptr;
        fz_var(profile);
        // Loaded only to prove that the stream can be decoded; the profile's content is not looked
        // at.
        fz_try(ctx) profile = pdf_load_stream(ctx, stream);
        fz_always(ctx) fz_drop_buffer(ctx, profile);
        fz_catch(ctx) return csCorrupt;
        // The alternate has to be supported in its own right, but the count returned is still N.
        if (pdf_obj *alternate = pdf_dict_get(ctx, stream, PDF_NAME(Alternate))) {
            const int alt = checkColorSpace(ctx, alternate, name, depth + 1);
            if (alt < 0)
                return alt;
        }
        return components;
    }
    if (!std::strcmp(family, "Lab")) {
        pdf_obj *params = pdf_array_get(ctx, cs, 1);
        if (!pdf_is_dict(ctx, params))
            return csCorrupt;
        // The white point is required, while BlackPoint and Range may be absent and are checked
        // only when present.
        pdf_obj *white = pdf_dict_get(ctx, params, PDF_NAME(WhitePoint));
        if (!pdf_is_array(ctx, white) || numberCount(ctx, white) < 3)
            return csCorrupt;
        pdf_obj *black = pdf_dict_get(ctx, params, PDF_NAME(BlackPoint));
        if (black && (!pdf_is_array(ctx, black) || numberCount(ctx, black) < 3))
            return csCorrupt;
        pdf_obj *range = pdf_dict_get(ctx, params, PDF_NAME(Range));
        if (range && (!pdf_is_array(ctx, range) || numberCount(ctx, range) < 4))
            return csCorrupt;
        return 3;
    }
    // Array families not handled above end here, so [/Separation ...] gives csUnknown with the
    // name "Separation".
    copyName(name, family);
    return csUnknown;
}

// An RGB or grey copy of the image, decoded by MuPDF.
fz_pixmap *decodeImage(fz_context *ctx, pdf_document *doc, pdf_obj *obj)
{
    fz_image *image = nullptr;
    fz_pixmap *pix = nullptr;
    fz_pixmap *converted = nullptr;
    fz_var(image);
    fz_var(pix);
    fz_var(converted);
    fz_try(ctx)
    {
        image = pdf_load_image(ctx, doc, obj);
        // The null arguments ask for the whole image with no target transform or size.
        pix = fz_get_pixmap_from_image(ctx, image, nullptr, nullptr, nullptr, nullptr);
        // One-component pixmaps stay grey and the rest become RGB, so a CMYK image leaves here
        // with three components. The final 0 in the conversion drops alpha.
        fz_colorspace *target = fz_pixmap_colorspace(ctx, pix) && fz_colorspace_n(ctx, fz_pixmap_colorspace(ctx, pix)) == 1
                                    ? fz_device_gray(ctx)
                                    : fz_device_rgb(ctx);
        converted = fz_convert_pixmap(ctx, pix, target, nullptr, nullptr, fz_default_color_params, 0);
    }
    fz_always(ctx)
    {
        fz_drop_pixmap(ctx, pix);
        fz_drop_image(ctx, image);
    }
    fz_catch(ctx)
    {
        fz_drop_pixmap(ctx, converted);
        converted = nullptr;
    }
    return converted;
}

// Leaves filterCount at -1 when there is no usable Filter entry, but sets it to 0 for an empty
// array. describe() shows that difference as "nil" against "[]".
void readFilters(fz_context *ctx, pdf_obj *stream, EntryResult &r)
{
    pdf_obj *filter = pdf_dict_get(ctx, stream, PDF_NAME(Filter));
    if (pdf_is_name(ctx, filter)) {
        r.filterCount = 1;
        copyName(r.filters[0], pdf_to_name(ctx, filter));
    } else if (pdf_is_array(ctx, filter)) {
        r.filterCount = 0;
        for (int i = 0, n = pdf_array_len(ctx, filter); i < n && r.filterCount < kMaxFilters; ++i) {
            pdf_obj *f = pdf_array_get(ctx, filter, i);
            if (pdf_is_name(ctx, f))
                copyName(r.filters[r.filterCount++], pdf_to_name(ctx, f));
        }
    }
}

void rawFailure(EntryResult &r, RawDecodingError::Code code)
{
    r.failed = true;
    r.rawError = int(code);
}

// One XObject entry; throws MuPDF errors (the caller holds the fz_try).
void readEntry(fz_context *ctx, pdf_document *doc, pdf_obj *obj, EntryResult &r)
{
    if (!pdf_is_stream(ctx, obj) || !pdf_name_eq(ctx, pdf_dict_get(ctx, obj, PDF_NAME(Subtype)), PDF_NAME(Image)))
        return;
    // Set before anything below can throw, so that an exception from here on is reported as a
    // failed image and not ignored like a form.
    r.isImage = true;
    readFilters(ctx, obj, r);
    // Filters are listed in the order they are undone, so the last one names the image codec:
    // [/ASCII85Decode /DCTDecode] is a JPEG wrapped in text.
    const char *last = r.filterCount > 0 ? r.filters[r.filterCount - 1] : "";
    const bool jpeg = !std::strcmp(last, "DCTDecode") || !std::strcmp(last, "DCT");
    const bool jpx = !std::strcmp(last, "JPXDecode");
    pdf_obj *cs = pdf_dict_get(ctx, obj, PDF_NAME(ColorSpace));
    if (jpeg || jpx) {
        fz_compressed_buffer *cbuf = nullptr;
        fz_var(cbuf);
        fz_try(ctx)
        {
            // With a single filter the raw stream already is the JPEG or JPEG 2000 data. A JPEG
            // behind further filters needs those undone first, which the compressed-stream loader
            // does. JPEG 2000 behind further filters is not fetched and ends as cannotCopyData.
            if (r.filterCount == 1) {
                r.bytes = pdf_load_raw_stream(ctx, obj);
            } else if (jpeg) {
                cbuf = pdf_load_compressed_stream(ctx, doc, pdf_to_num(ctx, obj), 0);
                // The extra reference keeps the data alive when the compressed buffer that holds
                // it is dropped below.
                if (cbuf && cbuf->params.type == FZ_IMAGE_JPEG)
                    r.bytes = fz_keep_buffer(ctx, cbuf->buffer);
            }
        }
        fz_always(ctx) fz_drop_compressed_buffer(ctx, cbuf);
        fz_catch(ctx) r.bytes = nullptr;
        if (!r.bytes) {
            r.failed = true;
            r.readError = int(PDFReadError::cannotCopyData);
            return;
        }
        r.encoded = true;
        // From here on each early return is a success that delivers the encoded bytes unchanged.
        if (!cs || jpx)
            return;
        // An unsupported or corrupt space is no failure for a JPEG, so the name it leaves is not
        // reported.
        char ignored[kNameLength] = {};
        const int components = checkColorSpace(ctx, cs, ignored, 0);
        if (components <= 0)
            return;
        // Decoded only when the named space fits the JPEG's own components.
        fz_image *probe = nullptr;
        int jpegComponents = 0;
        fz_var(probe);
        fz_var(jpegComponents);
        fz_try(ctx)
        {
            probe = fz_new_image_from_buffer(ctx, r.bytes);
            jpegComponents = probe->n;
        }
        fz_always(ctx) fz_drop_image(ctx, probe);
        // Zero can't equal the positive count checked above, so an unreadable header also leaves
        // the JPEG bytes as the result.
        fz_catch(ctx) jpegComponents = 0;
        if (jpegComponents != components)
            return;
        // Multiplied as double because the product may not fit an int: 50000 x 50000 is 2.5
        // billion. Too large a JPEG is still delivered encoded, whereas a raw image of that size
        // fails.
        if (double(pdf_dict_get_int(ctx, obj, PDF_NAME(Width))) * pdf_dict_get_int(ctx, obj, PDF_NAME(Height))
            > kMaxEmbeddedImagePixels)
            return;
        r.pixmap = decodeImage(ctx, doc, obj);
        // extractImages chooses by `encoded`, so the flag and the bytes change together. If
        // decoding failed, both stay and the JPEG is delivered instead.
        if (r.pixmap) {
            fz_drop_buffer(ctx, r.bytes);
            r.bytes = nullptr;
            r.encoded = false;
        }
        return;
    }
    // Without a codec that describes itself, the samples mean nothing without a colour space.
    // Image masks, which have none, end here too.
    if (!cs) {
        rawFailure(r, RawDecodingError::Code::noColorSpace);
        return;
    }
    const int components = checkColorSpace(ctx, cs, r.colorSpaceName, 0);
    // The two specific failures must be tested before the general negative check, which would
    // report them as corrupt.
    if (components == csUnknown) {
        rawFailure(r, RawDecodingError::Code::unknownColorSpace);
        return;
    }
    if (components == csNoLookup) {
        rawFailure(r, RawDecodingError::Code::noLookupTable);
        return;
    }
    if (components < 0) {
        rawFailure(r, RawDecodingError::Code::corruptColorSpace);
        return;
    }
    pdf_obj *w = pdf_dict_get(ctx, obj, PDF_NAME(Width));
    pdf_obj *h = pdf_dict_get(ctx, obj, PDF_NAME(Height));
    // Only integers pass; a width written as 100.0 is refused.
    if (!pdf_is_int(ctx, w) || !pdf_is_int(ctx, h)) {
        rawFailure(r, RawDecodingError::Code::cannotReadSize);
        return;
    }
    pdf_obj *bpcObj = pdf_dict_get(ctx, obj, PDF_NAME(BitsPerComponent));
    if (!pdf_is_int(ctx, bpcObj)) {
        rawFailure(r, RawDecodingError::Code::cannotReadBitsPerComponent);
        return;
    }
    const long long width = pdf_to_int64(ctx, w);
    const long long height = pdf_to_int64(ctx, h);
    const int bpc = pdf_to_int(ctx, bpcObj);
    // Sizes and depths come from outside: only what PDF defines, within a
    // pixel cap, with every product checked before it is used.
    const bool depthOk = bpc == 1 || bpc == 2 || bpc == 4 || bpc == 8 || bpc == 16;
    if (!depthOk || width <= 0 || height <= 0 || double(width) * double(height) > kMaxEmbeddedImagePixels) {
        rawFailure(r, RawDecodingError::Code::cannotConstructImage);
        return;
    }
    // Rows are padded to whole bytes: 10 pixels of 3 components at 1 bit are 30 bits, plus 7 is
    // 37, and 37 / 8 gives 4 bytes. With a height of 5 the total is 20.
    long long bitsPerRow = 0;
    long long total = 0;
    if (__builtin_mul_overflow(width, (long long)components * bpc, &bitsPerRow)
        || __builtin_add_overflow(bitsPerRow, 7LL, &bitsPerRow)
        || __builtin_mul_overflow(bitsPerRow / 8, height, &total)) {
        rawFailure(r, RawDecodingError::Code::cannotConstructImage);
        return;
    }
    // Decode holds a minimum and a maximum per component, so an RGB image needs six numbers.
    pdf_obj *decode = pdf_dict_get(ctx, obj, PDF_NAME(Decode));
    if (decode && (!pdf_is_array(ctx, decode) || numberCount(ctx, decode) < 2 * components)) {
        rawFailure(r, RawDecodingError::Code::cannotConstructImage);
        return;
    }
    // This load only measures the decoded data and is dropped at once; decodeImage goes back to
    // the image object for the pixels.
    fz_buffer *data = nullptr;
    size_t length = 0;
    fz_var(data);
    fz_var(length);
    fz_try(ctx)
    {
        data = pdf_load_stream(ctx, obj);
        length = fz_buffer_storage(ctx, data, nullptr);
    }
    fz_always(ctx) fz_drop_buffer(ctx, data);
    fz_catch(ctx)
    {
        r.failed = true;
        r.readError = int(PDFReadError::cannotCopyData);
        return;
    }
    // Short data refuses the image instead of delivering a partly filled bitmap. Surplus bytes are
    // accepted.
    if ((long long)length < total) {
        rawFailure(r, RawDecodingError::Code::cannotConstructImage);
        return;
    }
    r.pixmap = decodeImage(ctx, doc, obj);
    if (!r.pixmap)
        rawFailure(r, RawDecodingError::Code::cannotConstructImage);
}

// Copies the samples, so the result does not depend on the pixmap, which extractImages drops right
// after delivery.
QImage toQImage(fz_context *ctx, fz_pixmap *pix)
{
    const int w = fz_pixmap_width(ctx, pix);
    const int h = fz_pixmap_height(ctx, pix);
    const int n = fz_pixmap_components(ctx, pix);
    const ptrdiff_t stride = fz_pixmap_stride(ctx, pix);
    const unsigned char *samples = fz_pixmap_samples(ctx, pix);
    QImage image(w, h, n == 1 ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    if (image.isNull())
        return image;
    // Only the pixel bytes of a row are copied, because the strides can differ: QImage aligns rows
    // to 4 bytes, so 5 RGB pixels take 15 bytes in a 16-byte line.
    const size_t row = size_t(w) * size_t(n == 1 ? 1 : 3);
    for (int y = 0; y < h; ++y) {
        if (n == 1 || n == 3) {
            std::memcpy(image.scanLine(y), samples + stride * y, row);
        } else {
            // With more components than three, only the first three bytes of each pixel are taken.
            const unsigned char *src = samples + stride * y;
            unsigned char *dst = image.scanLine(y);
            for (int x = 0; x < w; ++x)
                std::memcpy(dst + 3 * x, src + n * x, 3);
        }
    }
    return image;
}

// Takes an int because EntryResult stores the error that way.
QString readErrorName(int e)
{
    switch (PDFReadError(e)) {
    case PDFReadError::couldNotOpenPage:
        return QStringLiteral("couldNotOpenPage");
    case PDFReadError::couldNotGetPageReference:
        return QStringLiteral("couldNotGetPageReference");
    case PDFReadError::couldNotOpenPageDictionary:
        return QStringLiteral("couldNotOpenPageDictionary");
    case PDFReadError::couldNotReadResources:
        return QStringLiteral("couldNotReadResources");
    case PDFReadError::cannotCopyData:
        return QStringLiteral("cannotCopyData");
    case PDFReadError::none:
        break;
    }
    return QStringLiteral("none");
}

} // namespace

QString RawDecodingError::describe() const
{
    switch (code) {
    case Code::noColorSpace:
        // Gives "noColorSpace([FlateDecode])" for one filter, "noColorSpace([])" for an empty list
        // and "noColorSpace(nil)" for no list.
        return filters ? QStringLiteral("noColorSpace([%1])").arg(filters->join(QStringLiteral(", ")))
                       : QStringLiteral("noColorSpace(nil)");
    case Code::unknownColorSpace:
        return QStringLiteral("unknownColorSpace(%1)").arg(colorSpace);
    case Code::cannotConstructImage:
        return QStringLiteral("cannotConstructImage");
    case Code::cannotReadSize:
        return QStringLiteral("cannotReadSize");
    case Code::cannotReadBitsPerComponent:
        return QStringLiteral("cannotReadBitsPerComponent");
    case Code::corruptColorSpace:
        return QStringLiteral("corruptColorSpace");
    case Code::noLookupTable:
        return QStringLiteral("noLookupTable");
    }
    return {};
}

namespace {

// Reads entry i of a resource's XObject dictionary into r; the entry's name
// (borrowed), or null. The fz_try is here, so that the caller's loop state
// never lives across its setjmp.
const char *readXObject(fz_context *ctx, pdf_document *doc, pdf_obj *xobjects, int i, EntryResult &r)
{
    const char *key = nullptr;
    fz_var(key);
    fz_try(ctx)
    {
        // The name belongs to the dictionary, so it is valid only while the caller holds its
        // reference to `xobjects`.
        key = pdf_to_name(ctx, pdf_dict_get_key(ctx, xobjects, i));
        readEntry(ctx, doc, pdf_dict_get_val(ctx, xobjects, i), r);
    }
    fz_catch(ctx)
    {
        r.failed = true;
        // A reason that readEntry already recorded is kept; the general one is used only when an
        // exception came before any was set.
        if (r.rawError < 0 && r.readError == 0)
            r.rawError = int(RawDecodingError::Code::cannotConstructImage);
    }
    return key;
}

} // namespace

PDFReadError extractImages(const SmartPDFPage &page,
                           const std::function<void(const EmbeddedImage &, const QString &)> &receiver)
{
    fz_context *ctx = threadContext();
    if (!ctx)
        return PDFReadError::couldNotGetPageReference;
    const auto core = PageAccess::core(page);
    // Held across the receiver calls as well. The mutex is recursive, so a receiver may use the
    // same document on this thread, while other threads wait until all images are delivered.
    std::lock_guard lock(core->mutex);
    pdf_obj *pageObj = PageAccess::object(page);
    pdf_obj *xobjects = nullptr;
    int count = 0;
    int failure = 0;
    fz_var(xobjects);
    fz_var(count);
    fz_var(failure);
    fz_try(ctx)
    {
        if (!pdf_is_dict(ctx, pageObj)) {
            failure = int(PDFReadError::couldNotOpenPageDictionary);
        } else {
            // Resources may sit on an ancestor in the page tree instead of on the page itself.
            pdf_obj *res = pdf_dict_get_inheritable(ctx, pageObj, PDF_NAME(Resources));
            if (!pdf_is_dict(ctx, res))
                failure = int(PDFReadError::couldNotReadResources);
            else if (pdf_obj *x = pdf_dict_get(ctx, res, PDF_NAME(XObject)); pdf_is_dict(ctx, x))
                xobjects = pdf_keep_obj(ctx, x);
        }
        count = xobjects ? pdf_dict_len(ctx, xobjects) : 0;
    }
    fz_catch(ctx) failure = int(PDFReadError::couldNotOpenPageDictionary);
    if (failure) {
        pdf_drop_obj(ctx, xobjects);
        return PDFReadError(failure);
    }
    for (int i = 0; i < count; ++i) {
        // Fresh for each entry and outside the fz_try in readXObject, so whatever was stored
        // before an exception can still be released below.
        EntryResult r;
        const char *key = readXObject(ctx, core->doc, xobjects, i, r);
        const QString name = QString::fromUtf8(key ? key : "");
        if (r.isImage && !r.failed && (r.bytes || r.pixmap)) {
            EmbeddedImage image;
            if (r.encoded) {
                unsigned char *data = nullptr;
                const size_t len = fz_buffer_storage(ctx, r.bytes, &data);
                image.kind = EmbeddedImage::Kind::jpg;
                // This constructor copies the bytes, so the MuPDF buffer can go while the receiver
                // keeps the image.
                image.jpg = QByteArray(reinterpret_cast<const char *>(data), qsizetype(len));
            } else {
                image.kind = EmbeddedImage::Kind::raw;
                image.raw = toQImage(ctx, r.pixmap);
            }
            receiver(image, name);
        } else if (r.isImage && r.failed) {
            QString described;
            if (r.readError) {
                described = readErrorName(r.readError);
            } else {
                RawDecodingError e;
                e.code = RawDecodingError::Code(r.rawError);
                // Leaves the optional unset for -1, so that describe() can tell no list from an
                // empty one.
                if (r.filterCount >= 0) {
                    QStringList filters;
                    for (int f = 0; f < r.filterCount; ++f)
                        filters << QString::fromUtf8(r.filters[f]);
                    e.filters = filters;
                }
                e.colorSpace = QString::fromUtf8(r.colorSpaceName);
                described = e.describe();
            }
            QZ_LOG_WARNING(QStringLiteral("Error ") + described);
        }
        // Reached on every path through the loop body; MuPDF's drop functions accept null, so
        // unused pointers need no test.
        fz_drop_buffer(ctx, r.bytes);
        fz_drop_pixmap(ctx, r.pixmap);
    }
    pdf_drop_obj(ctx, xobjects);
    return PDFReadError::none;
}

} // namespace tavrel::pdf
