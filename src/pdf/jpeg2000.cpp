/*
 * Encodes a QImage as a JP2 file in memory. The picture is first brought to 8-bit grey or RGB,
 * then its interleaved samples are split into the one plane per component that OpenJPEG works on.
 * The codec pushes its output through callbacks into a growable byte array, which becomes the
 * result. Each OpenJPEG object is owned by a smart pointer, so any step that fails can simply
 * return nothing.
 */
#include "pdf/jpeg2000_p.h"

#include "foundation/log.h"

#include <openjpeg.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace tavrel::pdf::detail {

namespace {

// OpenJPEG writes the JP2 boxes and seeks back to fill in their lengths, so
// the sink is a byte array with a position rather than a plain append.
struct Sink
{
    QByteArray bytes;
    qint64 pos = 0;
};

// Overwrites in place as well as appending: with 100 bytes held and the position at 40, writing 4
// bytes ends at 44 and leaves the size at 100. The array grows only when the end passes it.
OPJ_SIZE_T sinkWrite(void *buffer, OPJ_SIZE_T count, void *user)
{
    auto *sink = static_cast<Sink *>(user);
    const qint64 end = sink->pos + qint64(count);
    if (end > sink->bytes.size())
        sink->bytes.resize(end);
    std::memcpy(sink->bytes.data() + sink->pos, buffer, count);
    sink->pos = end;
    return count;
}

// Moves relative to the current position, backwards too. A move to before the start is refused
// with -1 and leaves the position alone; one past the end grows the array, so the position never
// exceeds its size.
OPJ_OFF_T sinkSkip(OPJ_OFF_T count, void *user)
{
    auto *sink = static_cast<Sink *>(user);
    if (sink->pos + count < 0)
        return -1;
    sink->pos += count;
    if (sink->pos > sink->bytes.size())
        sink->bytes.resize(sink->pos);
    return count;
}

OPJ_BOOL sinkSeek(OPJ_OFF_T to, void *user)
{
    auto *sink = static_cast<Sink *>(user);
    if (to < 0)
        return OPJ_FALSE;
    sink->pos = to;
    if (sink->pos > sink->bytes.size())
        sink->bytes.resize(sink->pos);
    return OPJ_TRUE;
}

void logError(const char *message, void *)
{
    QZ_LOG_DEBUG(QStringLiteral("#pdf openjpeg: ") + QString::fromUtf8(message).trimmed());
}

void ignore(const char *, void *) {}

struct CodecDeleter
{
    void operator()(opj_codec_t *c) const { opj_destroy_codec(c); }
};
struct ImageDeleter
{
    void operator()(opj_image_t *i) const { opj_image_destroy(i); }
};
struct StreamDeleter
{
    void operator()(opj_stream_t *s) const { opj_stream_destroy(s); }
};

} // namespace

std::optional<QByteArray> encodeJpeg2000(const QImage &source, double quality)
{
    if (source.isNull())
        return std::nullopt;
    // Judged by the pixels, not just the format: an RGB picture holding only greys is coded with
    // one component.
    const bool grey = source.isGrayscale();
    // Both formats are packed without alpha, which lets the copy below find a sample at x * comps
    // + c.
    const QImage image = source.convertToFormat(grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    const int width = image.width();
    const int height = image.height();
    const int comps = grey ? 1 : 3;

    opj_image_cmptparm_t parms[3] = {};
    for (int c = 0; c < comps; ++c) {
        parms[c].dx = parms[c].dy = 1;
        parms[c].w = OPJ_UINT32(width);
        parms[c].h = OPJ_UINT32(height);
        parms[c].prec = 8;
        parms[c].sgnd = 0;
    }
    std::unique_ptr<opj_image_t, ImageDeleter> img(
        opj_image_create(OPJ_UINT32(comps), parms, grey ? OPJ_CLRSPC_GRAY : OPJ_CLRSPC_SRGB));
    if (!img)
        return std::nullopt;
    img->x0 = img->y0 = 0;
    img->x1 = OPJ_UINT32(width);
    img->y1 = OPJ_UINT32(height);
    for (int y = 0; y < height; ++y) {
        // Fetched row by row because QImage pads rows to four bytes (5 RGB pixels take 16 bytes,
        // not 15), while the component planes are exactly `width` samples wide.
        const uchar *line = image.constScanLine(y);
        for (int c = 0; c < comps; ++c) {
            OPJ_INT32 *out = img->comps[c].data + qsizetype(y) * width;
            for (int x = 0; x < width; ++x)
                out[x] = line[x * comps + c];
        }
    }

    opj_cparameters_t params;
    opj_set_default_encoder_parameters(&params);
    params.tcp_numlayers = 1;
    params.tcp_mct = comps == 3 ? 1 : 0;
    const double q = std::clamp(quality, 0.0, 1.0);
    if (q >= 1.0) {
        params.irreversible = 0;
        params.tcp_rates[0] = 0; // lossless
        params.cp_disto_alloc = 1;
    } else {
        params.irreversible = 1;
        // A target in dB: quality 0.5 gives 40.
        params.tcp_distoratio[0] = float(30.0 + 20.0 * q);
        params.cp_fixed_quality = 1;
    }
    // Each resolution level halves the image; small images get fewer.
    while (params.numresolution > 1 && (std::min(width, height) >> (params.numresolution - 1)) == 0)
        --params.numresolution;

    std::unique_ptr<opj_codec_t, CodecDeleter> codec(opj_create_compress(OPJ_CODEC_JP2));
    if (!codec)
        return std::nullopt;
    opj_set_error_handler(codec.get(), logError, nullptr);
    opj_set_warning_handler(codec.get(), ignore, nullptr);
    opj_set_info_handler(codec.get(), ignore, nullptr);
    if (!opj_setup_encoder(codec.get(), &params, img.get()))
        return std::nullopt;

    // Declared before the stream, which holds a pointer to it, so it outlives the stream on every
    // return.
    Sink sink;
    std::unique_ptr<opj_stream_t, StreamDeleter> stream(opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE));
    if (!stream)
        return std::nullopt;
    opj_stream_set_user_data(stream.get(), &sink, nullptr);
    opj_stream_set_write_function(stream.get(), sinkWrite);
    opj_stream_set_skip_function(stream.get(), sinkSkip);
    opj_stream_set_seek_function(stream.get(), sinkSeek);
    if (!opj_start_compress(codec.get(), img.get(), stream.get()) || !opj_encode(codec.get(), stream.get())
        || !opj_end_compress(codec.get(), stream.get()))
        return std::nullopt;
    stream.reset(); // flushes what OpenJPEG still buffers
    if (sink.bytes.isEmpty())
        return std::nullopt;
    return sink.bytes;
}

} // namespace tavrel::pdf::detail
