/*
 * Sorts paths handed to the program into libraries to open and files to import, and reads import
 * packages and property lists that come from outside. Routing judges each path by its kind, and
 * that kind also decides whether the window should come forward. Reading a package goes through
 * the property list reader, which checks nesting and size before libplist parses anything, then
 * turns the tree into Qt values and frees it. Package entries are compared by their resolved
 * paths, so links count by where they lead.
 */
#include "app/handedfiles.h"
#include "storage/storagecontract.h"

#include "import/queue/kvimport.h"

#include "foundation/log.h"
#include "foundation/qzplistnesting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <plist/plist.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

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


// Calls itself for every array item and dictionary value, so its stack use grows with the nesting
// of the list; readPropertyList refuses lists that are too deep before this runs. The node stays
// the caller's, and the result holds copies only.
QVariant plistToVariant(plist_t node)
{
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return value != 0;
    }
    case PLIST_UINT: {
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        return static_cast<qint64>(value);
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return value;
    }
    case PLIST_STRING: {
        // A text may hold a NUL, on which libplist's copying getter asserts
        // and ends the program; libplist keeps nothing after it anyway.
        uint64_t length = 0;
        const char *text = plist_get_string_ptr(node, &length);
        return text ? QString::fromUtf8(text, qsizetype(strnlen(text, length))) : QString();
    }
    case PLIST_ARRAY: {
        QVariantList list;
        for (uint32_t i = 0; i < plist_array_get_size(node); ++i)
            list << plistToVariant(plist_array_get_item(node, i));
        return list;
    }
    case PLIST_DICT: {
        QVariantMap map;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        char *key = nullptr;
        plist_t item = nullptr;
        // libplist hands out each key as a copy that must be freed here, while the item still
        // belongs to the dictionary and must not be. A null key marks the end, and the iterator is
        // freed after the loop.
        for (plist_dict_next_item(node, it, &key, &item); key; plist_dict_next_item(node, it, &key, &item)) {
            map.insert(QString::fromUtf8(key), plistToVariant(item));
            std::free(key);
            key = nullptr;
        }
        std::free(it);
        return map;
    }
    default:
        return {};
    }
}

} // namespace

// The order matters: the library test comes first, so a folder with an info file is a library
// whatever its suffix. Suffixes are compared in lower case.
HandedKind handedKind(const QUrl &url)
{
    const QFileInfo info(url.toLocalFile());
    // A library is a folder with its info file (the import knows the
    // library types as well). A folder with the record store of the
    // previous generation goes to the library document as well, which
    // offers to migrate it: imported, its stored files would land in the
    // open library as loose documents.
    if ((info.isDir() && QFileInfo(QDir(info.filePath()).filePath(QString(tavrel::storage::contract::infoFile))).isFile())
        || (info.isDir() && isRegularFile(QFileInfo(QDir(info.filePath()).filePath(QStringLiteral("Database.sqlite")))))
        || tavrel::import::KVImport::isLibraryURL(url))
        return HandedKind::library;
    const QString suffix = lowerSuffix(info);
    if (isRegularFile(info) && suffix == QLatin1String("grandtotalimport"))
        return HandedKind::grandTotal;
    // Only existence is asked for here, since a package is a folder; the two kinds around it must
    // be regular files.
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

// The last path with a say decides display: a .grandtotalimport followed by a .tavreljson ends
// with false, the reverse order with true. Libraries and ordinary files leave it as it stands.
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
    // The canonical path has links and ".." resolved and is empty when nothing exists there. The
    // containment tests below compare text prefixes, so both sides must be in this form.
    const QString root = QFileInfo(packagePath).canonicalFilePath();
    if (root.isEmpty()) {
        package.error = QStringLiteral("no such package");
        return package;
    }
    QString error;
    // On failure the reader fills error; an error still empty at the test below means the list was
    // read but its top level is no dictionary.
    const auto info = readPropertyListFile(root + QStringLiteral("/Info.plist"), 8 * 1024 * 1024, &error);
    if (!info || info->typeId() != QMetaType::QVariantMap) {
        package.error = error.isEmpty() ? QStringLiteral("Info.plist is not a dictionary") : error;
        return package;
    }
    package.readable = true;
    const QVariantMap description = info->toMap();
    if (const QVariant note = description.value(QStringLiteral("note")); note.typeId() == QMetaType::QString)
        package.note = note.toString();
    // The description may list further addresses; a package handed in from
    // anywhere must not make the library fetch a web page or read a file
    // elsewhere on the computer, so those are only noted.
    if (const QVariant urls = description.value(QStringLiteral("urls")); urls.typeId() == QMetaType::QVariantList) {
        for (const QVariant &item : urls.toList())
            if (item.typeId() == QMetaType::QString)
                package.refused << item.toString();
    }

    const QString filesRoot = QFileInfo(root + QStringLiteral("/Files")).canonicalFilePath();
    // Files may itself be a link, so its target must lie under the package as well. A package
    // without a usable Files folder still counts as readable, with its note and no files.
    if (filesRoot.isEmpty() || !QFileInfo(filesRoot).isDir() || !filesRoot.startsWith(root + QLatin1Char('/')))
        return package;
    const QDir files(filesRoot);
    const QStringList names = files.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    for (const QString &name : names) {
        const QString entry = files.filePath(name);
        const QString resolved = QFileInfo(entry).canonicalFilePath();
        // The slash at the end matters: without it /p/Files2/a would pass as lying inside
        // /p/Files.
        if (resolved.isEmpty() || !resolved.startsWith(filesRoot + QLatin1Char('/'))) {
            package.refused << entry;
            continue;
        }
        package.files << QUrl::fromLocalFile(resolved);
    }
    return package;
}

// The error pointer must not be null, since every failure writes through it; on success it is left
// alone.
std::optional<QVariant> readPropertyList(QByteArrayView bytes, QString *error)
{
    using tavrel::foundation::QzPlistNesting;
    const QzPlistNesting nesting = tavrel::foundation::qzPlistNesting(bytes, kMaxHandedPlistDepth);
    if (nesting == QzPlistNesting::tooDeep) {
        *error = QStringLiteral("nested deeper than %1 levels").arg(kMaxHandedPlistDepth);
        return std::nullopt;
    }
    if (nesting == QzPlistNesting::tooLarge) {
        *error = QStringLiteral("repeats its contents more often than its size allows");
        return std::nullopt;
    }
    plist_t root = nullptr;
    // Only a result of within reaches libplist. Any other leaves root null and ends in the same
    // message as bytes that libplist cannot parse.
    if (nesting == QzPlistNesting::within)
        plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    if (!root) {
        *error = QStringLiteral("not a property list");
        return std::nullopt;
    }
    // The conversion has to come before plist_free, which takes the whole tree with it.
    QVariant value = plistToVariant(root);
    plist_free(root);
    return value;
}

std::optional<QVariant> readPropertyListFile(const QString &path, qint64 maxBytes, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return std::nullopt;
    }
    // Reads at most maxBytes from the start of the file, so memory use stays bounded; anything
    // behind that never reaches the parser.
    return readPropertyList(file.read(maxBytes), error);
}

} // namespace tavrel::app
