#include "detail/pagegeometry.h"

namespace tavrel::detail {

int PageGeometry::normalisedRotation(int degrees)
{
    const int quarter = ((degrees % 360) + 360) % 360;
    return (quarter + 45) / 90 * 90 % 360;
}

QSizeF PageGeometry::viewSize() const
{
    const int r = normalisedRotation(rotation);
    const QSizeF turned = (r == 90 || r == 270) ? mediaSize.transposed() : mediaSize;
    return turned * scale;
}

QTransform PageGeometry::pageToView() const
{
    const double w = mediaSize.width();
    const double h = mediaSize.height();
    // First flip y so that the unrotated page reads top-down, then turn it
    // clockwise about the origin and move it back into the positive quadrant.
    QTransform flip(1, 0, 0, -1, 0, h);
    QTransform turn;
    switch (normalisedRotation(rotation)) {
    case 90: // (u, v) -> (h - v, u)
        turn = QTransform(0, 1, -1, 0, h, 0);
        break;
    case 180: // (u, v) -> (w - u, h - v)
        turn = QTransform(-1, 0, 0, -1, w, h);
        break;
    case 270: // (u, v) -> (v, w - u)
        turn = QTransform(0, -1, 1, 0, 0, w);
        break;
    default:
        break;
    }
    QTransform place;
    place.translate(origin.x(), origin.y());
    place.scale(scale, scale);
    return flip * turn * place;
}

QRectF PageGeometry::toView(const QRectF &pageRect) const
{
    return pageToView().mapRect(pageRect.normalized());
}

QPointF PageGeometry::toPage(const QPointF &viewPoint) const
{
    bool invertible = false;
    const QTransform back = pageToView().inverted(&invertible);
    return invertible ? back.map(viewPoint) : QPointF();
}

} // namespace tavrel::detail
