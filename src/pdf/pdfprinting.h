#pragma once

#include <QByteArray>

class QPagedPaintDevice;

namespace tavrel::pdf {

// Draws every page of a PDF onto a paged device (a printer), one sheet per
// page, each scaled to fit the sheet and drawn at the device's resolution,
// at most maxDpi. False when the bytes are no readable PDF or the device
// cannot be painted on.
bool drawPdfPages(QPagedPaintDevice &device, const QByteArray &pdf, int maxDpi = 300);

} // namespace tavrel::pdf
