/*
 * Turns each log call into one line of text, gathers the lines in a memory buffer and appends them
 * to a file that rotates by size. logLevel() formats without the lock, takes m_fileLock to append,
 * and lets go of it before the handlers run. The methods ending in Locked expect the caller to
 * hold m_fileLock, which covers the buffer, the open file and its counted size. Writing opens the
 * file on demand and rotation closes it, so openLocked() has to run again before the next write.
 */
#include "foundation/orvlog.h"

#include "foundation/foundationcontract.h"

#include <QDateTime>
#include <QDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tavrel::foundation {

namespace {

// Matches whole values only: a level between the named ones, such as 0x3F, gives '?'. Smaller
// numbers are more severe.
char levelLetter(std::uint8_t level)
{
    switch (level) {
    case 0x01: return 'E';
    case 0x03: return 'W';
    case 0x07: return 'U';
    case 0x0F: return 'I';
    case 0x1F: return 'i';
    case 0x7F: return 'D';
    default: return '?';
    }
}

const char *baseName(const char *path)
{
    if (!path)
        return "";
    const char *slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

} // namespace

QString OrvLog::defaultFolder()
{
    // Qt 6.4 has no state location in QStandardPaths; follow the XDG rule.
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return base + contract::logFolder;
}

OrvLog &OrvLog::sharedObject()
{
    // Never destroyed: any thread may still log while the process exits. The
    // buffer is written out at exit instead.
    static OrvLog *shared = [] {
        Options options;
        options.folder = defaultFolder();
        auto *log = new OrvLog(options);
        std::atexit([] { OrvLog::sharedObject().flush(); });
        return log;
    }();
    return *shared;
}

// m_fileLevel is read from m_options, not from the parameter, which has been moved from by then;
// this relies on m_options being declared first.
OrvLog::OrvLog(Options options) : m_options(std::move(options)), m_fileLevel(m_options.fileLevel)
{
    // Negative limits become 0: keptFiles 0 keeps no rotated file, bufferBytes 0 writes every line
    // at once.
    m_options.keptFiles = std::max(0, m_options.keptFiles);
    m_options.bufferBytes = std::max(0, m_options.bufferBytes);
}

OrvLog::~OrvLog()
{
    std::lock_guard guard(m_fileLock);
    writeBufferLocked();
}

QByteArray OrvLog::formatLine(std::uint8_t level, const char *file, const char *function, int line,
                              const std::optional<QString> &context, const QString &message,
                              qsizetype maxMessageBytes)
{
    QByteArray out = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toUtf8();
    out += " [";
    out += levelLetter(level);
    out += "] ";
    out += baseName(file);
    out += ':';
    out += QByteArray::number(line);
    out += ' ';
    out += function ? function : "";
    if (context && !context->isEmpty()) {
        out += " <";
        out += context->toUtf8();
        out += '>';
    }
    out += " - ";
    // One line per entry keeps the file greppable.
    const qsizetype cap = std::max<qsizetype>(0, maxMessageBytes);
    // No character takes less than a byte: the rest need not be converted.
    QByteArray text = message.left(cap + 1).toUtf8();
    // Escaping comes before the size test, so each newline counts as two bytes towards the cap.
    text.replace('\n', "\\n");
    if (text.size() > cap) {
        // UTF-8 continuation bytes have the form 10xxxxxx. With a cap of 4, "abcé" takes 5 bytes
        // and byte 4 is the second half of é, so the cut moves back to 3 and leaves "abc".
        qsizetype cut = cap;
        while (cut > 0 && (uchar(text.at(cut)) & 0xC0) == 0x80)
            --cut; // never inside a character
        text.truncate(cut);
        text += " [cut, the message has " + QByteArray::number(message.size()) + " characters]";
    }
    out += text;
    out += '\n';
    return out;
}

void OrvLog::logLevel(std::uint8_t level, const char *file, const char *function, int line,
                      const std::optional<QString> &context, const QString &message)
{
    if (level <= m_fileLevel.load(std::memory_order_relaxed)) {
        const QByteArray text = formatLine(level, file, function, line, context, message, m_options.maxMessageBytes);
        std::lock_guard guard(m_fileLock);
        m_buffer += text;
        if (level <= static_cast<std::uint8_t>(QzLogLevel::warning) || m_buffer.size() >= m_options.bufferBytes)
            writeBufferLocked();
    }
    // m_fileLock is free again here, so a handler that logs through this object does not block on
    // it.
    m_handlers.log(level, file, function, line, context, message, QVariant());
}

void OrvLog::flush()
{
    {
        std::lock_guard guard(m_fileLock);
        writeBufferLocked();
        if (m_file.isOpen())
            m_file.flush();
    }
    m_handlers.flush();
}

void OrvLog::setFileLevel(std::uint8_t level)
{
    std::lock_guard guard(m_fileLock);
    m_options.fileLevel = level;
    m_fileLevel = level;
}

std::uint8_t OrvLog::fileLevel() const
{
    std::lock_guard guard(m_fileLock);
    return m_options.fileLevel;
}

QString OrvLog::currentFilePath() const
{
    return QDir(m_options.folder).filePath(m_options.baseName + QStringLiteral(".log"));
}

bool OrvLog::openLocked()
{
    if (m_file.isOpen())
        return true;
    if (!QDir().mkpath(m_options.folder)) {
        // Reported once per run of failures; the flag clears when an open succeeds.
        if (!m_openFailed)
            std::fprintf(stderr, "cannot create log folder %s\n", qPrintable(m_options.folder));
        m_openFailed = true;
        return false;
    }
    m_file.setFileName(currentFilePath());
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        if (!m_openFailed)
            std::fprintf(stderr, "cannot open log file %s: %s\n", qPrintable(m_file.fileName()),
                         qPrintable(m_file.errorString()));
        m_openFailed = true;
        return false;
    }
    m_openFailed = false;
    // Append mode keeps what an earlier run wrote, so the count starts from the size on disk.
    m_fileSize = m_file.size();
    return true;
}

void OrvLog::rotateLocked()
{
    m_file.close();
    const QDir dir(m_options.folder);
    auto rotated = [&](int n) {
        return dir.filePath(QStringLiteral("%1.%2.log").arg(m_options.baseName).arg(n));
    };
    if (m_options.keptFiles == 0) {
        QFile::remove(currentFilePath());
    } else {
        QFile::remove(rotated(m_options.keptFiles));
        // Counts down because QFile::rename() does not overwrite: with keptFiles 3, .3 is deleted,
        // .2 becomes .3, .1 becomes .2, and the current file then becomes .1.
        for (int n = m_options.keptFiles - 1; n >= 1; --n)
            if (QFile::exists(rotated(n)))
                QFile::rename(rotated(n), rotated(n + 1));
        QFile::rename(currentFilePath(), rotated(1));
    }
    m_fileSize = 0;
}

void OrvLog::writeBufferLocked()
{
    // While the file cannot be opened here, the buffer is kept for the next attempt.
    if (m_buffer.isEmpty() || !openLocked())
        return;
    // Rotation happens between lines, never inside one, so a line is whole in
    // exactly one file.
    qsizetype start = 0;
    while (start < m_buffer.size()) {
        qsizetype end = m_buffer.indexOf('\n', start);
        end = end < 0 ? m_buffer.size() : end + 1;
        const qint64 len = end - start;
        // With a limit of 100 and 90 bytes in the file, a 10-byte line still fits and an 11-byte
        // line rotates first. An empty file takes a line of any length, since rotating would gain
        // nothing.
        if (m_fileSize > 0 && m_fileSize + len > m_options.maxFileBytes) {
            rotateLocked();
            if (!openLocked())
                break;
        }
        const qint64 written = m_file.write(m_buffer.constData() + start, len);
        if (written != len)
            break;
        m_fileSize += written;
        start = end;
    }
    m_file.flush();
    m_buffer.clear();
}

void OrvLog::addLogHandler(std::shared_ptr<QzLogHandler> handler)
{
    m_handlers.addHandler(std::move(handler));
}

void OrvLog::removeLogHandler(const QzLogHandler *handler)
{
    m_handlers.removeHandler(handler);
}

std::vector<std::shared_ptr<QzLogHandler>> OrvLog::logHandler() const
{
    return m_handlers.handlers();
}

} // namespace tavrel::foundation
