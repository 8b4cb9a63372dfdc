/*
 * Keeps settings in a map in memory and moves them to and from a property-list file through
 * libplist. The constructor lays the stored values over the defaults, setObject marks the map
 * dirty when it changes, and synchronize, which the destructor also calls, writes the whole map if
 * that mark is set. readDictionary and writeDictionary handle the file and own the node tree,
 * while fromNode and toNode convert between nodes and QVariant by recursion. Reads and changes of
 * single keys and the writes take the same lock.
 */
#include "create/migration/kvtavrelsettings.h"

#include "foundation/log.h"
#include "foundation/qzplistnesting.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>

#include <plist/plist.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace tavrel::create {

namespace {

// Nothing a settings file holds comes close.
constexpr int kMaxSettingsDepth = 64;

// Property-list dates count seconds from the start of 2001, UTC.
const QDateTime &referenceDate()
{
    static const QDateTime date(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return date;
}

// The result holds copies, so the tree can be freed afterwards; node itself stays with its owner.
// Recursion goes one level deeper per nested array or dictionary, which readDictionary has limited
// before calling. A node type not listed gives an invalid QVariant.
QVariant fromNode(plist_t node)
{
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        // The comparison makes this a Bool variant; toNode chooses by type and would write a plain
        // number back as an integer.
        return QVariant(value != 0);
    }
    case PLIST_UINT: {
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        return QVariant(static_cast<qint64>(value));
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return QVariant(value);
    }
    case PLIST_STRING: {
        // A text may hold a NUL, on which libplist's copying getter asserts
        // and ends the program; libplist keeps nothing after it anyway.
        uint64_t length = 0;
        // The pointer belongs to the node and must not be freed, unlike the buffer of the data
        // case below.
        const char *text = plist_get_string_ptr(node, &length);
        return QVariant(text ? QString::fromUtf8(text, qsizetype(strnlen(text, length))) : QString());
    }
    case PLIST_DATA: {
        char *value = nullptr;
        uint64_t length = 0;
        plist_get_data_val(node, &value, &length);
        // QByteArray copies the bytes, so libplist's buffer can be freed right after.
        const QByteArray bytes(value, static_cast<qsizetype>(length));
        std::free(value);
        return QVariant(bytes);
    }
    case PLIST_DATE: {
        int32_t seconds = 0;
        int32_t microseconds = 0;
        plist_get_date_val(node, &seconds, &microseconds);
        // 86400 s and 500000 µs become 86400500 ms, which is 2001-01-02 00:00:00.500 UTC. Without
        // widening to qint64 first, the product would overflow 32 bits after about 25 days.
        return QVariant(referenceDate().addMSecs(qint64(seconds) * 1000 + microseconds / 1000));
    }
    case PLIST_ARRAY: {
        QVariantList list;
        for (uint32_t i = 0; i < plist_array_get_size(node); ++i)
            list.append(fromNode(plist_array_get_item(node, i)));
        return QVariant(list);
    }
    case PLIST_DICT: {
        QVariantMap map;
        plist_dict_iter iterator = nullptr;
        plist_dict_new_iter(node, &iterator);
        for (;;) {
            char *key = nullptr;
            plist_t value = nullptr;
            // The key is a fresh allocation to free on each round, while value still belongs to
            // the dictionary. A null key marks the end.
            plist_dict_next_item(node, iterator, &key, &value);
            if (!key)
                break;
            map.insert(QString::fromUtf8(key), fromNode(value));
            std::free(key);
        }
        std::free(iterator);
        return QVariant(map);
    }
    default:
        return {};
    }
}

// The caller owns the returned node. A type not listed, an invalid QVariant included, gives null,
// which the array and dictionary cases leave out: such an item shortens the list and such a key is
// absent from the file.
plist_t toNode(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return plist_new_bool(value.toBool());
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return plist_new_uint(static_cast<uint64_t>(value.toLongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
        return plist_new_real(value.toDouble());
    case QMetaType::QString:
        return plist_new_string(value.toString().toUtf8().constData());
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return plist_new_data(bytes.constData(), static_cast<uint64_t>(bytes.size()));
    }
    case QMetaType::QDateTime: {
        const qint64 ms = referenceDate().msecsTo(value.toDateTime());
        // The reverse of the split in fromNode: 86400500 ms becomes 86400 s and 500 * 1000 =
        // 500000 µs.
        return plist_new_date(static_cast<int32_t>(ms / 1000), static_cast<int32_t>((ms % 1000) * 1000));
    }
    case QMetaType::QVariantList: {
        plist_t array = plist_new_array();
        for (const QVariant &item : value.toList())
            if (plist_t node = toNode(item))
                plist_array_append_item(array, node);
        return array;
    }
    case QMetaType::QVariantMap: {
        plist_t dict = plist_new_dict();
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            if (plist_t node = toNode(it.value()))
                plist_dict_set_item(dict, it.key().toUtf8().constData(), node);
        return dict;
    }
    default:
        return nullptr;
    }
}

// plist_t is a plain void pointer, so unique_ptr<void> needs this deleter to release a whole tree
// through its root.
struct NodeFree
{
    void operator()(plist_t node) const { plist_free(node); }
};

} // namespace

KVTavrelSettings::KVTavrelSettings() = default;

KVTavrelSettings::KVTavrelSettings(const QVariant &location, const QVariantMap &defaults) : m_data(defaults)
{
    if (location.typeId() == QMetaType::QUrl) {
        const QUrl url = location.toUrl();
        if (url.isLocalFile())
            m_path = url.toLocalFile();
    } else if (location.typeId() == QMetaType::QString) {
        m_path = location.toString();
    } else if (location.typeId() == QMetaType::QByteArray) {
        // Bookmark data names a file through the old platform's own
        // resolver, which does not exist here.
        QZ_LOG_WARNING(QStringLiteral("qzFileURL bookmark extraction for %1 failed: bookmarks cannot be resolved here")
                           .arg(QString::fromLatin1(location.toByteArray().toBase64())));
    }
    // Unbound, the object still works on the defaults in memory; its changes reach no file.
    if (!m_path)
        return;
    // Defaults {a: 1, b: 2} and a file with {b: 3, c: 4} give {a: 1, b: 3, c: 4}. Inserting
    // directly instead of through setObject leaves the object clean, so opening a file does not by
    // itself rewrite it.
    if (const std::optional<QVariantMap> stored = readDictionary(*m_path))
        for (auto it = stored->cbegin(); it != stored->cend(); ++it)
            m_data.insert(it.key(), it.value());
}

KVTavrelSettings::~KVTavrelSettings()
{
    synchronize();
}

QVariant KVTavrelSettings::object(const QString &key) const
{
    std::lock_guard guard(m_lock);
    return m_data.value(key);
}

void KVTavrelSettings::setObject(const QString &key, const QVariant &value)
{
    std::lock_guard guard(m_lock);
    const auto it = m_data.constFind(key);
    const bool present = it != m_data.constEnd();
    // Removing an absent key or storing an equal value returns before the dirty mark is set, which
    // spares the file a rewrite.
    if ((!present && !value.isValid()) || (present && value.isValid() && *it == value))
        return;
    if (value.isValid())
        m_data.insert(key, value);
    else
        m_data.remove(key);
    m_dirty = true;
}

void KVTavrelSettings::flush()
{
    std::lock_guard guard(m_lock);
    flushLocked();
}

// The caller must hold m_lock, as flush and synchronize do. Defaults are part of m_data and so are
// written along with the changed values.
void KVTavrelSettings::flushLocked()
{
    if (m_path)
        writeDictionary(*m_path, m_data);
    m_dirty = false;
}

bool KVTavrelSettings::synchronize()
{
    std::lock_guard guard(m_lock);
    if (m_dirty)
        flushLocked();
    return true;
}

std::optional<QVariantMap> KVTavrelSettings::readDictionary(const QString &path)
{
    QFile file(path);
    // A settings file is small; anything large is not one.
    if (!QFileInfo(path).isFile() || QFileInfo(path).size() > 16 * 1024 * 1024 || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    // The file comes with the old library; libplist must not see one that
    // nests deep enough to overflow its recursion.
    if (tavrel::foundation::qzPlistNesting(bytes, kMaxSettingsDepth) != tavrel::foundation::QzPlistNesting::within) {
        QZ_LOG_WARNING(QStringLiteral("Settings file nests too deep or is malformed: ") + path);
        return std::nullopt;
    }
    plist_t root = nullptr;
    // The size limit above keeps the length well within 32 bits.
    plist_from_memory(bytes.constData(), static_cast<uint32_t>(bytes.size()), &root);
    // Takes the tree before the checks, so that it is freed on the early return as well.
    const std::unique_ptr<void, NodeFree> owner(root);
    if (!root || plist_get_node_type(root) != PLIST_DICT)
        return std::nullopt;
    return fromNode(root).toMap();
}

bool KVTavrelSettings::writeDictionary(const QString &path, const QVariantMap &dictionary)
{
    const std::unique_ptr<void, NodeFree> root(toNode(QVariant(dictionary)));
    char *xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(root.get(), &xml, &length);
    if (!xml)
        return false;
    const QByteArray bytes(xml, static_cast<qsizetype>(length));
    std::free(xml);
    // QSaveFile writes to a temporary file and puts it in place on commit. A failed write makes
    // commit return false and leaves the previous settings file as it was, so the result of write
    // needs no check of its own.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(bytes);
    return file.commit();
}

} // namespace tavrel::create
