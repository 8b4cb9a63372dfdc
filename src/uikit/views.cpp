/*
 * Supplies windows that finish a pending edit and keep their frame, a container that shows one
 * embedded screen at a time, and small controls with adjusted focus and menu behaviour. Closing a
 * KVWindow runs qzForceEndEditing first and stores the frame afterwards, while moves and resizes
 * only restart a timer whose timeout stores it. In KVView, setViewController and
 * takeViewController both detach the old screen through removeEmbedded, which ends it or leaves it
 * alive for the caller. Styling reaches KVView as dynamic properties: event passes each change to
 * setStyleKey, which updates the fields that painting and the getters read.
 */
#include "uikit/views.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHideEvent>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QDynamicPropertyChangeEvent>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>

#include "foundation/log.h"
#include "foundation/userdefaults.h"
#include "uikit/localization.h"
#include "uikit/textfields.h"
#include "uikit/viewcontroller.h"

namespace tavrel::uikit {

bool qzForceEndEditing(QWidget *window)
{
    if (!window)
        return true;
    // The window remembers its own focus widget even while it is inactive, so that one is asked
    // first and the application-wide one only as a fallback.
    QWidget *focused = window->focusWidget();
    if (!focused)
        focused = QApplication::focusWidget();
    // The fallback may belong to another window, whose edit must not be ended here. Comparing with
    // window->window() also works when the argument is a child widget.
    if (focused && focused->window() != window->window())
        focused = nullptr;
    // The commit has to come before clearFocus: on a refusal the function returns with the focus
    // untouched, so the user can correct the text.
    if (auto *field = qobject_cast<KVTextField *>(focused)) {
        if (!field->commitEditing())
            return false;
    }
    if (focused) {
        // Leaving the field ends its editing (QLineEdit's editingFinished and
        // every other widget's own end-of-editing hooks).
        focused->clearFocus();
        // With a NoFocus window the focus simply stays cleared.
        if (window->focusPolicy() != Qt::NoFocus)
            window->setFocus(Qt::OtherFocusReason);
    }
    return true;
}

QList<QKeySequence> keysWithPlatforms(QList<QKeySequence> ours, QKeySequence::StandardKey command)
{
    // The platform's list may repeat one of ours: Ctrl+W is a usual binding for Close, and
    // contains keeps it from being added twice. Duplicates already in ours are left as they are.
    for (const QKeySequence &platform : QKeySequence::keyBindings(command))
        if (!ours.contains(platform))
            ours << platform;
    return ours;
}

void closeWithEscapeAndCloseKeys(QWidget *window)
{
    // One shortcut per key: two on the same key would cancel each other out.
    const QList<QKeySequence> keys =
        keysWithPlatforms({QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}, QKeySequence::Close);
    for (const QKeySequence &key : keys) {
        auto *shortcut = new QShortcut(key, window);
        // Going through close() rather than hide() means closeEvent runs, so a KVWindow closed by
        // key ends its edit and stores its frame as well. The shortcuts are children of the window
        // and go with it.
        QObject::connect(shortcut, &QShortcut::activated, window, &QWidget::close);
    }
}

std::optional<QColor> colorFromHexString(const QString &text, double alpha)
{
    QString t = text;
    while (!t.isEmpty() && (t.front() == u' ' || t.front() == u'\t'))
        t.remove(0, 1);
    while (!t.isEmpty() && (t.back() == u' ' || t.back() == u'\t'))
        t.chop(1);
    if (t.startsWith(u'#'))
        t.remove(0, 1);
    // The short form doubles each digit: "#1af" becomes "11aaff", which is read below as 17, 170
    // and 255.
    if (t.size() == 3)
        t = QString(t[0]) + t[0] + t[1] + t[1] + t[2] + t[2];
    if (t.size() != 6)
        return std::nullopt;
    int c[3];
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        c[i] = t.mid(i * 2, 2).toInt(&ok, 16);
        // toInt accepts a sign, so "+5" would pass as 5; a colour part must not carry one.
        if (!ok || t.mid(i * 2, 2).contains(u'+') || t.mid(i * 2, 2).contains(u'-'))
            return std::nullopt;
    }
    QColor color;
    color.setRgbF(float(c[0] / 255.0), float(c[1] / 255.0), float(c[2] / 255.0), float(alpha));
    return color;
}

// --- window ---

KVWindow::KVWindow(QWidget *parent) : KVWindow(KitServices(), parent) {}

KVWindow::KVWindow(const KitServices &services, QWidget *parent)
    : QMainWindow(parent), m_openLibrary(services.currentLibrary)
{
}

QObject *KVWindow::library() const
{
    // Without a library function the answer is null.
    QObject *current = m_openLibrary ? m_openLibrary() : nullptr;
    QObject *named = m_controller ? m_controller->library() : nullptr;
    // A controller that is gone or names no library causes no warning; only a real disagreement is
    // logged, and the result stays the open library either way.
    if (named && named != current) {
        QZ_LOG_WARNING(QStringLiteral("Library %1 not found in %2. Instead %3")
                           .arg(named->objectName(), m_controller->objectName(),
                                current ? current->objectName() : QStringLiteral("nil")));
    }
    return current;
}

void KVWindow::closeEvent(QCloseEvent *event)
{
    qzForceEndEditing(this);
    QMainWindow::closeEvent(event);
    // The window is hidden only after this handler returns, so a visible window still passes the
    // visibility test in saveFrame.
    if (event->isAccepted())
        saveFrame();
}

bool KVWindow::setFrameAutosaveName(tavrel::foundation::QzUserDefaults &defaults, const QString &name)
{
    // Only the address is kept, and later saves write through it, so the defaults must outlive the
    // window's last save.
    m_frameDefaults = &defaults;
    m_frameKey = QStringLiteral("KVWindow Frame ") + name;
    // A second call with another name reuses the timer; creating another would connect saveFrame
    // twice.
    if (!m_frameSave) {
        // A drag of the edge moves it many times: the frame is kept once it rests.
        m_frameSave = new QTimer(this);
        m_frameSave->setSingleShot(true);
        // Each start() begins the wait anew: with events at 0, 100 and 200 ms the frame is stored
        // once, at about 600 ms.
        m_frameSave->setInterval(400);
        connect(m_frameSave, &QTimer::timeout, this, &KVWindow::saveFrame);
    }
    const std::optional<QString> saved = defaults.stringForKey(m_frameKey);
    // False both when nothing was stored and when Qt rejects the stored bytes. The text is base64
    // because saveGeometry gives binary data, and saveFrame must keep the same encoding.
    return saved && restoreGeometry(QByteArray::fromBase64(saved->toLatin1()));
}

void KVWindow::saveFrame()
{
    // Only a frame the user could see; a minimised window keeps its normal one.
    if (!m_frameDefaults || m_frameKey.isEmpty() || !isVisible())
        return;
    m_frameDefaults->setValue(m_frameKey, QString::fromLatin1(saveGeometry().toBase64()));
}

void KVWindow::moveEvent(QMoveEvent *event)
{
    QMainWindow::moveEvent(event);
    // Moves made before the window is shown, such as its initial placement, do not start a save.
    if (m_frameSave && isVisible())
        m_frameSave->start();
}

void KVWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    if (m_frameSave && isVisible())
        m_frameSave->start();
}

void KVWindow::hideEvent(QHideEvent *event)
{
    // Hidden when its library closes, before the window goes.
    saveFrame();
    QMainWindow::hideEvent(event);
}

// Registers itself with the window, replacing any controller set before. Both sides hold
// QPointers, so either may be destroyed first.
KVWindowController::KVWindowController(KVWindow *window, QObject *parent) : QObject(parent), m_window(window)
{
    if (window)
        window->setWindowController(this);
}

// --- container view ---

KVView::KVView(QWidget *parent) : QWidget(parent) {}

void KVView::removeEmbedded(bool end)
{
    if (!m_viewController)
        return;
    QWidget *old = m_viewController;
    // Cleared before the screen is touched, so code that runs during hide or reparenting finds the
    // container already empty.
    m_viewController = nullptr;
    old->hide();
    old->setParent(nullptr);
    if (end) {
        // Called while the object is still whole, because its overrides no longer run once
        // destruction has begun.
        if (auto *screen = qobject_cast<QzViewControllerBase *>(old))
            screen->prepareForDestruction();
        // Deferred, so a screen may replace itself from one of its own handlers without being
        // deleted underneath that call.
        old->deleteLater();
    }
}

void KVView::setViewController(QWidget *controller)
{
    // Setting the current screen again must do nothing; otherwise it would be ended below and then
    // embedded while awaiting deletion.
    if (controller == m_viewController)
        return;
    removeEmbedded(true);
    m_viewController = controller;
    if (!controller)
        return;
    controller->setParent(this);
    controller->setGeometry(rect());
    // setParent hides a widget, so the screen has to be shown explicitly.
    controller->show();
}

QWidget *KVView::takeViewController()
{
    // Copied first because removeEmbedded clears the field. The caller receives a hidden screen
    // without a parent and owns it from then on; an empty container gives null.
    QWidget *taken = m_viewController;
    removeEmbedded(false);
    return taken;
}

void KVView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_viewController)
        m_viewController->setGeometry(rect());
}

void KVView::setBackgroundColor(const std::optional<QColor> &color)
{
    m_backgroundColor = color;
    update();
}

// The result tells whether the key is known, not whether the value was usable: "alpha" with a text
// returns true and changes nothing. Keys match in any case. A null value is refused for every key,
// so removing a dynamic property leaves the style as it was.
bool KVView::setStyleKey(const QString &key, const QVariant &value)
{
    if (value.isNull())
        return false;
    const QString k = key.toLower();
    if (k == u"color" || k == u"bgcolor" || k == u"background" || k == u"bg" || k == u"backgroundcolor") {
        // Text that is no hex colour yields nullopt and so removes the background, while a value
        // of any other type leaves it unchanged.
        if (value.metaType() == QMetaType::fromType<QColor>())
            m_backgroundColor = value.value<QColor>();
        else if (value.metaType() == QMetaType::fromType<QString>())
            m_backgroundColor = colorFromHexString(value.toString(), m_alpha);
        update();
        return true;
    }
    if (k == u"opaque") {
        bool isNumber = value.metaType() == QMetaType::fromType<bool>() || value.canConvert<double>();
        m_opaque = isNumber && value.metaType() != QMetaType::fromType<QString>() && value.toBool();
        return true;
    }
    if (k == u"alpha") {
        bool ok = false;
        const double a = value.toDouble(&ok);
        if (ok && value.metaType() != QMetaType::fromType<QString>()) {
            m_alpha = a;
            // An opacity effect already present is reused; setGraphicsEffect deletes an effect of
            // another kind and takes ownership of the new one.
            auto *effect = qobject_cast<QGraphicsOpacityEffect *>(graphicsEffect());
            if (!effect) {
                effect = new QGraphicsOpacityEffect(this);
                setGraphicsEffect(effect);
            }
            effect->setOpacity(a);
            update();
        }
        return true;
    }
    if (k == u"border") {
        if (value.metaType() == QMetaType::fromType<QString>()) {
            // For "top, left" the parts are "top" and " left", so each is trimmed before
            // comparing. Unknown names are skipped.
            for (QString part : value.toString().split(u',', Qt::SkipEmptyParts)) {
                part = part.trimmed().toLower();
                if (part == u"top")
                    m_borderTop = true;
                else if (part == u"left")
                    m_borderLeft = true;
                else if (part == u"right")
                    m_borderRight = true;
                else if (part == u"bottom")
                    m_borderBottom = true;
            }
            update();
        }
        return true;
    }
    if (k == u"corner" || k == u"cornerradius") {
        bool ok = false;
        const float r = value.toFloat(&ok);
        if (ok && value.metaType() != QMetaType::fromType<QString>())
            m_cornerRadius = double(r);
        return true;
    }
    return false;
}

bool KVView::event(QEvent *event)
{
    if (event->type() == QEvent::DynamicPropertyChange) {
        const QByteArray name = static_cast<QDynamicPropertyChangeEvent *>(event)->propertyName();
        // The property already holds its new value when this event arrives. Names that are no
        // styling keys come through here too, so the result is ignored.
        setStyleKey(QString::fromLatin1(name), property(name.constData()));
    }
    return QWidget::event(event);
}

void KVView::paintEvent(QPaintEvent *)
{
    if (!m_backgroundColor)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_cornerRadius > 0) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), m_cornerRadius, m_cornerRadius);
        painter.setClipPath(path);
    }
    painter.fillRect(rect(), *m_backgroundColor);
}

void KVView::contextMenuEvent(QContextMenuEvent *event)
{
    // A delegate decides alone: its menu replaces the one set with setContextMenu, and no answer
    // clears it, which leads to the default handling below.
    if (m_menuDelegate) {
        if (const std::optional<QMenu *> answer = m_menuDelegate->menuForView(this, event))
            m_menu = *answer;
        else
            m_menu = nullptr;
    }
    if (m_menu)
        m_menu->exec(event->globalPos());
    else
        QWidget::contextMenuEvent(event);
}

// --- small controls ---

KVButton::KVButton(const QString &text, QWidget *parent) : QPushButton(text, parent)
{
    setFocusPolicy(Qt::StrongFocus);
    // Inside a dialog a push button is auto-default and may be pressed by Enter; this turns that
    // off.
    setAutoDefault(false);
}

KVMenu::KVMenu(const QString &title, QWidget *parent) : QMenu(title, parent) {}

void KVMenu::showEvent(QShowEvent *event)
{
    if (!m_localized) {
        // The flag makes later openings skip the pass, and localizing before the base handler has
        // the titles ready when the menu appears.
        m_localized = true;
        localize(this);
    }
    QMenu::showEvent(event);
}

KVTextView::KVTextView(QWidget *parent) : QPlainTextEdit(parent)
{
    // Tab therefore never types a tab character here.
    setTabChangesFocus(true);
    setFocusPolicy(Qt::StrongFocus);
    setFont(QApplication::font());
    document()->setDocumentMargin(2);
    setViewportMargins(0, 0, 0, 0);
}

} // namespace tavrel::uikit
