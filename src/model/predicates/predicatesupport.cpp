/*
 * Compares, matches and converts attribute values for predicates. matchText and the text case of
 * compareValues both pass their operands through fold when flags are set, so the two sides meet in
 * the same form, and text then orders by code point rather than by locale. localizedCompare stands
 * apart from these and depends on the current default locale. The one state kept between calls is
 * the collator and the last regular expression, both per thread, so no locking is needed. toStore
 * turns a value into the form that is bound or stored.
 */
#include "model/predicates/predicatesupport.h"

#include <QCollator>
#include <QRegularExpression>

#include <cmath>
#include <cstring>

namespace tavrel::model::predicatesupport {

QString fold(const QString &text, int flags)
{
    // With flags 0 the text comes back unchanged. With both flags "É" splits into "E" plus a
    // combining accent, loses the accent and ends as "e". The result stays decomposed, so compare
    // it only with text folded by the same flags.
    QString out = text;
    if (flags & foldDiacritics) {
        const QString decomposed = out.normalized(QString::NormalizationForm_D);
        out.clear();
        out.reserve(decomposed.size());
        for (QChar c : decomposed) {
            const QChar::Category cat = c.category();
            if (cat == QChar::Mark_NonSpacing || cat == QChar::Mark_SpacingCombining || cat == QChar::Mark_Enclosing)
                continue;
            out.append(c);
        }
    }
    // Case folding, unlike lower-casing, is meant for comparison: "ß" becomes "ss", so the result
    // can be longer than the input.
    if (flags & foldCase)
        out = out.toCaseFolded();
    return out;
}

int compareCodePoints(QStringView a, QStringView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        char16_t x = a[i].unicode();
        char16_t y = b[i].unicode();
        if (x == y)
            continue;
        // UTF-16 puts surrogates below U+E000; code point order puts them above.
        auto fix = [](char16_t c) -> int {
            if (c >= 0xD800 && c <= 0xDFFF)
                return c + 0x2000;
            if (c >= 0xE000)
                return c - 0x800;
            return c;
        };
        return fix(x) < fix(y) ? -1 : 1;
    }
    // Reached when one text is a prefix of the other: the shorter sorts first, so "ab" comes
    // before "abc".
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

int localizedCompare(QStringView a, QStringView b)
{
    // Building a collator is costly, so each thread keeps one and rebuilds it when the name of the
    // default locale differs from the cached one. The name starts out empty, which makes the first
    // call build it.
    thread_local QString localeName;
    thread_local QCollator collator;
    const QLocale locale;
    if (locale.name() != localeName) {
        collator = QCollator(locale);
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        localeName = locale.name();
    }
    const int c = collator.compare(a, b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

namespace {

// LIKE of the predicate language: * any run, ? one character; no escapes.
bool wildcardMatch(QStringView text, QStringView pattern)
{
    qsizetype t = 0, p = 0, starP = -1, starT = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == text[t])) {
            ++t;
            ++p;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            starP = p++;
            starT = t;
        } else if (starP >= 0) {
            // On a mismatch the latest star takes one more unit and the pattern resumes just
            // behind it. For "abc" against "a*c" the star first takes nothing, "b" fails against
            // "c", the star takes "b", and "c" then matches. Earlier stars need no retry.
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    // The text is used up, so what remains of the pattern may consist of stars alone, each
    // standing for an empty run.
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

} // namespace

bool matchText(PredicateOperator op, int flags, const QString &value, const QString &pattern)
{
    if (op == PredicateOperator::matches) {
        // One compiled expression is kept per thread, since a filter tends to test the same
        // pattern against many values. Flags belong to the cache key because they change the
        // options; the initial -1 equals no flag combination, so the first call compiles.
        thread_local QString lastPattern;
        thread_local int lastFlags = -1;
        thread_local QRegularExpression regex;
        if (lastFlags != flags || lastPattern != pattern) {
            QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption;
            if (flags & foldCase)
                options |= QRegularExpression::CaseInsensitiveOption;
            // Anchoring makes the expression cover the whole value: "b+" matches "bb" but not
            // "abb".
            regex = QRegularExpression(QRegularExpression::anchoredPattern(pattern), options);
            lastPattern = pattern;
            lastFlags = flags;
        }
        // An invalid pattern stays cached like a valid one, so repeated calls return false here
        // without compiling it again.
        if (!regex.isValid())
            return false;
        const QString subject = (flags & foldDiacritics) ? fold(value, foldDiacritics) : value;
        return regex.match(subject).hasMatch();
    }
    const QString v = flags ? fold(value, flags) : value;
    const QString p = flags ? fold(pattern, flags) : pattern;
    switch (op) {
    case PredicateOperator::contains:
        return v.contains(p);
    case PredicateOperator::beginsWith:
        return v.startsWith(p);
    case PredicateOperator::endsWith:
        return v.endsWith(p);
    case PredicateOperator::like:
        return wildcardMatch(v, p);
    default:
        return false;
    }
}

std::optional<int> compareValues(AttributeKind kind, const QVariant &a, const QVariant &b, int flags)
{
    // Compares instead of subtracting, which could overflow for 64-bit values far apart.
    auto sign = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    switch (kind) {
    case AttributeKind::text: {
        if (flags)
            return compareCodePoints(fold(a.toString(), flags), fold(b.toString(), flags));
        return compareCodePoints(a.toString(), b.toString());
    }
    case AttributeKind::flag:
    case AttributeKind::boolean:
    case AttributeKind::number:
    case AttributeKind::int16:
    case AttributeKind::int64:
        return sign(a.toLongLong(), b.toLongLong());
    case AttributeKind::float32: {
        const double x = a.toDouble(), y = b.toDouble();
        // NaN has no place in the order. Returning 0 would make it look equal to every number, so
        // the caller gets nullopt and has to handle it.
        if (std::isnan(x) || std::isnan(y))
            return std::nullopt;
        return sign(x, y);
    }
    case AttributeKind::decimal: {
        const auto x = a.value<tavrel::foundation::Decimal>();
        const auto y = b.value<tavrel::foundation::Decimal>();
        const std::partial_ordering o = x <=> y;
        if (o == std::partial_ordering::unordered)
            return std::nullopt;
        return o < 0 ? -1 : (o > 0 ? 1 : 0);
    }
    case AttributeKind::date:
        return sign(a.toDateTime().toMSecsSinceEpoch(), b.toDateTime().toMSecsSinceEpoch());
    case AttributeKind::data: {
        // Bytes compare as unsigned values over the common length, then the shorter array sorts
        // first: 01 02 comes before 01 02 00, and 7F before 80.
        const QByteArray x = a.toByteArray(), y = b.toByteArray();
        const int c = std::memcmp(x.constData(), y.constData(), size_t(std::min(x.size(), y.size())));
        if (c != 0)
            return c < 0 ? -1 : 1;
        return sign(x.size(), y.size());
    }
    }
    return std::nullopt;
}

QVariant toStore(AttributeKind kind, const QVariant &value)
{
    // A null value of whatever kind becomes an invalid QVariant, which Qt SQL binds as NULL;
    // without this exit the conversions below would turn it into 0 or similar.
    if (value.isNull())
        return QVariant();
    switch (kind) {
    case AttributeKind::text:
        return value.toString();
    case AttributeKind::flag:
    case AttributeKind::boolean:
        return qlonglong(value.toBool() ? 1 : 0);
    case AttributeKind::number:
    case AttributeKind::int16:
    case AttributeKind::int64:
        return value.toLongLong();
    case AttributeKind::float32:
        return value.toDouble();
    case AttributeKind::decimal:
        // Decimals go out as text, which keeps digits that a double could lose.
        return value.value<tavrel::foundation::Decimal>().toString();
    case AttributeKind::date:
        // Seconds since the epoch with the milliseconds as fraction: 1500 ms becomes 1.5.
        // compareValues works on whole milliseconds instead, so both use the same resolution.
        return double(value.toDateTime().toMSecsSinceEpoch()) / 1000.0;
    case AttributeKind::data:
        return value.toByteArray();
    }
    return QVariant();
}

} // namespace tavrel::model::predicatesupport
