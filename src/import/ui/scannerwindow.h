#pragma once

#include "import/scanner/scannerdevicesource.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QThread;

namespace tavrel::foundation {
class QzAlertPresenter;
}
namespace tavrel::library {
class KVTavrelLibrary;
}

namespace tavrel::import {

// The scanner window: the scanners the device source finds, and for the
// selected one its settings and the scan button. Every page scanned reaches
// the delegate as PNG. Closing during a scan asks first; confirming cancels
// the scan. Main thread; scans and the device search run on a worker.
class ScannerWindow : public QWidget
{
    Q_OBJECT

public:
    using Delegate = std::function<void(const QByteArray &png)>;

    // Asks through alerts whether a running scan may be interrupted.
    ScannerWindow(std::shared_ptr<ScannerDeviceSource> source, std::shared_ptr<tavrel::foundation::QzAlertPresenter> alerts,
                  QWidget *parent = nullptr);
    ~ScannerWindow() override;

    void setDelegate(Delegate delegate) { m_delegate = std::move(delegate); }
    // A delegate that imports each page into the library as a PNG document,
    // each in a batch of its own.
    static Delegate importInto(const std::shared_ptr<tavrel::library::KVTavrelLibrary> &library);

    // Looks for devices again; the list keeps its entries until the answer.
    void refreshDevices();
    QStringList deviceNames() const;
    bool selectDevice(const QString &name);
    void scan();
    void cancel();
    bool isBusy() const { return m_busy; }
    bool isSearching() const { return m_searching; }
    // Results since the window was made, empty ones included.
    qint64 pageCount() const { return m_pageCount; }
    // File mode: each page is written as a file of the chosen type into the
    // chosen folder, read back from there and removed; the window shows
    // both choices. Otherwise the pages go straight to the delegate.
    void setFileMode(bool on);
    bool fileMode() const { return m_fileMode; }
    void setFileFolder(const QString &folder);
    QString fileFolder() const { return m_fileFolder; }
    QString statusText() const;

signals:
    void devicesChanged();
    void busyChanged(bool busy);
    void pageDelivered(qint64 pageCount);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void setBusy(bool busy);
    void handleScanData(const QByteArray &data);
    // The page through a file of the chosen type; empty when that failed.
    QByteArray throughFile(const QImage &page);
    void showDevices(const QList<ScannerDevice> &devices, const QString &error);
    void selectionChanged();
    void runOnWorker(std::function<void()> work);

    std::shared_ptr<ScannerDeviceSource> m_source;
    bool m_fileMode = false;
    QString m_fileFolder;
    QWidget *m_fileRows = nullptr;
    QComboBox *m_fileType = nullptr;
    QLabel *m_folderLabel = nullptr;
    std::shared_ptr<tavrel::foundation::QzAlertPresenter> m_alerts;
    Delegate m_delegate;
    QList<ScannerDevice> m_devices;
    QPointer<QThread> m_worker;
    bool m_busy = false;
    bool m_searching = false;
    bool m_searchedOnce = false;
    qint64 m_pageCount = 0;

    QListWidget *m_list = nullptr;
    QStackedWidget *m_panes = nullptr;
    QWidget *m_defaultPane = nullptr;
    QWidget *m_scannerPane = nullptr;
    QLabel *m_deviceLabel = nullptr;
    QComboBox *m_resolution = nullptr;
    QCheckBox *m_color = nullptr;
    QPushButton *m_scanButton = nullptr;
    QPushButton *m_cancelButton = nullptr;
    QLabel *m_preview = nullptr;
    QLabel *m_status = nullptr;
};

} // namespace tavrel::import
