#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <mutex>
#include <optional>

// Values bound to one property-list file: the defaults with the file's
// dictionary laid over them, read once when the object is made, written
// back whole (as an XML property list) only when a change was made.
//
// Values arrive as QVariant: text QString, Boolean bool, integer qint64,
// real double, date QDateTime (UTC), data QByteArray, array QVariantList,
// dictionary QVariantMap.
namespace tavrel::create {

class KVTavrelSettings
{
public:
    // Unbound and empty.
    KVTavrelSettings();
    // location: a file URL (QUrl), a path (QString), or bookmark data
    // (QByteArray), which has no counterpart here: it is logged and the
    // object stays unbound. Anything else leaves it unbound too.
    KVTavrelSettings(const QVariant &location, const QVariantMap &defaults);
    // Unwritten changes reach the file.
    ~KVTavrelSettings();
    KVTavrelSettings(const KVTavrelSettings &) = delete;
    KVTavrelSettings &operator=(const KVTavrelSettings &) = delete;

    QVariant object(const QString &key) const;
    // An invalid QVariant removes the key (its default too). Storing the
    // value that is there already changes nothing.
    void setObject(const QString &key, const QVariant &value);

    // Writes the whole dictionary to the bound file; the object is clean
    // afterwards, also when nothing could be written.
    void flush();
    // Writes when there are unwritten changes; always true.
    bool synchronize();

    bool isDirty() const { return m_dirty; }
    std::optional<QString> path() const { return m_path; }
    const QVariantMap &data() const { return m_data; }

    // The dictionary of a property-list file (XML or binary); nothing when
    // the file is missing or holds no dictionary at its root.
    static std::optional<QVariantMap> readDictionary(const QString &path);
    static bool writeDictionary(const QString &path, const QVariantMap &dictionary);

private:
    void flushLocked();

    mutable std::recursive_mutex m_lock;
    std::optional<QString> m_path;
    bool m_dirty = false;
    QVariantMap m_data;
};

} // namespace tavrel::create
