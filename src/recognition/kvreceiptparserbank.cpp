/*
 * Finds IBANs in two stages. One large expression, built from the shared country table, picks out
 * text of the right shape, and validateIBAN then decides which candidates are reported. The same
 * table is exported as a map of layouts, so a change to it reaches the search and the export
 * together. The expression and the map are each built once, at first use.
 */
#include "recognition/kvreceiptparserbank.h"

#include "recognition/softassert.h"

#include "values/iban.h"

#include <QRegularExpression>
#include <QStringList>

namespace tavrel::recognition {

namespace {

// The finder: for each IBAN country its code, check digits and layout, a
// blank allowed between any two characters.
struct Tables
{
    QRegularExpression finder;

    Tables()
    {
        QStringList alternatives;
        const auto &countries = tavrel::values::ibanCountries();
        for (auto it = countries.cbegin(); it != countries.cend(); ++it) {
            const QString &code = it.key();
            // Code "DE" starts as D\s*E\s*\d\s*\d, followed by one class per layout letter. As \s
            // also matches line breaks, a number broken over lines is still found.
            QStringList items{code.left(1), code.mid(1, 1), QStringLiteral("\\d"), QStringLiteral("\\d")};
            for (QChar type : it->layout)
                items << (type == u'F' ? QStringLiteral("[0-9]") : type == u'A' ? QStringLiteral("[0-9A-Za-z]") : QStringLiteral("[A-Z]"));
            alternatives << QLatin1Char('(') + items.join(QStringLiteral("\\s*")) + QLatin1Char(')');
        }
        finder = QRegularExpression(alternatives.join(QLatin1Char('|')),
                                    QRegularExpression::CaseInsensitiveOption |
                                        QRegularExpression::ExtendedPatternSyntaxOption |
                                        QRegularExpression::MultilineOption);
        QZ_SOFT_ASSERT(finder.isValid());
        finder.optimize();
    }
};

const Tables &tables()
{
    // Compiling an alternative for each country is costly, so it happens once; initialising a
    // local static is thread-safe.
    static const Tables t;
    return t;
}

} // namespace

bool KVReceiptParserBank::validateIBAN(const QString &text)
{
    // Free text: anything but letters and digits is left out, small letters
    // read as capitals.
    QString e;
    e.reserve(text.size());
    for (QChar c : text) {
        // "de89 3704-00" is checked as "DE89370400". The ranges are plain ASCII, so accented
        // letters and other scripts' digits are dropped too.
        const char16_t u = c.unicode();
        if ((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z'))
            e += c;
        else if (u >= 'a' && u <= 'z')
            e += QChar(u - 'a' + 'A');
    }
    return tavrel::values::isIban(e);
}

QVariantMap KVReceiptParserBank::countryLayouts()
{
    static const QVariantMap layouts = [] {
        QVariantMap out;
        const auto &countries = tavrel::values::ibanCountries();
        for (auto it = countries.cbegin(); it != countries.cend(); ++it)
            out.insert(it.key(), it->layout);
        return out;
    }();
    return layouts;
}

QList<QVariantMap> KVReceiptParserBank::findBankInfoInText(const QString &text, const Block &block) const
{
    QList<QVariantMap> out;
    // Matches do not overlap: the search goes on behind a candidate even when that one fails the
    // check below.
    auto it = tables().finder.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        QString iban = m.captured();
        iban.remove(QRegularExpression(QStringLiteral("\\s")));
        // The callback is told of each candidate before the check, so it also sees those that
        // never reach the result.
        if (block)
            block(text, m.capturedStart(), m.capturedLength(), iban, 0, QString(), QString());
        if (!validateIBAN(iban))
            continue;
        // The IBAN keeps the case it was printed in. The range counts the blanks of the original
        // text: 22 characters in groups of four, starting at offset 6, give "{6, 27}".
        out.append(QVariantMap{
            {QStringLiteral("iban"), iban},
            {QStringLiteral("account"), QString()},
            {QStringLiteral("bnc"), QString()},
            {QStringLiteral("valid"), 1},
            {QStringLiteral("range"), QStringLiteral("{%1, %2}").arg(m.capturedStart()).arg(m.capturedLength())},
        });
    }
    return out;
}

} // namespace tavrel::recognition
