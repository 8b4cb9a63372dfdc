#include "app/handedfiles.h"

#include "import/kvimport.h"

#include "foundation/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <plist/plist.h>

#include <cstdlib>

namespace tavrel::app {

namespace {

bool isRegularFile(const QFileInfo &info)
{
    return info.exists() && info.isFile();
}

QString lowerSuffix(const QFileInfo &info)
{
    return info.suffix().toLower();
}

// The property-list reader of the system's import files: XML or binary.
plist_t readPlistFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return nullptr;
    }
    const QByteArray bytes = file.read(8 * 1024 * 1024);
    plist_t root = nullptr;
    plist_from_memory(bytes.constData(), static_cast<uint32_t>(bytes.size()), &root);
    if (!root)
        *error = QStringLiteral("not a property list");
    return root;
}

} // namespace

HandedKind handedKind(const QUrl &url)
{
    const QFileInfo info(url.toLocalFile());
    // A library is a folder with its info file (the import knows the
    // library types as well).
    if ((info.isDir() && QFileInfo(QDir(info.filePath()).filePath(QStringLiteral("info.json"))).isFile())
        || tavrel::import::KVImport::isLibraryURL(url))
        return HandedKind::library;
    const QString suffix = lowerSuffix(info);
    if (isRegularFile(info) && suffix == QLatin1String("grandtotalimport"))
        return HandedKind::grandTotal;
    if (info.exists() && suffix == QLatin1String("tavrelimport"))
        return HandedKind::importPackage;
    if (isRegularFile(info) && suffix == QLatin1String("tavreljson"))
        return HandedKind::importJson;
    return HandedKind::file;
}

bool isMoveFile(const QUrl &url)
{
    const QFileInfo info(url.toLocalFile());
    return isRegularFile(info) && info.fileName().startsWith(kMovePrefix);
}

HandedFiles routeHandedFiles(const QStringList &paths)
{
    HandedFiles routed;
    for (const QString &path : paths) {
        const QUrl url = QUrl::fromLocalFile(path);
        switch (handedKind(url)) {
        case HandedKind::library:
            routed.libraries << url;
            break;
        case HandedKind::grandTotal:
            routed.files << url;
            routed.display = true;
            break;
        case HandedKind::importPackage:
        case HandedKind::importJson:
            routed.files << url;
            routed.display = false;
            break;
        case HandedKind::file:
            routed.files << url;
            if (isMoveFile(url))
                routed.display = false;
            break;
        }
    }
    return routed;
}

ImportPackage readImportPackage(const QString &packagePath)
{
    ImportPackage package;
    const QString root = QFileInfo(packagePath).canonicalFilePath();
    if (root.isEmpty()) {
        package.error = QStringLiteral("no such package");
        return package;
    }
    QString error;
    plist_t info = readPlistFile(root + QStringLiteral("/Info.plist"), &error);
    if (!info || plist_get_node_type(info) != PLIST_DICT) {
        package.error = error.isEmpty() ? QStringLiteral("Info.plist is not a dictionary") : error;
        if (info)
            plist_free(info);
        return package;
    }
    package.readable = true;
    if (plist_t note = plist_dict_get_item(info, "note"); note && plist_get_node_type(note) == PLIST_STRING) {
        char *text = nullptr;
        plist_get_string_val(note, &text);
        if (text) {
            package.note = QString::fromUtf8(text);
            std::free(text);
        }
    }
    // The description may list further addresses; a package handed in from
    // anywhere must not make the library fetch a web page or read a file
    // elsewhere on the computer, so those are only noted.
    if (plist_t urls = plist_dict_get_item(info, "urls"); urls && plist_get_node_type(urls) == PLIST_ARRAY) {
        for (uint32_t i = 0; i < plist_array_get_size(urls); ++i) {
            plist_t item = plist_array_get_item(urls, i);
            char *text = nullptr;
            if (plist_get_node_type(item) == PLIST_STRING)
                plist_get_string_val(item, &text);
            if (text) {
                package.refused << QString::fromUtf8(text);
                std::free(text);
            }
        }
    }
    plist_free(info);

    const QString filesRoot = QFileInfo(root + QStringLiteral("/Files")).canonicalFilePath();
    if (filesRoot.isEmpty() || !QFileInfo(filesRoot).isDir() || !filesRoot.startsWith(root + QLatin1Char('/')))
        return package;
    const QDir files(filesRoot);
    const QStringList names = files.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    for (const QString &name : names) {
        const QString entry = files.filePath(name);
        const QString resolved = QFileInfo(entry).canonicalFilePath();
        if (resolved.isEmpty() || !resolved.startsWith(filesRoot + QLatin1Char('/'))) {
            package.refused << entry;
            continue;
        }
        package.files << QUrl::fromLocalFile(resolved);
    }
    return package;
}

} // namespace tavrel::app
