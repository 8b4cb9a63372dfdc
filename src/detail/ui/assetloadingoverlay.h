#pragma once

#include "storage/qzassetloadingstate.h"

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace tavrel::detail::ui {

// Covers the PDF pane while the shown document's file is fetched (a
// spinner) or after the fetch failed (a symbol, a note and, with a retry
// action, its button). It only shows a state; the pane fetches and retries.
class AssetLoadingOverlay : public QWidget
{
    Q_OBJECT

public:
    explicit AssetLoadingOverlay(QWidget *parent = nullptr);
    void setState(tavrel::storage::QzAssetLoadingState state, std::function<void()> onRetry = {});
    tavrel::storage::QzAssetLoadingState state() const { return m_state; }
    QPushButton *retryButton() const { return m_retry; }
    QString text() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    tavrel::storage::QzAssetLoadingState m_state = tavrel::storage::QzAssetLoadingState::idle;
    std::function<void()> m_onRetry;
    QLabel *m_label = nullptr;
    QPushButton *m_retry = nullptr;
    int m_spinTimer = 0;
    int m_angle = 0;
};

} // namespace tavrel::detail::ui
