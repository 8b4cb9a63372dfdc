/*
 * Builds the password page and the progress page that replaces it, and drives both from the
 * answers of an UnlockSession. A submit goes out to the session and comes back as its
 * attemptFinished signal, which either switches the page or shows the error and reopens the field.
 * Two flags steer this: m_unlocking blocks a second attempt while one runs, and m_succeeded is not
 * reset once set. updateControls() derives the widgets' state from m_unlocking and the field's
 * text, so it has to run after either changes.
 */
#include "library/ui/unlockview.h"

#include "library/ui/overlayview.h"
#include "library/ui/progressspinner.h"
#include "library/ui/styling.h"
#include "library/ui/symbolview.h"

#include "library/unlocksession.h"

#include "uikit/views.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

namespace tavrel::library::ui {

namespace {
const QColor kWarningOrange(0xE0, 0x7B, 0x00);
const QColor kErrorRed(0xD7, 0x26, 0x2A);
} // namespace

QzUnlockViewController::QzUnlockViewController(std::shared_ptr<UnlockSession> session, LoadingStatus *status,
                                               std::shared_ptr<CapsLockState> capsLock, QWidget *parent)
    : uikit::QzViewControllerBase(parent), m_session(std::move(session)), m_capsLock(std::move(capsLock))
{
    m_pages = new QStackedLayout(this);

    auto *prompt = new QWidget(this);
    auto *outer = new QVBoxLayout(prompt);
    outer->setContentsMargins(40, 40, 40, 40);
    outer->setSpacing(24);
    outer->addStretch();

    auto *icon = new QzSymbolView(QzSymbolView::Symbol::lock, 48, prompt);
    outer->addWidget(icon, 0, Qt::AlignHCenter);

    auto *title = new QLabel(uiText(QStringLiteral("unlock.title")), prompt);
    title->setAlignment(Qt::AlignCenter);
    applyTextStyle(title, TextStyle::title);
    outer->addWidget(title);

    auto *message = new QLabel(prompt);
    applyTextStyle(message, TextStyle::body);
    applySecondaryColor(message);
    setWrappedText(message, uiText(QStringLiteral("unlock.message")), 300);
    outer->addWidget(message, 0, Qt::AlignHCenter);

    auto *block = new QVBoxLayout;
    block->setSpacing(8);
    m_password = new QLineEdit(prompt);
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setPlaceholderText(uiText(QStringLiteral("unlock.password")));
    m_password->setAccessibleName(uiText(QStringLiteral("unlock.password")));
    m_password->setFixedWidth(280);
    // The typed password stays in this field only: no completion, no
    // input-method history, no drag out.
    m_password->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    m_password->setDragEnabled(false);
    // The filter is live before m_capsRow exists; that holds because it touches the row only on a
    // key press, and none is delivered during construction.
    m_password->installEventFilter(this);
    block->addWidget(m_password, 0, Qt::AlignHCenter);

    m_capsRow = new QWidget(prompt);
    auto *capsLayout = new QHBoxLayout(m_capsRow);
    capsLayout->setContentsMargins(0, 0, 0, 0);
    capsLayout->setSpacing(4);
    auto *capsIcon = new QzSymbolView(QzSymbolView::Symbol::capsLock, 12, m_capsRow);
    capsIcon->setColor(kWarningOrange);
    auto *capsText = new QLabel(uiText(QStringLiteral("unlock.capsLockOn")), m_capsRow);
    applyTextStyle(capsText, TextStyle::caption);
    applyTextColor(capsText, kWarningOrange);
    capsLayout->addWidget(capsIcon);
    capsLayout->addWidget(capsText);
    m_capsRow->setAccessibleName(capsText->text());
    m_capsRow->hide();
    block->addWidget(m_capsRow, 0, Qt::AlignHCenter);

    m_error = new QLabel(prompt);
    m_error->setAlignment(Qt::AlignCenter);
    applyTextStyle(m_error, TextStyle::caption);
    applyTextColor(m_error, kErrorRed);
    m_error->hide();
    block->addWidget(m_error, 0, Qt::AlignHCenter);
    outer->addLayout(block);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(16);
    buttons->addStretch();
    m_cancel = new uikit::KVButton(uiText(QStringLiteral("unlock.cancel")), prompt);
    m_cancel->setAccessibleName(m_cancel->text());
    m_cancel->setAutoDefault(false);
    m_unlock = new uikit::KVButton(uiText(QStringLiteral("unlock.submit")), prompt);
    m_unlock->setAccessibleName(m_unlock->text());
    m_unlock->setDefault(true);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_unlock);
    buttons->addStretch();
    outer->addLayout(buttons);

    m_busy = new QzProgressSpinner(0.8, prompt);
    m_busy->hide();
    outer->addWidget(m_busy, 0, Qt::AlignHCenter);
    outer->addStretch();

    setTabOrder(m_password, m_cancel);
    setTabOrder(m_cancel, m_unlock);

    m_progress = new QzOverlayView(status, this);
    // The first widget added to a QStackedLayout becomes the current one, so the prompt shows
    // until finishUnlock() picks the other page.
    m_pages->addWidget(prompt);
    m_pages->addWidget(m_progress);

    connect(m_password, &QLineEdit::textChanged, this, &QzUnlockViewController::updateControls);
    connect(m_password, &QLineEdit::returnPressed, this, &QzUnlockViewController::submit);
    connect(m_unlock, &QPushButton::clicked, this, &QzUnlockViewController::submit);
    connect(m_cancel, &QPushButton::clicked, this, &QzUnlockViewController::cancel);
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &QzUnlockViewController::cancel);
    // Caps lock can be switched while another application has the keyboard, and no key press
    // reaches the field then, so the state is read again on return.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            refreshCapsLock();
    });
    // Tests the member, as the parameter was moved from and is empty by now. Without a session
    // submit() does nothing and cancel() only empties the field.
    if (m_session)
        connect(m_session.get(), &UnlockSession::attemptFinished, this, &QzUnlockViewController::finishUnlock);
    updateControls();
}

QzUnlockViewController::~QzUnlockViewController()
{
    // Whatever is left in the field goes with its buffer cleared.
    m_password->clear();
}

QString QzUnlockViewController::errorMessage() const
{
    // isHidden() tells whether the label itself was hidden, whereas isVisible() would also be
    // false while the window or the page is not shown.
    return m_error->isHidden() ? QString() : m_error->text();
}

bool QzUnlockViewController::isCapsLockWarningShown() const
{
    return !m_capsRow->isHidden();
}

void QzUnlockViewController::showEvent(QShowEvent *event)
{
    uikit::QzViewControllerBase::showEvent(event);
    if (m_focusScheduled || m_succeeded)
        return;
    // Stays set, so showing the view again neither starts another timer nor pulls the focus back
    // to the field.
    m_focusScheduled = true;
    // Once the overlay has settled: the field takes the focus and the
    // caps-lock state is read.
    QTimer::singleShot(200, this, [this] {
        // Checked again because an attempt can succeed within the 200 ms, when the prompt page is
        // no longer current.
        if (!m_succeeded)
            m_password->setFocus(Qt::OtherFocusReason);
        refreshCapsLock();
    });
}

void QzUnlockViewController::refreshCapsLock()
{
    // The warning needs a definite on: a missing reader or any other state hides the row.
    const bool on = m_capsLock && m_capsLock->read() == CapsLock::on;
    m_capsRow->setVisible(on);
}

bool QzUnlockViewController::eventFilter(QObject *watched, QEvent *event)
{
    // Only looks at the key press; the event goes on to the base class, so typing is unaffected.
    if (watched == m_password && event->type() == QEvent::KeyPress)
        refreshCapsLock();
    return uikit::QzViewControllerBase::eventFilter(watched, event);
}

void QzUnlockViewController::submit()
{
    // Return reaches this even when the Unlock button is disabled, so the button's conditions are
    // tested here too. Pressing Return twice starts one attempt: the second call finds m_unlocking
    // set.
    if (m_unlocking || m_succeeded || m_password->text().isEmpty() || !m_session)
        return;
    // Set before the field is emptied and the session called: clear() emits textChanged, which
    // runs updateControls() at once, and a result arriving during submit() must not be overwritten
    // by this flag.
    m_unlocking = true;
    m_error->hide();
    m_error->clear();
    // Take the text, then empty the field so that our copy is the only one
    // holding the characters; the session wipes it once the key is derived.
    QString password = m_password->text();
    m_password->clear();
    m_session->submit(password);
    qzWipe(password);
    updateControls();
}

void QzUnlockViewController::cancel()
{
    m_password->clear();
    if (m_session)
        m_session->cancel();
}

void QzUnlockViewController::finishUnlock(bool success)
{
    // Reset first, so that updateControls() below enables the field again for the next try.
    m_unlocking = false;
    if (success) {
        m_succeeded = true;
        m_pages->setCurrentWidget(m_progress);
    } else {
        const QString text = uiText(QStringLiteral("unlock.wrongPassword"));
        m_error->setText(text);
        m_error->setAccessibleName(text);
        m_error->show();
        m_password->clear();
    }
    // Has to come before setFocus(): the field was disabled during the attempt, and a disabled
    // widget does not take the focus.
    updateControls();
    if (!success)
        m_password->setFocus(Qt::OtherFocusReason);
    // Sent last, so listeners find the flags, the error text and the current page already settled.
    emit attemptFinished(success);
}

void QzUnlockViewController::updateControls()
{
    m_password->setEnabled(!m_unlocking);
    // With "a" typed and no attempt running the button is enabled; it is disabled for an empty
    // field, and so also right after a wrong password.
    m_unlock->setEnabled(!m_unlocking && !m_password->text().isEmpty());
    m_busy->setVisible(m_unlocking);
}

} // namespace tavrel::library::ui
