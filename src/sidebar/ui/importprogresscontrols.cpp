#include "sidebar/ui/importprogresscontrols.h"

#include "import/queue/kvimport.h"
#include "uikit/localization.h"

#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QStyle>

namespace tavrel::sidebar::ui {

KVImportProgressControls::KVImportProgressControls(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("importProgress"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(6);

    m_archived = new QToolButton(this);
    m_archived->setObjectName(QStringLiteral("archivedButton"));
    m_archived->setCheckable(true);
    m_archived->setAutoRaise(true);
    // Pressed, the button leaves the archived contacts, categories and tags
    // out of the sidebar (the device setting it mirrors is true then): its
    // words name that state.
    m_archived->setText(uikit::localizedText(QStringLiteral("Hide Archived")));
    m_archived->setToolTip(m_archived->text());
    m_archived->setAccessibleName(m_archived->text());
    m_archived->setFocusPolicy(Qt::TabFocus);
    // The button shows the stored setting; a click asks for the toggle,
    // whose answer sets the state again.
    connect(m_archived, &QToolButton::clicked, this, [this] {
        m_archived->setChecked(!m_archived->isChecked());
        emit archiveVisibilityToggled();
    });
    layout->addWidget(m_archived);

    // A bar alone does not say what it counts, nor how far it got.
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("progressText"));
    QFont small = m_text->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_text->setFont(small);
    layout->addWidget(m_text);

    m_indicator = new QProgressBar(this);
    m_indicator->setObjectName(QStringLiteral("progressIndicator"));
    m_indicator->setTextVisible(false);
    m_indicator->setMaximumHeight(10);
    // A bar's own minimum is as wide as the percentage it would print; in
    // the narrow sidebar that took the room of the count beside it.
    m_indicator->setMinimumWidth(24);
    m_indicator->setAccessibleName(uikit::localizedText(QStringLiteral("Import progress")));
    // The bar is dimmed only while a stop is under way; Qt's effect starts
    // at 0.7, which drew every batch's bar faded (and through an offscreen
    // copy at each paint).
    auto *fade = new QGraphicsOpacityEffect(m_indicator);
    fade->setOpacity(1.0);
    m_indicator->setGraphicsEffect(fade);
    layout->addWidget(m_indicator, 1);

    m_stop = new QToolButton(this);
    m_stop->setObjectName(QStringLiteral("progressStop"));
    m_stop->setAutoRaise(true);
    m_stop->setIcon(style()->standardIcon(QStyle::SP_BrowserStop));
    m_stop->setText(uikit::localizedText(QStringLiteral("Stop Import")));
    m_stop->setToolTip(m_stop->text());
    m_stop->setAccessibleName(m_stop->text());
    m_stop->setFocusPolicy(Qt::TabFocus);
    connect(m_stop, &QToolButton::clicked, this, &KVImportProgressControls::doStopImport);
    layout->addWidget(m_stop);
    layout->addStretch(0);

    handleProgress(0, 0);
}

void KVImportProgressControls::follow(import::KVImport *import)
{
    m_cancelled = false;
    disconnect(m_progress);
    m_import = import;
    if (!import) {
        handleProgress(0, 0);
        return;
    }
    m_progress = connect(import, &import::KVImport::progressChanged, this,
                         [this](qint64 value, qint64 max) { handleProgress(double(value), double(max)); });
    handleProgress(double(import->progressValue()), double(import->progressMax()));
}

void KVImportProgressControls::handleProgress(double value, double max)
{
    // At the batch's end the bar goes before it takes its last value: a
    // shown bar paints a new value at once, and with it all the window has
    // marked, on the way to the batch's answer, only to be hidden next.
    if (value >= max)
        m_indicator->hide();
    m_indicator->setMinimum(0);
    m_indicator->setMaximum(int(max));
    m_indicator->setValue(int(value));
    m_indicator->setHidden(value >= max);
    m_archived->setHidden(value < max);
    // Qt shows a moving bar for a range of 0 to 0.
    const bool indeterminate = value == 0 || m_cancelled || max == 1;
    if (indeterminate)
        m_indicator->setRange(0, 0);
    m_stop->setHidden(value >= max || m_cancelled);
    updateText();
    // Each document of a batch moves the bar and asks the list and the
    // counts to be drawn again: the window is painted once a frame until
    // the batch ends.
    if (value < max && max > 1)
        m_pacer.engage(window());
    else
        m_pacer.disengage();
}

void KVImportProgressControls::updateText()
{
    QString text;
    if (m_cancelled)
        text = uikit::localizedText(QStringLiteral("Stopping…"));
    else if (m_indicator->maximum() == 0)
        text = uikit::localizedText(QStringLiteral("Importing…"));
    else
        text = uikit::localizedText(QStringLiteral("%1 of %2 imported")).arg(m_indicator->value()).arg(m_indicator->maximum());
    m_text->setText(text);
    m_text->setHidden(m_indicator->isHidden());
    m_indicator->setAccessibleDescription(text);
}

void KVImportProgressControls::doStopImport()
{
    m_cancelled = true;
    m_stop->hide();
    static_cast<QGraphicsOpacityEffect *>(m_indicator->graphicsEffect())->setOpacity(0.5);
    updateText();
    if (!m_import)
        return;
    const QPointer<KVImportProgressControls> self(this);
    m_import->stopAll([self] {
        // The queue reports from a thread of its own.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self] {
                if (self)
                    self->stopFinished();
            },
            Qt::QueuedConnection);
    });
}

void KVImportProgressControls::stopFinished()
{
    m_indicator->hide();
    m_archived->show();
    m_stop->setHidden(m_indicator->isHidden());
    static_cast<QGraphicsOpacityEffect *>(m_indicator->graphicsEffect())->setOpacity(1.0);
    m_cancelled = false;
    updateText();
    m_pacer.disengage();
}

} // namespace tavrel::sidebar::ui
