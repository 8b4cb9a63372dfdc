#pragma once

#include "library/ui/capslockstate.h"

#include "uikit/viewcontroller.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedLayout>

#include <memory>

namespace tavrel::library {
class LoadingStatus;
class UnlockSession;
} // namespace tavrel::library

namespace tavrel::library::ui {

class QzProgressSpinner;
class QzOverlayView;

// The password prompt of a sealed library, shown in the loading overlay.
// Submitting hands the typed password to the session (which derives the key
// off the main thread) and empties the field at once; a wrong password
// shows a message and waits for the next one; Cancel closes the library.
// After a successful unlock it shows the loading status in its place.
class QzUnlockViewController : public uikit::QzViewControllerBase
{
    Q_OBJECT

public:
    QzUnlockViewController(std::shared_ptr<UnlockSession> session, LoadingStatus *status,
                           std::shared_ptr<CapsLockState> capsLock = systemCapsLockState(),
                           QWidget *parent = nullptr);
    ~QzUnlockViewController() override;

    QLineEdit *passwordField() const { return m_password; }
    QPushButton *unlockButton() const { return m_unlock; }
    QPushButton *cancelButton() const { return m_cancel; }
    // Empty while no attempt failed since the last submit.
    QString errorMessage() const;
    bool isCapsLockWarningShown() const;
    bool isUnlocking() const { return m_unlocking; }
    bool unlockSucceeded() const { return m_succeeded; }
    QzOverlayView *progressView() const { return m_progress; }

    // Return in the field and the Unlock button.
    void submit();
    void cancel();
    void refreshCapsLock();

signals:
    void attemptFinished(bool success);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void finishUnlock(bool success);
    void updateControls();

    std::shared_ptr<UnlockSession> m_session;
    std::shared_ptr<CapsLockState> m_capsLock;
    QStackedLayout *m_pages = nullptr;
    QLineEdit *m_password = nullptr;
    QWidget *m_capsRow = nullptr;
    QLabel *m_error = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_unlock = nullptr;
    QzProgressSpinner *m_busy = nullptr;
    QzOverlayView *m_progress = nullptr;
    bool m_unlocking = false;
    bool m_succeeded = false;
    bool m_focusScheduled = false;
};

} // namespace tavrel::library::ui
