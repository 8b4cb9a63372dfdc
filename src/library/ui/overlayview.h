#pragma once

#include "uikit/viewcontroller.h"

#include <QLabel>
#include <QPointer>
#include <QWidget>

namespace tavrel::library {
class LoadingStatus;
}

namespace tavrel::library::ui {

class QzProgressSpinner;

// The line the overlay shows for a phase key; the transactions phase is
// filled with the count.
QString loadingMessage(const QString &messageKey, int transactionCount);

// A spinner above the loading status's current message, centred.
class QzOverlayView : public QWidget
{
    Q_OBJECT

public:
    explicit QzOverlayView(LoadingStatus *status, QWidget *parent = nullptr);
    QString message() const;

private:
    void showMessage(const QString &text);

    QPointer<LoadingStatus> m_status;
    QzProgressSpinner *m_spinner = nullptr;
    QLabel *m_message = nullptr;
};

// The first content of the loading overlay.
class QzOverlayViewController : public uikit::QzViewControllerBase
{
    Q_OBJECT

public:
    explicit QzOverlayViewController(LoadingStatus *status, QWidget *parent = nullptr);
    QzOverlayView *overlayView() const { return m_view; }

private:
    QzOverlayView *m_view;
};

} // namespace tavrel::library::ui
