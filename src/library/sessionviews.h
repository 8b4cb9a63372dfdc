#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>

namespace tavrel::library {

// The changes a window follows of one open library, as the library announces
// them. The session owns it; the library forwards its own signals here, so
// a window that listens holds neither the library nor its signals' sender.
// Main thread.
class SessionViews final : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    // The store's count of active documents changed.
    void countChanged(std::int64_t count);
    // The reference the next confirmed document takes changed.
    void nextReferenceNumberChanged();
    // A new entry was made in this library (the list selects it).
    void entryCreated(const QString &documentUid);
    // The library's close began; the windows end their work by the deadline.
    void willClose(std::chrono::milliseconds deadline);
};

} // namespace tavrel::library
