#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QWidget>

namespace tavrel::uikit {

// An icon by name: the freedesktop icon theme first, then the kit's bundled
// shapes. Symbol names ("arrowtriangle.down.fill", "document.fill", ...) map
// to theme names ("go-down", "text-x-generic", ...).
QIcon kitIcon(const QString &name);

// Images. Drawing goes into the painter's device; y grows downwards.
void drawProportional(QPainter &painter, const QImage &image, const QRectF &rect, bool scale = false,
                      QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver);
void drawTiled(QPainter &painter, const QImage &image, const QRectF &rect, float offset = 12.0f);
QImage imageWithAlpha(const QImage &image, double alpha);
// The image's shape in one colour. Copies of named images are cached, so
// asking twice gives the same image.
QImage imageWithColor(const QImage &image, const QColor &color, const QString &name = QString());

// "#rrggbbaa" of the colour in sRGB, components truncated.
QString colorKey(const QColor &color);

// View geometry: positions round to whole points (halves away from zero),
// heights round up, widths are taken exactly.
void setX(QWidget *view, double x);
void setY(QWidget *view, double y);
void setRight(QWidget *view, double right);
void setHeight(QWidget *view, double height);
void setWidth(QWidget *view, double width);
void setCenterX(QWidget *view, double x);
void setCenterY(QWidget *view, double y);
void setStretch(QWidget *view, bool stretch);
// Visible children one below the other from the top; returns the new height.
double packVertically(QWidget *view, double gap, double top, double bottom = 0);
// Visible children side by side from the left; returns the x after the last gap.
double packHorizontally(QWidget *view, double gap = 0, double left = 0);

QWidget *findSubViewByClassName(QWidget *view, const QString &className);
void removeAllSubviews(QWidget *view);
bool isFirstResponder(const QWidget *view);
QString showSubviews(const QWidget *view, const QString &indent = QString());

template <class T>
T *ancestorOrSelf(QWidget *view)
{
    for (QWidget *w = view; w; w = w->parentWidget())
        if (auto *t = qobject_cast<T *>(w))
            return t;
    return nullptr;
}

template <class T>
T *descendantOrSelf(QWidget *view)
{
    if (!view)
        return nullptr;
    if (auto *t = qobject_cast<T *>(view))
        return t;
    for (QObject *child : view->children())
        if (auto *w = qobject_cast<QWidget *>(child))
            if (T *found = descendantOrSelf<T>(w))
                return found;
    return nullptr;
}

} // namespace tavrel::uikit
