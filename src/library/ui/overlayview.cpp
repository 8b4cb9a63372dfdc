/*
 * Turns the loading status's phase keys and transaction counts into one line of text under a
 * spinner. The view reads the status once when it is built and then follows its two signals; both
 * paths go through loadingMessage for the wording and showMessage for the display.
 */
#include "library/ui/overlayview.h"

#include "library/ui/progressspinner.h"
#include "library/ui/styling.h"

#include "library/loadingstatus.h"

#include <QVBoxLayout>

namespace tavrel::library::ui {

// An empty key, as before the first phase, gives the general loading text. Only the transactions
// text takes a number: a count of 40 replaces its placeholder, while other phases ignore the
// count.
QString loadingMessage(const QString &messageKey, int transactionCount)
{
    if (messageKey.isEmpty())
        return uiText(LoadingStatus::phaseLoading);
    if (messageKey == LoadingStatus::phaseTransactions)
        return uiText(messageKey).arg(transactionCount);
    return uiText(messageKey);
}

QzOverlayView::QzOverlayView(LoadingStatus *status, QWidget *parent) : QWidget(parent), m_status(status)
{
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(16);
    layout->addStretch();
    m_spinner = new QzProgressSpinner(1.5, this);
    layout->addWidget(m_spinner, 0, Qt::AlignHCenter);
    layout->addSpacing(16);
    m_message = new QLabel(this);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_message->setAccessibleName(tr("Loading status"));
    applyTextStyle(m_message, TextStyle::title3);
    applySecondaryColor(m_message);
    layout->addWidget(m_message);
    layout->addStretch();

    // Without a status there is nothing to follow, so the general text stays for the life of the
    // view.
    if (!status) {
        showMessage(loadingMessage(QString(), 0));
        return;
    }
    showMessage(loadingMessage(status->messageKey(), status->transactionCount()));
    // A new phase starts with a count of 0; the number arrives through the second signal.
    connect(status, &LoadingStatus::phaseChanged, this,
            [this](const QString &key) { showMessage(loadingMessage(key, 0)); });
    // The first sync reports the transactions it applied; later syncs keep
    // the phase text.
    connect(status, &LoadingStatus::transactionCountChanged, this, [this](int count) {
        if (count > 0)
            showMessage(loadingMessage(LoadingStatus::phaseTransactions, count));
    });
}

QString QzOverlayView::message() const
{
    return m_message->text();
}

// The accessible name stays fixed, so the changing text is also given as the description for
// screen readers.
void QzOverlayView::showMessage(const QString &text)
{
    m_message->setText(text);
    m_message->setAccessibleDescription(text);
}

QzOverlayViewController::QzOverlayViewController(LoadingStatus *status, QWidget *parent)
    : uikit::QzViewControllerBase(parent), m_view(new QzOverlayView(status, this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
}

} // namespace tavrel::library::ui
