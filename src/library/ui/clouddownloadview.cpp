/*
 * Builds the sheet that follows a running CloudDownload and lets the user stop it. The constructor
 * lays out a scanning page and a progress page in one stacked layout, subscribes to the download's
 * changes and then feeds its present counts through showProgress, so the first display and later
 * updates take the same path. The button and the Escape key both lead to cancel, which only passes
 * the request on. The sheet shares ownership of the download, so the object lives at least as long
 * as the sheet does.
 */
#include "library/ui/clouddownloadview.h"

#include "library/ui/progressspinner.h"
#include "library/ui/styling.h"
#include "library/ui/symbolview.h"

#include "library/clouddownload.h"

#include "uikit/views.h"

#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

namespace tavrel::library::ui {

QzICloudDownloadViewController::QzICloudDownloadViewController(std::shared_ptr<CloudDownload> download,
                                                               QWidget *parent)
    : uikit::QzViewControllerBase(parent), m_download(std::move(download))
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(40, 40, 40, 40);
    outer->setSpacing(24);
    outer->addStretch();

    auto *icon = new QzSymbolView(QzSymbolView::Symbol::cloudDownload, 48, this);
    icon->setColor(palette().color(QPalette::Highlight));
    outer->addWidget(icon, 0, Qt::AlignHCenter);

    auto *title = new QLabel(uiText(QStringLiteral("icloud.download.title")), this);
    title->setAlignment(Qt::AlignCenter);
    applyTextStyle(title, TextStyle::title);
    outer->addWidget(title);

    auto *message = new QLabel(this);
    applySecondaryColor(message);
    setWrappedText(message, uiText(QStringLiteral("icloud.download.message")), 300);
    outer->addWidget(message, 0, Qt::AlignHCenter);

    // The two pages share one holder, so switching between them leaves the title above and the
    // button below in the same layout slots.
    auto *stateHolder = new QWidget(this);
    m_state = new QStackedLayout(stateHolder);

    m_scanning = new QWidget(stateHolder);
    auto *scanning = new QVBoxLayout(m_scanning);
    scanning->setSpacing(8);
    scanning->addWidget(new QzProgressSpinner(1.2, m_scanning), 0, Qt::AlignHCenter);
    auto *scanningText = new QLabel(uiText(QStringLiteral("icloud.download.scanning")), m_scanning);
    scanningText->setAlignment(Qt::AlignCenter);
    applyTextStyle(scanningText, TextStyle::caption);
    applySecondaryColor(scanningText);
    scanning->addWidget(scanningText);
    scanning->addStretch();

    m_progress = new QWidget(stateHolder);
    auto *progress = new QVBoxLayout(m_progress);
    progress->setSpacing(8);
    m_bar = new QProgressBar(m_progress);
    m_bar->setFixedWidth(280);
    m_bar->setTextVisible(false);
    m_bar->setAccessibleName(uiText(QStringLiteral("icloud.download.title")));
    progress->addWidget(m_bar, 0, Qt::AlignHCenter);
    m_progressText = new QLabel(m_progress);
    m_progressText->setAlignment(Qt::AlignCenter);
    applyTextStyle(m_progressText, TextStyle::caption);
    applySecondaryColor(m_progressText);
    progress->addWidget(m_progressText);
    progress->addStretch();

    m_state->addWidget(m_scanning);
    m_state->addWidget(m_progress);
    outer->addWidget(stateHolder);

    m_cancel = new uikit::KVButton(uiText(QStringLiteral("icloud.download.cancel")), this);
    m_cancel->setAccessibleName(m_cancel->text());
    outer->addWidget(m_cancel, 0, Qt::AlignHCenter);
    outer->addStretch();

    connect(m_cancel, &QPushButton::clicked, this, &QzICloudDownloadViewController::cancel);
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Escape acts only while the focus is in this sheet or one of its children, which is why
    // showEvent moves the focus to the button.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &QzICloudDownloadViewController::cancel);

    // The signal reports only changes, so counts reached before the sheet existed are read once by
    // hand. Without a download the sheet stays on the scanning page.
    if (m_download) {
        connect(m_download.get(), &CloudDownload::progressChanged, this,
                &QzICloudDownloadViewController::showProgress);
        showProgress(m_download->downloadedFiles(), m_download->totalFiles());
    } else {
        showProgress(0, 0);
    }
}

void QzICloudDownloadViewController::showEvent(QShowEvent *event)
{
    uikit::QzViewControllerBase::showEvent(event);
    // The one control of the sheet takes the keyboard, once it is laid out.
    QTimer::singleShot(0, m_cancel, [cancel = m_cancel] { cancel->setFocus(Qt::OtherFocusReason); });
}

bool QzICloudDownloadViewController::isScanning() const
{
    return m_state->currentWidget() == m_scanning;
}

// A total of zero or less means the number of files is not known yet and brings the scanning page
// back, even after progress was shown. With 3 of 12 files the bar runs from 0 to 12 and stands at
// 3.
void QzICloudDownloadViewController::showProgress(int downloaded, int total)
{
    if (total <= 0) {
        m_state->setCurrentWidget(m_scanning);
        return;
    }
    // The range is set before the value, because a progress bar ignores a value outside its
    // current range. It also must not become 0 to 0, which Qt shows as a busy bar; the early
    // return above prevents that.
    m_bar->setRange(0, total);
    m_bar->setValue(std::clamp(downloaded, 0, total));
    m_progressText->setText(uiText(QStringLiteral("icloud.download.progress")).arg(downloaded).arg(total));
    m_bar->setAccessibleDescription(m_progressText->text());
    m_state->setCurrentWidget(m_progress);
}

// Does not close or hide the sheet; whoever installed it has to take it down.
void QzICloudDownloadViewController::cancel()
{
    if (m_download)
        m_download->cancelDownload();
}

} // namespace tavrel::library::ui
