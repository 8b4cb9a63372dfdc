/*
 * Turns typed amounts into Decimal and Decimal into shown amounts, working on the digits as text.
 * Parsing strips grouping marks and settles which mark is the decimal point, then hands
 * Decimal::fromString() a plain form such as "-1234.50". Formatting takes the fixed-digit string
 * and puts in the locale's separators and minus sign.
 */
#include "uikit/localenumbers.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace tavrel::uikit {

using tavrel::foundation::Decimal;

namespace {

bool isBlank(QChar c)
{
    return c == u' ' || c == QChar(0x00A0) || c == QChar(0x202F) || c == QChar(0x2009);
}

// Every part after the first holds exactly three digits.
bool looksGrouped(const QStringList &parts)
{
    // The first group holds one to three digits: "1,234" passes, "1234,567" does not.
    if (parts.size() < 2 || parts.front().isEmpty() || parts.front().size() > 3)
        return false;
    for (qsizetype i = 1; i < parts.size(); ++i)
        if (parts.at(i).size() != 3)
            return false;
    return true;
}

} // namespace

std::optional<Decimal> parseLocalizedDecimal(const QString &text, const QLocale &locale)
{
    QString t;
    t.reserve(text.size());
    for (QChar c : text)
        if (!isBlank(c))
            t += c;
    t = t.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    // Only the first match counts, so text around the number is ignored: "EUR 1 234,50" has lost
    // its blanks by now and yields "1234,50".
    static const QRegularExpression number(QStringLiteral("[+\\-]?[\\d'\u2019,.]+"));
    const QRegularExpressionMatch m = number.match(t);
    if (!m.hasMatch())
        return std::nullopt;
    QString n = m.captured();
    n.remove(u'\'').remove(QChar(0x2019));
    QString sign;
    if (n.startsWith(u'+') || n.startsWith(u'-')) {
        if (n.startsWith(u'-'))
            sign = QStringLiteral("-");
        n.remove(0, 1);
    }
    // The pattern also matches marks alone, such as "-.", which are no number.
    if (!n.contains(QRegularExpression(QStringLiteral("\\d"))))
        return std::nullopt;
    const bool hasComma = n.contains(u',');
    const bool hasStop = n.contains(u'.');
    QString plain;
    if (hasComma && hasStop) {
        // "1.234,50" splits at the comma: the whole part loses its stop and the result is
        // "1234.50".
        const qsizetype last = std::max(n.lastIndexOf(u','), n.lastIndexOf(u'.'));
        QString whole = n.left(last);
        whole.remove(u',').remove(u'.');
        plain = whole + u'.' + n.mid(last + 1);
    } else if (hasComma || hasStop) {
        const QChar mark = hasComma ? u',' : u'.';
        const QStringList parts = n.split(mark);
        const QString localePoint = locale.decimalPoint();
        // The order matters: the locale's own point is tried before grouping. In en_US "12,5" is
        // neither, so the last mark becomes the point and gives 12.5.
        if (parts.size() == 2 && localePoint == QString(mark))
            plain = parts.at(0) + u'.' + parts.at(1);
        else if (looksGrouped(parts))
            plain = parts.join(QString());
        else
            plain = QStringList(parts.mid(0, parts.size() - 1)).join(QString()) + u'.' + parts.back();
    } else {
        plain = n;
    }
    if (plain.startsWith(u'.'))
        plain.prepend(u'0');
    if (plain.endsWith(u'.'))
        plain.chop(1);
    return Decimal::fromString(sign + plain);
}

QString formatLocalizedDecimal(const Decimal &value, int fractionDigits, const QLocale &locale, bool grouping)
{
    if (value.isNaN())
        return locale.toString(qQNaN());
    QString fixed = value.toFixedString(fractionDigits);
    const bool negative = fixed.startsWith(u'-');
    // Taken off so that the grouping below counts digits only.
    if (negative)
        fixed.remove(0, 1);
    const qsizetype point = fixed.indexOf(u'.');
    QString whole = point < 0 ? fixed : fixed.left(point);
    const QString fraction = point < 0 ? QString() : fixed.mid(point + 1);
    // Asked for every amount a list row or field draws: a walk, not a
    // pattern made for each.
    const auto nonZeroDigit = [](QChar c) { return c >= u'1' && c <= u'9'; };
    // Keeps a fixed string like "-0.00" from showing a minus sign.
    const bool allZero = std::none_of(whole.cbegin(), whole.cend(), nonZeroDigit)
                         && std::none_of(fraction.cbegin(), fraction.cend(), nonZeroDigit);
    if (grouping && !(locale.numberOptions() & QLocale::OmitGroupSeparator)) {
        const QString group = locale.groupSeparator();
        // Going right to left keeps the remaining positions valid: "1234567" gets marks at 4 and
        // then 1, giving "1,234,567" in en_US.
        for (qsizetype i = whole.size() - 3; i > 0; i -= 3)
            whole.insert(i, group);
    }
    QString out;
    if (negative && !allZero)
        out += locale.negativeSign();
    out += whole;
    if (!fraction.isEmpty())
        out += locale.decimalPoint() + fraction;
    return out;
}

} // namespace tavrel::uikit
