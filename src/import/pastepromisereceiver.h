#pragma once

#include <QDateTime>
#include <QFileSystemWatcher>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <functional>

namespace tavrel::import {

// Watches one folder that a sending application writes promised files into.
// A file is handed over once, when it is a visible, readable regular file
// whose size and change time held still for one settling interval (the
// sender may still be writing it). Watching stops when the announced number
// of files has been handed over (none announced: only the time-out) or the
// time-out passed since the start.
class PastePromiseReceiver : public QObject
{
    Q_OBJECT

public:
    using Completion = std::function<void(const QStringList &paths)>;

    PastePromiseReceiver(QString folder, int announcedFiles, Completion completion,
                         std::chrono::milliseconds timeout,
                         std::chrono::milliseconds settle = std::chrono::milliseconds(300));
    ~PastePromiseReceiver() override;

    const QString &folder() const { return m_folder; }
    bool isWatching() const { return m_watching; }
    QStringList handedOver() const { return m_handedOrder; }
    void stop();

signals:
    void stopped();

private:
    void look();

    QString m_folder;
    int m_announced;
    Completion m_completion;
    bool m_watching = true;
    QFileSystemWatcher m_watcher;
    QTimer m_settle;
    QTimer m_timeout;
    struct Seen
    {
        qint64 size = -1;
        QDateTime modified;
    };
    QHash<QString, Seen> m_seen;
    QSet<QString> m_handed;
    QStringList m_handedOrder;
};

} // namespace tavrel::import
