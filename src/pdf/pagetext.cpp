/*
 * Joins the boxes of a text range into one rectangle.
 */
#include "pdf/pagetext.h"

namespace tavrel::pdf {

QRectF PageText::boundsForRange(int start, int length) const
{
    QRectF result;
    if (start < 0 || length <= 0 || start >= int(unitBoxes.size()))
        return result;
    // With 10 boxes, start 8 and length 5 cover units 8 and 9.
    const int end = std::min(int(unitBoxes.size()), start + length);
    for (int i = start; i < end; ++i) {
        const QRectF &r = unitBoxes[size_t(i)];
        if (r.isNull())
            continue;
        result = result.isNull() ? r : result.united(r);
    }
    return result;
}

} // namespace tavrel::pdf
