#pragma once

#include "uikit/viewcontroller.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedLayout>

#include <memory>

namespace tavrel::library {
class CloudDownload;
}

namespace tavrel::library::ui {

// The sheet in the loading overlay while a library's files come down from
// the cloud drive: scanning until the number of files is known, then a bar
// with "downloaded of total". Cancel (or Escape) closes the library.
class QzICloudDownloadViewController : public uikit::QzViewControllerBase
{
    Q_OBJECT

public:
    explicit QzICloudDownloadViewController(std::shared_ptr<CloudDownload> download, QWidget *parent = nullptr);

    bool isScanning() const;
    QProgressBar *progressBar() const { return m_bar; }
    QString progressText() const { return m_progressText->text(); }
    QPushButton *cancelButton() const { return m_cancel; }

    void showProgress(int downloaded, int total);
    void cancel();

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::shared_ptr<CloudDownload> m_download;
    QStackedLayout *m_state = nullptr;
    QWidget *m_scanning = nullptr;
    QWidget *m_progress = nullptr;
    QProgressBar *m_bar = nullptr;
    QLabel *m_progressText = nullptr;
    QPushButton *m_cancel = nullptr;
};

} // namespace tavrel::library::ui
