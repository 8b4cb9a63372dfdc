#include "sync/changeline.h"

#include "foundation/decimal.h"
#include "sync/syncschema.h"

#include <QJsonArray>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

namespace tavrel::sync {

namespace {

// UTF-16 order equals code-point order except that surrogates (D800-DFFF)
// must sort after E000-FFFF; shifting both ranges fixes that without
// decoding.
char16_t codePointKey(char16_t unit)
{
    if (unit >= 0xD800 && unit <= 0xDFFF)
        return char16_t(unit + 0x2000);
    if (unit >= 0xE000)
        return char16_t(unit - 0x800);
    return unit;
}

void appendNumber(QByteArray &out, const QJsonValue &value)
{
    // Qt keeps integers read from JSON or made from qint64 exactly; ask for
    // that first so 64-bit versions never pass through a double.
    const qint64 asInt = value.toInteger(std::numeric_limits<qint64>::min());
    const double d = value.toDouble();
    if (asInt != std::numeric_limits<qint64>::min() || d == double(std::numeric_limits<qint64>::min())) {
        out += QByteArray::number(asInt);
        return;
    }
    if (!std::isfinite(d)) {
        out += "null";
        return;
    }
    if (d == std::trunc(d) && std::fabs(d) < 9.0e15) {
        out += QByteArray::number(static_cast<qint64>(d));
        return;
    }
    // The shortest digits that read back as the same double, written out
    // without exponent (0.000057, not 5.7e-05): amounts are read as decimals
    // from these digits.
    tavrel::foundation::Decimal::fromDouble(d).appendTo(out);
}

// A decimal's own text (as Decimal writes it: no exponent, no trailing
// fraction zeros), which is also a JSON number.
bool isDecimalText(const QString &text)
{
    const auto decimal = tavrel::foundation::Decimal::fromString(text);
    return decimal && !decimal->isNaN() && decimal->toString() == text;
}
void append(QByteArray &out, const QJsonValue &value);

// amountsAsNumbers: the members of a transaction line, whose amounts given
// as decimal text are written as JSON numbers of those digits.
void appendObject(QByteArray &out, const QJsonObject &object, bool amountsAsNumbers = false)
{
    // Iterating hands out key and value together; looking each sorted key up
    // again cost a search per member.
    std::vector<std::pair<QString, QJsonValue>> members;
    members.reserve(size_t(object.size()));
    for (auto it = object.begin(); it != object.end(); ++it)
        members.emplace_back(it.key(), it.value());
    // Qt keeps members in UTF-16 order, which is code-point order unless a key
    // holds surrogates: sort only then, so the order is the documented one.
    const auto byKey = [](const auto &a, const auto &b) { return codePointLess(a.first, b.first); };
    if (!std::is_sorted(members.begin(), members.end(), byKey))
        std::sort(members.begin(), members.end(), byKey);
    out += '{';
    bool first = true;
    for (const auto &member : members) {
        if (!first)
            out += ',';
        first = false;
        appendJsonString(out, member.first);
        out += ':';
        if (amountsAsNumbers && member.second.isString() && fields::isAmount(member.first)) {
            const QString text = member.second.toString();
            if (isDecimalText(text)) {
                out += text.toLatin1();
                continue;
            }
        }
        append(out, member.second);
    }
    out += '}';
}

void append(QByteArray &out, const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        out += "null";
        break;
    case QJsonValue::Bool:
        out += value.toBool() ? "true" : "false";
        break;
    case QJsonValue::Double:
        appendNumber(out, value);
        break;
    case QJsonValue::String:
        appendJsonString(out, value.toString());
        break;
    case QJsonValue::Array: {
        out += '[';
        const QJsonArray array = value.toArray();
        for (qsizetype i = 0; i < array.size(); ++i) {
            if (i)
                out += ',';
            append(out, array.at(i));
        }
        out += ']';
        break;
    }
    case QJsonValue::Object:
        appendObject(out, value.toObject());
        break;
    }
}

} // namespace

bool codePointLess(QStringView a, QStringView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t ca = a[i].unicode();
        const char16_t cb = b[i].unicode();
        if (ca != cb)
            return codePointKey(ca) < codePointKey(cb);
    }
    return a.size() < b.size();
}

void appendInteger(QByteArray &out, std::int64_t value)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end - digits);
}

QByteArray writeJsonValue(const QJsonValue &value)
{
    QByteArray out;
    append(out, value);
    return out;
}

void appendChangeLine(QByteArray &out, const QJsonObject &line)
{
    appendObject(out, line);
}

void appendTransactionLine(QByteArray &out, const QJsonObject &line)
{
    appendObject(out, line, true);
}

QByteArray writeChangeLine(const QJsonObject &line)
{
    QByteArray out;
    appendObject(out, line);
    return out;
}

} // namespace tavrel::sync
