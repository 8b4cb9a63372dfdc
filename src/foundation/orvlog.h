#pragma once

#include "foundation/log.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace tavrel::foundation {

// The kit logger: writes the application's log file and hands every line to
// the handlers in its own list (the crash reporter attaches there, not to the
// hub). Lines are buffered and written in batches; a line at warning level or
// more severe is written at once so that the last words before a crash are on
// disk. When the file passes its size limit it is renamed to "<name>.1.log"
// (older ones shift up, the oldest beyond the kept count is deleted).
class OrvLog
{
public:
    struct Options
    {
        QString folder;                      // the log folder, created on first write
        QString baseName = QStringLiteral("Tavrel");
        qint64 maxFileBytes = 4 * 1024 * 1024;
        int keptFiles = 3;                   // rotated files kept besides the current one
        int bufferBytes = 16 * 1024;
        // A message longer than this is cut in the file: one line built from
        // outside data must not fill the file and rotate the history away.
        qsizetype maxMessageBytes = 16 * 1024;
        // Lines less severe than this reach the handlers but not the file.
        std::uint8_t fileLevel = static_cast<std::uint8_t>(QzLogLevel::info);
    };

    // The process-wide kit logger, writing below $XDG_STATE_HOME/Tavrel/logs.
    static OrvLog &sharedObject();
    static QString defaultFolder();

    explicit OrvLog(Options options);
    ~OrvLog();
    OrvLog(const OrvLog &) = delete;
    OrvLog &operator=(const OrvLog &) = delete;

    void logLevel(std::uint8_t level, const char *file, const char *function, int line,
                  const std::optional<QString> &context, const QString &message);
    void flush();

    // Debug lines go to the file only when the application asks for them
    // (the shell sets this from the debug flag at start).
    void setFileLevel(std::uint8_t level);
    std::uint8_t fileLevel() const;

    // The kit's own handler list; every line is passed on, whatever the file keeps.
    void addLogHandler(std::shared_ptr<QzLogHandler> handler);
    void removeLogHandler(const QzLogHandler *handler);
    std::vector<std::shared_ptr<QzLogHandler>> logHandler() const;

    QString currentFilePath() const;

    // The text of one file line; exposed for the format test.
    static QByteArray formatLine(std::uint8_t level, const char *file, const char *function,
                                 int line, const std::optional<QString> &context,
                                 const QString &message, qsizetype maxMessageBytes = 16 * 1024);

private:
    void writeBufferLocked();
    void rotateLocked();
    bool openLocked();

    Options m_options;
    // The file's level as m_options holds it, read without the lock: a line
    // is made before the lock is taken, so threads logging at once wait for
    // each other only to add their lines.
    std::atomic<std::uint8_t> m_fileLevel;
    mutable std::mutex m_fileLock;
    QFile m_file;
    qint64 m_fileSize = 0;
    bool m_openFailed = false;
    QByteArray m_buffer;

    // Fanned out as the hub fans out its own: each line to the list as it
    // stood, outside any lock.
    QzLogHub m_handlers;
};

} // namespace tavrel::foundation
