#include "recognition/kvreceiptparsercurrency.h"

#include "foundation/qzcurrency.h"
#include "recognition/softassert.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

namespace tavrel::recognition {

namespace {

struct Tables
{
    // The spellings typed input knows, and the codes written as text.
    QHash<QString, QString> names = tavrel::foundation::qzCurrencyAliases();
    QSet<QString> yen{QStringLiteral("JPY"), QStringLiteral("CNY"), QStringLiteral("CNH"), QStringLiteral("RMB")};
    QSet<QString> dollar;
    QRegularExpression expression;

    Tables()
    {
        for (const char *c : {"AUD", "CHF", "EUR", "GBP", "USD"})
            names.insert(QString::fromLatin1(c).toLower(), QString::fromLatin1(c));
        for (const char *c : {"ARS", "AUD", "BBD", "BMD", "BND", "BRL", "BSD", "BZD", "CAD", "CLP", "COP", "CUC",
                              "CUP", "DOP", "FJD", "GYD", "HKD", "JMD", "KID", "KYD", "LRD", "MXN", "NAD", "NIO",
                              "NZD", "SBD", "SGD", "SRD", "TTD", "TVD", "TWD", "USD", "UYU", "XCD", "ZWL"})
            dollar.insert(QString::fromLatin1(c));
        QStringList keys = names.keys();
        // Longer names first: "$a 5" is the Australian dollar, not "$" then "a".
        std::sort(keys.begin(), keys.end(), [](const QString &a, const QString &b) {
            return a.size() != b.size() ? a.size() > b.size() : a < b;
        });
        QStringList pieces;
        for (const QString &name : keys) {
            const QString escaped = QRegularExpression::escape(name);
            if (name.size() >= 2)
                pieces << QStringLiteral("(?<![[:alpha:]])  # Currency should stand free\n%1(?![[:alpha:]])  # Here we get EUR, USD, etc.\n")
                              .arg(escaped);
            else
                pieces << escaped;
        }
        expression = QRegularExpression(QLatin1Char('(') + pieces.join(QLatin1Char('|')) + QLatin1Char(')'),
                                        QRegularExpression::CaseInsensitiveOption |
                                            QRegularExpression::ExtendedPatternSyntaxOption |
                                            QRegularExpression::MultilineOption |
                                            QRegularExpression::UseUnicodePropertiesOption);
        QZ_SOFT_ASSERT(expression.isValid());
    }
};

const Tables &tables()
{
    static const Tables t;
    return t;
}

} // namespace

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
            const QString s = m.captured().toLower();
            if (s.isEmpty())
                continue;
            std::optional<QString> code;
            if (s == QLatin1String("$") && defaultCurrency && t.dollar.contains(*defaultCurrency))
                code = *defaultCurrency;
            else if (s == QStringLiteral("¥") && defaultCurrency && t.yen.contains(*defaultCurrency))
                code = *defaultCurrency;
            else if (auto found = t.names.constFind(s); found != t.names.cend())
                code = *found;
            else
                QZ_SOFT_ASSERT(t.names.contains(s));
            if (code) {
                const int n = ++counts[*code];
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
    m_currencyCode = bestCode;
    return out;
}

} // namespace tavrel::recognition
