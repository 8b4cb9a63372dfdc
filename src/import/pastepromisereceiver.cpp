#include "import/pastepromisereceiver.h"
#include "import/pasteboardhelper.h"

#include "library/kvtavrellibrary.h"

#include "foundation/log.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QUuid>

#include <map>

namespace tavrel::import {

PastePromiseReceiver::PastePromiseReceiver(QString folder, int announcedFiles, Completion completion,
                                           std::chrono::milliseconds timeout, std::chrono::milliseconds settle)
    : m_folder(std::move(folder)), m_announced(announcedFiles), m_completion(std::move(completion))
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(settle);
    connect(&m_settle, &QTimer::timeout, this, &PastePromiseReceiver::look);
    m_timeout.setSingleShot(true);
    m_timeout.setInterval(timeout);
    connect(&m_timeout, &QTimer::timeout, this, [this] {
        QZ_LOG_INFO(QStringLiteral("Pasteboard: Stopped waiting for promised files in ") + m_folder);
        stop();
    });
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] { m_settle.start(); });
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, [this] { m_settle.start(); });
    m_watcher.addPath(m_folder);
    m_timeout.start();
    // What is there already counts as arrived.
    look();
}

PastePromiseReceiver::~PastePromiseReceiver() = default;

void PastePromiseReceiver::stop()
{
    if (!m_watching)
        return;
    m_watching = false;
    m_settle.stop();
    m_timeout.stop();
    if (!m_watcher.directories().isEmpty())
        m_watcher.removePaths(m_watcher.directories());
    if (!m_watcher.files().isEmpty())
        m_watcher.removePaths(m_watcher.files());
    emit stopped();
}

void PastePromiseReceiver::look()
{
    if (!m_watching)
        return;
    QStringList ready;
    bool pending = false;
    QDirIterator it(m_folder, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isDir()) {
            // Subfolders are watched too: a sender may write into one.
            if (!m_watcher.directories().contains(path))
                m_watcher.addPath(path);
            continue;
        }
        if (m_handed.contains(path) || !PasteboardHelper::isVisiblePath(path) || !info.isFile() || !info.isReadable())
            continue;
        const Seen now{info.size(), info.lastModified()};
        const auto previous = m_seen.constFind(path);
        if (previous == m_seen.constEnd() || previous->size != now.size || previous->modified != now.modified) {
            m_seen.insert(path, now);
            if (!m_watcher.files().contains(path))
                m_watcher.addPath(path);
            pending = true;
            continue;
        }
        ready.append(path);
    }
    for (const QString &path : std::as_const(ready)) {
        m_handed.insert(path);
        m_handedOrder.append(path);
        m_watcher.removePath(path);
    }
    if (!ready.isEmpty()) {
        QZ_LOG_INFO(QStringLiteral("Pasteboard: Finally handle files ") + ready.join(QStringLiteral(", ")));
        if (m_completion)
            m_completion(ready);
    }
    if (m_announced > 0 && m_handedOrder.size() >= m_announced) {
        stop();
        return;
    }
    if (pending)
        m_settle.start();
}

// --- PasteboardHelper's side

struct PasteboardHelper::Impl
{
    // The running promise receiver of each open library.
    std::map<const tavrel::library::KVTavrelLibrary *, std::unique_ptr<PastePromiseReceiver>> receivers;
};

PasteboardHelper::PasteboardHelper() : d(std::make_unique<Impl>()) {}
PasteboardHelper::~PasteboardHelper() = default;

PasteboardHelper &PasteboardHelper::shared()
{
    // Made once and kept for the life of the process.
    static PasteboardHelper *helper = new PasteboardHelper;
    return *helper;
}


std::optional<QString> PasteboardHelper::makeFilePromiseFolder()
{
    const QString name = QStringLiteral("TavrelFilePromise_") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QString folder = QDir::temp().filePath(name);
    if (!QDir().mkpath(folder))
        return std::nullopt;
    return folder;
}

bool PasteboardHelper::isVisiblePath(const QString &path)
{
    QString current = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    for (int budget = 10; budget > 0; --budget) {
        const QString name = QFileInfo(current).fileName();
        if (!name.isEmpty() && name.startsWith(QLatin1Char('.')))
            return false;
        const QString parent = QFileInfo(current).path();
        if (parent == current || parent.size() <= 2)
            return true;
        current = parent;
    }
    return true;
}

bool PasteboardHelper::setupFilePromiseHandling(const std::shared_ptr<tavrel::library::KVTavrelLibrary> &library,
                                                int announcedFiles, PromiseCompletion completion,
                                                std::chrono::milliseconds timeout)
{
    if (!library)
        return false;
    // At most one receiver per library: the previous one stops first.
    if (auto it = d->receivers.find(library.get()); it != d->receivers.end()) {
        it->second->stop();
        it->second.release()->deleteLater();
        d->receivers.erase(it);
    }
    const auto folder = makeFilePromiseFolder();
    if (!folder) {
        QZ_LOG_WARNING(QStringLiteral("Failed to create temporary directory for file promises"));
        return false;
    }
    QZ_LOG_INFO(QStringLiteral("Pasteboard: Start listening to changes at ") + *folder);
    auto receiver = std::make_unique<PastePromiseReceiver>(*folder, announcedFiles, std::move(completion), timeout);
    const tavrel::library::KVTavrelLibrary *key = library.get();
    QObject::connect(library.get(), &tavrel::library::KVTavrelLibrary::closed, receiver.get(), [this, key] {
        if (auto it = d->receivers.find(key); it != d->receivers.end()) {
            it->second->stop();
            it->second.release()->deleteLater();
            d->receivers.erase(it);
        }
    });
    d->receivers[key] = std::move(receiver);
    return true;
}

std::optional<QString> PasteboardHelper::filePromiseFolder(const tavrel::library::KVTavrelLibrary &library) const
{
    const auto it = d->receivers.find(&library);
    if (it == d->receivers.end() || !it->second->isWatching())
        return std::nullopt;
    return it->second->folder();
}

} // namespace tavrel::import
