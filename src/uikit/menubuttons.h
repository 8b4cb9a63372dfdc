#pragma once

#include <QComboBox>
#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

namespace tavrel::uikit {

// A button that carries a menu opens it 6 points below itself when pressed,
// instead of acting. Without a menu, or disabled, it is a plain button.
class KVMenuBaseButton : public QPushButton
{
    Q_OBJECT

public:
    explicit KVMenuBaseButton(const QString &text = QString(), QWidget *parent = nullptr);
    void setButtonMenu(QMenu *menu) { m_menu = menu; }
    QMenu *buttonMenu() const { return m_menu; }
    // Opens the menu and returns when it has closed.
    virtual void openMenu();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool hasActiveMenu() const { return isEnabled() && m_menu; }

private:
    QPointer<QMenu> m_menu;
};

// The window's "allowContinuity" property says whether a phone's camera may
// hand pictures to the window while the menu is open. The desktop has no
// such service; the property is kept for the window to read.
class KVMenuButton : public KVMenuBaseButton
{
    Q_OBJECT

public:
    using KVMenuBaseButton::KVMenuBaseButton;
    void openMenu() override;
};

class KVMenuContinuityButton : public KVMenuBaseButton
{
    Q_OBJECT

public:
    using KVMenuBaseButton::KVMenuBaseButton;
    void openMenu() override;
};

// A pop-up button whose items titled "---" show as separators.
class KVPopUpButton : public QComboBox
{
    Q_OBJECT

public:
    explicit KVPopUpButton(QWidget *parent = nullptr);
    void showPopup() override;
    // The separators replace the "---" items at their own places.
    void updateSeparators();
};

// An image view that draws its image white on a selected (emphasized) row or
// drop target, and takes no drops itself.
class KVImageView : public QWidget
{
    Q_OBJECT

public:
    explicit KVImageView(QWidget *parent = nullptr);
    void setImage(const QImage &image);
    QImage image() const { return m_image; }
    void setBackgroundEmphasized(bool emphasized);
    bool isBackgroundEmphasized() const { return m_emphasized; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_image;
    bool m_emphasized = false;
};

} // namespace tavrel::uikit
