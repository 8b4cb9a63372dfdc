#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>

namespace tavrel::exports {

// A ZIP archive written entry by entry, every step checked; entries lie at
// the top level unless their name holds folders. Not thread-safe; one
// archive per object.
class ZipArchive
{
public:
    ZipArchive() = default;
    ~ZipArchive();
    ZipArchive(const ZipArchive &) = delete;
    ZipArchive &operator=(const ZipArchive &) = delete;

    bool open(const QString &path);
    bool add(const QString &name, const QByteArray &bytes, const QDateTime &modified = QDateTime::currentDateTime());
    // Reads the file in pieces, so an entry costs no more memory than a piece.
    bool addFile(const QString &name, const QString &sourcePath);
    // False when the archive's directory could not be written.
    bool close();
    QString errorString() const { return m_error; }

private:
    bool begin(const QString &name, const QDateTime &modified);
    bool end();
    void *m_zip = nullptr;
    QString m_path;
    QString m_error;
};

// Packs every file below folder into the archive, named by its path
// relative to folder. should stop is asked between files.
bool zipFolder(const QString &folder, const QString &archivePath, QString *error,
               const std::function<bool()> &shouldStop = {});

} // namespace tavrel::exports
