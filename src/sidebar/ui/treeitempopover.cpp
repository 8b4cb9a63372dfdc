/*
 * A popup frame that can be shown again and again, building a new settings form for each record.
 * Showing it replaces the old form, sizes the frame to the new one and places it beside an anchor
 * given in screen coordinates. Hiding it emits closed.
 */
#include "sidebar/ui/treeitempopover.h"

#include "sidebar/ui/settingspopoverview.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace tavrel::sidebar::ui {

KVTreeItemPopover::KVTreeItemPopover(QWidget *parent) : QFrame(parent, Qt::Popup)
{
    setObjectName(QStringLiteral("treeItemPopover"));
    setFrameShape(QFrame::StyledPanel);
    // Closing only hides the frame, so showFor can be called on it again.
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
}

KVSettingsPopoverView *KVTreeItemPopover::content() const
{
    return m_content;
}

void KVTreeItemPopover::showFor(std::shared_ptr<model::ManagedObjectContext> moc, const QString &uid,
                                std::shared_ptr<foundation::QzAlertPresenter> alerts, const QRect &anchor)
{
    if (m_content) {
        // The old form leaves the layout at once, so it no longer counts in the size hint, but is
        // deleted later, as one of its own handlers may still be running.
        layout()->removeWidget(m_content);
        m_content->deleteLater();
    }
    m_content = new KVSettingsPopoverView(std::move(moc), uid, std::move(alerts), this);
    const QPointer<KVTreeItemPopover> self(this);
    m_content->setCloseAction([self] {
        if (self)
            self->close();
    });
    layout()->addWidget(m_content);
    layout()->activate();
    const QSize size = sizeHint();
    if (size.width() > 0 && size.height() > 0)
        resize(size);
    // To the right of the anchor, centred on it, kept on the screen.
    QPoint origin(anchor.right() + 1, anchor.center().y() - height() / 2);
    if (const QScreen *screen = QGuiApplication::screenAt(anchor.center())) {
        const QRect area = screen->availableGeometry();
        origin.setX(std::min(origin.x(), area.right() - width()));
        // The inner max keeps the upper bound from falling below the lower one, which std::clamp
        // requires; a popover taller than the screen starts at its top.
        origin.setY(std::clamp(origin.y(), area.top(), std::max(area.top(), area.bottom() - height())));
    }
    move(origin);
    show();
    raise();
    if (m_content->titleField())
        m_content->titleField()->setFocus(Qt::PopupFocusReason);
}

void KVTreeItemPopover::hideEvent(QHideEvent *event)
{
    QFrame::hideEvent(event);
    emit closed();
}

} // namespace tavrel::sidebar::ui
