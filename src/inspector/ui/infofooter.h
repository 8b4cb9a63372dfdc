#pragma once

#include "inspector/inspectoredits.h"

#include <QFrame>
#include <QWidget>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace tavrel::inspector::ui {

// The unlock popover: the warning, the reason the unlocking is noted with,
// and the red unlock button, enabled once a reason is typed.
class KVUnlockPopover : public QFrame
{
    Q_OBJECT

public:
    explicit KVUnlockPopover(QWidget *parent = nullptr);
    QLineEdit *reasonField() const { return m_reason; }
    QPushButton *unlockButton() const { return m_unlock; }

signals:
    void unlockRequested(const QString &reason);

private:
    QLineEdit *m_reason;
    QPushButton *m_unlock;
};

// The bar below the rows: the document's next step (progress while busy,
// confirm or finalize, unlock while locked) and the switch between the rows
// and the history. It changes nothing itself; the inspector answers its
// signals.
class KVInfoFooter : public QWidget
{
    Q_OBJECT

public:
    explicit KVInfoFooter(QWidget *parent = nullptr);
    void setState(const FooterState &state, bool showingHistory);
    const FooterState &state() const { return m_state; }
    QPushButton *actionButton() const { return m_action; }
    KVUnlockPopover *unlockPopover();
    void showUnlockPopover();

signals:
    void confirmRequested(bool paid);
    void unlockRequested(const QString &reason);
    void historyToggled();

private:
    FooterState m_state;
    QPushButton *m_action;
    QProgressBar *m_progress;
    QToolButton *m_info;
    QToolButton *m_history;
    KVUnlockPopover *m_popover = nullptr;
};

} // namespace tavrel::inspector::ui
