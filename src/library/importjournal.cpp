#include "library/importjournal.h"

#include "foundation/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrel::library {

namespace {

const QString kEvent = QStringLiteral("event");
const QString kBegin = QStringLiteral("begin");
const QString kAsset = QStringLiteral("asset");
const QString kEnd = QStringLiteral("end");
const QString kUid = QStringLiteral("uid");
const QString kSource = QStringLiteral("source");
const QString kReplaces = QStringLiteral("replaces");
const QString kAssets = QStringLiteral("assets");

using Entries = std::vector<ImportJournal::Entry>;

Entries::iterator findEntry(Entries &entries, const QString &uid)
{
    return std::find_if(entries.begin(), entries.end(), [&](const ImportJournal::Entry &e) { return e.uid == uid; });
}

// One event applied to the entries, as the file replays it and as the
// journal keeps it in memory: the two never disagree.
void applyEvent(Entries &entries, const QJsonObject &event)
{
    const QString uid = event.value(kUid).toString();
    if (uid.isEmpty())
        return;
    const QString kind = event.value(kEvent).toString();
    const auto it = findEntry(entries, uid);
    if (kind == kBegin) {
        if (it != entries.end())
            entries.erase(it);
        ImportJournal::Entry entry;
        entry.uid = uid;
        const QString source = event.value(kSource).toString();
        if (!source.isEmpty())
            entry.source = QUrl(source);
        entry.replaces = event.value(kReplaces).toBool();
        entries.push_back(std::move(entry));
    } else if (kind == kAsset) {
        if (it != entries.end())
            it->storedAssets << event.value(kAsset).toString();
    } else if (kind == kEnd) {
        if (it != entries.end())
            entries.erase(it);
    }
}

// An earlier version wrote the whole journal as one array of entries on one
// line; a run of it that died leaves that form behind, and this version's
// events may follow it.
void applyArray(Entries &entries, const QByteArray &line)
{
    for (const QJsonValue &value : QJsonDocument::fromJson(line).array()) {
        const QJsonObject object = value.toObject();
        QJsonObject begin = object;
        begin.insert(kEvent, kBegin);
        applyEvent(entries, begin);
        const auto it = findEntry(entries, object.value(kUid).toString());
        if (it != entries.end())
            for (const QJsonValue &asset : object.value(kAssets).toArray())
                it->storedAssets << asset.toString();
    }
}

QByteArray lineOf(QJsonObject event)
{
    return QJsonDocument(event).toJson(QJsonDocument::Compact) + '\n';
}

bool writeAll(int fd, const char *data, qsizetype size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, std::size_t(size));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= written;
    }
    return true;
}

void warnNotWritten()
{
    QZ_LOG_WARNING(QStringLiteral("#import Could not write the journal of imports under way"));
}

} // namespace

// Shared by the workers syncing it: a file closed while one of them still
// syncs it is closed once that one is done.
struct ImportJournal::OpenFile
{
    int fd = -1;
    ~OpenFile()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

ImportJournal::ImportJournal(QString path) : m_path(std::move(path)) {}

ImportJournal::~ImportJournal() = default;

std::vector<ImportJournal::Entry> ImportJournal::load() const
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    Entries entries;
    // A line a killed run wrote only in part reads as no event: it was never
    // on the disk for its caller either.
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed.startsWith('['))
            applyArray(entries, trimmed);
        else if (!trimmed.isEmpty())
            applyEvent(entries, QJsonDocument::fromJson(trimmed).object());
    }
    return entries;
}

void ImportJournal::loadOnce()
{
    if (!m_entries)
        m_entries = load();
}

void ImportJournal::closeFile()
{
    m_file.reset();
}

void ImportJournal::append(std::unique_lock<std::mutex> &guard, const QByteArray &line, bool durable)
{
    if (!m_file) {
        QDir().mkpath(QFileInfo(m_path).absolutePath());
        auto file = std::make_shared<OpenFile>();
        file->fd = ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
        if (file->fd < 0) {
            warnNotWritten();
            return;
        }
        // A line cut short by a killed run would swallow the next one.
        struct stat info {};
        char last = '\n';
        if (::fstat(file->fd, &info) == 0 && info.st_size > 0) {
            const int reader = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_CLOEXEC);
            if (reader >= 0) {
                if (::pread(reader, &last, 1, info.st_size - 1) != 1)
                    last = '\n';
                ::close(reader);
            }
        }
        if (last != '\n' && !writeAll(file->fd, "\n", 1)) {
            warnNotWritten();
            return;
        }
        m_file = std::move(file);
    }
    if (!writeAll(m_file->fd, line.constData(), line.size())) {
        warnNotWritten();
        return;
    }
    const std::uint64_t mine = ++m_appended;
    if (!durable)
        return;
    // One sync covers every line appended before it starts: a worker whose
    // line another's sync took along waits for that one instead of syncing.
    while (m_durable < mine) {
        if (m_syncing) {
            m_synced.wait(guard);
            continue;
        }
        m_syncing = true;
        const std::uint64_t covered = m_appended;
        const std::shared_ptr<OpenFile> file = m_file;
        guard.unlock();
        const bool synced = ::fdatasync(file->fd) == 0;
        guard.lock();
        m_syncing = false;
        if (synced)
            m_durable = std::max(m_durable, covered);
        m_synced.notify_all();
        if (!synced) {
            warnNotWritten();
            return;
        }
    }
}

void ImportJournal::begin(const QString &uid, const std::optional<QUrl> &source, bool replaces)
{
    QJsonObject event{{kEvent, kBegin}, {kUid, uid}};
    if (source)
        event.insert(kSource, source->toString(QUrl::FullyEncoded));
    if (replaces)
        event.insert(kReplaces, true);
    const QByteArray line = lineOf(event);
    std::unique_lock guard(m_lock);
    loadOnce();
    applyEvent(*m_entries, event);
    append(guard, line, true);
}

void ImportJournal::noteStoredAsset(const QString &uid, const QString &assetUrl)
{
    const QJsonObject event{{kEvent, kAsset}, {kUid, uid}, {kAsset, assetUrl}};
    const QByteArray line = lineOf(event);
    std::unique_lock guard(m_lock);
    loadOnce();
    if (findEntry(*m_entries, uid) == m_entries->end())
        return;
    applyEvent(*m_entries, event);
    append(guard, line, true);
}

void ImportJournal::end(const QString &uid)
{
    const QJsonObject event{{kEvent, kEnd}, {kUid, uid}};
    std::unique_lock guard(m_lock);
    loadOnce();
    if (findEntry(*m_entries, uid) == m_entries->end())
        return;
    applyEvent(*m_entries, event);
    if (m_entries->empty()) {
        closeFile();
        QFile::remove(m_path);
        return;
    }
    append(guard, lineOf(event), false);
}

std::vector<ImportJournal::Entry> ImportJournal::entries() const
{
    std::lock_guard guard(m_lock);
    return m_entries ? *m_entries : load();
}

void ImportJournal::clear()
{
    std::lock_guard guard(m_lock);
    closeFile();
    QFile::remove(m_path);
    m_entries.emplace();
}

} // namespace tavrel::library
