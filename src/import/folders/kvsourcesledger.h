#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

class QFileInfo;

namespace tavrel::import {

// The files each observed folder has already handed to the import, kept per
// device beside the library's local store, so that a file still lying in a
// folder is not imported again at the next opening. A file counts as the same
// while its path, size and modification date stay the same; one rewritten in
// place counts as new.
class KVSourcesLedger
{
public:
    // No file: remembered for this opening only.
    explicit KVSourcesLedger(std::optional<QString> filePath = std::nullopt);

    // Whether the file was not handed over from this source before.
    bool isNew(const QString &sourceUid, const QFileInfo &file) const;
    void remember(const QString &sourceUid, const QList<QFileInfo> &files);
    // Hands the files over again at the next look, as if never seen.
    void forget(const QString &sourceUid, const QList<QFileInfo> &files);
    // Drops the entries of files that are gone or changed, and the sources
    // that are no longer tracked; saves when something went.
    void prune(const QSet<QString> &trackedSources);
    int count(const QString &sourceUid) const;

private:
    struct Stamp
    {
        qint64 size = -1;
        qint64 modified = -1;
        bool operator==(const Stamp &) const = default;
    };
    static Stamp stampOf(const QFileInfo &file);
    void load();
    void save() const;

    std::optional<QString> m_filePath;
    QHash<QString, QHash<QString, Stamp>> m_files;
};

} // namespace tavrel::import
