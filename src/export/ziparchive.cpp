/*
 * Writes ZIP archives through minizip and packs whole folders into them. An archive is opened,
 * filled with add() or addFile(), then closed; both adders start an entry with begin() and finish
 * it with end(), because minizip keeps one entry open at a time. A failed read or minizip call
 * returns false and leaves a text in m_error, which zipFolder() hands to its caller.
 */
#include "export/ziparchive.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <minizip/zip.h>

namespace tavrel::exports {

ZipArchive::~ZipArchive()
{
    // A handle is left here only when close() was not called; a destructor cannot report the
    // result, so callers who need it call close() themselves.
    if (m_zip)
        zipClose(static_cast<zipFile>(m_zip), nullptr);
}

bool ZipArchive::open(const QString &path)
{
    m_path = path;
    m_zip = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    if (!m_zip)
        m_error = QStringLiteral("The archive %1 could not be created").arg(path);
    return m_zip != nullptr;
}

bool ZipArchive::begin(const QString &name, const QDateTime &modified)
{
    if (!m_zip)
        return false;
    zip_fileinfo info{};
    // ZIP entry times carry no time zone and are read as local time. minizip counts months from 0,
    // so March is passed as 2.
    const QDateTime local = modified.toLocalTime();
    info.tmz_date.tm_year = static_cast<uInt>(local.date().year());
    info.tmz_date.tm_mon = static_cast<uInt>(local.date().month() - 1);
    info.tmz_date.tm_mday = static_cast<uInt>(local.date().day());
    info.tmz_date.tm_hour = static_cast<uInt>(local.time().hour());
    info.tmz_date.tm_min = static_cast<uInt>(local.time().minute());
    info.tmz_date.tm_sec = static_cast<uInt>(local.time().second());
    // In the call below, the negative window size asks for raw deflate without a zlib header,
    // which is how ZIP stores data, and the last argument turns on ZIP64 sizes for the entry.
    const QByteArray entry = name.toUtf8();
    // Bit 11 of the flags tells readers the name is UTF-8.
    const int opened = zipOpenNewFileInZip4_64(static_cast<zipFile>(m_zip), entry.constData(), &info, nullptr, 0, nullptr, 0,
                                               nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL,
                                               Z_DEFAULT_STRATEGY, nullptr, 0, 0, 1 << 11, 1);
    if (opened != ZIP_OK)
        m_error = QStringLiteral("The entry %1 could not be added to %2").arg(name, m_path);
    return opened == ZIP_OK;
}

bool ZipArchive::end()
{
    if (zipCloseFileInZip(static_cast<zipFile>(m_zip)) != ZIP_OK) {
        m_error = QStringLiteral("An entry of %1 could not be finished").arg(m_path);
        return false;
    }
    return true;
}

bool ZipArchive::add(const QString &name, const QByteArray &bytes, const QDateTime &modified)
{
    if (!begin(name, modified))
        return false;
    if (zipWriteInFileInZip(static_cast<zipFile>(m_zip), bytes.constData(), static_cast<unsigned>(bytes.size())) != ZIP_OK) {
        m_error = QStringLiteral("The entry %1 could not be written to %2").arg(name, m_path);
        // Ends the half-written entry so the handle is not left inside it; the result stays false
        // whatever end() returns.
        end();
        return false;
    }
    return end();
}

bool ZipArchive::addFile(const QString &name, const QString &sourcePath)
{
    // Opened before begin(), so an unreadable source adds no empty entry.
    QFile source(sourcePath);
    if (!source.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("%1 could not be read: %2").arg(sourcePath, source.errorString());
        return false;
    }
    if (!begin(name, QFileInfo(source).lastModified()))
        return false;
    // A piece is 1,048,576 bytes: a file of 2.5 MiB takes three reads with data and a fourth that
    // returns 0 and ends the loop.
    QByteArray piece(1 << 20, Qt::Uninitialized);
    bool ok = true;
    while (ok) {
        const qint64 read = source.read(piece.data(), piece.size());
        if (read < 0) {
            m_error = QStringLiteral("%1 could not be read: %2").arg(sourcePath, source.errorString());
            ok = false;
        } else if (read == 0) {
            break;
        } else if (zipWriteInFileInZip(static_cast<zipFile>(m_zip), piece.constData(), static_cast<unsigned>(read)) != ZIP_OK) {
            m_error = QStringLiteral("The entry %1 could not be written to %2").arg(name, m_path);
            ok = false;
        }
    }
    // end() stands first because && would skip it after a failed read or write, leaving the entry
    // open.
    return end() && ok;
}

bool ZipArchive::close()
{
    if (!m_zip)
        return false;
    const int closed = zipClose(static_cast<zipFile>(m_zip), nullptr);
    // zipClose() releases the handle even when it fails; clearing it keeps the destructor from
    // closing it twice.
    m_zip = nullptr;
    if (closed != ZIP_OK) {
        m_error = QStringLiteral("The archive %1 could not be finished").arg(m_path);
        return false;
    }
    return true;
}

bool zipFolder(const QString &folder, const QString &archivePath, QString *error, const std::function<bool()> &shouldStop)
{
    ZipArchive archive;
    const auto fail = [&] {
        if (error)
            *error = archive.errorString();
        return false;
    };
    if (!archive.open(archivePath))
        return fail();
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    // Directory iteration has no fixed order; sorting gives the same entry order for the same set
    // of files.
    files.sort();
    const QDir base(folder);
    for (const QString &file : files) {
        if (shouldStop && shouldStop()) {
            if (error)
                *error = QStringLiteral("Cancelled");
            // The destructor closes the archive on this path; the file written so far stays at
            // archivePath.
            return false;
        }
        if (!archive.addFile(base.relativeFilePath(file), file))
            return fail();
    }
    if (!archive.close())
        return fail();
    return true;
}

} // namespace tavrel::exports
