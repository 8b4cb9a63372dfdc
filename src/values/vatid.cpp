/*
 * Checks VAT identification numbers by country prefix and returns them in one compact form.
 * checkedVatId strips separators, looks up the pattern for the first two characters and matches
 * the rest against it. German numbers must also pass a check digit test, which relies on the
 * pattern having matched first; for other countries only the form is tested.
 */
#include "values/vatid.h"

#include <QHash>
#include <QRegularExpression>

namespace tavrel::values {

namespace {

QString compact(const QString &text, const QString &drop)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        if (!c.isSpace() && !drop.contains(c))
            out.append(c.toUpper());
    return out;
}

// ISO 7064 MOD 11,10 over the first eight digits gives the ninth.
bool germanCheckDigitHolds(const QString &digits)
{
    // Expects nine digits. For 12345678 the loop ends with product 3, so the ninth digit must be
    // 11 - 3 = 8.
    int product = 10;
    for (int i = 0; i < 8; ++i) {
        int sum = (digits.at(i).digitValue() + product) % 10;
        // Replacing 0 by 10 keeps product between 1 and 10, so check never becomes 11.
        if (sum == 0)
            sum = 10;
        product = (2 * sum) % 11;
    }
    int check = 11 - product;
    if (check == 10)
        check = 0;
    return check == digits.at(8).digitValue();
}

const QHash<QString, QRegularExpression> &vatForms()
{
    // Compiled once, on the first call. Prefixes must match the table exactly: Greece is listed as
    // EL, so GR is not found.
    static const QHash<QString, QRegularExpression> forms = [] {
        const std::pair<const char *, const char *> table[] = {
            {"AT", "U\\d{8}"},           {"BE", "[01]\\d{9}"},          {"BG", "\\d{9,10}"},
            {"CY", "\\d{8}[A-Z]"},       {"CZ", "\\d{8,10}"},           {"DE", "\\d{9}"},
            {"DK", "\\d{8}"},            {"EE", "\\d{9}"},              {"EL", "\\d{9}"},
            {"ES", "[A-Z0-9]\\d{7}[A-Z0-9]"}, {"FI", "\\d{8}"},          {"FR", "[A-HJ-NP-Z0-9]{2}\\d{9}"},
            {"HR", "\\d{11}"},           {"HU", "\\d{8}"},              {"IE", "\\d{7}[A-W][A-I]?|\\d[A-Z+*]\\d{5}[A-W]"},
            {"IT", "\\d{11}"},           {"LT", "\\d{9}|\\d{12}"},      {"LU", "\\d{8}"},
            {"LV", "\\d{11}"},           {"MT", "\\d{8}"},              {"NL", "\\d{9}B\\d{2}"},
            {"PL", "\\d{10}"},           {"PT", "\\d{9}"},              {"RO", "\\d{2,10}"},
            {"SE", "\\d{12}"},           {"SI", "\\d{8}"},              {"SK", "\\d{10}"},
            {"XI", "\\d{9}|\\d{12}|GD\\d{3}|HA\\d{3}"},                 {"GB", "\\d{9}|\\d{12}|GD\\d{3}|HA\\d{3}"},
            {"CH", "E\\d{9}(MWST|TVA|IVA)?"},
        };
        QHash<QString, QRegularExpression> out;
        // The group makes both anchors apply to every alternative; without it "\d{9}|\d{12}" would
        // accept ten digits by their first nine.
        for (const auto &[country, form] : table)
            out.insert(QString::fromLatin1(country),
                       QRegularExpression(QStringLiteral("\\A(?:%1)\\z").arg(QString::fromLatin1(form))));
        return out;
    }();
    return forms;
}

} // namespace

std::optional<QString> checkedVatId(const QString &text)
{
    // "CHE-123.456.789 MWST" becomes "CHE123456789MWST". Plus and asterisk stay, since the IE form
    // allows them.
    const QString id = compact(text, QStringLiteral(".-"));
    // The shortest form is RO with two digits, four characters in all.
    if (id.size() < 4)
        return std::nullopt;
    const auto form = vatForms().constFind(id.left(2));
    if (form == vatForms().cend() || !form->match(id.mid(2)).hasMatch())
        return std::nullopt;
    if (id.startsWith(QLatin1String("DE")) && !germanCheckDigitHolds(id.mid(2)))
        return std::nullopt;
    return id;
}

} // namespace tavrel::values
