#pragma once

#include "foundation/decimal.h"

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <cstdint>
#include <map>
#include <memory>
#include <variant>
#include <vector>

namespace tavrel::foundation {

class QzJSONValue;

// A value that gives its own JSON object (the tax rate: {"rate":19}).
class QzJSONEncodable
{
public:
    virtual ~QzJSONEncodable() = default;
    virtual QzJSONValue qzJSONObject() const = 0;
};

// A dynamically typed value as the JSON writers take it. "absent" is a
// missing value (the writer's flag may drop it), "null" the explicit null
// object; both are written as null otherwise. Values of kinds JSON has no
// form for (dates, …) travel as "other" holding a QVariant.
class QzJSONValue
{
public:
    enum class Kind { absent, null, boolean, integer, real, decimal, string, data, url, array, object, encodable, other };
    using Array = std::vector<QzJSONValue>;
    using Object = std::map<QString, QzJSONValue>;
    struct Null {};

    QzJSONValue() = default; // absent
    QzJSONValue(Null) : m_value(Null{}) {}
    QzJSONValue(std::nullptr_t) : m_value(Null{}) {}
    QzJSONValue(bool b) : m_value(b) {}
    QzJSONValue(int i) : m_value(std::int64_t(i)) {}
    QzJSONValue(unsigned i) : m_value(std::int64_t(i)) {}
    QzJSONValue(std::int64_t i) : m_value(i) {}
    QzJSONValue(long long i) : m_value(std::int64_t(i)) {}
    // Sizes and counts; values above the 64-bit signed range stay exact as decimals.
    QzJSONValue(unsigned long u) : QzJSONValue(static_cast<unsigned long long>(u)) {}
    QzJSONValue(unsigned long long u);
    QzJSONValue(double d) : m_value(d) {}
    QzJSONValue(const Decimal &d) : m_value(d) {}
    QzJSONValue(const QString &s) : m_value(s) {}
    QzJSONValue(QString &&s) : m_value(std::move(s)) {}
    QzJSONValue(const char *s) : m_value(QString::fromUtf8(s)) {}
    QzJSONValue(QLatin1StringView s) : m_value(QString(s)) {}
    QzJSONValue(const QByteArray &d) : m_value(d) {}
    QzJSONValue(const QUrl &u) : m_value(u) {}
    QzJSONValue(Array a) : m_value(std::move(a)) {}
    QzJSONValue(Object o) : m_value(std::move(o)) {}
    QzJSONValue(std::shared_ptr<const QzJSONEncodable> e) : m_value(std::move(e)) {}
    static QzJSONValue other(const QVariant &v);

    // QVariant bridge for record attributes: invalid → absent, nullptr/null
    // QJsonValue → null, QVariantMap/Hash → object, lists → array, QByteArray →
    // data, QUrl → url, Decimal → decimal, unknown types → other.
    static QzJSONValue fromVariant(const QVariant &v);
    static QzJSONValue fromJsonValue(const QJsonValue &v);
    QVariant toVariant() const;

    Kind kind() const { return static_cast<Kind>(m_value.index()); }
    bool isAbsent() const { return kind() == Kind::absent; }
    bool isNull() const { return kind() == Kind::null; }
    bool isAbsentOrNull() const { return isAbsent() || isNull(); }

    // Accessors return the held value; asking for another kind is a caller
    // error and gives a default value.
    bool toBool() const;
    std::int64_t toInt64() const;
    double toDouble() const; // integer, real and decimal kinds
    Decimal toDecimal() const; // integer and decimal exactly, real via its shortest text
    QString toString() const; // string kind only
    QByteArray toData() const;
    QUrl toUrl() const;
    const Array &toArray() const;
    const Object &toObject() const;
    Array &array();   // converts to an empty array when of another kind
    Object &object(); // converts to an empty object when of another kind
    const std::shared_ptr<const QzJSONEncodable> &encodable() const;
    const QVariant &otherValue() const;

    // The value for key in an object, or absent.
    const QzJSONValue &operator[](const QString &key) const;
    QzJSONValue &operator[](const QString &key) { return object()[key]; }

    friend bool operator==(const QzJSONValue &a, const QzJSONValue &b);

private:
    friend struct QzJSONWriterAccess;
    using Storage = std::variant<std::monostate, Null, bool, std::int64_t, double, Decimal, QString, QByteArray,
                                 QUrl, Array, Object, std::shared_ptr<const QzJSONEncodable>, QVariant>;
    Storage m_value;
};

} // namespace tavrel::foundation
