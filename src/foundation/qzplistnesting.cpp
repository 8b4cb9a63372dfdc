#include "foundation/qzplistnesting.h"

#include <QXmlStreamReader>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace tavrel::foundation {

namespace {

quint64 bigEndian(const uchar *p, int bytes)
{
    quint64 value = 0;
    for (int i = 0; i < bytes; ++i)
        value = (value << 8) | p[i];
    return value;
}

// How deep the containers of a binary property list nest, walked over its
// object table without recursion (libplist's own reader recurses, so it must
// only ever see lists within the limit). Shared objects are measured once;
// a reference cycle, anything outside the table or a dictionary key that is
// not a text without NULs is malformed. libplist copies a shared object for
// every reference to it, so the copies are counted too: a list without
// shared containers has fewer values than bytes, and a few hundred bytes of
// arrays that each hold the next twice would otherwise fill the memory.
QzPlistNesting binaryPlistNesting(QByteArrayView bytes, int limit)
{
    constexpr qsizetype kHeader = 8;
    constexpr qsizetype kTrailer = 32;
    const auto *data = reinterpret_cast<const uchar *>(bytes.data());
    const qsizetype size = bytes.size();
    if (size < kHeader + kTrailer)
        return QzPlistNesting::malformed;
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
        return QzPlistNesting::malformed;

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
            return QzPlistNesting::malformed;
        if (!container) {
            depth[index] = 0;
            values[index] = 1;
            if (!path.empty())
                path.back().values += 1;
            return QzPlistNesting::within;
        }
        if (int(path.size()) >= limit)
            return QzPlistNesting::tooDeep;
        depth[index] = onPath;
        path.push_back(Frame{index, *container});
        return QzPlistNesting::within;
    };
    if (const QzPlistNesting first = enter(rootIndex); first != QzPlistNesting::within)
        return first;
    while (!path.empty()) {
        Frame &frame = path.back();
        if (frame.values > maxValues)
            return QzPlistNesting::tooLarge;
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
            return QzPlistNesting::malformed;
        if (depth[child] != unvisited) {
            if (int(path.size()) + depth[child] > limit)
                return QzPlistNesting::tooDeep;
            frame.deepest = std::max(frame.deepest, int(depth[child]));
            frame.values += values[child];
            continue;
        }
        if (const QzPlistNesting next = enter(child); next != QzPlistNesting::within)
            return next;
    }
    return QzPlistNesting::within;
}

// How deep the arrays and dictionaries of an XML property list nest, read
// without recursion. libplist reads XML without recursing but frees what it
// built recursively when it meets an error, so the text must be well-formed
// and within the limit before libplist sees it; it then builds exactly the
// containers counted here (it reads comments, CDATA and the document type
// as any XML reader does).
QzPlistNesting xmlPlistNesting(QByteArrayView bytes, int limit)
{
    QXmlStreamReader xml(bytes.toByteArray());
    int depth = 0;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            if (xml.name() == QLatin1String("array") || xml.name() == QLatin1String("dict")) {
                if (++depth > limit)
                    return QzPlistNesting::tooDeep;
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
    return xml.hasError() ? QzPlistNesting::malformed : QzPlistNesting::within;
}

} // namespace

QzPlistNesting qzPlistNesting(QByteArrayView bytes, int limit)
{
    return bytes.startsWith("bplist00") ? binaryPlistNesting(bytes, limit) : xmlPlistNesting(bytes, limit);
}

} // namespace tavrel::foundation
