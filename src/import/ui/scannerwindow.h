#pragma once

#include "import/scanner/scannerdevicesource.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QThread;

namespace tavrel::foundation {
class QzAlertPresenter;
}
namespace tavrel::library {
class LibrarySession;
}

namespace tavrel::import {

// The scanner window: the scanners the device source finds, and for the
// selected one its settings (the device's paper sources and page sizes among
// them) and the scan button. The pages of one scan (every page a feeder
// held) reach the delegate together, each as PNG. Closing during a scan asks
// first; confirming cancels the scan. Main thread; scans, the device search
// and the reading of a device's options run on a worker.
class ScannerWindow : public QWidget
{
    Q_OBJECT

public:
    using Delegate = std::function<void(const QList<QByteArray> &pngPages)>;

    // Asks through alerts whether a running scan may be interrupted.
    ScannerWindow(std::shared_ptr<ScannerDeviceSource> source, std::shared_ptr<tavrel::foundation::QzAlertPresenter> alerts,
                  QWidget *parent = nullptr);
    ~ScannerWindow() override;

    void setDelegate(Delegate delegate) { m_delegate = std::move(delegate); }
    // A delegate that imports each scan into the library as one document in
    // a batch of its own: a single page as a PNG document, the pages of a
    // feeder as one PDF. Nothing is imported once the session closed.
    static Delegate importInto(const std::shared_ptr<tavrel::library::LibrarySession> &session);

    // Looks for devices again; the list keeps its entries until the answer.
    void refreshDevices();
    QStringList deviceNames() const;
    bool selectDevice(const QString &name);
    void scan();
    void cancel();
    bool isBusy() const { return m_busy; }
    bool isSearching() const { return m_searching; }
    // The selected device's options are being read.
    bool isReadingOptions() const { return m_readingOptions; }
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
    void optionsChanged();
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
    void readOptions(const QString &device);
    void showOptions(const QString &device, const ScannerOptions &options);

    std::shared_ptr<ScannerDeviceSource> m_source;
    bool m_fileMode = false;
    QString m_fileFolder;
    QWidget *m_fileRows = nullptr;
    QComboBox *m_fileType = nullptr;
    QLabel *m_folderLabel = nullptr;
    std::shared_ptr<tavrel::foundation::QzAlertPresenter> m_alerts;
    Delegate m_delegate;
    QList<ScannerDevice> m_devices;
    QList<QPointer<QThread>> m_workers;
    QList<QByteArray> m_scanPages;
    bool m_readingOptions = false;
    QString m_optionsDevice;
    bool m_busy = false;
    bool m_searching = false;
    bool m_searchedOnce = false;
    qint64 m_pageCount = 0;

    QListWidget *m_list = nullptr;
    QStackedWidget *m_panes = nullptr;
    QWidget *m_defaultPane = nullptr;
    QWidget *m_scannerPane = nullptr;
    QFormLayout *m_form = nullptr;
    QLabel *m_deviceLabel = nullptr;
    QComboBox *m_resolution = nullptr;
    QCheckBox *m_color = nullptr;
    QComboBox *m_sourceBox = nullptr;
    QComboBox *m_pageSizeBox = nullptr;
    QPushButton *m_scanButton = nullptr;
    QPushButton *m_cancelButton = nullptr;
    QLabel *m_preview = nullptr;
    QLabel *m_status = nullptr;
};

} // namespace tavrel::import
