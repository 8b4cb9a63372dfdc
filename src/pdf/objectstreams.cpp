#include "pdf/objectstreams_p.h"

// qpdf's C interface: its C++ headers do not build as C++20 under every
// compiler this project is built with.
#include <qpdf/qpdf-c.h>

namespace tavrel::pdf::detail {

namespace {

// One qpdf handle, freed however the packing ends.
class Handle
{
public:
    Handle() : m_data(qpdf_init()) {}
    ~Handle() { qpdf_cleanup(&m_data); }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    qpdf_data get() const { return m_data; }

private:
    qpdf_data m_data;
};

} // namespace

std::optional<QByteArray> packedIntoObjectStreams(const QByteArray &written)
{
    Handle handle;
    qpdf_data pdf = handle.get();
    if (!pdf)
        return std::nullopt;
    qpdf_set_suppress_warnings(pdf, QPDF_TRUE);
    // What MuPDF just wrote must read without repair; a file that needs one
    // is kept exactly as MuPDF made it.
    qpdf_set_attempt_recovery(pdf, QPDF_FALSE);
    if (qpdf_read_memory(pdf, "written", written.constData(), static_cast<unsigned long long>(written.size()), "")
            != QPDF_SUCCESS
        || qpdf_more_warnings(pdf) || qpdf_is_encrypted(pdf))
        return std::nullopt;
    if (qpdf_init_write_memory(pdf) != QPDF_SUCCESS)
        return std::nullopt;
    qpdf_set_object_stream_mode(pdf, qpdf_o_generate);
    // Streams are carried byte for byte: MuPDF compressed them already, and
    // decoding would only cost time and change nothing a reader sees.
    qpdf_set_decode_level(pdf, qpdf_dl_none);
    qpdf_set_compress_streams(pdf, QPDF_FALSE);
    // The same document gives the same bytes, as MuPDF's write does.
    qpdf_set_deterministic_ID(pdf, QPDF_TRUE);
    if (qpdf_write(pdf) != QPDF_SUCCESS || qpdf_more_warnings(pdf))
        return std::nullopt;
    const size_t length = qpdf_get_buffer_length(pdf);
    const unsigned char *bytes = qpdf_get_buffer(pdf);
    if (!bytes || length >= size_t(written.size()))
        return std::nullopt;
    return QByteArray(reinterpret_cast<const char *>(bytes), qsizetype(length));
}

} // namespace tavrel::pdf::detail
