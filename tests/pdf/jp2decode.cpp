/*
 * Decodes a JP2 held in memory by giving OpenJPEG three callbacks over one shared cursor, then
 * packs the separate component planes into a QImage. The callbacks move Source::pos, so the byte
 * array and the Source must outlive the stream.
 */
#include "jp2decode.h"

#include <openjpeg.h>

#include <algorithm>
#include <cstring>

namespace pdftest {

namespace {

struct Source
{
    const QByteArray *bytes;
    qint64 pos = 0;
};

OPJ_SIZE_T readFn(void *buffer, OPJ_SIZE_T count, void *user)
{
    auto *s = static_cast<Source *>(user);
    const qint64 left = s->bytes->size() - s->pos;
    // OpenJPEG takes -1, not 0, as the end of the data.
    if (left <= 0)
        return OPJ_SIZE_T(-1);
    const qint64 n = std::min<qint64>(left, qint64(count));
    std::memcpy(buffer, s->bytes->constData() + s->pos, size_t(n));
    s->pos += n;
    return OPJ_SIZE_T(n);
}

OPJ_OFF_T skipFn(OPJ_OFF_T count, void *user)
{
    auto *s = static_cast<Source *>(user);
    // The position may pass the end here; the next read then finds nothing left and reports the
    // end.
    s->pos += count;
    return count;
}

OPJ_BOOL seekFn(OPJ_OFF_T to, void *user)
{
    static_cast<Source *>(user)->pos = to;
    return OPJ_TRUE;
}

} // namespace

QImage decodeJp2(const QByteArray &bytes)
{
    Source src{&bytes};
    opj_stream_t *stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE);
    // No free function is given, since src lives on this function's stack.
    opj_stream_set_user_data(stream, &src, nullptr);
    opj_stream_set_user_data_length(stream, OPJ_UINT64(bytes.size()));
    opj_stream_set_read_function(stream, readFn);
    opj_stream_set_skip_function(stream, skipFn);
    opj_stream_set_seek_function(stream, seekFn);
    opj_codec_t *codec = opj_create_decompress(OPJ_CODEC_JP2);
    opj_dparameters_t params;
    opj_set_default_decoder_parameters(&params);
    opj_setup_decoder(codec, &params);
    opj_image_t *image = nullptr;
    QImage out;
    if (opj_read_header(stream, codec, &image) && opj_decode(codec, stream, image) && opj_end_decompress(codec, stream)) {
        const int w = int(image->comps[0].w), h = int(image->comps[0].h);
        const int n = int(image->numcomps);
        out = QImage(w, h, n == 1 ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
        // Each component is a plane of its own, interleaved here: in RGB, component 1 of pixel x =
        // 2 goes to byte 7 of its row. A fourth component is dropped.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < std::min(n, 3); ++c)
                    out.scanLine(y)[x * (n == 1 ? 1 : 3) + c] = uchar(image->comps[c].data[y * w + x]);
    }
    // The image can still be null when the header was refused; OpenJPEG accepts that.
    opj_image_destroy(image);
    opj_destroy_codec(codec);
    opj_stream_destroy(stream);
    return out;
}

} // namespace pdftest
