/*
 * Searches text for currencies with one expression built from a table of spellings. Capital codes
 * match only as printed, other spellings in either case, and those that could be ordinary words
 * count only beside an amount. Each accepted match is turned into a code, reported and counted,
 * and the most frequent code stays in the instance until the next search or an explicit set. The
 * tables are built once and shared read-only by all instances.
 */
#include "recognition/kvreceiptparsercurrency.h"

#include "foundation/qzcurrency.h"
#include "recognition/softassert.h"

#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

namespace tavrel::recognition {

namespace {

// The spellings typed input knows and the codes written as text: these name
// their currency wherever they stand.
QHash<QString, QString> anywhereNames()
{
    QHash<QString, QString> names = tavrel::foundation::qzCurrencyAliases();
    // Keys are in small letters because findInText looks up the lower-cased match here.
    for (const char *c : {"AUD", "CHF", "EUR", "GBP", "USD"})
        names.insert(QString::fromLatin1(c).toLower(), QString::fromLatin1(c));
    return names;
}

QHash<QString, QString> allSpellings()
{
    QHash<QString, QString> out;
    for (const QLocale &locale : QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory)) {
        const QString code = locale.currencySymbol(QLocale::CurrencyIsoCode);
        // Leaves out locales that have no currency code.
        if (code.size() == 3)
            out.insert(code, code);
    }
    // Symbols and local forms printed instead of a code that stand for one
    // currency only: "kr", "Rs" and "C$" stand for several, "ft" is also the
    // foot of a hardware receipt.
    static const char *const forms[][2] = {
        {"fr.", "CHF"}, {"sfr.", "CHF"}, {"ca$", "CAD"}, {"nz$", "NZD"}, {"hk$", "HKD"}, {"s$", "SGD"},
        {"r$", "BRL"},  {"mx$", "MXN"},  {"zł", "PLN"},  {"kč", "CZK"},  {"lei", "RON"}, {"₹", "INR"},
        {"₽", "RUB"},   {"₺", "TRY"},    {"₩", "KRW"},   {"₪", "ILS"},   {"₫", "VND"},   {"₱", "PHP"},
        {"₴", "UAH"},   {"₦", "NGN"},    {"฿", "THB"},   {"₸", "KZT"},   {"₾", "GEL"},   {"₼", "AZN"},
    };
    for (const auto &f : forms)
        out.insert(QString::fromUtf8(f[0]), QString::fromLatin1(f[1]));
    const QHash<QString, QString> anywhere = anywhereNames();
    // Entered last, so these spellings win over a form above with the same key.
    for (auto it = anywhere.cbegin(); it != anywhere.cend(); ++it)
        out.insert(it.key(), it.value());
    return out;
}

struct Tables
{
    // Both hashes are filled before the constructor body runs, which builds the expression from
    // the keys of names.
    QHash<QString, QString> names = allSpellings();
    QHash<QString, QString> anywhere = anywhereNames();
    QSet<QString> yen{QStringLiteral("JPY"), QStringLiteral("CNY"), QStringLiteral("CNH"), QStringLiteral("RMB")};
    QSet<QString> dollar;
    QRegularExpression expression;

    Tables()
    {
        for (const char *c : {"ARS", "AUD", "BBD", "BMD", "BND", "BRL", "BSD", "BZD", "CAD", "CLP", "COP", "CUC",
                              "CUP", "DOP", "FJD", "GYD", "HKD", "JMD", "KID", "KYD", "LRD", "MXN", "NAD", "NIO",
                              "NZD", "SBD", "SGD", "SRD", "TTD", "TVD", "TWD", "USD", "UYU", "XCD", "ZWL"})
            dollar.insert(QString::fromLatin1(c));
        QStringList keys = names.keys();
        // Longer names first: "$a 5" is the Australian dollar, not "$" then "a".
        std::sort(keys.begin(), keys.end(), [](const QString &a, const QString &b) {
            // Equal lengths are ordered by text, as the key order of a QHash is not fixed; the
            // pattern thus comes out the same each time.
            return a.size() != b.size() ? a.size() > b.size() : a < b;
        });
        QStringList pieces;
        for (const QString &name : keys) {
            // Unescaped, "$" would be an end-of-line anchor and the dot of "fr." would match any
            // character.
            QString escaped = QRegularExpression::escape(name);
            // A code in capitals is read as printed: "all" and "top" are words.
            if (name != name.toLower())
                escaped = QStringLiteral("(?-i:%1)").arg(escaped);
            // Names of two or more characters must not touch a letter, so "EUR" is not found in
            // "NEUROLOGY", yet "12EUR" matches. A single symbol needs no such guard. The "\n"
            // after each # remark is essential: in extended syntax the remark runs to the line's
            // end and would swallow the rest of the pattern.
            if (name.size() >= 2)
                pieces << QStringLiteral("(?<![[:alpha:]])  # Currency should stand free\n%1(?![[:alpha:]])  # Here we get EUR, USD, etc.\n")
                              .arg(escaped);
            else
                pieces << escaped;
        }
        // Unicode properties let [:alpha:] cover letters such as "ł" and "ü", which the guards
        // around each name rely on.
        expression = QRegularExpression(QLatin1Char('(') + pieces.join(QLatin1Char('|')) + QLatin1Char(')'),
                                        QRegularExpression::CaseInsensitiveOption |
                                            QRegularExpression::ExtendedPatternSyntaxOption |
                                            QRegularExpression::MultilineOption |
                                            QRegularExpression::UseUnicodePropertiesOption);
        QZ_SOFT_ASSERT(expression.isValid());
    }

    // The code a matched text stands for: a code as printed, else the
    // lower-cased spelling.
    std::optional<QString> codeOf(const QString &matched) const
    {
        // "PLN" is found here as printed. "Fr." is no key in that form and falls through to "fr.",
        // giving CHF.
        if (auto found = names.constFind(matched); found != names.cend() && matched != matched.toLower())
            return *found;
        if (auto found = names.constFind(matched.toLower()); found != names.cend())
            return *found;
        return std::nullopt;
    }
};

const Tables &tables()
{
    static const Tables t;
    return t;
}

const QRegularExpression &amountBefore()
{
    // Allows one blank at most: "12 PLN" and "12PLN" pass, two blanks between do not.
    static const QRegularExpression re(QStringLiteral("\\d\\s?$"));
    return re;
}

const QRegularExpression &amountAfter()
{
    // The hyphen admits negative amounts, as in "PLN -5".
    static const QRegularExpression re(QStringLiteral("^\\s?[\\d-]"));
    return re;
}

// Whether an amount stands right before or after the match.
bool besideAmount(const QString &text, qsizetype start, qsizetype length)
{
    // Near the start of the text fewer than two characters precede the match, so the window is cut
    // at 0.
    const qsizetype from = std::max<qsizetype>(0, start - 2);
    return amountBefore().match(text.mid(from, start - from)).hasMatch() ||
           amountAfter().match(text.mid(start + length, 2)).hasMatch();
}

} // namespace

const QHash<QString, QString> &KVReceiptParserCurrency::spellings()
{
    return tables().names;
}

bool KVReceiptParserCurrency::namesCurrencyAnywhere(const QString &spelling)
{
    // The lookup is exact; the five codes added above are stored in small letters, as "eur".
    return tables().anywhere.contains(spelling);
}

QList<QVariantMap> KVReceiptParserCurrency::findInText(const QString &text, bool, const std::optional<QString> &defaultCurrency,
                                                       const Block &block)
{
    const Tables &t = tables();
    QList<QVariantMap> out;
    QHash<QString, int> counts;
    int best = 0;
    std::optional<QString> bestCode;
    if (t.expression.isValid()) {
        auto it = t.expression.globalMatch(text);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            const QString matched = m.captured();
            const QString s = matched.toLower();
            if (s.isEmpty())
                continue;
            // "12 PLN" counts, "PLN account" does not; "EUR account" does, since "eur" is in the
            // anywhere table.
            if (!t.anywhere.contains(s) && !besideAmount(text, m.capturedStart(), m.capturedLength()))
                continue;
            std::optional<QString> code;
            // With CAD as default "$" is read as CAD. With EUR, which is no dollar currency, the
            // table's own meaning of "$" applies.
            if (s == QLatin1String("$") && defaultCurrency && t.dollar.contains(*defaultCurrency))
                code = *defaultCurrency;
            else if (s == QStringLiteral("¥") && defaultCurrency && t.yen.contains(*defaultCurrency))
                code = *defaultCurrency;
            else if (auto found = t.codeOf(matched))
                code = found;
            else
                QZ_SOFT_ASSERT(t.codeOf(matched));
            // A match without a code gets no vote, but is still reported and listed with a null
            // code.
            if (code) {
                const int n = ++counts[*code];
                // On a tie the code that reached the count first stays: "5 EUR, 6 USD, 7 USD, 8
                // EUR" gives USD, which got to two before EUR did.
                if (n > best) {
                    best = n;
                    bestCode = code;
                }
            }
            if (block)
                block(text, m.capturedStart(), m.capturedLength(), code);
            out.append(QVariantMap{{QStringLiteral("currencyCode"), code ? QVariant(*code) : QVariant::fromValue(nullptr)}});
        }
    }
    // Assigned even when nothing was found, so a code from an earlier search or from
    // setCurrencyCode does not survive.
    m_currencyCode = bestCode;
    return out;
}

} // namespace tavrel::recognition
