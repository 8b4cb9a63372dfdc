#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <cmath>
#include <optional>

// Field rules shared by the readers of the library's own JSON files (info
// file, transaction headers), so both refuse the same malformed values.
namespace tavrel::storage {

// A JSON number without a fractional part.
inline bool qzReadJsonInteger(const QJsonValue &v, qint64 &out)
{
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    if (!std::isfinite(d) || std::floor(d) != d)
        return false;
    out = v.toInteger();
    return true;
}

// Optional key: absent gives nothing; present with the wrong kind fails.
inline bool qzReadOptionalJsonText(const QJsonObject &o, const char *key, std::optional<QString> &out)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined())
        return true;
    if (!v.isString())
        return false;
    out = v.toString();
    return true;
}

} // namespace tavrel::storage
