#include "pdf/imagesmoothing_p.h"

extern "C" {
#include <jpeglib.h>
}

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <cmath>
#include <cstdint>
#include <vector>

namespace tavrel::pdf::detail {

namespace {

// Weights are in 1/4096: a sum of a few of them times 255 stays far inside
// 32 bits, and the rounding error of one stays below a grey level.
constexpr int kWeightBits = 12;
constexpr int kOne = 1 << kWeightBits;

// For every destination pixel along one axis, the source pixels it covers
// and how much of each: `first`, `count`, and `count` weights from
// `offset` on, summing to kOne.
struct Taps
{
    std::vector<int> first;
    std::vector<int> count;
    std::vector<int> offset;
    std::vector<std::uint16_t> weight;
    int most = 0;
};

Taps tapsAlong(int from, int to)
{
    Taps taps;
    taps.first.resize(size_t(to));
    taps.count.resize(size_t(to));
    taps.offset.resize(size_t(to));
    // Positions are in 1/to of a source pixel: destination pixel i covers
    // [i * from, (i + 1) * from), source pixel j [j * to, (j + 1) * to).
    for (int i = 0; i < to; ++i) {
        const std::int64_t start = std::int64_t(i) * from;
        const std::int64_t end = start + from;
        const int j0 = int(start / to);
        const int j1 = std::min(from, int((end + to - 1) / to));
        taps.first[size_t(i)] = j0;
        taps.count[size_t(i)] = j1 - j0;
        taps.offset[size_t(i)] = int(taps.weight.size());
        // Rounded as running sums, so every pixel's weights add up exactly.
        std::int64_t covered = 0;
        int given = 0;
        for (int j = j0; j < j1; ++j) {
            covered += std::min(end, std::int64_t(j + 1) * to) - std::max(start, std::int64_t(j) * to);
            const int upTo = int((covered * kOne + from / 2) / from);
            taps.weight.push_back(std::uint16_t(upTo - given));
            given = upTo;
        }
        taps.most = std::max(taps.most, j1 - j0);
    }
    return taps;
}

// One destination row from the source rows it covers, with 4 more bits
// than the samples have. The common shrinks touch two or three rows: those
// loops are written out, so they run over whole vectors.
void blendRows(const unsigned char *const *rows, const std::uint16_t *weights, int count, size_t length,
               std::uint32_t *sum, std::uint16_t *out)
{
    constexpr std::uint32_t kHalf = 1u << (kWeightBits - 5);
    const unsigned char *a = rows[0];
    const std::uint32_t wa = weights[0];
    if (count == 1) {
        for (size_t x = 0; x < length; ++x)
            out[x] = std::uint16_t(a[x] << 4);
        return;
    }
    const unsigned char *b = rows[1];
    const std::uint32_t wb = weights[1];
    if (count == 2) {
        for (size_t x = 0; x < length; ++x)
            out[x] = std::uint16_t((wa * a[x] + wb * b[x] + kHalf) >> (kWeightBits - 4));
        return;
    }
    const unsigned char *c = rows[2];
    const std::uint32_t wc = weights[2];
    if (count == 3) {
        for (size_t x = 0; x < length; ++x)
            out[x] = std::uint16_t((wa * a[x] + wb * b[x] + wc * c[x] + kHalf) >> (kWeightBits - 4));
        return;
    }
    for (size_t x = 0; x < length; ++x)
        sum[x] = wa * a[x] + wb * b[x] + wc * c[x];
    for (int k = 3; k < count; ++k) {
        const unsigned char *r = rows[k];
        const std::uint32_t w = weights[k];
        for (size_t x = 0; x < length; ++x)
            sum[x] += w * r[x];
    }
    for (size_t x = 0; x < length; ++x)
        out[x] = std::uint16_t((sum[x] + kHalf) >> (kWeightBits - 4));
}

// The taps along a row laid out for the column pass: every destination
// pixel takes the same number of source pixels, `most`, its own weights
// padded with zeros (moved left where the row would end), so the pass runs
// without a branch that depends on the pixel.
struct EvenTaps
{
    std::vector<int> first;
    std::vector<std::uint16_t> weight; // `most` a pixel
    int most = 0;
};

EvenTaps evenTaps(const Taps &taps, int from)
{
    EvenTaps even;
    even.most = taps.most;
    const size_t to = taps.first.size();
    even.first.resize(to);
    even.weight.assign(to * size_t(taps.most), 0);
    for (size_t i = 0; i < to; ++i) {
        const int first = std::min(taps.first[i], from - taps.most);
        even.first[i] = first;
        const int skip = taps.first[i] - first;
        for (int t = 0; t < taps.count[i]; ++t)
            even.weight[i * size_t(taps.most) + size_t(skip + t)] = taps.weight[size_t(taps.offset[i] + t)];
    }
    return even;
}

// One destination row from a blended row, pixel by pixel over the columns
// each covers.
template<int Most, int N>
void blendColumnsOf(const std::uint16_t *in, const EvenTaps &taps, int most, int n, unsigned char *out)
{
    constexpr std::uint32_t kHalf = 1u << (kWeightBits + 3);
    const int m = Most ? Most : most;
    const int comps = N ? N : n;
    const size_t w = taps.first.size();
    const std::uint16_t *k = taps.weight.data();
    for (size_t i = 0; i < w; ++i, k += m) {
        const std::uint16_t *s = in + size_t(taps.first[i]) * size_t(comps);
        for (int c = 0; c < comps; ++c) {
            std::uint32_t sum = 0;
            for (int t = 0; t < m; ++t)
                sum += std::uint32_t(k[t]) * s[size_t(t) * size_t(comps) + size_t(c)];
            out[i * size_t(comps) + size_t(c)] = (unsigned char)((sum + kHalf) >> (kWeightBits + 4));
        }
    }
}

using ColumnPass = void (*)(const std::uint16_t *, const EvenTaps &, int, int, unsigned char *);

// Written out for the shrinks of scans to screen and recognition sizes
// (under three times, grey or colour, with alpha or without).
template<int Most>
ColumnPass columnPassFor(int n)
{
    switch (n) {
    case 1:
        return blendColumnsOf<Most, 1>;
    case 2:
        return blendColumnsOf<Most, 2>;
    case 3:
        return blendColumnsOf<Most, 3>;
    case 4:
        return blendColumnsOf<Most, 4>;
    default:
        return blendColumnsOf<Most, 0>;
    }
}

ColumnPass columnPass(int most, int n)
{
    switch (most) {
    case 1:
        return columnPassFor<1>(n);
    case 2:
        return columnPassFor<2>(n);
    case 3:
        return columnPassFor<3>(n);
    case 4:
        return columnPassFor<4>(n);
    default:
        return columnPassFor<0>(n);
    }
}

// What a shrunk image is painted with: the draw device's own fill, and the
// page the hooked device draws on (one drawing at a time on a thread).
std::atomic<decltype(fz_device::fill_image)> g_drawFill{nullptr};
thread_local const fz_device *t_device = nullptr;
thread_local fz_irect t_bounds{};

bool nearly(float v, float to)
{
    return std::fabs(v - to) < 1e-4f;
}

float areaOf(fz_rect r)
{
    return fz_is_empty_rect(r) ? 0.0f : (r.x1 - r.x0) * (r.y1 - r.y0);
}

// Where the draw device would paint the image through `ctm`, snapped out
// to whole pixels as it snaps a scaled image; and the matrix that paints a
// pixmap of `columns` x `rows` there pixel for pixel. False for matrices
// that turn the image other than by quarter turns, or shear it.
bool pixelPlacement(fz_matrix ctm, fz_irect &box, fz_matrix &placed, int &columns, int &rows)
{
    const bool upright = nearly(ctm.b, 0) && nearly(ctm.c, 0);
    const bool quarter = nearly(ctm.a, 0) && nearly(ctm.d, 0);
    if (!upright && !quarter)
        return false;
    const fz_rect area = fz_transform_rect(fz_unit_rect, ctm);
    // As the draw device's grid fitting: an edge within a hair of a pixel
    // boundary stays on it.
    constexpr float kHair = 0.01f;
    box.x0 = int(std::floor(area.x0 + kHair));
    box.y0 = int(std::floor(area.y0 + kHair));
    box.x1 = int(std::ceil(area.x1 - kHair));
    box.y1 = int(std::ceil(area.y1 - kHair));
    const int wide = box.x1 - box.x0;
    const int high = box.y1 - box.y0;
    if (wide <= 0 || high <= 0)
        return false;
    const auto along = [](float v, int length) { return v > 0 ? float(length) : v < 0 ? -float(length) : 0.0f; };
    placed.a = upright ? along(ctm.a, wide) : 0;
    placed.d = upright ? along(ctm.d, high) : 0;
    placed.b = quarter ? along(ctm.b, high) : 0;
    placed.c = quarter ? along(ctm.c, wide) : 0;
    placed.e = float((placed.a > 0 || placed.c > 0) ? box.x0 : box.x1);
    placed.f = float((placed.b > 0 || placed.d > 0) ? box.y0 : box.y1);
    columns = upright ? wide : high;
    rows = upright ? high : wide;
    return true;
}

// A new grey pixmap of w x h; null when there is no memory for it.
fz_pixmap *greyPixmap(fz_context *ctx, int w, int h)
{
    fz_pixmap *pix = nullptr;
    fz_var(pix);
    fz_try(ctx) pix = fz_new_pixmap(ctx, fz_device_gray(ctx), w, h, nullptr, 0);
    fz_catch(ctx) pix = nullptr;
    return pix;
}

struct JpegFailure
{
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void jpegFailed(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegFailure *>(info->err)->jump, 1);
}

void jpegSaysNothing(j_common_ptr, int) {}

// A grey JPEG (the common scan) decoded straight at the smallest scale in
// eighths that still covers `columns` x `rows`: the decoder's scaled inverse
// transform is a smoothing of its own, cheaper than decoding every pixel and
// averaging them after. Null when the image is no such JPEG, no eighth
// smaller than the whole suits, or the decoder fails (MuPDF then decodes it
// as always, and says what is wrong).
fz_pixmap *jpegShrunk(fz_context *ctx, fz_image *image, int columns, int rows)
{
    const fz_compressed_buffer *compressed = fz_compressed_image_buffer(ctx, image);
    if (!compressed || compressed->params.type != FZ_IMAGE_JPEG || !compressed->buffer || image->n != 1
        || image->bpc != 8 || image->colorspace != fz_device_gray(ctx) || image->use_decode || image->use_colorkey
        || image->imagemask)
        return nullptr;
    jpeg_decompress_struct info{};
    JpegFailure failure{};
    info.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = jpegFailed;
    failure.manager.emit_message = jpegSaysNothing;
    fz_pixmap *volatile pix = nullptr;
    if (setjmp(failure.jump)) {
        jpeg_destroy_decompress(&info);
        fz_drop_pixmap(ctx, pix);
        return nullptr;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, compressed->buffer->data, (unsigned long)compressed->buffer->len);
    jpeg_read_header(&info, TRUE);
    bool suits = info.num_components == 1 && info.jpeg_color_space == JCS_GRAYSCALE
                 && int(info.image_width) == image->w && int(info.image_height) == image->h;
    unsigned eighths = 8;
    while (suits && eighths > 1) {
        const auto at = [&](unsigned whole, unsigned e) { return int((whole * e + 7) / 8); };
        if (at(info.image_width, eighths - 1) < columns || at(info.image_height, eighths - 1) < rows)
            break;
        --eighths;
    }
    if (!suits || eighths == 8) {
        jpeg_destroy_decompress(&info);
        return nullptr;
    }
    info.scale_num = eighths;
    info.scale_denom = 8;
    info.out_color_space = JCS_GRAYSCALE;
    jpeg_start_decompress(&info);
    pix = greyPixmap(ctx, int(info.output_width), int(info.output_height));
    if (!pix || info.output_components != 1) {
        jpeg_destroy_decompress(&info);
        fz_drop_pixmap(ctx, pix);
        return nullptr;
    }
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = pix->samples + ptrdiff_t(info.output_scanline) * pix->stride;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return pix;
}

// The image decoded as the draw device decodes it, averaged to `columns` x
// `rows`; null when the decoding does not suit (spot colours, no colours).
// A function of its own: nothing of its caller lives across the fz_try.
[[gnu::noinline]] fz_image *averagedDecoding(fz_context *ctx, fz_image *image, fz_matrix ctm, int columns, int rows)
{
    fz_pixmap *decoded = jpegShrunk(ctx, image, columns, rows);
    if (!decoded)
        decoded = fz_get_pixmap_from_image(ctx, image, nullptr, &ctm, nullptr, nullptr);
    fz_pixmap *averaged = nullptr;
    fz_image *result = nullptr;
    fz_var(averaged);
    fz_var(result);
    fz_try(ctx)
    {
        if (decoded->colorspace && !decoded->seps && decoded->w >= columns && decoded->h >= rows) {
            // Within a pixel of the size it lands at, the last column or row
            // is left out rather than the whole image averaged again.
            if (decoded->w - columns <= 1 && decoded->h - rows <= 1) {
                const fz_irect kept{0, 0, columns, rows};
                averaged = fz_new_pixmap_from_pixmap(ctx, decoded, &kept);
            } else {
                averaged = areaAveraged(ctx, decoded, columns, rows);
            }
            result = fz_new_image_from_pixmap(ctx, averaged, nullptr);
        }
    }
    fz_always(ctx)
    {
        fz_drop_pixmap(ctx, averaged);
        fz_drop_pixmap(ctx, decoded);
    }
    fz_catch(ctx) fz_rethrow(ctx);
    return result;
}

// Decodes the image as the draw device would and averages it down to the
// pixels it lands on; null when the draw device is to draw it itself.
fz_image *averagedImage(fz_context *ctx, fz_device *dev, fz_image *image, fz_matrix ctm, fz_matrix &placed)
{
    fz_irect box;
    int columns = 0;
    int rows = 0;
    if (!pixelPlacement(ctm, box, placed, columns, rows))
        return nullptr;
    // Only a shrink is smoothed, as the draw device smooths.
    if (columns >= image->w || rows >= image->h)
        return nullptr;
    // Mostly clipped away (a tile of a large picture, a zoomed view): the
    // draw device decodes only the part in sight.
    const fz_rect footprint = fz_rect_from_irect(box);
    const fz_rect seen = fz_intersect_rect(
        fz_intersect_rect(footprint, fz_rect_from_irect(t_bounds)), fz_device_current_scissor(ctx, dev));
    if (areaOf(seen) < 0.5f * areaOf(footprint))
        return nullptr;
    return averagedDecoding(ctx, image, ctm, columns, rows);
}

void fillImage(fz_context *ctx, fz_device *dev, fz_image *image, fz_matrix ctm, float alpha, fz_color_params params)
{
    const auto drawFill = g_drawFill.load();
    fz_matrix placed = ctm;
    fz_image *averaged = nullptr;
    if (dev == t_device && alpha == 1.0f && !image->scalable && !image->imagemask)
        averaged = averagedImage(ctx, dev, image, ctm, placed);
    if (!averaged) {
        drawFill(ctx, dev, image, ctm, alpha, params);
        return;
    }
    fz_try(ctx) drawFill(ctx, dev, averaged, placed, alpha, params);
    fz_always(ctx) fz_drop_image(ctx, averaged);
    fz_catch(ctx) fz_rethrow(ctx);
}

} // namespace

namespace {

// Runs between MuPDF's calls, so no C++ exception crosses its frames.
bool averageInto(const fz_pixmap *src, fz_pixmap *out) noexcept
{
    try {
        const int n = src->n;
        const EvenTaps across = evenTaps(tapsAlong(src->w, out->w), src->w);
        const ColumnPass blendColumns = columnPass(across.most, n);
        const Taps down = tapsAlong(src->h, out->h);
        const size_t length = size_t(src->w) * size_t(n);
        std::vector<std::uint16_t> blended(length);
        std::vector<std::uint32_t> sum(down.most > 3 ? length : 0);
        std::vector<const unsigned char *> rows(size_t(down.most));
        for (int y = 0; y < out->h; ++y) {
            const int first = down.first[size_t(y)];
            const int count = down.count[size_t(y)];
            for (int k = 0; k < count; ++k)
                rows[size_t(k)] = src->samples + ptrdiff_t(first + k) * src->stride;
            blendRows(rows.data(), down.weight.data() + down.offset[size_t(y)], count, length, sum.data(),
                      blended.data());
            blendColumns(blended.data(), across, across.most, n, out->samples + ptrdiff_t(y) * out->stride);
        }
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

fz_pixmap *areaAveraged(fz_context *ctx, const fz_pixmap *src, int w, int h)
{
    fz_pixmap *out = fz_new_pixmap(ctx, src->colorspace, w, h, nullptr, src->alpha);
    out->xres = src->xres;
    out->yres = src->yres;
    if (!averageInto(src, out)) {
        fz_drop_pixmap(ctx, out);
        fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory averaging an image");
    }
    return out;
}

void smoothShrunkImages(fz_device *dev, fz_irect bounds)
{
    // Every draw device fills with the same function: the first one met is
    // kept to paint with.
    auto expected = decltype(fz_device::fill_image){nullptr};
    if (dev->fill_image != fillImage)
        g_drawFill.compare_exchange_strong(expected, dev->fill_image);
    dev->fill_image = fillImage;
    t_device = dev;
    t_bounds = bounds;
}

} // namespace tavrel::pdf::detail
