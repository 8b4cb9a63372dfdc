#pragma once

#include "foundation/qzjsonvalue.h"

#include <QJsonValue>
#include <QString>

#include <stdexcept>

namespace tavrel::foundation {

// Raised when a value has no JSON kind: "Unsupported type" on reading,
// "Unsupported type: <Type>" on writing.
class QzCodingError : public std::runtime_error
{
public:
    explicit QzCodingError(const QString &description)
        : std::runtime_error(description.toStdString()), m_description(description) {}
    const QString &description() const { return m_description; }

private:
    QString m_description;
};

// One JSON value of any kind, as the sync status files and history views
// carry them. Reading keeps whole numbers as 64-bit integers and other numbers
// as doubles; strings stay strings even when they look like numbers.
struct QzAnyCodable
{
    QzJSONValue value = QzJSONValue::Null{};

    QzAnyCodable() = default;
    // Absent becomes null, so value is never absent.
    explicit QzAnyCodable(QzJSONValue v);

    static QzAnyCodable decode(const QJsonValue &json); // throws QzCodingError
    // Null, text, integers, doubles, booleans and arrays/objects of those;
    // anything else throws QzCodingError. Decimals are written as doubles.
    QJsonValue encode() const;
    // The JSON text, through the system's writer (the same kinds as encode()).
    QString encodeToString() const;
    static QzAnyCodable decodeFromString(const QString &text); // throws QzCodingError

    friend bool operator==(const QzAnyCodable &a, const QzAnyCodable &b) { return a.value == b.value; }
};

} // namespace tavrel::foundation
