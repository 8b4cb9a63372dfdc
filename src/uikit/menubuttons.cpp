/*
 * Opens attached menus from mouse and keyboard, turns marked combo box items into separators, and
 * paints an image that can be tinted. The press and key handlers hand an enabled button with a
 * menu to the virtual openMenu(), so the subclasses' property changes wrap those openings too.
 * Without an active menu the events go on to QPushButton.
 */
#include "uikit/menubuttons.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStandardItemModel>

#include "uikit/drawing.h"

namespace tavrel::uikit {

KVMenuBaseButton::KVMenuBaseButton(const QString &text, QWidget *parent) : QPushButton(text, parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAutoDefault(false);
}

void KVMenuBaseButton::openMenu()
{
    if (!hasActiveMenu())
        return;
    // On a press QPushButton's own handler is skipped, so the pressed look is set by hand and
    // lasts while exec() blocks.
    setDown(true);
    m_menu->exec(mapToGlobal(QPoint(0, height() + 6)));
    setDown(false);
}

void KVMenuBaseButton::mousePressEvent(QMouseEvent *event)
{
    if (hasActiveMenu() && event->button() == Qt::LeftButton) {
        openMenu();
        return;
    }
    QPushButton::mousePressEvent(event);
}

void KVMenuBaseButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (hasActiveMenu()) {
        setDown(false);
        return;  // the action is never sent while the button has a menu
    }
    QPushButton::mouseReleaseEvent(event);
}

void KVMenuBaseButton::keyPressEvent(QKeyEvent *event)
{
    if (hasActiveMenu() && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Down)) {
        openMenu();
        return;
    }
    QPushButton::keyPressEvent(event);
}

void KVMenuButton::openMenu()
{
    if (window())
        window()->setProperty("allowContinuity", false);
    KVMenuBaseButton::openMenu();
}

void KVMenuContinuityButton::openMenu()
{
    // Has to be set before the base call, which blocks until the menu has closed; the reset after
    // it ends the permission.
    if (window())
        window()->setProperty("allowContinuity", true);
    KVMenuBaseButton::openMenu();
    if (window())
        window()->setProperty("allowContinuity", false);
}

KVPopUpButton::KVPopUpButton(QWidget *parent) : QComboBox(parent)
{
    setFocusPolicy(Qt::StrongFocus);
}

void KVPopUpButton::updateSeparators()
{
    for (int i = 0; i < count(); ++i) {
        if (itemText(i) != QLatin1String("---"))
            continue;
        // Asked before the removal, which can move the current index to another item.
        const bool wasCurrent = currentIndex() == i;
        removeItem(i);
        // Filling the freed index keeps later items in place: in A, ---, B the removal moves B to
        // 1 and the insertion puts it back at 2.
        insertSeparator(i);
        if (wasCurrent)
            setCurrentIndex(-1);
    }
}

void KVPopUpButton::showPopup()
{
    updateSeparators();
    QComboBox::showPopup();
}

KVImageView::KVImageView(QWidget *parent) : QWidget(parent)
{
    setAcceptDrops(false);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void KVImageView::setImage(const QImage &image)
{
    m_image = image;
    updateGeometry();
    update();
}

void KVImageView::setBackgroundEmphasized(bool emphasized)
{
    m_emphasized = emphasized;
    update();
}

QSize KVImageView::sizeHint() const
{
    // A 64 by 64 image with a device pixel ratio of 2 asks for 32 by 32.
    return m_image.isNull() ? QSize(16, 16) : m_image.deviceIndependentSize().toSize();
}

void KVImageView::paintEvent(QPaintEvent *)
{
    if (m_image.isNull())
        return;
    QPainter p(this);
    const QImage shown = m_emphasized ? imageWithColor(m_image, Qt::white) : m_image;
    drawProportional(p, shown, QRectF(rect()), false);
}

} // namespace tavrel::uikit
