#include "app/handedfiles.h"

#include "import/kvimport.h"

#include "foundation/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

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

quint64 bigEndian(const uchar *p, int bytes)
{
    quint64 value = 0;
    for (int i = 0; i < bytes; ++i)
        value = (value << 8) | p[i];
    return value;
}

enum class Nesting { within, tooDeep, tooLarge, malformed };

// How deep the containers of a binary property list nest, walked over its
// object table without recursion (libplist's own reader recurses, so it must
// only ever see lists within the limit). Shared objects are measured once;
// a reference cycle, anything outside the table or a dictionary key that is
// not a text without NULs is malformed. libplist copies a shared object for
// every reference to it, so the copies are counted too: a list without
// shared containers has fewer values than bytes, and a few hundred bytes of
// arrays that each hold the next twice would otherwise fill the memory.
Nesting binaryPlistNesting(QByteArrayView bytes, int limit)
{
    constexpr qsizetype kHeader = 8;
    constexpr qsizetype kTrailer = 32;
    const auto *data = reinterpret_cast<const uchar *>(bytes.data());
    const qsizetype size = bytes.size();
    if (size < kHeader + kTrailer)
        return Nesting::malformed;
    const uchar *trailer = data + size - kTrailer;
    const int offsetSize = trailer[6];
    const int refSize = trailer[7];
    const quint64 count = bigEndian(trailer + 8, 8);
    const quint64 rootIndex = bigEndian(trailer + 16, 8);
    const quint64 tableStart = bigEndian(trailer + 24, 8);
    const quint64 objectsEnd = quint64(size - kTrailer);
    if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8 || tableStart < quint64(kHeader)
        || tableStart >= objectsEnd || count == 0 || count > (objectsEnd - tableStart) / quint64(offsetSize)
        || rootIndex >= count)
        return Nesting::malformed;

    struct Object
    {
        int type = 0;
        quint64 count = 0; // of entries, characters or bytes, as the type says
        quint64 body = 0;  // where what follows the count begins
    };
    // The marker and count of an object; false when they lie outside the
    // objects.
    const auto objectAt = [&](quint64 index, Object *object) {
        const quint64 offset = bigEndian(data + tableStart + index * quint64(offsetSize), offsetSize);
        if (offset < quint64(kHeader) || offset >= tableStart)
            return false;
        const uchar marker = data[offset];
        object->type = marker >> 4;
        object->count = marker & 0x0F;
        object->body = offset + 1;
        if (object->count == 0x0F && object->type >= 0x4 && object->type != 0x8) {
            const quint64 at = object->body;
            if (at >= tableStart || (data[at] >> 4) != 0x1)
                return false;
            const int width = 1 << (data[at] & 0x0F);
            if (width > 8 || at + 1 + quint64(width) > tableStart)
                return false;
            object->count = bigEndian(data + at + 1, width);
            object->body = at + 1 + quint64(width);
        }
        return true;
    };
    struct Container
    {
        quint64 refs = 0;      // where its references begin
        quint64 refCount = 0;  // keys and values of a dictionary
        quint64 keys = 0;      // the first refs of a dictionary name its keys
    };
    // A container's references, or nothing for a leaf; false when malformed.
    const auto containerAt = [&](quint64 index, std::optional<Container> *container) {
        Object object;
        if (!objectAt(index, &object))
            return false;
        container->reset();
        if (object.type != 0xA && object.type != 0xC && object.type != 0xD)
            return true;
        const quint64 perEntry = object.type == 0xD ? 2 : 1;
        if (object.count > (tableStart - object.body) / quint64(refSize) / perEntry)
            return false;
        *container = Container{object.body, object.count * perEntry, object.type == 0xD ? object.count : 0};
        return true;
    };
    // libplist asserts on a key holding a NUL (and so ends the program).
    const auto keyIsText = [&](quint64 index) {
        Object key;
        if (!objectAt(index, &key) || (key.type != 0x5 && key.type != 0x6))
            return false;
        const quint64 width = key.type == 0x6 ? 2 : 1;
        if (key.count > (tableStart - key.body) / width)
            return false;
        for (quint64 i = 0; i < key.count; ++i) {
            const uchar *unit = data + key.body + i * width;
            if (unit[0] == 0 && (width == 1 || unit[1] == 0))
                return false;
        }
        return true;
    };

    constexpr qint16 unvisited = -1;
    constexpr qint16 onPath = -2;
    std::vector<qint16> depth(count, unvisited);
    // The values an object becomes once libplist has copied what it shares.
    const quint64 maxValues = quint64(size);
    std::vector<quint32> values(count, 0);
    struct Frame
    {
        quint64 index;
        Container container;
        quint64 next = 0;
        int deepest = 0;      // of the children measured so far
        quint64 values = 1;   // itself and its children so far
    };
    std::vector<Frame> path;
    const auto enter = [&](quint64 index) {
        std::optional<Container> container;
        if (!containerAt(index, &container))
            return Nesting::malformed;
        if (!container) {
            depth[index] = 0;
            values[index] = 1;
            if (!path.empty())
                path.back().values += 1;
            return Nesting::within;
        }
        if (int(path.size()) >= limit)
            return Nesting::tooDeep;
        depth[index] = onPath;
        path.push_back(Frame{index, *container});
        return Nesting::within;
    };
    if (const Nesting first = enter(rootIndex); first != Nesting::within)
        return first;
    while (!path.empty()) {
        Frame &frame = path.back();
        if (frame.values > maxValues)
            return Nesting::tooLarge;
        if (frame.next == frame.container.refCount) {
            const qint16 measured = qint16(frame.deepest + 1);
            depth[frame.index] = measured;
            values[frame.index] = quint32(frame.values);
            const quint64 copied = frame.values;
            path.pop_back();
            if (!path.empty()) {
                path.back().deepest = std::max(path.back().deepest, int(measured));
                path.back().values += copied;
            }
            continue;
        }
        const quint64 child = bigEndian(data + frame.container.refs + frame.next * quint64(refSize), refSize);
        const bool isKey = frame.next < frame.container.keys;
        ++frame.next;
        if (child >= count || depth[child] == onPath || (isKey && !keyIsText(child)))
            return Nesting::malformed;
        if (depth[child] != unvisited) {
            if (int(path.size()) + depth[child] > limit)
                return Nesting::tooDeep;
            frame.deepest = std::max(frame.deepest, int(depth[child]));
            frame.values += values[child];
            continue;
        }
        if (const Nesting next = enter(child); next != Nesting::within)
            return next;
    }
    return Nesting::within;
}

// How deep the arrays and dictionaries of an XML property list nest, read
// without recursion. libplist reads XML without recursing but frees what it
// built recursively when it meets an error, so the text must be well-formed
// and within the limit before libplist sees it; it then builds exactly the
// containers counted here (it reads comments, CDATA and the document type
// as any XML reader does).
Nesting xmlPlistNesting(QByteArrayView bytes, int limit)
{
    QXmlStreamReader xml(bytes.toByteArray());
    int depth = 0;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            if (xml.name() == QLatin1String("array") || xml.name() == QLatin1String("dict")) {
                if (++depth > limit)
                    return Nesting::tooDeep;
            }
            break;
        case QXmlStreamReader::EndElement:
            if (xml.name() == QLatin1String("array") || xml.name() == QLatin1String("dict"))
                --depth;
            break;
        default:
            break;
        }
    }
    return xml.hasError() ? Nesting::malformed : Nesting::within;
}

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

std::optional<QVariant> readPropertyList(QByteArrayView bytes, QString *error)
{
    const Nesting nesting = bytes.startsWith("bplist00") ? binaryPlistNesting(bytes, kMaxHandedPlistDepth)
                                                         : xmlPlistNesting(bytes, kMaxHandedPlistDepth);
    if (nesting == Nesting::tooDeep) {
        *error = QStringLiteral("nested deeper than %1 levels").arg(kMaxHandedPlistDepth);
        return std::nullopt;
    }
    if (nesting == Nesting::tooLarge) {
        *error = QStringLiteral("repeats its contents more often than its size allows");
        return std::nullopt;
    }
    plist_t root = nullptr;
    if (nesting == Nesting::within)
        plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    if (!root) {
        *error = QStringLiteral("not a property list");
        return std::nullopt;
    }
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
    return readPropertyList(file.read(maxBytes), error);
}

} // namespace tavrel::app
