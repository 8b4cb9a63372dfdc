#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace tavrel::foundation {

// The application's preferences: a registration domain (the factory values the
// application registers at start, never stored) under a persistent domain kept
// in one file. Reads look at the persistent domain first. Any thread may read
// and write; change signals are emitted outside the lock on the writing thread
// and reach receivers through Qt's usual connection rules.
class QzUserDefaults final : public QObject
{
    Q_OBJECT

public:
    // The process-wide defaults, stored under the XDG config folder.
    static QzUserDefaults &standard();
    static QString standardFilePath();

    // Defaults backed by the given file (created on the first write).
    explicit QzUserDefaults(const QString &filePath, QObject *parent = nullptr);
    ~QzUserDefaults() override;

    QString filePath() const { return m_filePath; }

    // Replaces registered values key by key; keys not given keep theirs.
    void registerDefaults(const QVariantMap &values);

    // The effective value: persistent domain, then registration domain, else invalid.
    QVariant object(const QString &key) const;
    bool contains(const QString &key) const { return object(key).isValid(); }
    // Only the persistent domain: whether the user (or the program) set the key.
    bool hasPersistentValue(const QString &key) const;

    // Typed reads follow the usual preferences conversions: numbers and the
    // texts "yes"/"true"/"1" read as truth values, numeric texts as numbers;
    // a missing key or an unconvertible value gives false, 0, or nothing.
    bool boolForKey(const QString &key) const;
    qint64 integerForKey(const QString &key) const;
    double doubleForKey(const QString &key) const;
    std::optional<QString> stringForKey(const QString &key) const;
    std::optional<QByteArray> dataForKey(const QString &key) const;
    std::optional<QUrl> urlForKey(const QString &key) const;
    std::optional<QDateTime> dateForKey(const QString &key) const;
    // Nothing unless the value is a list whose every element is a text.
    std::optional<QStringList> stringArrayForKey(const QString &key) const;
    std::optional<QVariantMap> dictionaryForKey(const QString &key) const;

    // Stores a value in the persistent domain and writes the file. An invalid
    // QVariant removes the key.
    void setValue(const QString &key, const QVariant &value);
    void removeObject(const QString &key);

    // Calls `callback` with the new effective value whenever the effective
    // value of `key` changes. The connection ends with `context`; the callback
    // runs in the context's thread.
    QMetaObject::Connection observe(const QString &key, QObject *context,
                                    std::function<void(const QVariant &)> callback);

    // Re-reads the file, e.g. after another process changed it.
    void reload();

signals:
    void valueChanged(const QString &key, const QVariant &newValue);

private:
    QVariant objectLocked(const QString &key) const;
    bool writeLocked(QString *error) const;
    void emitChanges(const QVariantMap &before, const QStringList &keys);

    QString m_filePath;
    mutable std::mutex m_lock;
    QVariantMap m_registered;
    QVariantMap m_persistent;
    // Whether the file holds m_persistent as the last write left it.
    bool m_written = true;
};

} // namespace tavrel::foundation
