#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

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

struct ScanSettings
{
    int resolution = 300; // dots per inch
    bool color = true;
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
    // Scans from the device's current source: one page from a flatbed, every
    // page in the feeder from a document feeder.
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

} // namespace tavrel::import
