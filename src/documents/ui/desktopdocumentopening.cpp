/*
 * Hands files, web addresses and mail attachments to the desktop and shows files in a file
 * manager. Each request is checked first and answered with a bool; true means that the request was
 * passed on, not that the user saw a result. The object holds no state, so one can serve several
 * callers.
 */
#include "documents/ui/desktopdocumentopening.h"

#include "foundation/log.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>

namespace tavrel::documents::ui {

namespace {

class DesktopDocumentOpening final : public DocumentOpening
{
public:
    bool openFile(const QString &path) override
    {
        const QFileInfo info(path);
        // False for a folder as well as for a missing path. The URL below is built from the
        // absolute path, so it does not depend on how the caller wrote it.
        if (!info.isFile())
            return false;
        return QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
    }

    bool openWebAddress(const QUrl &url) override
    {
        const QString scheme = url.scheme().toLower();
        // Other schemes, file: among them, would start whatever application is registered for
        // them.
        if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
            return false;
        return QDesktopServices::openUrl(url);
    }

    bool mailFile(const QString &path) override
    {
        // Arguments, never a command line: the name comes from a title.
        return QFileInfo(path).isFile()
               && QProcess::startDetached(QStringLiteral("xdg-email"), {QStringLiteral("--attach"), QFileInfo(path).absoluteFilePath()});
    }

    bool revealFiles(const QStringList &paths) override
    {
        QStringList uris;
        for (const QString &path : paths)
            uris << QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded);
        // An empty list stops here, which also makes paths.first() below valid.
        if (uris.isEmpty())
            return false;
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                                           QStringLiteral("/org/freedesktop/FileManager1"),
                                                           QStringLiteral("org.freedesktop.FileManager1"),
                                                           QStringLiteral("ShowItems"));
        call << uris << QString();
        // Blocks the calling thread until the reply comes, for at most five seconds.
        const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
        if (reply.type() == QDBusMessage::ReplyMessage)
            return true;
        QZ_LOG_INFO(QStringLiteral("list: no file manager answered ShowItems: ") + reply.errorMessage());
        // The folder only: a folder opens in a file manager, never runs.
        return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(paths.first()).absolutePath()));
    }
};

} // namespace

std::shared_ptr<DocumentOpening> makeDesktopDocumentOpening()
{
    return std::make_shared<DesktopDocumentOpening>();
}

} // namespace tavrel::documents::ui
