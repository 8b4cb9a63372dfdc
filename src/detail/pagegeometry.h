#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QTransform>

namespace tavrel::detail {

// Where a page stands in a view. Page space is the space of the found
// values and the page text: points of the unrotated media box, origin at
// its lower left, y up. View space is the widget's: pixels from the top
// left, the page turned clockwise by its rotation as a reader sees it and
// drawn at `scale` pixels per point with its top left at `origin`.
struct PageGeometry
{
    QSizeF mediaSize;  // unrotated, in points
    int rotation = 0;  // 0, 90, 180 or 270 (clockwise)
    double scale = 1;  // view pixels per point
    QPointF origin;    // top left of the drawn page in the view

    // The drawn page's size in view pixels.
    QSizeF viewSize() const;
    QRectF viewRect() const { return QRectF(origin, viewSize()); }
    QTransform pageToView() const;
    QRectF toView(const QRectF &pageRect) const;
    QPointF toPage(const QPointF &viewPoint) const;

    static int normalisedRotation(int degrees);
};

} // namespace tavrel::detail
