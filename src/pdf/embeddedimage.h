#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tavrel::pdf {

class SmartPDFPage;

// One image taken out of a page: JPEG (or JPEG 2000) bytes as the stream
// holds them, or a decoded bitmap (converted to RGB or grey).
struct EmbeddedImage
{
    enum class Kind { jpg, raw };
    Kind kind = Kind::raw;
    QByteArray jpg;
    QImage raw;
};

enum class PDFReadError {
    none,
    couldNotOpenPage,
    couldNotGetPageReference,
    couldNotOpenPageDictionary,
    couldNotReadResources,
    cannotCopyData,
};

struct RawDecodingError
{
    enum class Code {
        noColorSpace,
        unknownColorSpace,
        cannotConstructImage,
        cannotReadSize,
        cannotReadBitsPerComponent,
        corruptColorSpace,
        noLookupTable,
    };
    Code code = Code::cannotConstructImage;
    std::optional<QStringList> filters; // noColorSpace
    QString colorSpace;                 // unknownColorSpace
    QString describe() const;
};

// Outside PDFs may declare any image: beyond this the image is refused.
constexpr double kMaxEmbeddedImagePixels = 100.0 * 1000 * 1000;

// Hands each image of the page's XObject resources to `receiver` with its
// resource name; forms are not descended into. An image that cannot be read
// is logged ("Error ...") and skipped. Returns a page-level failure, before
// any image was delivered, or none.
PDFReadError extractImages(const SmartPDFPage &page,
                           const std::function<void(const EmbeddedImage &, const QString &)> &receiver);

} // namespace tavrel::pdf
