/*
 * Shows the next step for a document and passes the user's click on as a signal. setState() stores
 * the state and derives the visible widgets from it; a later click on the action button reads the
 * stored kind to choose between confirming and opening the unlock popover. The popover's reason is
 * forwarded through the footer's own unlockRequested, so a listener needs only the footer.
 */
#include "inspector/ui/infofooter.h"

#include "foundation/qzstrings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavrel::inspector::ui {

namespace {

QString lc(const QString &key)
{
    return tavrel::foundation::qzLocalized(key);
}

} // namespace

// As a popup window it closes on a click outside; a reason typed until then stays, since only a
// completed unlock clears the field.
KVUnlockPopover::KVUnlockPopover(QWidget *parent)
    : QFrame(parent, Qt::Popup), m_reason(new QLineEdit(this)), m_unlock(new QPushButton(this))
{
    setFrameShape(QFrame::StyledPanel);
    setFixedWidth(300);
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(12);
    auto *warning = new QLabel(lc(QStringLiteral("gobd.unlockWarningMessage")), this);
    warning->setWordWrap(true);
    warning->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(warning);
    m_reason->setPlaceholderText(lc(QStringLiteral("gobd.unlockReason")));
    layout->addWidget(m_reason);
    m_unlock->setText(lc(QStringLiteral("gobd.unlockButton")));
    m_unlock->setStyleSheet(QStringLiteral("QPushButton { background: #d0342c; color: white; border-radius: 5px; padding: 4px 14px; }"
                                           "QPushButton:disabled { background: #e8a09b; }"));
    m_unlock->setEnabled(false);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(m_unlock);
    row->addStretch(1);
    layout->addLayout(row);
    // A reason of blanks alone keeps the button off, matching the trimming in the click handler.
    connect(m_reason, &QLineEdit::textChanged, this,
            [this](const QString &text) { m_unlock->setEnabled(!text.trimmed().isEmpty()); });
    connect(m_unlock, &QPushButton::clicked, this, [this] {
        const QString reason = m_reason->text().trimmed();
        if (reason.isEmpty())
            return;
        // Closed and emptied before the signal goes out, so a listener that opens a dialog does
        // not meet an open popup. The reason is a copy and survives the clear.
        hide();
        m_reason->clear();
        emit unlockRequested(reason);
    });
}

KVInfoFooter::KVInfoFooter(QWidget *parent)
    : QWidget(parent), m_action(new QPushButton(this)), m_progress(new QProgressBar(this)), m_info(new QToolButton(this)),
      m_history(new QToolButton(this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 6, 12, 6);
    layout->setSpacing(8);
    setFixedHeight(40);
    // An empty range makes the bar a running busy indicator.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setMaximumHeight(8);
    layout->addWidget(m_progress, 1);
    layout->addWidget(m_action, 1);
    layout->addStretch(0);
    for (QToolButton *button : {m_info, m_history}) {
        button->setCheckable(true);
        button->setAutoRaise(true);
        layout->addWidget(button);
    }
    m_info->setText(QStringLiteral("i"));
    m_history->setText(QStringLiteral("⟲"));
    connect(m_info, &QToolButton::clicked, this, [this] {
        // The click has already flipped this button. While the history is showing, the listener is
        // asked to switch and may update both buttons through setState(); otherwise nothing is
        // emitted. The line after sets this button from the other one, so exactly one stays
        // checked even if no switch happened.
        if (m_history->isChecked())
            emit historyToggled();
        m_info->setChecked(!m_history->isChecked());
    });
    connect(m_history, &QToolButton::clicked, this, [this] {
        if (m_info->isChecked())
            emit historyToggled();
        m_history->setChecked(!m_info->isChecked());
    });
    connect(m_action, &QPushButton::clicked, this, [this] {
        switch (m_state.kind) {
        case FooterState::Kind::confirm:
        case FooterState::Kind::finalize:
            emit confirmRequested(m_state.paidOnConfirm);
            break;
        case FooterState::Kind::unlock:
            showUnlockPopover();
            break;
        default:
            break;
        }
    });
}

KVUnlockPopover *KVInfoFooter::unlockPopover()
{
    // Built on first request and kept, so the signal is connected only once; the footer owns it as
    // its parent.
    if (!m_popover) {
        m_popover = new KVUnlockPopover(this);
        connect(m_popover, &KVUnlockPopover::unlockRequested, this, &KVInfoFooter::unlockRequested);
    }
    return m_popover;
}

void KVInfoFooter::showUnlockPopover()
{
    KVUnlockPopover *popover = unlockPopover();
    popover->adjustSize();
    // The size has to be settled before this. The negative y opens the popover above the button:
    // one 120 high starts at -124, leaving a gap of 4.
    popover->move(m_action->mapToGlobal(QPoint(0, -popover->sizeHint().height() - 4)));
    popover->show();
    popover->reasonField()->setFocus();
}

void KVInfoFooter::setState(const FooterState &state, bool showingHistory)
{
    m_state = state;
    m_progress->setVisible(state.kind == FooterState::Kind::busy);
    // Busy shows only the bar, confirmed shows neither, and the other kinds show only the button.
    m_action->setVisible(state.kind != FooterState::Kind::busy && state.kind != FooterState::Kind::confirmed);
    m_action->setText(lc(state.title));
    m_action->setDefault(state.kind == FooterState::Kind::confirm || state.kind == FooterState::Kind::finalize);
    // setChecked() does not emit clicked, so this cannot set off historyToggled again.
    m_info->setChecked(!showingHistory);
    m_history->setChecked(showingHistory);
    m_info->setToolTip(lc(showingHistory ? QStringLiteral("info.showInfo") : QStringLiteral("info.showHistory")));
    m_history->setToolTip(m_info->toolTip());
}

} // namespace tavrel::inspector::ui
