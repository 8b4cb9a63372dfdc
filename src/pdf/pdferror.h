#pragma once

#include <QString>

namespace tavrel::pdf {

enum class PdfErrorCode {
    none,
    empty,           // no bytes at all
    notPdf,          // bytes that do not start a PDF
    damaged,         // a PDF that cannot be read even after repair
    encrypted,       // needs a password we do not have
    tooLarge,        // beyond the limits this layer accepts from outside
    io,              // a file that cannot be read or written
    outOfMemory,
    invalidArgument, // a page index, size or value out of range
    notArchivable,   // content that an archival (PDF/A) file cannot hold
};

// What went wrong, for the caller to show or log. The message never holds
// document content, only the kind of fault and MuPDF's diagnosis.
struct PdfError
{
    PdfErrorCode code = PdfErrorCode::none;
    QString message;

    explicit operator bool() const { return code != PdfErrorCode::none; }
};

} // namespace tavrel::pdf
