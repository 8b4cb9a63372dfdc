#pragma once

#include "import/folders/directoryobserver.h"

#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <functional>

namespace tavrel::import {

// Watches one folder that a sending application writes promised files into.
// A file is handed over once, when the directory observer reports it arrived
// (its writer closed it, or it was renamed into place) and it is a visible,
// readable regular file. Watching stops when the announced number of files
// has been handed over (none announced: only the time-out) or the time-out
// passed since the start.
class PastePromiseReceiver : public QObject
{
    Q_OBJECT

public:
    using Completion = std::function<void(const QStringList &paths)>;

    PastePromiseReceiver(QString folder, int announcedFiles, Completion completion,
                         std::chrono::milliseconds timeout);
    ~PastePromiseReceiver() override;

    const QString &folder() const { return m_folder; }
    bool isWatching() const { return m_watching; }
    QStringList handedOver() const { return m_handedOrder; }
    void stop();

signals:
    void stopped();

private:
    void arrived(const QStringList &paths);

    QString m_folder;
    int m_announced;
    Completion m_completion;
    bool m_watching = true;
    DirectoryObserver m_observer;
    QTimer m_timeout;
    QSet<QString> m_handed;
    QStringList m_handedOrder;
};

} // namespace tavrel::import
