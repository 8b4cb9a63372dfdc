#pragma once

#include <QByteArray>
#include <QList>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace tavrel::import {

// One scanner as the device list shows it.
struct ScannerDevice
{
    QString name;   // the id the source opens it by
    QString vendor;
    QString model;
    QString type;   // "flatbed scanner", "virtual device", …
    QString displayName() const;
};

// A page size the device can scan, in millimetres; an empty name and no
// size stand for the device's whole scan area.
struct ScanPageSize
{
    QString name;
    QSizeF millimetres;
    bool isWholeArea() const { return millimetres.isEmpty(); }
};

// What a device offers beside resolution and colour: its paper sources
// (flatbed, document feeder, duplex) as the device names them, and the
// page sizes that fit its scan area.
struct ScannerOptions
{
    QStringList sources;
    QString currentSource;
    QList<ScanPageSize> pageSizes;
};

struct ScanSettings
{
    int resolution = 300; // dots per inch
    bool color = true;
    // One of the device's sources; empty keeps the device's own choice.
    QString source;
    // Nothing or an empty size: the whole scan area.
    QSizeF pageSize;
};

// What one scan gave: each page as PNG, or the reason there is none.
struct ScanResult
{
    QList<QByteArray> pages;
    QString error;
    bool cancelled = false;
};

// The scanners of this computer and of the network, and scanning with one.
// devices() and scan() block and may run on any thread; cancel() may be
// called from another thread while scan() runs.
class ScannerDeviceSource
{
public:
    virtual ~ScannerDeviceSource() = default;
    // Empty with the reason in *error when the source cannot be used.
    virtual QList<ScannerDevice> devices(QString *error = nullptr) = 0;
    // The device's sources and page sizes; empty lists where it offers none.
    virtual ScannerOptions options(const QString &deviceName, QString *error = nullptr)
    {
        (void)deviceName;
        (void)error;
        return {};
    }
    // Scans from the chosen source (else the device's current one): one page
    // from a flatbed, every page in the feeder from a document feeder.
    virtual ScanResult scan(const QString &deviceName, const ScanSettings &settings,
                            const std::function<void(const QByteArray &png)> &pageDone = {}) = 0;
    virtual void cancel() = 0;
};

// Scanners through SANE. One scan at a time per source.
class SaneDeviceSource final : public ScannerDeviceSource
{
public:
    SaneDeviceSource();
    ~SaneDeviceSource() override;

    QList<ScannerDevice> devices(QString *error = nullptr) override;
    ScannerOptions options(const QString &deviceName, QString *error = nullptr) override;
    ScanResult scan(const QString &deviceName, const ScanSettings &settings,
                    const std::function<void(const QByteArray &png)> &pageDone = {}) override;
    void cancel() override;

private:
    bool m_initialised = false;
    QString m_initError;
    std::mutex m_scanLock;
    std::mutex m_handleLock;
    void *m_handle = nullptr;
    std::atomic<bool> m_cancelled{false};
};

// The pages of one scan as one PDF, each page as large as its picture at
// the picture's resolution; empty when a page is no picture.
QByteArray scannedPagesAsPdf(const QList<QByteArray> &pages);

} // namespace tavrel::import
