/*
 * Turns four stored pane limits and a stretch choice into widget size constraints, and keeps the
 * divider position across runs. Setters and dynamic properties both end in applyLimits, which also
 * runs when a child is added or the view is shown. A drag of the divider saves the layout; it is
 * read back once per autosave name, at the first show or at once if the view is already visible.
 * The collapsible variant derives its state from the actual pane sizes after each drag, resize or
 * toggle, then brings the button and the group view into line.
 */
#include "uikit/splitview.h"

#include <QChildEvent>
#include <QDynamicPropertyChangeEvent>
#include <QResizeEvent>
#include <QTimer>

#include <algorithm>

#include "foundation/log.h"
#include "foundation/userdefaults.h"
#include "uikit/transformers.h"

namespace tavrel::uikit {

KVSplitView::KVSplitView(Qt::Orientation orientation, QWidget *parent) : QSplitter(orientation, parent)
{
    setHandleWidth(1);
    setChildrenCollapsible(false);
    setOpaqueResize(true);
    connect(this, &QSplitter::splitterMoved, this, [this] { saveLayout(); });
}

double KVSplitView::length() const
{
    return orientation() == Qt::Horizontal ? width() : height();
}

double KVSplitView::minLeft() const
{
    return m_minLeft != 0 ? std::max(m_minLeft, 0.0) : std::max(length() - m_maxRight, 0.0);
}

double KVSplitView::maxLeft() const
{
    // An unset maximum is what the other pane's minimum leaves over: at length 800 with m_minRight
    // 200 it is 600. The divider's own width is not subtracted.
    return m_maxLeft != 0 ? std::max(m_maxLeft, 0.0) : std::max(length() - m_minRight, 0.0);
}

double KVSplitView::minRight() const
{
    return m_minRight != 0 ? std::max(m_minRight, 0.0) : std::max(length() - m_maxLeft, 0.0);
}

double KVSplitView::maxRight() const
{
    return m_maxRight != 0 ? std::max(m_maxRight, 0.0) : std::max(length() - m_minLeft, 0.0);
}

void KVSplitView::applyLimits()
{
    const bool horizontal = orientation() == Qt::Horizontal;
    // Works on the stored limits, not the effective ones, so the constraints need no update when
    // the length changes. A pane that does not exist yet is skipped.
    auto limit = [horizontal](QWidget *pane, double min, double max) {
        if (!pane)
            return;
        const int lo = int(std::max(min, 0.0));
        const int hi = max > 0 ? int(max) : QWIDGETSIZE_MAX;
        if (horizontal) {
            pane->setMinimumWidth(lo);
            // The minimum wins over a smaller maximum: 300 and 200 give a pane fixed at 300.
            pane->setMaximumWidth(std::max(hi, lo));
        } else {
            pane->setMinimumHeight(lo);
            pane->setMaximumHeight(std::max(hi, lo));
        }
    };
    limit(widget(0), m_minLeft, m_maxLeft);
    limit(widget(1), m_minRight, m_maxRight);
    setStretchFactor(0, m_fixRight ? 1 : 0);
    setStretchFactor(1, m_fixRight ? 0 : 1);
}

bool KVSplitView::event(QEvent *event)
{
    if (event->type() == QEvent::DynamicPropertyChange) {
        const QByteArray name = static_cast<QDynamicPropertyChangeEvent *>(event)->propertyName();
        // Property names are case-sensitive, so the value is read under the original spelling and
        // only the comparison uses lower case. Removing a property also sends this event; the
        // value then converts to 0, which unsets the limit.
        const QVariant v = property(name.constData());
        const QByteArray key = name.toLower();
        if (key == "mintop" || key == "minleft")
            setMinLeft(v.toFloat());
        else if (key == "maxtop" || key == "maxleft")
            setMaxLeft(v.toFloat());
        else if (key == "minbottom" || key == "minright")
            setMinRight(v.toFloat());
        else if (key == "maxbottom" || key == "maxright")
            setMaxRight(v.toFloat());
        else if (key == "fixbottom" || key == "fixright")
            setFixRight(truthOf(v));
    }
    return QSplitter::event(event);
}

void KVSplitView::childEvent(QChildEvent *event)
{
    // The base class has to take the child in first. The limits wait for the next turn of the
    // event loop, because ChildAdded can arrive while the child's constructor is still running.
    QSplitter::childEvent(event);
    if (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildPolished)
        QTimer::singleShot(0, this, [this] { applyLimits(); });
}

void KVSplitView::showEvent(QShowEvent *event)
{
    if (count() != 2)
        QZ_LOG_WARNING(QStringLiteral("We need exactly 2 subviews, not more not less\n\n\tExpr:  count() == 2"));
    applyLimits();
    QSplitter::showEvent(event);
    if (!m_restored && !m_autosaveName.isEmpty()) {
        // Set even if nothing was stored, so that hiding and showing the view again leaves the
        // divider where the user put it.
        m_restored = true;
        restoreLayout();
    }
}

void KVSplitView::setAutosaveName(const QString &name)
{
    m_autosaveName = name;
    m_restored = false;
    if (isVisible()) {
        m_restored = true;
        restoreLayout();
    }
}

void KVSplitView::saveLayout() const
{
    // A layout with fewer than two panes would overwrite a useful one.
    if (m_autosaveName.isEmpty() || count() < 2)
        return;
    tavrel::foundation::QzUserDefaults::standard().setValue(QStringLiteral("KVSplitView Layout ") + m_autosaveName,
                                                    QString::fromLatin1(saveState().toBase64()));
}

bool KVSplitView::restoreLayout()
{
    if (m_autosaveName.isEmpty())
        return false;
    const std::optional<QString> saved =
        tavrel::foundation::QzUserDefaults::standard().stringForKey(QStringLiteral("KVSplitView Layout ") + m_autosaveName);
    if (!saved)
        return false;
    // The limits have to be in place before the stored sizes are laid out.
    applyLimits();
    return restoreState(QByteArray::fromBase64(saved->toLatin1()));
}

// --- collapsible ---

KVSplitViewCollapsable::KVSplitViewCollapsable(Qt::Orientation orientation, QWidget *parent)
    : KVSplitView(orientation, parent)
{
    // A drag can open a collapsed pane, and close it once toggleCollapse has made it collapsible,
    // so the state is read afresh after each move.
    connect(this, &QSplitter::splitterMoved, this, [this] {
        updateCollapsedState();
        updateToggleControls();
    });
}

void KVSplitViewCollapsable::setToggleButton(QAbstractButton *button)
{
    m_toggleButton = button;
    if (button) {
        button->setCheckable(true);
        // setChecked does not emit clicked, so updateToggleControls can set the mark without
        // starting another toggle.
        connect(button, &QAbstractButton::clicked, this, [this] {
            toggleCollapse();
        });
    }
    updateToggleControls();
}

void KVSplitViewCollapsable::setToggleGroupView(QWidget *view)
{
    m_toggleGroupView = view;
    updateToggleControls();
}

void KVSplitViewCollapsable::updateCollapsedState()
{
    if (count() < 2)
        return;
    const QList<int> s = sizes();
    // isVisibleTo ignores whether the split view itself is on screen, so a hidden window does not
    // count as a collapsed pane.
    const bool collapsed = s.value(1) == 0 || !widget(1)->isVisibleTo(this);
    if (collapsed == m_collapsed)
        return;
    m_collapsed = collapsed;
    emit collapsedChanged(collapsed);
}

void KVSplitViewCollapsable::updateToggleControls()
{
    if (m_toggleButton)
        m_toggleButton->setChecked(m_collapsed);
    if (m_toggleGroupView)
        m_toggleGroupView->setVisible(m_collapsed);
}

void KVSplitViewCollapsable::toggleCollapse()
{
    if (count() < 2)
        return;
    const int total = int(length()) - handleWidth();
    if (m_collapsed) {
        const double target = length() - minRight();
        if (m_lastDividerPosition < 1.0)
            m_lastDividerPosition = target;
        // With length 801, a right minimum of 200 and a remembered position of 550, the target is
        // 601 and the panes get 550 and 250 of the 800 left beside the divider.
        const int first = int(std::min(target, m_lastDividerPosition));
        setSizes({first, std::max(total - first, 0)});
    } else {
        m_lastDividerPosition = sizes().value(0);
        // A pane that is not collapsible would be given its minimum size instead of 0.
        setCollapsible(1, true);
        setSizes({total, 0});
    }
    // setSizes does not emit splitterMoved, so state, controls and saved layout are brought up to
    // date here.
    updateCollapsedState();
    updateToggleControls();
    saveLayout();
}

void KVSplitViewCollapsable::resizeEvent(QResizeEvent *event)
{
    KVSplitView::resizeEvent(event);
    updateCollapsedState();
    updateToggleControls();
}

} // namespace tavrel::uikit
