#pragma once

// Internal: JPEG 2000 (JP2 file) encoding with OpenJPEG.

#include <QByteArray>
#include <QImage>

#include <optional>

namespace tavrel::pdf::detail {

// An opaque image (grey or RGB) as a JP2 file. Quality 1 is lossless; below,
// the single quality layer aims at a signal-to-noise ratio from 30 dB (0) up
// to 50 dB. None when the image is empty or OpenJPEG fails.
std::optional<QByteArray> encodeJpeg2000(const QImage &image, double quality);

} // namespace tavrel::pdf::detail
