#pragma once

#include <QKeySequence>
#include <QList>
#include <QMainWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include <optional>

#include "uikit/kitenvironment.h"
#include "uikit/menudelegate.h"

namespace tavrel::foundation {
class QzUserDefaults;
}

namespace tavrel::uikit {

class KVWindowController;

// Ends the editing in a window so that a pending edit is committed, then
// gives the window itself the focus. false when the focused field refused
// its text (the field keeps the focus and its stored value).
bool qzForceEndEditing(QWidget *window);

// Our keys for a command and, after them, those the platform names for it
// (which may be none), each once.
QList<QKeySequence> keysWithPlatforms(QList<QKeySequence> ours, QKeySequence::StandardKey command);

// A window of its own that Escape and the close keys (Ctrl+W) close, as the
// small windows of the desktop do.
void closeWithEscapeAndCloseKeys(QWidget *window);

// A colour from "#rgb", "rrggbb" (blanks around allowed) with the given alpha;
// nullopt for anything else.
std::optional<QColor> colorFromHexString(const QString &text, double alpha = 1.0);

// The application's window: carries a represented object, finds the library
// and commits a pending edit before it closes.
class KVWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit KVWindow(QWidget *parent = nullptr);
    // The services name the open library the window answers.
    explicit KVWindow(const KitServices &services, QWidget *parent = nullptr);

    QVariant representedObject() const { return m_representedObject; }
    void setRepresentedObject(const QVariant &object) { m_representedObject = object; }
    void setWindowController(KVWindowController *controller) { m_controller = controller; }
    KVWindowController *windowController() const { return m_controller; }
    // Always the open library; a controller naming another one is logged.
    QObject *library() const;

    // Keeps the window's size and place in the defaults under the name as
    // the user changes them, and gives the window the ones kept before, if
    // any (true then): it opens again as the user left it.
    bool setFrameAutosaveName(tavrel::foundation::QzUserDefaults &defaults, const QString &name);

protected:
    void closeEvent(QCloseEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void saveFrame();

    tavrel::foundation::QzUserDefaults *m_frameDefaults = nullptr;
    QString m_frameKey;
    QTimer *m_frameSave = nullptr;
    QVariant m_representedObject;
    QPointer<KVWindowController> m_controller;
    std::function<QObject *()> m_openLibrary;
};

class KVWindowController : public QObject, public LibraryAware
{
    Q_OBJECT

public:
    explicit KVWindowController(KVWindow *window = nullptr, QObject *parent = nullptr);
    KVWindow *window() const { return m_window; }
    QObject *library() const override { return m_library; }
    void setLibrary(QObject *library) { m_library = library; }
    QVariant representedObject() const { return m_representedObject; }
    void setRepresentedObject(const QVariant &object) { m_representedObject = object; }

private:
    QPointer<KVWindow> m_window;
    QPointer<QObject> m_library;
    QVariant m_representedObject;
};

// The container in which screens are shown. Setting its view controller
// embeds that screen filling the container (the container owns it) and ends
// the one shown before. Styling keys come as dynamic properties: "color"
// ("bgcolor", "background", "bg", "backgroundColor"; a colour or a hex text),
// "alpha", "opaque", "border" ("top, left"...), "corner" ("cornerRadius").
class KVView : public QWidget
{
    Q_OBJECT

public:
    explicit KVView(QWidget *parent = nullptr);

    QWidget *viewController() const { return m_viewController; }
    void setViewController(QWidget *controller);
    // Hands the embedded screen back to the caller without ending it.
    QWidget *takeViewController();

    void setMenuDelegate(MenuDelegate *delegate) { m_menuDelegate = delegate; }
    void setContextMenu(QMenu *menu) { m_menu = menu; }
    QMenu *contextMenu() const { return m_menu; }

    void setBackgroundColor(const std::optional<QColor> &color);
    std::optional<QColor> backgroundColor() const { return m_backgroundColor; }
    double cornerRadius() const { return m_cornerRadius; }
    double alpha() const { return m_alpha; }
    bool isViewOpaque() const { return m_opaque; }
    bool borderTop() const { return m_borderTop; }
    bool borderLeft() const { return m_borderLeft; }
    bool borderRight() const { return m_borderRight; }
    bool borderBottom() const { return m_borderBottom; }
    // The styling keys; false for keys this view does not know.
    bool setStyleKey(const QString &key, const QVariant &value);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void removeEmbedded(bool end);

    QPointer<QWidget> m_viewController;
    MenuDelegate *m_menuDelegate = nullptr;
    QPointer<QMenu> m_menu;
    std::optional<QColor> m_backgroundColor;
    double m_cornerRadius = 0;
    double m_alpha = 1.0;
    bool m_opaque = false;
    bool m_borderTop = false;
    bool m_borderLeft = false;
    bool m_borderRight = false;
    bool m_borderBottom = false;
};

// A button that takes part in keyboard navigation always.
class KVButton : public QPushButton
{
    Q_OBJECT

public:
    explicit KVButton(const QString &text = QString(), QWidget *parent = nullptr);
};

// A menu that localises its titles the first time it opens.
class KVMenu : public QMenu
{
    Q_OBJECT

public:
    explicit KVMenu(const QString &title = QString(), QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool m_localized = false;
};

// A text view with a settable tag whose Tab and Shift-Tab move the focus.
class KVTextView : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit KVTextView(QWidget *parent = nullptr);
    int tag() const { return property("tag").toInt(); }
    void setTag(int tag) { setProperty("tag", tag); }
};

} // namespace tavrel::uikit
