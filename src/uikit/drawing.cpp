/*
 * Finds icons by name, paints and recolours images, and places or searches child widgets. An icon
 * comes from the desktop theme or, failing that, from a vector path rendered at three sizes. The
 * packing functions use the same rounding setters as single moves, so packed children land on
 * whole pixels. The image cache in imageWithColor is shared between calls and guarded by a mutex;
 * the widget functions work on live widgets and belong to the GUI thread.
 */
#include "uikit/drawing.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPixmap>

#include <optional>

#include <cmath>

namespace tavrel::uikit {

namespace {

double nearest(double v)
{
    return std::round(v);  // halves away from zero
}

} // namespace

namespace {

// The kit's own symbols, drawn black on a 16-point grid; tinting gives them
// their colour. They stand in for the symbol pictures of the documents where
// the icon theme has none.
std::optional<QPainterPath> symbolPath(const QString &name)
{
    QPainterPath path;
    if (name == u"arrowtriangle.down.fill") {
        path.moveTo(2, 4);
        path.lineTo(14, 4);
        path.lineTo(8, 13);
    } else if (name == u"arrowtriangle.up.fill") {
        path.moveTo(2, 12);
        path.lineTo(14, 12);
        path.lineTo(8, 3);
    } else if (name == u"document.fill") {
        path.moveTo(3, 1);
        path.lineTo(9.5, 1);
        path.lineTo(13, 4.5);
        path.lineTo(13, 15);
        path.lineTo(3, 15);
    } else if (name == u"star.fill") {
        // Ten points 36 degrees apart alternate between radius 7 and 3. The first angle is -90
        // degrees, which with y growing downwards is the top: (8, 1.5).
        for (int i = 0; i < 10; ++i) {
            const double r = i % 2 == 0 ? 7.0 : 3.0;
            const double a = -M_PI / 2 + i * M_PI / 5;
            const QPointF pt(8 + r * std::cos(a), 8.5 + r * std::sin(a));
            i == 0 ? path.moveTo(pt) : path.lineTo(pt);
        }
    } else if (name == u"sidebar.right") {
        path.addRoundedRect(QRectF(1, 2.5, 14, 11), 1.5, 1.5);
        // The path's default odd-even filling makes this inner rectangle a hole, leaving a frame
        // whose right part, from x 9.5 to 15, is solid.
        path.addRect(QRectF(2.5, 4, 7, 8));
    } else if (name == u"paperclip") {
        QPainterPath line;
        line.moveTo(10.5, 4.5);
        line.lineTo(10.5, 11);
        line.arcTo(QRectF(5.5, 8.5, 5, 5), 0, -180);
        line.lineTo(5.5, 3.8);
        line.arcTo(QRectF(5.5, 2.2, 3.2, 3.2), 180, -180);
        line.lineTo(8.7, 10.5);
        // symbolIcon fills paths, so the open wire first has to become the outline of a stroke 1.3
        // wide.
        QPainterPathStroker stroker;
        stroker.setWidth(1.3);
        stroker.setCapStyle(Qt::RoundCap);
        path = stroker.createStroke(line);
    } else {
        return std::nullopt;
    }
    path.closeSubpath();
    return path;
}

QIcon symbolIcon(const QPainterPath &path)
{
    QIcon icon;
    for (int side : {16, 32, 64}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(side / 16.0, side / 16.0);
        p.fillPath(path, Qt::black);
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

QIcon kitIcon(const QString &name)
{
    // Names outside this table go to the theme unchanged, so a theme name such as "go-down" works
    // directly too. A name that neither theme nor kit knows ends as a null icon.
    static const QHash<QString, QString> themeNames{
        {QStringLiteral("arrowtriangle.down.fill"), QStringLiteral("go-down")},
        {QStringLiteral("arrowtriangle.up.fill"), QStringLiteral("go-up")},
        {QStringLiteral("document.fill"), QStringLiteral("text-x-generic")},
        {QStringLiteral("paperclip"), QStringLiteral("mail-attachment")},
        {QStringLiteral("star.fill"), QStringLiteral("starred")},
        {QStringLiteral("sidebar.right"), QStringLiteral("view-right-pane")},
    };
    // The desktop's icon theme first; the kit's own shapes where the theme
    // has none (and always in headless runs, which have no theme).
    const QIcon themed = QIcon::fromTheme(themeNames.value(name, name));
    if (!themed.isNull())
        return themed;
    if (const std::optional<QPainterPath> path = symbolPath(name))
        return symbolIcon(*path);
    return QIcon();
}

void drawProportional(QPainter &painter, const QImage &image, const QRectF &rect, bool scale,
                      QPainter::CompositionMode mode)
{
    if (image.isNull() || rect.isEmpty())
        return;
    const QSizeF size = image.deviceIndependentSize();
    QSizeF fitted;
    // The comparison of aspect ratios tells which side limits. A 200x100 image in a 100x100
    // rectangle has 1 < 2, so the width rules and it becomes 100x50, placed 25 below the top.
    if (rect.width() / rect.height() < size.width() / size.height())
        fitted = QSizeF(rect.width(), rect.width() * size.height() / size.width());
    else
        fitted = QSizeF(rect.height() * size.width() / size.height(), rect.height());
    // Without scale an image may shrink but not grow: 40x20 in a 100x100 rectangle is first fitted
    // to 100x50 and then falls back to 40x20.
    if (!scale)
        fitted = QSizeF(std::min(fitted.width(), size.width()), std::min(fitted.height(), size.height()));
    const QRectF target(rect.x() + (rect.width() - fitted.width()) / 2, rect.y() + (rect.height() - fitted.height()) / 2,
                        fitted.width(), fitted.height());
    painter.save();
    painter.setCompositionMode(mode);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target.toAlignedRect(), image);
    painter.restore();
}

// Keeps the left and right ends, each offset wide, at their own width and repeats the image's
// middle between them; heights are stretched to the rectangle. With an image 30 wide, offset 12
// and a rectangle 100 wide, the middle is 6 wide and 76 must be filled: 12 whole copies and a rest
// of 4, which is cut from the middle and not squeezed.
void drawTiled(QPainter &painter, const QImage &image, const QRectF &rect, float offset)
{
    const float iw = float(image.width());
    const float ih = float(image.height());
    const float o = offset;
    const float x = float(rect.x()), y = float(rect.y()), w = float(rect.width()), h = float(rect.height());
    painter.drawImage(QRectF(x, y, o, h), image, QRectF(0, 0, o, ih));
    const float t = iw - 2 * o;
    const float m = w - 2 * o;
    if (t > 0) {
        const int n = int(m / t);
        float pos = x + o;
        for (int i = 0; i < n; ++i, pos += t)
            painter.drawImage(QRectF(pos, y, t, h), image, QRectF(o, 0, t, ih));
        const float r = m - float(n) * t;
        if (r > 0)
            painter.drawImage(QRectF(pos, y, r, h), image, QRectF(o, 0, r, ih));
    }
    painter.drawImage(QRectF(x + w - o, y, o, h), image, QRectF(iw - o, 0, o, ih));
}

QImage imageWithAlpha(const QImage &image, double alpha)
{
    QImage out(image.size(), QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(image.devicePixelRatio());
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setOpacity(alpha);
    p.drawImage(0, 0, image);
    return out;
}

QImage imageWithColor(const QImage &image, const QColor &color, const QString &name)
{
    static QMutex lock;
    static QHash<QString, QHash<QString, QImage>> cache;
    // The key holds colour and pixel size, for instance "#ff0000ff-{32, 32}", but nothing of the
    // picture's content, so one name must stand for one picture. Entries stay for the life of the
    // process.
    const QString inner = colorKey(color) + u'-' + QStringLiteral("{%1, %2}").arg(image.width()).arg(image.height());
    if (!name.isEmpty()) {
        QMutexLocker guard(&lock);
        auto it = cache.constFind(name);
        if (it != cache.cend() && it->contains(inner))
            return it->value(inner);
    }
    QImage out(image.size(), QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(image.devicePixelRatio());
    out.fill(color);
    QPainter p(&out);
    // DestinationIn keeps the filled colour as far as the image is opaque, so the image's alpha
    // counts and its own colours don't.
    p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    p.drawImage(0, 0, image);
    p.end();
    if (!name.isEmpty()) {
        QMutexLocker guard(&lock);
        cache[name].insert(inner, out);
    }
    return out;
}

QString colorKey(const QColor &color)
{
    const QColor c = color.toRgb();
    // Half opacity is 127.5 and ends as 7f, where rounding would give 80.
    auto part = [](float v) { return int(v * 255.0f); };
    return QString::asprintf("#%02x%02x%02x%02x", part(c.redF()), part(c.greenF()), part(c.blueF()),
                             part(c.alphaF()));
}

void setX(QWidget *view, double x)
{
    view->move(int(nearest(x)), view->y());
}

void setY(QWidget *view, double y)
{
    view->move(view->x(), int(nearest(y)));
}

void setRight(QWidget *view, double right)
{
    // The current width goes into the position, so set the width before the right edge; the same
    // holds for the centre setters and their sizes.
    view->move(int(nearest(right - view->width())), view->y());
}

void setHeight(QWidget *view, double height)
{
    view->resize(view->width(), int(std::ceil(height)));
}

void setWidth(QWidget *view, double width)
{
    // Widgets have whole-pixel sizes; a width is never rounded up.
    view->resize(int(width), view->height());
}

void setCenterX(QWidget *view, double x)
{
    view->move(int(nearest(x - view->width() * 0.5)), view->y());
}

void setCenterY(QWidget *view, double y)
{
    view->move(view->x(), int(nearest(y - view->height() * 0.5)));
}

void setStretch(QWidget *view, bool stretch)
{
    view->setSizePolicy(stretch ? QSizePolicy::Expanding : QSizePolicy::Fixed,
                        stretch ? QSizePolicy::Expanding : QSizePolicy::Fixed);
}

namespace {

// Asking isHidden() and not isVisible() lets children count even while the parent itself isn't
// shown yet. The order is that of children(), which raise() and lower() change; separate windows
// such as dialogs are left out.
QList<QWidget *> visibleChildren(QWidget *view)
{
    QList<QWidget *> out;
    for (QObject *child : view->children())
        if (auto *w = qobject_cast<QWidget *>(child); w && !w->isWindow() && !w->isHidden())
            out.append(w);
    return out;
}

} // namespace

double packVertically(QWidget *view, double gap, double top, double bottom)
{
    const QList<QWidget *> children = visibleChildren(view);
    double total = top;
    for (QWidget *w : children)
        total = nearest(total + w->height() + gap);
    // The loop added a gap after the last child too, so one is taken off. Heights 20 and 30 with
    // gap 4, top 8 and bottom 8 run 8, 32, 66 and give 70, with the children at 8 and 32.
    setHeight(view, nearest(total - gap + bottom));
    double y = top;
    for (QWidget *w : children) {
        setY(w, y);
        y += nearest(w->height() + gap);
    }
    return view->height();
}

double packHorizontally(QWidget *view, double gap, double left)
{
    double x = left;
    for (QWidget *w : visibleChildren(view)) {
        setX(w, x);
        x += nearest(w->width() + gap);
    }
    // The width leaves out the trailing gap that the returned x still includes: widths 10 and 20
    // with gap 5 give a width of 35 and return 40.
    setWidth(view, nearest(std::max(x - gap, 0.0)));
    return x;
}

// Searches depth first, starting with the view itself. The name must match exactly, namespace
// included, and objects of a subclass don't count.
QWidget *findSubViewByClassName(QWidget *view, const QString &className)
{
    if (!view)
        return nullptr;
    if (QString::fromLatin1(view->metaObject()->className()) == className)
        return view;
    for (QObject *child : view->children())
        if (auto *w = qobject_cast<QWidget *>(child))
            if (QWidget *found = findSubViewByClassName(w, className))
                return found;
    return nullptr;
}

void removeAllSubviews(QWidget *view)
{
    for (;;) {
        // The list is fetched anew each round, because deleting one child may delete others and
        // leave stale pointers in a saved list.
        QList<QWidget *> children = view->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
        if (children.isEmpty())
            return;
        delete children.back();
    }
}

bool isFirstResponder(const QWidget *view)
{
    return view && view->window() && view->window()->focusWidget() == view && view->hasFocus();
}

QString showSubviews(const QWidget *view, const QString &indent)
{
    if (!view)
        return QString();
    QString out = indent + QString::fromLatin1(view->metaObject()->className()) + u'\n';
    for (QObject *child : view->children())
        if (auto *w = qobject_cast<QWidget *>(child))
            out += showSubviews(w, indent + u'\t');
    return out;
}

} // namespace tavrel::uikit
