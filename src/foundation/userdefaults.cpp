/*
 * Keeps preferences in two in-memory maps, one mirrored in a JSON file and one holding registered
 * fallbacks, and tells observers when an effective value changes. Reads take a copy under the lock
 * and convert it afterwards. Each change follows one order: note the old effective values, alter
 * the maps under the lock, release it, then compare and emit. The lock is not recursive, so
 * logging and signals have to wait until it is released, as their receivers may read preferences
 * again. The encode and decode helpers mirror each other and must be changed together.
 */
#include "foundation/userdefaults.h"

#include "foundation/foundationcontract.h"
#include "foundation/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <limits>

namespace tavrel::foundation {

namespace {

// The file is JSON so that people can read and mend it; values JSON has no
// kind for travel as one-member objects tagged with "$".
const QString kData = contract::preferencesDataTag;
const QString kDate = contract::preferencesDateTag;
const QString kUrl = contract::preferencesUrlTag;
const QString kMap = contract::preferencesMapTag;

// Declared ahead because maps and values nest: encodeMap calls encode for each entry, and encode
// calls encodeMap for an inner map.
QJsonValue encode(const QVariant &value);

QJsonObject encodeMap(const QVariantMap &map)
{
    QJsonObject out;
    for (auto it = map.begin(); it != map.end(); ++it)
        out.insert(it.key(), encode(it.value()));
    return out;
}

QJsonValue encode(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::Short:
        // The integer kinds share one 64-bit form, so an int 5 and a qint64 5 encode alike and
        // setValue sees no difference between them.
        return value.toLongLong();
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble();
    case QMetaType::QByteArray:
        return QJsonObject{{kData, QString::fromLatin1(value.toByteArray().toBase64())}};
    case QMetaType::QDateTime:
        // Written in UTC, so the stored instant does not depend on the machine's time zone; it
        // also reads back as a UTC time.
        return QJsonObject{{kDate, value.toDateTime().toUTC().toString(Qt::ISODateWithMs)}};
    case QMetaType::QUrl:
        return QJsonObject{{kUrl, value.toUrl().toString(QUrl::FullyEncoded)}};
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        QJsonArray arr;
        for (const QVariant &v : value.toList())
            arr.append(encode(v));
        return arr;
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        const QVariantMap map = value.toMap();
        QJsonObject obj = encodeMap(map);
        // A real dictionary that looks like a tag is wrapped so it reads back as itself.
        if (obj.size() == 1 && obj.begin().key().startsWith(QLatin1Char('$')))
            return QJsonObject{{kMap, obj}};
        return obj;
    }
    default:
        // An invalid variant, such as a gap in a list, becomes null and decodes to an invalid
        // variant again. Plain texts also take this branch and are stored through toString below.
        if (value.isNull() && !value.isValid())
            return QJsonValue::Null;
        return value.toString();
    }
}

QVariant decode(const QJsonValue &value);

QVariantMap decodeMap(const QJsonObject &obj)
{
    QVariantMap out;
    for (auto it = obj.begin(); it != obj.end(); ++it)
        out.insert(it.key(), decode(it.value()));
    return out;
}

QVariant decode(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // The smallest qint64 serves as the "not a whole number" answer. So 3 and 3.0 both come
        // back as the integer 3, while 2.5 stays a double. Integers beyond 2^53 keep their digits,
        // because i is returned rather than the rounded d.
        const qint64 i = value.toInteger(std::numeric_limits<qint64>::min());
        if (i != std::numeric_limits<qint64>::min() && static_cast<double>(i) == d)
            return i;
        return d;
    }
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Array: {
        QVariantList list;
        for (const QJsonValue &v : value.toArray())
            list.append(decode(v));
        return list;
    }
    case QJsonValue::Object: {
        const QJsonObject obj = value.toObject();
        // Tags are recognised only on one-member objects; an object whose single key is no known
        // tag is read as an ordinary map.
        if (obj.size() == 1) {
            const QString tag = obj.begin().key();
            const QJsonValue inner = obj.begin().value();
            if (tag == kData)
                return QByteArray::fromBase64(inner.toString().toLatin1());
            if (tag == kDate)
                return QDateTime::fromString(inner.toString(), Qt::ISODateWithMs);
            if (tag == kUrl)
                return QUrl(inner.toString(), QUrl::StrictMode);
            // The inner object goes to decodeMap, not decode, or a wrapped map that looks like a
            // tag would be taken for one after all.
            if (tag == kMap)
                return decodeMap(inner.toObject());
        }
        return decodeMap(obj);
    }
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return {};
}

// Ignores case and surrounding blanks. Apart from the two words, a text counts as true when it is
// a non-zero number: "0.5" is true, "0" and "on" are false.
bool truthOfText(const QString &text)
{
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("yes") || t == QLatin1String("true"))
        return true;
    bool ok = false;
    const double d = t.toDouble(&ok);
    return ok && d != 0.0;
}

} // namespace

QString QzUserDefaults::standardFilePath()
{
    // A relative XDG_CONFIG_HOME is ignored like an empty one, so the file's place does not depend
    // on the working directory.
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + contract::preferencesFile;
}

QzUserDefaults &QzUserDefaults::standard()
{
    // Leaked on purpose: log handlers and late destructors may still read
    // preferences while static objects are torn down.
    static QzUserDefaults *defaults = new QzUserDefaults(standardFilePath());
    return *defaults;
}

QzUserDefaults::QzUserDefaults(const QString &filePath, QObject *parent)
    : QObject(parent), m_filePath(filePath)
{
    // Nobody can be connected yet, so the change signals raised by this first load reach no
    // receiver.
    reload();
}

QzUserDefaults::~QzUserDefaults() = default;

// Reads and parses the file before taking the lock, so other threads wait only for the swap. When
// there is no file, the loaded map stays empty and the keys fall back to their registered values.
void QzUserDefaults::reload()
{
    QVariantMap loaded;
    QString problem;
    QFile file(m_filePath);
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly)) {
            problem = QStringLiteral("cannot read %1: %2").arg(m_filePath, file.errorString());
        } else {
            QJsonParseError err{};
            const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &err);
            file.close();
            if (err.error != QJsonParseError::NoError || !doc.isObject()) {
                // Keep the unreadable file aside instead of overwriting the
                // user's settings with the next write.
                const QString aside = m_filePath + QStringLiteral(".unreadable");
                // QFile::rename does not overwrite an existing file, so an earlier set-aside copy
                // has to go first; just the latest one is kept.
                QFile::remove(aside);
                QFile::rename(m_filePath, aside);
                problem = QStringLiteral("unreadable preferences moved to %1").arg(aside);
            } else {
                loaded = decodeMap(doc.object());
            }
        }
    }
    QVariantMap before;
    QStringList keys;
    {
        std::lock_guard guard(m_lock);
        // The old effective values are gathered for the old and the new keys together: the old
        // ones reveal entries that vanished from the file, the new ones entries that appeared.
        // This has to precede the move below, which discards the old map.
        for (const QString &k : m_persistent.keys())
            before.insert(k, objectLocked(k));
        for (const QString &k : loaded.keys())
            if (!before.contains(k))
                before.insert(k, objectLocked(k));
        keys = before.keys();
        m_persistent = std::move(loaded);
    }
    // Logged after the lock is released, since a log handler that reads a preference would
    // otherwise block on it.
    if (!problem.isEmpty())
        QZ_LOG_WARNING(QStringLiteral("#defaults ") + problem);
    emitChanges(before, keys);
}

// Changes memory alone and does not touch the file. A key with a persistent value keeps its
// effective value: registering 5 where 7 is stored emits nothing.
void QzUserDefaults::registerDefaults(const QVariantMap &values)
{
    QVariantMap before;
    {
        std::lock_guard guard(m_lock);
        for (auto it = values.begin(); it != values.end(); ++it) {
            before.insert(it.key(), objectLocked(it.key()));
            m_registered.insert(it.key(), it.value());
        }
    }
    emitChanges(before, values.keys());
}

// The caller must hold m_lock; calling object() there instead would lock the same mutex twice.
// Presence in the persistent map decides, not validity.
QVariant QzUserDefaults::objectLocked(const QString &key) const
{
    auto it = m_persistent.constFind(key);
    if (it != m_persistent.cend())
        return *it;
    return m_registered.value(key);
}

QVariant QzUserDefaults::object(const QString &key) const
{
    std::lock_guard guard(m_lock);
    return objectLocked(key);
}

bool QzUserDefaults::hasPersistentValue(const QString &key) const
{
    std::lock_guard guard(m_lock);
    return m_persistent.contains(key);
}

bool QzUserDefaults::boolForKey(const QString &key) const
{
    const QVariant v = object(key);
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool();
    case QMetaType::QString:
        return truthOfText(v.toString());
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return v.toDouble() != 0.0;
    default:
        return false;
    }
}

qint64 QzUserDefaults::integerForKey(const QString &key) const
{
    const QVariant v = object(key);
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? 1 : 0;
    case QMetaType::QString: {
        // The exact integer parse comes first so that long numbers keep all their digits. The
        // second parse accepts forms such as "3.7", which gives 3, and "1e3", which gives 1000.
        bool ok = false;
        const qint64 i = v.toString().trimmed().toLongLong(&ok);
        if (ok)
            return i;
        const double d = v.toString().trimmed().toDouble(&ok);
        return ok ? static_cast<qint64>(d) : 0;
    }
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return v.toLongLong();
    case QMetaType::Double:
        // The cast cuts toward zero, so -2.9 reads as -2.
        return static_cast<qint64>(v.toDouble());
    default:
        return 0;
    }
}

double QzUserDefaults::doubleForKey(const QString &key) const
{
    const QVariant v = object(key);
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? 1.0 : 0.0;
    case QMetaType::QString: {
        // The words "yes" and "true" are not numbers here: they read as 0.0, although boolForKey
        // takes them as true.
        bool ok = false;
        const double d = v.toString().trimmed().toDouble(&ok);
        return ok ? d : 0.0;
    }
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return v.toDouble();
    default:
        return 0.0;
    }
}

// Truth values read as "true" or "false" and numbers as their digits; lists, maps, bytes, dates
// and URLs give nothing.
std::optional<QString> QzUserDefaults::stringForKey(const QString &key) const
{
    const QVariant v = object(key);
    switch (v.typeId()) {
    case QMetaType::QString:
        return v.toString();
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return v.toString();
    default:
        return std::nullopt;
    }
}

std::optional<QByteArray> QzUserDefaults::dataForKey(const QString &key) const
{
    const QVariant v = object(key);
    if (v.typeId() == QMetaType::QByteArray)
        return v.toByteArray();
    return std::nullopt;
}

std::optional<QUrl> QzUserDefaults::urlForKey(const QString &key) const
{
    const QVariant v = object(key);
    if (v.typeId() == QMetaType::QUrl)
        return v.toUrl();
    if (v.typeId() == QMetaType::QString) {
        // A stored path reads as a file URL, as callers expect of a folder setting.
        const QString text = v.toString();
        if (text.startsWith(QLatin1Char('/')) || text.startsWith(QLatin1Char('~'))) {
            QString path = text;
            // The tilde is replaced by the home folder: "~/Mail" becomes the home path followed by
            // "/Mail".
            if (path.startsWith(QLatin1Char('~')))
                path = QDir::homePath() + path.mid(1);
            return QUrl::fromLocalFile(path);
        }
        // A scheme is required, since a bare word such as "Mail" also parses as a valid relative
        // URL.
        const QUrl url(text, QUrl::StrictMode);
        if (url.isValid() && !url.scheme().isEmpty())
            return url;
    }
    return std::nullopt;
}

// A date text without the date tag is not parsed. A tagged date that could not be parsed decodes
// to an invalid QDateTime and is turned away here as well.
std::optional<QDateTime> QzUserDefaults::dateForKey(const QString &key) const
{
    const QVariant v = object(key);
    if (v.typeId() == QMetaType::QDateTime && v.toDateTime().isValid())
        return v.toDateTime();
    return std::nullopt;
}

std::optional<QStringList> QzUserDefaults::stringArrayForKey(const QString &key) const
{
    const QVariant v = object(key);
    // A list set in this run may still be a string list, while one loaded from the file is a
    // variant list, so both kinds are accepted. An empty list gives an empty result, not nothing.
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList();
    if (v.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    QStringList out;
    for (const QVariant &e : v.toList()) {
        if (e.typeId() != QMetaType::QString)
            return std::nullopt;
        out << e.toString();
    }
    return out;
}

std::optional<QVariantMap> QzUserDefaults::dictionaryForKey(const QString &key) const
{
    const QVariant v = object(key);
    if (v.typeId() == QMetaType::QVariantMap || v.typeId() == QMetaType::QVariantHash)
        return v.toMap();
    return std::nullopt;
}

// The caller must hold m_lock and pass a non-null error. QSaveFile writes to a temporary file and
// replaces the real one on commit, so a failure leaves the previous file in place.
bool QzUserDefaults::writeLocked(QString *error) const
{
    const QFileInfo info(m_filePath);
    if (!QDir().mkpath(info.absolutePath())) {
        *error = QStringLiteral("cannot create folder %1").arg(info.absolutePath());
        return false;
    }
    QSaveFile out(m_filePath);
    if (!out.open(QIODevice::WriteOnly)) {
        *error = out.errorString();
        return false;
    }
    // The outermost map goes through encodeMap directly and is not wrapped, matching the decodeMap
    // call in reload. A failed write is not checked here because commit then returns false.
    out.write(QJsonDocument(encodeMap(m_persistent)).toJson(QJsonDocument::Indented));
    if (!out.commit()) {
        *error = out.errorString();
        return false;
    }
    return true;
}

void QzUserDefaults::setValue(const QString &key, const QVariant &value)
{
    QVariantMap before;
    QString error;
    bool ok = true;
    {
        std::lock_guard guard(m_lock);
        // Taken before the map changes, as emitChanges can only detect a change against the
        // earlier effective value.
        before.insert(key, objectLocked(key));
        // Every write is synced to disk; the program sets the same values at
        // each start (the last library, the recent list), and a rewrite of
        // what the file holds already only costs the start its time. After a
        // failed write the file may lack the value, so the next one writes.
        const auto stored = m_persistent.constFind(key);
        // Compared as the file holds them: a list read back from it is a
        // variant list, the same list set again a string list.
        const bool unchanged =
            value.isValid() ? stored != m_persistent.cend() && encode(*stored) == encode(value) : stored == m_persistent.cend();
        // Removing a key that is not stored also counts as unchanged. Leaving here skips the
        // signals too, as the effective value is the same.
        if (unchanged && m_written)
            return;
        if (value.isValid())
            m_persistent.insert(key, value);
        else
            m_persistent.remove(key);
        // The write happens under the lock so that two writers cannot store
        // their snapshots in the opposite order of their changes.
        ok = writeLocked(&error);
        m_written = ok;
    }
    if (!ok)
        QZ_LOG_WARNING(QStringLiteral("#defaults cannot write %1: %2").arg(m_filePath, error));
    // Observers are told even after a failed write, because the new value is already in memory and
    // reads return it.
    emitChanges(before, {key});
}

// The key falls back to its registered value: with 10 registered and 20 stored, observers receive
// 10.
void QzUserDefaults::removeObject(const QString &key)
{
    setValue(key, QVariant());
}

// Must be called without m_lock, because object() takes it and receivers may read or set
// preferences themselves.
void QzUserDefaults::emitChanges(const QVariantMap &before, const QStringList &keys)
{
    for (const QString &key : keys) {
        // Read afresh, so if another thread has set the key meanwhile, its newer value is the one
        // compared and sent.
        const QVariant now = object(key);
        const QVariant old = before.value(key);
        // Storing a value equal to the registered one writes the file but leaves the effective
        // value as it was, so no signal follows.
        if (now.isValid() == old.isValid() && now == old)
            continue;
        emit valueChanged(key, now);
    }
}

QMetaObject::Connection QzUserDefaults::observe(const QString &key, QObject *context,
                                                std::function<void(const QVariant &)> callback)
{
    // The signal is shared by all keys, so the lambda filters for its own. It holds its own copies
    // of key and callback, which live as long as the connection. The callback is not run with the
    // current value on connecting; callers read that themselves.
    return connect(this, &QzUserDefaults::valueChanged, context,
                   [key, cb = std::move(callback)](const QString &changed, const QVariant &value) {
                       if (changed == key)
                           cb(value);
                   });
}

} // namespace tavrel::foundation
