/*
 * Three form widgets and the lookups behind one of them: a text field that reports an edit on
 * focus loss, a container that swaps its content and resizes the window to suit, and a segmented
 * picker for the kind of document. The picker keeps selection, hover, press and keyboard cursor as
 * separate states, and painting reads them all. Mouse release and the choosing keys only emit
 * onSelect(); the highlight moves when the owner answers with setSelectedSegment().
 */
#include "uikit/formcontrols.h"

#include <QFocusEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include "uikit/drawing.h"

namespace tavrel::uikit {

// --- lazy text field ---

QzLazyTextField::QzLazyTextField(const QString &placeholderKey, std::function<void(const QString &)> onCommit,
                                 QWidget *parent)
    : QLineEdit(parent), m_placeholderKey(placeholderKey), m_onCommit(std::move(onCommit))
{
    setFocusPolicy(Qt::StrongFocus);
    localize();
}

void QzLazyTextField::localize()
{
    setPlaceholderText(localizedStringOrKey(m_placeholderKey));
    // Replaced only while empty or still the raw key, so a name the owner gave the field is kept.
    if (accessibleName().isEmpty() || accessibleName() == m_placeholderKey)
        setAccessibleName(placeholderText());
}

void QzLazyTextField::focusInEvent(QFocusEvent *event)
{
    m_originalText = text();
    QLineEdit::focusInEvent(event);
}

void QzLazyTextField::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    const QString now = text();
    // Both sides are put in form C, so "é" typed as one character or as "e" plus a combining
    // accent counts as no change. The callback still gets the text as it stands, not normalized.
    if (now.normalized(QString::NormalizationForm_C) != m_originalText.normalized(QString::NormalizationForm_C) &&
        m_onCommit)
        m_onCommit(now);
    // The new baseline keeps a second focus loss from reporting the same edit again.
    m_originalText = now;
}

// --- extension view ---

ExtensionView::ExtensionView(QWidget *parent) : QWidget(parent) {}

void ExtensionView::setContainerViewController(QWidget *controller)
{
    m_controller = controller;
    if (controller)
        show(controller);
}

void ExtensionView::setContainerView(QWidget *view)
{
    m_view = view;
    if (view)
        show(view);
}

void ExtensionView::show(QWidget *content)
{
    QWidget *win = window();
    if (win && win != this && win->isWindow()) {
        // Grow or shrink the window by the difference of the content sizes,
        // its top edge staying where it is (Qt's y grows downwards, so the
        // origin stays).
        const QSize wanted = content->size();
        // Must be measured before setGeometry() below overwrites the content's own size. Content
        // of 400x300 in a 300x200 view gives 100x100, so a 500x400 window becomes 600x500.
        const QSize delta = wanted - size();
        win->resize(win->size() + delta);
    }
    for (QObject *child : children())
        if (auto *w = qobject_cast<QWidget *>(child); w && w != content)
            w->setParent(nullptr);
    content->setParent(this);
    content->setGeometry(rect());
    tavrel::uikit::localize(content);
    // Needed because setParent() hides a widget even if it was visible before.
    content->QWidget::show();
    m_shown = content;
}

void ExtensionView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_shown)
        m_shown->setGeometry(rect());
}

// --- document kind ---

std::optional<DoctypeSegment> doctypeSegmentFromRaw(int raw)
{
    // The bounds follow the enum's values 0 to 2; a new kind needs the upper one raised.
    if (raw >= 0 && raw <= 2)
        return DoctypeSegment(raw);
    return std::nullopt;
}

QList<DoctypeSegment> allDoctypeSegments()
{
    return {DoctypeSegment::debit, DoctypeSegment::credit, DoctypeSegment::document};
}

QString segmentTitle(DoctypeSegment segment)
{
    // With no default label the compiler can warn about an unhandled kind. document leaves the
    // switch to share the final return, as in the two lookups below.
    switch (segment) {
    case DoctypeSegment::debit:
        return localizedStringOrKey(QStringLiteral("inout.debit"));
    case DoctypeSegment::credit:
        return localizedStringOrKey(QStringLiteral("inout.credit"));
    case DoctypeSegment::document:
        break;
    }
    return localizedStringOrKey(QStringLiteral("inout.document"));
}

QIcon segmentImage(DoctypeSegment segment)
{
    switch (segment) {
    case DoctypeSegment::debit:
        return kitIcon(QStringLiteral("arrowtriangle.down.fill"));
    case DoctypeSegment::credit:
        return kitIcon(QStringLiteral("arrowtriangle.up.fill"));
    case DoctypeSegment::document:
        break;
    }
    return kitIcon(QStringLiteral("document.fill"));
}

QColor segmentColor(DoctypeSegment segment)
{
    switch (segment) {
    case DoctypeSegment::debit:
        return QColor::fromRgbF(0.7743f, 0.0f, 0.0529f);
    case DoctypeSegment::credit:
        return QColor::fromRgbF(0.4223f, 0.8185f, 0.0f);
    case DoctypeSegment::document:
        break;
    }
    return QColor(0x5b, 0x7d, 0xb1);  // the document type colour of the resources
}

AppDocTypeSegmentedControl::AppDocTypeSegmentedControl(QWidget *parent) : QWidget(parent)
{
    // Without tracking, move events arrive only while a button is down and hovering would not
    // show.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setFixedHeight(28);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(tr("Kind of document"));
}

void AppDocTypeSegmentedControl::setSegments(const QList<DoctypeSegment> &segments)
{
    m_segments = segments;
    // The cursor restarts because the old index may lie beyond the new list. The selection is left
    // alone, so call setSelectedSegment() afterwards to put the cursor on it.
    m_cursor = 0;
    update();
}

void AppDocTypeSegmentedControl::setSelectedSegment(std::optional<DoctypeSegment> segment)
{
    m_selected = segment;
    const qsizetype at = segment ? m_segments.indexOf(*segment) : -1;
    if (at >= 0)
        m_cursor = int(at);
    update();
}

void AppDocTypeSegmentedControl::localize()
{
    update();
}

QSize AppDocTypeSegmentedControl::sizeHint() const
{
    return {std::max<int>(int(m_segments.size()) * 44, 44), 28};
}

QRect AppDocTypeSegmentedControl::segmentRect(int index) const
{
    const int n = int(m_segments.size());
    if (n == 0 || index < 0 || index >= n)
        return {};
    // Edges are computed, not widths, so neighbours share one and the rounding leaves no gap: 100
    // pixels over three segments give 0-33, 33-66 and 66-100.
    const int x0 = index * width() / n;
    const int x1 = (index + 1) * width() / n;
    return {x0, 0, x1 - x0, height()};
}

int AppDocTypeSegmentedControl::indexAt(const QPoint &pos) const
{
    for (int i = 0; i < m_segments.size(); ++i)
        if (segmentRect(i).contains(pos))
            return i;
    return -1;
}

QColor AppDocTypeSegmentedControl::segmentBackground(int index) const
{
    const DoctypeSegment value = m_segments.at(index);
    // An empty optional equals no segment, so nothing selected, pressed or hovered needs no test
    // of its own.
    const bool selected = m_selected == value;
    QColor c = segmentColor(value);
    // Press wins over hover, and hover over rest. A selected segment at rest keeps its full
    // colour; an unselected one is clear.
    if (m_pressed == value)
        c.setAlphaF(selected ? 0.5f : 0.35f);
    else if (m_hovered == value)
        c.setAlphaF(selected ? 0.9f : 0.1f);
    else if (!selected)
        c = Qt::transparent;
    return c;
}

void AppDocTypeSegmentedControl::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset is half of the 0.5 border pen, so the stroke stays inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    QPainterPath clip;
    clip.addRoundedRect(box, 6, 6);
    p.setClipPath(clip);
    p.fillRect(rect(), palette().color(QPalette::Base));
    const QColor separator = palette().color(QPalette::Mid);
    for (int i = 0; i < m_segments.size(); ++i) {
        const QRect r = segmentRect(i);
        p.fillRect(r, segmentBackground(i));
        const DoctypeSegment value = m_segments.at(i);
        const QColor tint = m_selected == value ? QColor(Qt::white) : segmentColor(value);
        const QSize side(14, 14);
        const QImage mask = segmentImage(value).pixmap(side, devicePixelRatioF()).toImage();
        const QRect iconRect(r.center().x() - side.width() / 2, r.center().y() - side.height() / 2, side.width(),
                             side.height());
        p.drawImage(iconRect, imageWithColor(mask, tint));
        if (i + 1 < m_segments.size()) {
            p.setPen(QPen(separator, 1));
            p.drawLine(QPointF(r.right() + 0.5, 5), QPointF(r.right() + 0.5, height() - 5));
        }
        // The focus ring follows the keyboard cursor, which can differ from the selection.
        if (hasFocus() && i == m_cursor) {
            p.setPen(QPen(palette().color(QPalette::Highlight), 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(r).adjusted(2, 2, -2, -2), 4, 4);
        }
    }
    // Clipping rounds the corners of the fills; left on, it would cut off the outer half of the
    // border stroke.
    p.setClipping(false);
    p.setPen(QPen(separator, 0.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box, 6, 6);
}

void AppDocTypeSegmentedControl::mousePressEvent(QMouseEvent *event)
{
    const int i = indexAt(event->position().toPoint());
    if (i < 0)
        return;
    m_pressed = m_segments.at(i);
    update();
}

void AppDocTypeSegmentedControl::mouseMoveEvent(QMouseEvent *event)
{
    const int i = indexAt(event->position().toPoint());
    const std::optional<DoctypeSegment> hovered = i < 0 ? std::nullopt : std::optional(m_segments.at(i));
    if (hovered != m_hovered) {
        m_hovered = hovered;
        update();
    }
}

void AppDocTypeSegmentedControl::mouseReleaseEvent(QMouseEvent *)
{
    if (!m_pressed)
        return;
    // Copied and reset before the signal, so a slot finds no press pending.
    const DoctypeSegment chosen = *m_pressed;
    m_pressed.reset();
    update();
    emit onSelect(chosen);  // wherever the button was released
}

void AppDocTypeSegmentedControl::leaveEvent(QEvent *event)
{
    m_hovered.reset();
    update();
    QWidget::leaveEvent(event);
}

void AppDocTypeSegmentedControl::keyPressEvent(QKeyEvent *event)
{
    if (m_segments.isEmpty())
        return QWidget::keyPressEvent(event);
    switch (event->key()) {
    case Qt::Key_Left:
        m_cursor = std::max(m_cursor - 1, 0);
        update();
        return;
    case Qt::Key_Right:
        m_cursor = std::min<int>(m_cursor + 1, int(m_segments.size()) - 1);
        update();
        return;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Moving the cursor reports nothing; only these keys do.
        emit onSelect(m_segments.at(m_cursor));
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

bool AppDocTypeSegmentedControl::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        // The tip depends on the segment under the pointer, so it is not a fixed widget tool tip.
        // Passing the segment's rectangle lets Qt hide it once the pointer leaves.
        const int i = indexAt(help->pos());
        if (i >= 0)
            QToolTip::showText(help->globalPos(), segmentTitle(m_segments.at(i)), this, segmentRect(i));
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

} // namespace tavrel::uikit
