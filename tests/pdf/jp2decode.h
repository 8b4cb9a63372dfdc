#pragma once

#include <QByteArray>
#include <QImage>

namespace pdftest {

// A JP2 file decoded by OpenJPEG itself into an 8-bit grey or RGB image;
// null when OpenJPEG cannot read it.
QImage decodeJp2(const QByteArray &bytes);

} // namespace pdftest
