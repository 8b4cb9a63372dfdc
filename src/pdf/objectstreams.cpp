#include "pdf/objectstreams_p.h"

// qpdf's own pointer type is on its way out: only std::shared_ptr is used.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <exception>

namespace tavrel::pdf::detail {

namespace {

// Below this many objects the packing saves too little to pay for a
// second parse.
constexpr int kFewObjects = 64;

} // namespace

std::optional<QByteArray> packedIntoObjectStreams(const QByteArray &written)
{
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        // What MuPDF just wrote must read without repair; a file that
        // needs one is kept exactly as MuPDF made it.
        pdf.setAttemptRecovery(false);
        pdf.processMemoryFile("written", written.constData(), size_t(written.size()));
        if (pdf.isEncrypted() || pdf.anyWarnings() || pdf.getObjectCount() < size_t(kFewObjects))
            return std::nullopt;
        QPDFWriter writer(pdf);
        writer.setOutputMemory();
        writer.setObjectStreamMode(qpdf_o_generate);
        // Streams are carried byte for byte: MuPDF compressed them already,
        // and decoding would only cost time and change nothing a reader sees.
        writer.setDecodeLevel(qpdf_dl_none);
        writer.setCompressStreams(false);
        // The same document gives the same bytes, as MuPDF's write does.
        writer.setDeterministicID(true);
        writer.write();
        if (pdf.anyWarnings())
            return std::nullopt;
        const auto buffer = writer.getBufferSharedPointer();
        if (!buffer || buffer->getSize() >= size_t(written.size()))
            return std::nullopt;
        return QByteArray(reinterpret_cast<const char *>(buffer->getBuffer()), qsizetype(buffer->getSize()));
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

} // namespace tavrel::pdf::detail
