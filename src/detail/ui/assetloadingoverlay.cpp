/*
 * Draws a translucent sheet with a spinner or a failure symbol over its parent, and lays out a
 * note and a retry button below the symbol. setState() drives everything: it sets the text, shows
 * or hides the two child widgets, starts or stops the timer and asks for a repaint. While loading,
 * each timer tick advances the angle that paintEvent() turns into the shading of the spokes.
 */
#include "detail/ui/assetloadingoverlay.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimerEvent>
#include <QVBoxLayout>

namespace tavrel::detail::ui {

namespace {
constexpr int kSymbolSize = 48;
}

AssetLoadingOverlay::AssetLoadingOverlay(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("AssetLoadingOverlay"));
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(16);
    layout->addStretch(1);
    // Keeps 80 pixels free above the label; paintEvent() puts the symbol's top 64 pixels above it,
    // so the two sizes must be changed together.
    layout->addSpacing(kSymbolSize + 32); // the spinner or the symbol, drawn above the text
    m_label = new QLabel(this);
    m_label->setAlignment(Qt::AlignCenter);
    QFont headline = m_label->font();
    headline.setBold(true);
    m_label->setFont(headline);
    layout->addWidget(m_label);
    m_retry = new QPushButton(tr("Try Again"), this);
    layout->addWidget(m_retry, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    connect(m_retry, &QPushButton::clicked, this, [this] {
        if (m_onRetry)
            m_onRetry();
    });
    setState(tavrel::storage::QzAssetLoadingState::idle);
}

QString AssetLoadingOverlay::text() const { return m_label->text(); }

void AssetLoadingOverlay::setState(tavrel::storage::QzAssetLoadingState state, std::function<void()> onRetry)
{
    m_state = state;
    // Replaced on every call, so a state set without an action also drops the earlier one, and the
    // button stays hidden even after a failure.
    m_onRetry = std::move(onRetry);
    const bool loading = state == tavrel::storage::QzAssetLoadingState::loading;
    const bool failed = state == tavrel::storage::QzAssetLoadingState::failed;
    m_label->setText(loading ? tr("Loading the document…") : failed ? tr("The document could not be loaded.") : QString());
    m_label->setVisible(loading || failed);
    m_retry->setVisible(failed && m_onRetry);
    // A zero id means no timer is running. Setting loading twice keeps the first timer, so the
    // spinner neither restarts nor runs at double speed.
    if (loading && !m_spinTimer)
        m_spinTimer = startTimer(80);
    if (!loading && m_spinTimer) {
        killTimer(m_spinTimer);
        m_spinTimer = 0;
    }
    update();
}

void AssetLoadingOverlay::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_spinTimer)
        return QWidget::timerEvent(event);
    // One step equals the 30 degrees between two spokes; twelve ticks of 80 ms make a full turn in
    // about a second.
    m_angle = (m_angle + 30) % 360;
    update();
}

void AssetLoadingOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor background = palette().color(QPalette::Window);
    background.setAlphaF(0.9f);
    painter.fillRect(rect(), background);
    const QColor secondary = palette().color(QPalette::PlaceholderText);
    const QRectF symbol(width() / 2.0 - kSymbolSize / 2.0, m_label->geometry().top() - 16 - kSymbolSize, kSymbolSize,
                        kSymbolSize);
    if (m_state == tavrel::storage::QzAssetLoadingState::loading) {
        // Twelve spokes, the one in front darkest, turning.
        for (int i = 0; i < 12; ++i) {
            QColor c = secondary;
            // The opacity grows with the spoke's angle plus the current turn. At angle 0 spoke 0
            // gets 0.15 and spoke 11 gets 0.15 + 0.85 * 330 / 360, about 0.93; at angle 30 that
            // value passes to spoke 10.
            c.setAlphaF(float(0.15 + 0.85 * ((i * 30 + m_angle) % 360) / 360.0));
            // Saved and restored for each spoke, as the translation and rotation would otherwise
            // add up from one to the next.
            painter.save();
            painter.translate(symbol.center());
            painter.rotate(i * 30);
            painter.setPen(QPen(c, 4, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(QPointF(0, -kSymbolSize / 4.0), QPointF(0, -kSymbolSize / 2.0));
            painter.restore();
        }
    } else if (m_state == tavrel::storage::QzAssetLoadingState::failed) {
        // A cloud with an exclamation mark.
        QPainterPath cloud;
        // With the winding rule the overlapping shapes count as one filled area; simplified() then
        // merges them, so only the outer outline is drawn and no edges cross the inside.
        cloud.setFillRule(Qt::WindingFill);
        const QRectF c = symbol.adjusted(0, kSymbolSize * 0.2, 0, -kSymbolSize * 0.1);
        cloud.addRoundedRect(c.adjusted(0, c.height() * 0.35, 0, 0), c.height() * 0.3, c.height() * 0.3);
        cloud.addEllipse(QRectF(c.left() + c.width() * 0.2, c.top(), c.width() * 0.45, c.height() * 0.8));
        cloud.addEllipse(QRectF(c.left() + c.width() * 0.5, c.top() + c.height() * 0.2, c.width() * 0.35, c.height() * 0.6));
        painter.setPen(QPen(secondary, 2.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(cloud.simplified());
        painter.setPen(QPen(secondary, 3.5, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(c.center().x(), c.top() + c.height() * 0.35), QPointF(c.center().x(), c.top() + c.height() * 0.7));
        // The round cap of the pen turns this single point into the dot of the exclamation mark.
        painter.drawPoint(QPointF(c.center().x(), c.top() + c.height() * 0.86));
    }
}

} // namespace tavrel::detail::ui
