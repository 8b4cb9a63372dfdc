#pragma once

#include "pdf/smartimage.h"
#include "pdf/smartpdfpageerror.h"
#include "pdf/smartpdfsqueezemode.h"

#include <QSizeF>

#include <optional>

namespace tavrel::pdf {

class SmartPDFPage;
struct SmartPDFPageMeta;

// Recompression of page images and the images handed to text recognition.
// Only the squeeze mode's dpi and quality take part.
namespace SmartImageOptimizer {

// The page rendered at the mode's dpi, then encoded as below; none (after a
// warning) when the page cannot be rendered.
std::optional<SmartImageMeta> optimizeImage(const SmartPDFPage &page, const SmartPDFSqueezeMode &squeeze);
// Reduced to the mode's dpi when finer, then the smaller of PNG and JPEG at
// the mode's quality; without a mode the image unchanged.
SmartImageMeta optimizeImage(const SmartImage &image, const SmartPDFSqueezeMode *squeeze);
// The image resampled to `dpi`, keeping its logical size.
SmartImage smartImageTransform(const SmartImage &image, int dpi);
// The page's media box rendered at `dpi` with its rotation, as an image
// whose logical size is the page's size in points.
SmartImage renderImage(const SmartPDFPage &page, int dpi, SmartPDFPageError *error = nullptr);

// The image text recognition reads: the original image (turned by the
// meta's rotation) or else the original page rendered for recognition.
std::optional<SmartImage> smartOCRImage(const SmartPDFPageMeta &meta);
SmartImage smartOCRImage(const SmartPDFPage &page);

QSizeF scaledSize(const QSizeF &size, int fromDpi, int toDpi);

// Logs the sizes of an image's encodings (a diagnostic).
void dumpImageInfo(const std::optional<SmartImage> &image, double quality);

} // namespace SmartImageOptimizer

} // namespace tavrel::pdf
