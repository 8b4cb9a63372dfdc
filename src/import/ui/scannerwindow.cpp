/*
 * Presents the scanners of a ScannerDeviceSource and turns scans into lists of image pages for the
 * delegate. Device search, option reading and scanning each run on a worker thread, and their
 * results come back as queued calls on qApp that touch the window only if its QPointer still
 * holds. Showing the window starts the search, selecting a device reads its options, and a scan's
 * pages pass through handleScanData into m_scanPages and leave together at the end. The flags
 * m_searching, m_readingOptions and m_busy bar a new search during a search or scan, and a new
 * scan during a scan or option reading.
 */
#include "import/ui/scannerwindow.h"

#include "import/queue/importmodules.h"
#include "import/queue/kvimport.h"

#include "library/librarysession.h"

#include "foundation/log.h"
#include "foundation/qzalert.h"
#include "uikit/localization.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QStandardPaths>
#include <QUuid>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPixmap>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QThread>
#include <QVBoxLayout>

#include <utility>

namespace tavrel::import {

namespace {

// The window's texts are written in English, the keys of the string tables.
QString text(const QString &english)
{
    return tavrel::uikit::localizedText(english);
}

} // namespace

// Builds the widgets only; no device is asked before the first showEvent. The source may be null,
// in which case searching and scanning do nothing. Widgets created without a parent get one when a
// layout or the stack takes them in.
ScannerWindow::ScannerWindow(std::shared_ptr<ScannerDeviceSource> source,
                             std::shared_ptr<tavrel::foundation::QzAlertPresenter> alerts, QWidget *parent)
    : QWidget(parent, Qt::Window), m_source(std::move(source)), m_alerts(std::move(alerts))
{
    setWindowTitle(text(QStringLiteral("Import from Scanner")));
    setObjectName(QStringLiteral("ScannerWindow"));

    m_list = new QListWidget;
    m_list->setObjectName(QStringLiteral("deviceList"));
    m_list->setIconSize(QSize(32, 32));
    m_list->setMinimumWidth(220);
    connect(m_list, &QListWidget::itemSelectionChanged, this, &ScannerWindow::selectionChanged);

    m_defaultPane = new QWidget;
    auto *defaultLayout = new QVBoxLayout(m_defaultPane);
    auto *hint = new QLabel(text(QStringLiteral("Select a scanner from the list.")));
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    defaultLayout->addWidget(hint);

    m_scannerPane = new QWidget;
    auto *form = new QFormLayout;
    m_form = form;
    m_deviceLabel = new QLabel;
    m_deviceLabel->setWordWrap(true);
    QFont bold = m_deviceLabel->font();
    bold.setBold(true);
    m_deviceLabel->setFont(bold);
    m_resolution = new QComboBox;
    m_resolution->setObjectName(QStringLiteral("resolution"));
    for (int dpi : {150, 200, 300, 600})
        m_resolution->addItem(text(QStringLiteral("%1 dpi")).arg(dpi), dpi);
    // Index 2 is 300 dpi in the list 150, 200, 300, 600; inserting a value before it shifts the
    // default.
    m_resolution->setCurrentIndex(2);
    m_color = new QCheckBox(text(QStringLiteral("Colour")));
    m_color->setChecked(true);
    form->addRow(m_deviceLabel);
    form->addRow(text(QStringLiteral("Resolution:")), m_resolution);
    form->addRow(QString(), m_color);
    // Filled from the selected device; a device without sources or sizes
    // shows neither row.
    m_sourceBox = new QComboBox;
    m_sourceBox->setObjectName(QStringLiteral("scanSource"));
    form->addRow(text(QStringLiteral("Source:")), m_sourceBox);
    m_pageSizeBox = new QComboBox;
    m_pageSizeBox->setObjectName(QStringLiteral("pageSize"));
    form->addRow(text(QStringLiteral("Page size:")), m_pageSizeBox);
    form->setRowVisible(m_sourceBox, false);
    form->setRowVisible(m_pageSizeBox, false);
    m_fileRows = new QWidget;
    auto *fileForm = new QFormLayout(m_fileRows);
    fileForm->setContentsMargins(0, 0, 0, 0);
    m_fileType = new QComboBox;
    m_fileType->setObjectName(QStringLiteral("fileType"));
    // The item data is both the file suffix and the format name that throughFile passes to
    // QImage::save, so it has to stay one that Qt can write.
    m_fileType->addItem(QStringLiteral("PNG"), QStringLiteral("png"));
    m_fileType->addItem(QStringLiteral("JPEG"), QStringLiteral("jpg"));
    m_fileType->addItem(QStringLiteral("TIFF"), QStringLiteral("tif"));
    fileForm->addRow(text(QStringLiteral("File type:")), m_fileType);
    m_folderLabel = new QLabel;
    m_folderLabel->setObjectName(QStringLiteral("fileFolder"));
    m_folderLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *chooseFolder = new QPushButton(text(QStringLiteral("Choose…")));
    connect(chooseFolder, &QPushButton::clicked, this, [this] {
        const QString folder = QFileDialog::getExistingDirectory(this, text(QStringLiteral("Save to:")), m_fileFolder);
        if (!folder.isEmpty())
            setFileFolder(folder);
    });
    auto *folderRow = new QHBoxLayout;
    folderRow->addWidget(m_folderLabel, 1);
    folderRow->addWidget(chooseFolder);
    fileForm->addRow(text(QStringLiteral("Save to:")), folderRow);
    m_fileRows->setVisible(false);
    form->addRow(m_fileRows);
    setFileFolder(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
    m_scanButton = new QPushButton(text(QStringLiteral("Scan")));
    m_scanButton->setObjectName(QStringLiteral("scanButton"));
    m_scanButton->setDefault(true);
    connect(m_scanButton, &QPushButton::clicked, this, &ScannerWindow::scan);
    m_cancelButton = new QPushButton(text(QStringLiteral("Stop")));
    m_cancelButton->setEnabled(false);
    connect(m_cancelButton, &QPushButton::clicked, this, &ScannerWindow::cancel);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_scanButton);
    m_preview = new QLabel;
    m_preview->setObjectName(QStringLiteral("preview"));
    m_preview->setAlignment(Qt::AlignCenter);
    m_preview->setMinimumHeight(160);
    auto *scannerLayout = new QVBoxLayout(m_scannerPane);
    scannerLayout->addLayout(form);
    scannerLayout->addWidget(m_preview, 1);
    scannerLayout->addLayout(buttons);

    m_panes = new QStackedWidget;
    m_panes->addWidget(m_defaultPane);
    m_panes->addWidget(m_scannerPane);

    m_status = new QLabel;
    m_status->setObjectName(QStringLiteral("status"));

    auto *top = new QHBoxLayout;
    top->addWidget(m_list);
    top->addWidget(m_panes, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addWidget(m_status);
    resize(620, 360);
}

// Cancels first so that a running scan can end early, then blocks until every worker's function
// has returned. Entries whose thread object was already deleted read as null. Calls still queued
// on qApp run later and find an empty QPointer.
ScannerWindow::~ScannerWindow()
{
    if (m_source)
        m_source->cancel();
    for (const QPointer<QThread> &worker : std::as_const(m_workers))
        if (worker)
            worker->wait();
}

// The returned delegate holds the session weakly, so an open scanner window does not keep a
// library alive; once that is closed or gone, the pages are dropped. Three pages give one PDF
// entry, or three PNG entries when no PDF comes back; a single page goes in as PNG.
ScannerWindow::Delegate ScannerWindow::importInto(const std::shared_ptr<tavrel::library::LibrarySession> &library)
{
    std::weak_ptr<tavrel::library::LibrarySession> weak = library;
    return [weak](const QList<QByteArray> &pages) {
        const auto open = weak.lock();
        ImportModules *modules = open && open->isOpen() ? ImportModules::of(*open) : nullptr;
        if (!modules || pages.isEmpty())
            return;
        auto session = std::make_shared<KVImportSession>(modules->importModule().modifierKeys());
        session->isManualMode = true;
        ImportBatch batch;
        const QByteArray pdf = pages.size() > 1 ? scannedPagesAsPdf(pages) : QByteArray();
        if (!pdf.isEmpty()) {
            batch.data.append({pdf, QStringLiteral("com.adobe.pdf")});
        } else {
            // One page, or pages that would not make one PDF: none is lost.
            for (const QByteArray &png : pages)
                batch.data.append({png, QStringLiteral("public.png")});
        }
        modules->importModule().submit(batch, session);
    };
}

void ScannerWindow::setFileMode(bool on)
{
    m_fileMode = on;
    m_fileRows->setVisible(on);
}

void ScannerWindow::setFileFolder(const QString &folder)
{
    m_fileFolder = folder;
    m_folderLabel->setText(QDir::toNativeSeparators(folder));
    m_folderLabel->setToolTip(QDir::toNativeSeparators(folder));
}

// Writes the page to disk in the chosen format, reads the file's bytes back and deletes the file.
// Empty bytes stand for a failure, which handleScanData recognises when they do not decode. A
// lossy type such as JPEG leaves its losses in the result, though the page ends up as PNG.
QByteArray ScannerWindow::throughFile(const QImage &page)
{
    const QString suffix = m_fileType->currentData().toString();
    if (!QDir().mkpath(m_fileFolder)) {
        QZ_LOG_WARNING(QStringLiteral("Scanner folder cannot be made: ") + m_fileFolder);
        return {};
    }
    // A name of its own, so that no file of the user's is overwritten.
    const QString path = QDir(m_fileFolder).filePath(QStringLiteral("Scan %1.%2")
                                                         .arg(QUuid::createUuid().toString(QUuid::WithoutBraces).left(8), suffix));
    if (!page.save(path, suffix.toLatin1().constData())) {
        QZ_LOG_WARNING(QStringLiteral("Scanner file cannot be written: ") + path);
        QFile::remove(path);
        return {};
    }
    QFile file(path);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    file.close();
    QZ_LOG_INFO(QStringLiteral("didScanToURL %1 fileData.length %2").arg(QFileInfo(path).fileName()).arg(bytes.size()));
    // A file that stays behind is only logged; the bytes are already read and still returned.
    if (!QFile::remove(path))
        QZ_LOG_WARNING(QStringLiteral("Scanner file cannot be removed: ") + path);
    return bytes;
}

// The thread object belongs to the GUI thread and is deleted there once finished, which nulls its
// QPointer in m_workers. Such entries are cleared out before the new one is added, so the list
// does not grow with every search or scan.
void ScannerWindow::runOnWorker(std::function<void()> work)
{
    QThread *thread = QThread::create(std::move(work));
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    m_workers.removeAll(nullptr);
    m_workers << thread;
    thread->start();
}

void ScannerWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first show searches; later ones keep the list, and a new search needs a call of
    // refreshDevices.
    if (!m_searchedOnce)
        refreshDevices();
}

void ScannerWindow::refreshDevices()
{
    if (m_searching || m_busy || !m_source)
        return;
    m_searching = true;
    m_searchedOnce = true;
    m_status->setText(text(QStringLiteral("Looking for scanners…")));
    // The pointer is tested only in the call queued on qApp, that is on the GUI thread where the
    // window is destroyed, so it cannot go stale between test and use. The worker keeps its own
    // shared pointer to the source and does not touch the window.
    QPointer<ScannerWindow> self = this;
    std::shared_ptr<ScannerDeviceSource> source = m_source;
    runOnWorker([self, source] {
        QString error;
        const QList<ScannerDevice> devices = source->devices(&error);
        QMetaObject::invokeMethod(
            qApp,
            [self, devices, error] {
                if (self)
                    self->showDevices(devices, error);
            },
            Qt::QueuedConnection);
    });
}

// Rebuilds the list and selects the device chosen before by its name, if it is still present.
// m_devices must be replaced before a row is selected, since selectionChanged looks the label text
// up there.
void ScannerWindow::showDevices(const QList<ScannerDevice> &devices, const QString &error)
{
    m_searching = false;
    const QString selected = m_list->currentItem() ? m_list->currentItem()->data(Qt::UserRole).toString() : QString();
    m_devices = devices;
    m_list->clear();
    const QIcon icon = style()->standardIcon(QStyle::SP_DriveHDIcon);
    for (const ScannerDevice &device : devices) {
        // Two scanners of one model differ only by their device name.
        auto *item = new QListWidgetItem(icon, device.displayName() + QLatin1Char('\n') + device.name);
        item->setToolTip(device.type);
        item->setData(Qt::UserRole, device.name);
        m_list->addItem(item);
    }
    if (!error.isEmpty())
        m_status->setText(text(QStringLiteral("No scanners: %1")).arg(error));
    else if (devices.isEmpty())
        m_status->setText(text(QStringLiteral("No scanners found.")));
    else
        m_status->setText(devices.size() == 1 ? text(QStringLiteral("1 scanner found."))
                                              : text(QStringLiteral("%1 scanners found.")).arg(devices.size()));
    if (!selected.isEmpty())
        selectDevice(selected);
    selectionChanged();
    emit devicesChanged();
}

QStringList ScannerWindow::deviceNames() const
{
    QStringList names;
    for (const ScannerDevice &device : m_devices)
        names << device.name;
    return names;
}

bool ScannerWindow::selectDevice(const QString &name)
{
    for (int i = 0; i < m_list->count(); ++i) {
        if (m_list->item(i)->data(Qt::UserRole).toString() == name) {
            m_list->setCurrentRow(i);
            return true;
        }
    }
    return false;
}

void ScannerWindow::selectionChanged()
{
    const QListWidgetItem *item = m_list->currentItem();
    // An item can be deselected while it stays current, so both are tested before the scanner pane
    // is shown.
    if (!item || !item->isSelected()) {
        m_panes->setCurrentWidget(m_defaultPane);
        return;
    }
    const QString name = item->data(Qt::UserRole).toString();
    QZ_LOG_INFO(QStringLiteral("selected device: ") + name);
    for (const ScannerDevice &device : std::as_const(m_devices))
        if (device.name == name)
            m_deviceLabel->setText(device.displayName() + QStringLiteral(" (") + device.type + QLatin1Char(')'));
    m_panes->setCurrentWidget(m_scannerPane);
    // Options are read only when the device differs from the last one asked, so a new search that
    // selects the same device again keeps the user's source and page size.
    if (name != m_optionsDevice)
        readOptions(name);
}

void ScannerWindow::readOptions(const QString &device)
{
    if (!m_source)
        return;
    m_optionsDevice = device;
    // Scan stays disabled until showOptions has the answer, because the boxes still hold the
    // previous device's sources and sizes.
    m_readingOptions = true;
    m_scanButton->setEnabled(false);
    QPointer<ScannerWindow> self = this;
    std::shared_ptr<ScannerDeviceSource> source = m_source;
    runOnWorker([self, source, device] {
        QString error;
        const ScannerOptions options = source->options(device, &error);
        if (!error.isEmpty())
            QZ_LOG_WARNING(QStringLiteral("#scan Options of %1: %2").arg(device, error));
        QMetaObject::invokeMethod(
            qApp,
            [self, device, options] {
                if (self)
                    self->showOptions(device, options);
            },
            Qt::QueuedConnection);
    });
}

// If B is selected while A's options are being read, m_optionsDevice is B: A's answer is dropped,
// Scan stays disabled, and B's answer enables it.
void ScannerWindow::showOptions(const QString &device, const ScannerOptions &options)
{
    // An answer for a device selected before the current one is no longer asked for.
    if (device != m_optionsDevice)
        return;
    m_readingOptions = false;
    m_scanButton->setEnabled(!m_busy);
    m_sourceBox->clear();
    // The shown text is translated while the item data keeps the device's own name, which scan
    // hands back to it.
    for (const QString &source : options.sources)
        m_sourceBox->addItem(text(source), source);
    // findData gives -1 for a source not in the list; the first entry, current since it was added,
    // then stays.
    if (const int current = m_sourceBox->findData(options.currentSource); current >= 0)
        m_sourceBox->setCurrentIndex(current);
    m_pageSizeBox->clear();
    for (const ScanPageSize &size : options.pageSizes) {
        // Four significant digits without trailing zeros: in an English locale 210 shows as "210",
        // 215.9 as "215.9" and 297.04 as "297".
        const QString label = size.isWholeArea()
                                  ? text(QStringLiteral("Whole scan area"))
                                  : text(QStringLiteral("%1 (%2 × %3 mm)"))
                                        .arg(text(size.name), QLocale().toString(size.millimetres.width(), 'g', 4),
                                             QLocale().toString(size.millimetres.height(), 'g', 4));
        m_pageSizeBox->addItem(label, size.millimetres);
    }
    m_form->setRowVisible(m_sourceBox, m_sourceBox->count() > 0);
    m_form->setRowVisible(m_pageSizeBox, m_pageSizeBox->count() > 0);
    emit optionsChanged();
}

// Keeps the buttons and the list in step with m_busy. The device list is locked during a scan so
// that the user cannot move to another device, and Scan comes back only if no options are being
// read.
void ScannerWindow::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    m_scanButton->setEnabled(!busy && !m_readingOptions);
    m_cancelButton->setEnabled(busy);
    m_list->setEnabled(!busy);
    emit busyChanged(busy);
}

void ScannerWindow::scan()
{
    const QListWidgetItem *item = m_list->currentItem();
    if (m_busy || m_readingOptions || !item || !m_source)
        return;
    const QString device = item->data(Qt::UserRole).toString();
    ScanSettings settings;
    settings.resolution = m_resolution->currentData().toInt();
    settings.color = m_color->isChecked();
    settings.source = m_sourceBox->currentData().toString();
    settings.pageSize = m_pageSizeBox->currentData().toSizeF();
    // Cleared before the worker starts, so no page of an earlier scan joins this one.
    m_scanPages.clear();
    setBusy(true);
    m_status->setText(text(QStringLiteral("Scanning…")));
    QPointer<ScannerWindow> self = this;
    std::shared_ptr<ScannerDeviceSource> source = m_source;
    runOnWorker([self, source, device, settings] {
        // The callback only queues each page. Calls queued for the same receiver run in the order
        // they were posted, so the pages handed over during the scan are handled before the
        // closing call below reads m_scanPages.
        const ScanResult result = source->scan(device, settings, [self](const QByteArray &png) {
            QMetaObject::invokeMethod(
                qApp,
                [self, png] {
                    if (self)
                        self->handleScanData(png);
                },
                Qt::QueuedConnection);
        });
        QMetaObject::invokeMethod(
            qApp,
            [self, result] {
                if (!self)
                    return;
                // A scan that gave nothing still counts as one result.
                if (result.pages.isEmpty())
                    self->handleScanData(QByteArray());
                // The pages of one scan go together, also those scanned
                // before a stop or a jam.
                const QList<QByteArray> pages = std::exchange(self->m_scanPages, {});
                // handleScanData leaves out pages it cannot decode, so the list can be empty
                // though the device reported pages; the delegate is then not called.
                if (!pages.isEmpty() && self->m_delegate)
                    self->m_delegate(pages);
                self->setBusy(false);
                if (result.cancelled)
                    self->m_status->setText(text(QStringLiteral("Scan stopped.")));
                else if (!result.error.isEmpty())
                    self->m_status->setText(text(QStringLiteral("Scanner error: %1")).arg(result.error));
                else
                    self->m_status->setText(result.pages.size() == 1 ? text(QStringLiteral("1 page scanned."))
                                                                     : text(QStringLiteral("%1 pages scanned.")).arg(result.pages.size()));
            },
            Qt::QueuedConnection);
    });
}

// Only asks the source to stop; m_busy and the buttons change when the scan's closing call
// arrives, with whatever pages came before.
void ScannerWindow::cancel()
{
    if (m_busy && m_source)
        m_source->cancel();
}

QString ScannerWindow::statusText() const { return m_status->text(); }

// Checks one page and adds it to m_scanPages. Each call raises m_pageCount and emits pageDelivered
// once, also for empty or unreadable data, so a listener hears of failures too; scan does not
// reset the count.
void ScannerWindow::handleScanData(const QByteArray &data)
{
    ++m_pageCount;
    if (data.isEmpty()) {
        QZ_LOG_WARNING(QStringLiteral("Did not receive any data from the scanner"));
        emit pageDelivered(m_pageCount);
        return;
    }
    // Whatever the device produced reaches the delegate as PNG.
    const QImage image = QImage::fromData(data);
    if (image.isNull()) {
        QZ_LOG_WARNING(QStringLiteral("Scanner result is no image"));
        emit pageDelivered(m_pageCount);
        return;
    }
    // Outside file mode the bytes go on as received, and the decoded image serves only as a check
    // and for the preview.
    QByteArray png = data;
    if (m_fileMode) {
        const QImage read = QImage::fromData(throughFile(image));
        if (read.isNull()) {
            QZ_LOG_WARNING(QStringLiteral("Did not receive any data from the scanner's file"));
            emit pageDelivered(m_pageCount);
            return;
        }
        QBuffer buffer(&png);
        png.clear();
        buffer.open(QIODevice::WriteOnly);
        read.save(&buffer, "PNG");
    }
    m_preview->setPixmap(QPixmap::fromImage(image.scaled(m_preview->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    m_scanPages << png;
    emit pageDelivered(m_pageCount);
}

// Refusing keeps both the window and the scan. Agreeing closes at once without waiting for the
// worker; while the window object lives, pages already scanned still reach the delegate through
// the scan's closing call.
void ScannerWindow::closeEvent(QCloseEvent *event)
{
    if (!m_busy) {
        event->accept();
        return;
    }
    if (!tavrel::foundation::qzConfirm(*m_alerts, text(QStringLiteral("Scanner busy")),
                                       text(QStringLiteral("Interrupt the current scanner task and close window?")))) {
        event->ignore();
        return;
    }
    cancel();
    event->accept();
}

} // namespace tavrel::import
