/*
 * Converts between calendar days and day numbers, edits flag sets stored as JSON text, and
 * computes merge patches between two JSON objects. The flag functions parse text into a map,
 * change it and write it back. The patch functions for text and bytes narrow down to one recursive
 * comparison of objects. Nothing here keeps state, and input that does not parse as a JSON object
 * counts as absent.
 */
#include "sync/syncvalues.h"

#include "sync/changeline.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace tavrel::sync {

namespace {
// The Julian day QDate gives for 1970-01-01; taking it away makes that day 0, and Julian day
// 2440589 becomes 1.
constexpr std::int64_t kJulianDayOf1970 = 2440588;
}

std::int64_t daysFromDate(const QDate &date)
{
    return date.toJulianDay() - kJulianDayOf1970;
}

std::int64_t daysFromDateTime(const QDateTime &dateTime)
{
    return daysFromDate(dateTime.date());
}

QDate dateFromDays(std::int64_t days)
{
    return QDate::fromJulianDay(days + kJulianDayOf1970);
}

QDate dateFromDayValue(std::int64_t value)
{
    // 20240315 splits into 2024, 3 and 15. A number in this range that is no real date, such as
    // 20241350, falls through and is read as a day number.
    if (value >= 10000101 && value <= 99991231) {
        const QDate date(int(value / 10000), int(value / 100 % 100), int(value % 100));
        if (date.isValid())
            return date;
    }
    return dateFromDays(value);
}

std::optional<QJsonObject> parseJsonObject(const QByteArray &utf8)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(utf8, &error);
    // Valid JSON with an array at its root is refused like a syntax error, so callers only ever
    // handle objects.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

QMap<QString, bool> jsonFlagsFromText(const std::optional<QString> &text)
{
    QMap<QString, bool> flags;
    if (!text)
        return flags;
    const auto object = parseJsonObject(text->toUtf8());
    if (!object)
        return flags;
    for (auto it = object->begin(); it != object->end(); ++it) {
        // One value that is not a boolean voids the whole set, including flags already collected:
        // {"a":true,"b":1} gives no flags.
        if (!it.value().isBool())
            return {};
        flags.insert(it.key(), it.value().toBool());
    }
    return flags;
}

void setJsonFlags(const QStringList &keys, bool enabled, QMap<QString, bool> &flags)
{
    // Switching off removes the key instead of storing false, so {"a":true,"b":true} with "b"
    // disabled becomes {"a":true}.
    for (const QString &key : keys) {
        if (enabled)
            flags.insert(key, true);
        else
            flags.remove(key);
    }
}

QStringList jsonObjectFromText(const std::optional<QString> &text)
{
    QStringList keys;
    const auto flags = jsonFlagsFromText(text);
    // Stored text may still hold false values; those keys are left out, and the rest come in the
    // map's sorted order.
    for (auto it = flags.begin(); it != flags.end(); ++it)
        if (it.value())
            keys.append(it.key());
    return keys;
}

QString flagsToText(const QMap<QString, bool> &flags)
{
    QJsonObject object;
    for (auto it = flags.begin(); it != flags.end(); ++it)
        object.insert(it.key(), it.value());
    return QString::fromUtf8(writeChangeLine(object));
}

QString jsonTextFromValue(const std::optional<QString> &text, const QStringList &keys, bool enabled)
{
    auto flags = jsonFlagsFromText(text);
    setJsonFlags(keys, enabled, flags);
    return flagsToText(flags);
}

bool jsonValuesEqual(const QJsonValue &a, const QJsonValue &b)
{
    // Undefined is what a lookup of an absent key returns, so a key new in the target always
    // counts as changed, even when its value is null.
    if (b.isUndefined())
        return false;
    return a == b;
}

std::optional<QJsonObject> dictionaryChanges(const std::optional<QJsonObject> &from,
                                             const std::optional<QJsonObject> &to)
{
    // No target means no patch, not the removal of every key. With no source, the target itself is
    // the patch.
    if (!to)
        return std::nullopt;
    if (!from)
        return to;
    QJsonObject result;
    // From {"a":1,"b":2,"n":{"x":1}} to {"a":1,"n":{"x":2}} the patch is {"b":null,"n":{"x":2}}.
    for (auto it = from->begin(); it != from->end(); ++it)
        if (!to->contains(it.key()))
            result.insert(it.key(), QJsonValue::Null);
    for (auto it = to->begin(); it != to->end(); ++it) {
        const QJsonValue old = from->value(it.key());
        if (it.value().isObject()) {
            // An old value that is not an object has no keys to compare, so the new object goes in
            // whole.
            const auto nested = dictionaryChanges(old.isObject() ? std::optional(old.toObject()) : std::nullopt,
                                                  it.value().toObject());
            if (nested && !nested->isEmpty())
                result.insert(it.key(), *nested);
            continue;
        }
        // Arrays are compared and replaced as a whole; only objects are patched key by key.
        if (jsonValuesEqual(it.value(), old))
            continue;
        result.insert(it.key(), it.value());
    }
    if (result.isEmpty())
        return std::nullopt;
    return result;
}

std::optional<QJsonObject> jsonDataChanges(const std::optional<QByteArray> &from, const std::optional<QByteArray> &to)
{
    if (!to)
        return std::nullopt;
    const auto newObject = parseJsonObject(*to);
    if (!from)
        return newObject;
    // Old bytes that do not parse act like no old value, giving the full new object; new bytes
    // that do not parse give no patch.
    return dictionaryChanges(parseJsonObject(*from), newObject);
}

std::optional<QJsonObject> jsonTextChanges(const std::optional<QString> &from, const std::optional<QString> &to)
{
    return jsonDataChanges(from ? std::optional(from->toUtf8()) : std::nullopt,
                           to ? std::optional(to->toUtf8()) : std::nullopt);
}

} // namespace tavrel::sync
