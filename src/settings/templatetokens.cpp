/*
 * Turns a template, a row of literal texts and tokens, into one line of text or a file path. The
 * string and path functions end in render, which asks qzTokenText for a token's piece. That
 * resolves the key's alias, checks it against the allowed keys, reads the TokenSubject and lets
 * valueText format the value by class and option. A missing value travels as an invalid QVariant,
 * then as nullopt, and leaves a gap instead of ending the rendering. qzTokenOptions runs the same
 * valueText on sample values for its menu titles.
 */
#include "settings/templatetokens.h"

#include "foundation/decimal.h"
#include "foundation/log.h"
#include "foundation/qzdates.h"
#include "foundation/qzid.h"
#include "foundation/qzstrings.h"
#include "model/records/displaytext.h"
#include "model/records/documentcontacts.h"
#include "model/records/documentschema.h"
#include "model/records/documenttags.h"
#include "model/records/documentvalues.h"
#include "model/records/tagschema.h"

#include <QCollator>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>

namespace tavrel::settings {

using tavrel::foundation::Decimal;

namespace {

QString lc(const char *text)
{
    return tavrel::foundation::qzLocalized(QString::fromUtf8(text));
}

// QString::arg knows places such as "%1" but not "%@", hence the plain replacement. "Year: %@"
// with "2024" gives "Year: 2024"; an empty value leaves the label with nothing after it.
QString fill(const QString &format, const QString &value)
{
    QString out = format;
    return out.replace(QStringLiteral("%@"), value);
}

// The type is compared exactly: a Decimal or a QString is taken, while a QVariant holding a double
// or an integer gives nullopt, just as an invalid one does. Subjects have to hand over amounts in
// one of these two forms.
std::optional<Decimal> decimalOf(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<Decimal>())
        return value.value<Decimal>();
    if (value.metaType() == QMetaType::fromType<QString>())
        return Decimal::fromString(value.toString());
    return std::nullopt;
}

QString amountText(const QVariant &value)
{
    return tavrel::model::qzAmountText(decimalOf(value));
}

// A missing amount and NaN both end as empty text, which qzTokenText then treats as no value, so
// neither shows up as a zero.
QString floorText(const QVariant &value)
{
    const auto d = decimalOf(value);
    if (!d || d->isNaN())
        return QString();
    return d->roundedTo(0, Decimal::Rounding::down).toString();
}

// The C locale keeps digits the same whatever the system language, so a name built from a date
// comes out alike on differently set up machines.
QString datePattern(const QDateTime &date, const QString &pattern)
{
    // Patterns name fields of the Gregorian calendar, whatever the user reads.
    return QLocale::c().toString(tavrel::foundation::qzCalendarDay(date), pattern);
}

// Characters a file name cannot hold on the systems libraries sync to.
QString fileNameSafe(QString text)
{
    static const QString forbidden = QStringLiteral("/\\:*?\"<>|");
    // Characters are swapped one for one, so the length stays: "a/b: c" becomes "a-b- c". The
    // range below 0x20 covers tabs and line breaks, which a document's notes may well hold.
    for (QChar &c : text)
        if (forbidden.contains(c) || c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char('-');
    return text;
}

} // namespace

// A key works once it stands here and the subject answers it. Listed here alone it passes the
// check in qzTokenText and then gives no text. For a document "counter" is such a key, since
// DocumentTokenSubject has no branch for it; a MapTokenSubject can carry it.
const QStringList &qzTemplateTokenKeys()
{
    static const QStringList keys{
        QStringLiteral("date"),         QStringLiteral("today"),        QStringLiteral("qzPaymentDate"),
        QStringLiteral("qzGross"),      QStringLiteral("amountNormalized"), QStringLiteral("qzReadNet"),
        QStringLiteral("qzNetNormalized"), QStringLiteral("qzReadTax"), QStringLiteral("taxNormalized"),
        QStringLiteral("uid"),          QStringLiteral("currencyCode"), QStringLiteral("qzTags"),
        QStringLiteral("counter"),      QStringLiteral("title"),        QStringLiteral("name"),
        QStringLiteral("notes"),        QStringLiteral("qzCategoryTitle"), QStringLiteral("qzContactTitle"),
    };
    return keys;
}

QString qzTemplateTokenKeyPath(const QString &key)
{
    // The lookup takes one step and does not follow chains, so a target has to be a final key from
    // qzTemplateTokenKeys(), or qzTokenText refuses the token. "sender.title" reads
    // "qzContactTitle"; "title" has no entry and stays "title".
    static const QHash<QString, QString> aliases{
        {QStringLiteral("category"), QStringLiteral("qzCategoryTitle")},
        {QStringLiteral("category.title"), QStringLiteral("qzCategoryTitle")},
        {QStringLiteral("contact"), QStringLiteral("qzContactTitle")},
        {QStringLiteral("contact.title"), QStringLiteral("qzContactTitle")},
        {QStringLiteral("sender.title"), QStringLiteral("qzContactTitle")},
        {QStringLiteral("paymentDate"), QStringLiteral("qzPaymentDate")},
        {QStringLiteral("tags"), QStringLiteral("qzTags")},
    };
    return aliases.value(key, key);
}

// The document is held by reference, so the subject must not outlive it. Aliases are not resolved
// here: "contact" falls through to the invalid value at the end, "qzContactTitle" is answered.
QVariant DocumentTokenSubject::value(const QString &key) const
{
    using namespace tavrel::model;
    // An absent optional becomes an invalid QVariant, not a zero or an empty text, so that
    // valueText can tell a missing value from a present one.
    const auto decimal = [](const OptionalDecimal &d) { return d ? QVariant::fromValue(*d) : QVariant(); };
    const auto text = [](const std::optional<QString> &t) { return t ? QVariant(*t) : QVariant(); };
    if (key == QLatin1String("date"))
        return m_doc.date().isValid() ? QVariant(m_doc.date()) : QVariant();
    if (key == QLatin1String("today"))
        return QDateTime::currentDateTime();
    if (key == QLatin1String("qzPaymentDate")) {
        const QDateTime paid = qzPaymentDate(m_doc);
        return paid.isValid() ? QVariant(paid) : QVariant();
    }
    if (key == QLatin1String("qzGross"))
        return decimal(qzGross(m_doc));
    if (key == QLatin1String("amountNormalized"))
        return decimal(amountNormalized(m_doc));
    if (key == QLatin1String("qzReadNet"))
        return decimal(qzReadNet(m_doc));
    if (key == QLatin1String("qzNetNormalized"))
        return decimal(qzNetNormalized(m_doc));
    if (key == QLatin1String("qzReadTax"))
        return decimal(qzReadTax(m_doc));
    if (key == QLatin1String("taxNormalized"))
        return decimal(taxNormalized(m_doc));
    if (key == QLatin1String("uid"))
        return m_doc.uid();
    if (key == QLatin1String("currencyCode"))
        return text(qzCurrencyCode(m_doc));
    if (key == QLatin1String("qzTags")) {
        QStringList titles;
        // The titles keep the order qzTags gives them; valueText sorts them when it writes the
        // text.
        for (const TagSchema *tag : qzTags(m_doc))
            titles << tag->title();
        return titles;
    }
    if (key == QLatin1String("title"))
        return m_doc.title();
    if (key == QLatin1String("name"))
        return m_doc.name();
    if (key == QLatin1String("notes"))
        return m_doc.notes();
    if (key == QLatin1String("qzCategoryTitle"))
        return text(qzCategoryTitle(m_doc));
    if (key == QLatin1String("qzContactTitle"))
        return text(qzContactTitle(m_doc));
    return {};
}

QVariant MapTokenSubject::value(const QString &key) const
{
    return m_values.value(key);
}

QVariantMap qzTokenSample(qint64 counter)
{
    // One reading of the clock serves the three dates, so a preview that uses several of them
    // agrees with itself.
    const QDateTime now = QDateTime::currentDateTime();
    // The sample amounts add up: net 10000 and tax 1900 make gross 11900, at the same scale.
    // Original and normalized amounts are equal. The uid is a new one on each call, so two samples
    // differ in it.
    return {
        {QStringLiteral("date"), now},
        {QStringLiteral("today"), now},
        {QStringLiteral("qzPaymentDate"), now},
        {QStringLiteral("qzGross"), QVariant::fromValue(Decimal(11900, -2))},
        {QStringLiteral("amountNormalized"), QVariant::fromValue(Decimal(11900, -2))},
        {QStringLiteral("qzReadNet"), QVariant::fromValue(Decimal(10000, -2))},
        {QStringLiteral("qzNetNormalized"), QVariant::fromValue(Decimal(10000, -2))},
        {QStringLiteral("qzReadTax"), QVariant::fromValue(Decimal(1900, -2))},
        {QStringLiteral("taxNormalized"), QVariant::fromValue(Decimal(1900, -2))},
        {QStringLiteral("uid"), tavrel::foundation::qzNewId()},
        {QStringLiteral("currencyCode"), QStringLiteral("EUR")},
        {QStringLiteral("qzTags"), QStringList{QStringLiteral("tag1"), QStringLiteral("tag2"), QStringLiteral("tag3")}},
        {QStringLiteral("counter"), counter},
        {QStringLiteral("title"), lc("Title")},
        {QStringLiteral("name"), QStringLiteral("123")},
        {QStringLiteral("notes"), lc("Notes")},
        {QStringLiteral("qzCategoryTitle"), lc("Category")},
        {QStringLiteral("qzContactTitle"), lc("Contact")},
    };
}

namespace {

// Chooses the format by class, then by option. An absent or unknown option is no error: a date
// falls back to the ISO form, a uid to its full length, a counter to plain digits. A class without
// a branch of its own reaches the plain conversions at the end.
std::optional<QString> valueText(const QString &className, const QVariant &value, const std::optional<QString> &option,
                                 const TokenSubject &subject)
{
    const QString opt = option.value_or(QString());
    // This branch has to stand before the validity test below: qzTokenText passes an invalid value
    // for amount classes, and the amount is read from the subject here, under a key that depends
    // on class and option.
    if (className == QLatin1String("KVTokenAmount") || className == QLatin1String("KVTokenNet")
        || className == QLatin1String("KVTokenTax")) {
        const bool net = className == QLatin1String("KVTokenNet");
        const bool tax = className == QLatin1String("KVTokenTax");
        const QString original = net ? QStringLiteral("qzReadNet") : tax ? QStringLiteral("qzReadTax") : QStringLiteral("qzGross");
        const QString normalized = net ? QStringLiteral("qzNetNormalized") : tax ? QStringLiteral("taxNormalized")
                                                                                : QStringLiteral("amountNormalized");
        if (opt == QLatin1String("original"))
            return amountText(subject.value(original));
        if (!net && !tax && opt == QLatin1String("originalFloor"))
            return floorText(subject.value(original));
        if (!net && !tax && opt == QLatin1String("normalizedFloor"))
            return floorText(subject.value(normalized));
        return amountText(subject.value(normalized));
    }
    // From here on a value is needed. Returning nullopt leaves the token out of the text.
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    if (className == QLatin1String("KVTokenDate")) {
        const QDateTime date = value.toDateTime();
        if (!date.isValid())
            return std::nullopt;
        if (opt == QLatin1String("short"))
            return tavrel::model::qzShortDateText(date);
        if (opt == QLatin1String("relative"))
            return QLocale().toString(tavrel::foundation::qzCalendarDay(date), QLocale::ShortFormat);
        static const QHash<QString, QString> patterns{
            {QStringLiteral("year"), QStringLiteral("yyyy")}, {QStringLiteral("month"), QStringLiteral("MM")},
            {QStringLiteral("day"), QStringLiteral("dd")},
        };
        // weekNumber counts ISO weeks, padded to two digits: 1 January 2021 gives "53", as that
        // day belongs to the last week of 2020.
        if (opt == QLatin1String("week"))
            return QStringLiteral("%1").arg(tavrel::foundation::qzCalendarDay(date).weekNumber(), 2, 10, QLatin1Char('0'));
        if (opt == QLatin1String("weekday"))
            return QLocale().dayName(tavrel::foundation::qzCalendarDay(date).dayOfWeek(), QLocale::LongFormat);
        // Whole number division groups the months by three: May gives (5 - 1) / 3 + 1 = 2 and so
        // "02", December gives 11 / 3 + 1 = 4 and so "04".
        if (opt == QLatin1String("quarter"))
            return QStringLiteral("%1").arg((tavrel::foundation::qzCalendarDay(date).month() - 1) / 3 + 1, 2, 10, QLatin1Char('0'));
        // "iso" has no entry in the table and gets its pattern from the default here, as do a
        // missing option and an unknown one.
        return datePattern(date, patterns.value(opt, QStringLiteral("yyyy-MM-dd")));
    }
    if (className == QLatin1String("KVTokenCurrency")) {
        const QString code = value.toString();
        if (opt == QLatin1String("NSLocaleCurrencyCode") || opt == QLatin1String("NSLocaleCurrencySymbol")) {
            // Searches the locales for the first whose ISO currency code matches, and takes name
            // or symbol from that one. The result therefore depends on the order of the locales.
            // Without a match the code itself is the text.
            for (const QLocale &locale : QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory))
                if (locale.currencySymbol(QLocale::CurrencyIsoCode) == code)
                    return opt == QLatin1String("NSLocaleCurrencySymbol") ? locale.currencySymbol(QLocale::CurrencySymbol)
                                                                          : locale.currencySymbol(QLocale::CurrencyDisplayName);
        }
        return code;
    }
    if (className == QLatin1String("KVTokenUID")) {
        const QString uid = value.toString();
        return opt == QLatin1String("short") ? uid.right(6) : uid;
    }
    if (className == QLatin1String("KVTokenCounter")) {
        bool ok = false;
        const qint64 number = value.toLongLong(&ok);
        // toInt gives 0 for an empty option or one that is no number, which lies outside 2 to 10
        // and so means no padding.
        const int width = opt.toInt();
        if (!ok)
            return value.toString();
        // The width counts digits; a sign stands before them.
        if (width >= 2 && width <= 10) {
            // Subtracting in unsigned arithmetic gives the magnitude even for the smallest qint64,
            // whose negation would overflow as a signed number. With width 3, -7 has the digits 7
            // and becomes "-007"; 1234 is longer than the width and stays whole.
            const qulonglong digits = number < 0 ? 0 - qulonglong(number) : qulonglong(number);
            return (number < 0 ? QStringLiteral("-") : QString()) + QStringLiteral("%1").arg(digits, width, 10, QLatin1Char('0'));
        }
        return QString::number(number);
    }
    if (className == QLatin1String("KVTokenTags")) {
        QStringList titles = value.toStringList();
        // The collator orders titles by the rules of the user's language rather than by character
        // code, ignoring case, so "apple" stands before "Banana".
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        std::sort(titles.begin(), titles.end(), [&](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
        return titles.join(QLatin1Char(' '));
    }
    // Decimal is tested by type before the general toString at the end, because QVariant has no
    // built-in text form for a type of the program's own.
    if (value.metaType() == QMetaType::fromType<Decimal>())
        return value.value<Decimal>().toString();
    if (value.metaType() == QMetaType::fromType<QDateTime>())
        return datePattern(value.toDateTime(), QStringLiteral("yyyy-MM-dd"));
    return value.toString();
}

// The shared end of the four public functions. Tokens without text add nothing, and a template
// that leaves no characters gives nullopt, so a caller can tell "no name" from a name.
std::optional<QString> render(const TokenSubject &subject, const QzTemplate &items, bool forFilePath)
{
    QString joined;
    for (const QzTemplateItem &item : items) {
        if (const QString *text = std::get_if<QString>(&item)) {
            joined += *text;
            continue;
        }
        // Values are cleaned piece by piece before joining; in the joined text a "/" from a title
        // could no longer be told from one in the template. With the title "A/B", the template
        // text "x/" and that token give "x/A-B".
        if (const auto piece = qzTokenText(std::get<QzTemplateToken>(item), subject))
            joined += forFilePath ? fileNameSafe(*piece) : *piece;
    }
    static const QRegularExpression space(QStringLiteral("\\s+"));
    // Collapsing comes after joining, since gaps arise there: "A ", a token without value and " B"
    // join to two spaces and end as "A B". In a file path a line break inside a value is already
    // "-" by now; in plain text it becomes a space.
    joined.replace(space, QStringLiteral(" "));
    joined = joined.trimmed();
    if (joined.isEmpty())
        return std::nullopt;
    return joined;
}

} // namespace

std::optional<QString> qzTokenText(const QzTemplateToken &token, const TokenSubject &subject)
{
    // A token without a key reads the empty key, which is not in the list, so it is logged and
    // gives nothing unless its class is an amount.
    const QString key = qzTemplateTokenKeyPath(token.key.value_or(QString()));
    QVariant value;
    const bool amount = token.className == QLatin1String("KVTokenAmount") || token.className == QLatin1String("KVTokenNet")
                        || token.className == QLatin1String("KVTokenTax");
    if (!amount) {
        // The check runs on the resolved key, not the written one: "contact" is not in the list
        // but passes as "qzContactTitle". Testing before the alias step would refuse such tokens.
        if (!qzTemplateTokenKeys().contains(key)) {
            QZ_LOG_WARNING(QStringLiteral("Template token reads no value under the key ") + key);
            return std::nullopt;
        }
        value = subject.value(key);
    }
    const auto text = valueText(token.className, value, token.option, subject);
    // Empty text counts as no value, so callers need to handle one case of absence instead of two.
    if (!text || text->isEmpty())
        return std::nullopt;
    return text;
}

// The first entry must stay the default, because qzTokenDisplayString leaves out the option's
// title at index 0. The ids are what valueText compares with, so an id changed on one side alone
// falls back to the default form. An unknown class gives an empty list.
QList<TokenOption> qzTokenOptions(const QString &className, const QString &libraryCurrency, qint64 counter)
{
    QList<TokenOption> options;
    MapTokenSubject sample(qzTokenSample(counter));
    // Formats the sample with the option's own id, so the menu title shows the outcome of choosing
    // it. No text leaves the title's place empty.
    const auto filled = [&](const char *id, const char *title, const QVariant &value) {
        const QString optionId = QString::fromLatin1(id);
        const auto text = valueText(className, value, optionId, sample);
        options << TokenOption{optionId, fill(lc(title), text.value_or(QString()))};
    };
    if (className == QLatin1String("KVTokenDate")) {
        const QDateTime now = QDateTime::currentDateTime();
        for (const auto &[id, title] : std::initializer_list<std::pair<const char *, const char *>>{
                 {"iso", "ISO: %@"}, {"short", "Localized: %@"}, {"year", "Year: %@"}, {"month", "Month: %@"},
                 {"day", "Day: %@"}, {"week", "Week: %@"}, {"weekday", "Weekday: %@"}, {"quarter", "Quarter: %@"}})
            filled(id, title, now);
    } else if (className == QLatin1String("KVTokenCurrency")) {
        filled("default", "Default: %@", QStringLiteral("EUR"));
        filled("NSLocaleCurrencyCode", "Name: %@", QStringLiteral("EUR"));
        filled("NSLocaleCurrencySymbol", "Symbol: %@", QStringLiteral("EUR"));
    } else if (className == QLatin1String("KVTokenAmount") || className == QLatin1String("KVTokenNet")
               || className == QLatin1String("KVTokenTax")) {
        options << TokenOption{QStringLiteral("normalized"), libraryCurrency}
                << TokenOption{QStringLiteral("original"), lc("Original")}
                << TokenOption{QStringLiteral("normalizedFloor"), fill(lc("Original (without cents, %@)"), libraryCurrency)}
                << TokenOption{QStringLiteral("originalFloor"), QStringLiteral("Original (without cents)")};
    } else if (className == QLatin1String("KVTokenUID")) {
        const QString uid = QStringLiteral("08105834d80b4c6c9cf5027b6cd4027e");
        filled("long", "Long: %@", uid);
        filled("short", "Short: %@", uid);
    } else if (className == QLatin1String("KVTokenCounter")) {
        // The id is the width as a number. For counter 7, id "1" shows "7", because padding starts
        // at 2, and id "3" shows "007".
        for (int width = 1; width <= 10; ++width) {
            const QString id = QString::number(width);
            options << TokenOption{id, fill(lc("%@"), valueText(className, counter, id, sample).value_or(QString()))};
        }
    }
    return options;
}

QString qzTokenDisplayString(const QzTemplateToken &token)
{
    const QString title = token.title.value_or(QString());
    const QList<TokenOption> options = qzTokenOptions(token.className);
    // Index 0 is the default and shows the bare title; a later option is added in brackets, as in
    // "Date (Year: 2024)". A missing option or an id not in the list also gives the bare title.
    // Both texts go into one arg call, so a "%2" inside the title is not replaced.
    for (qsizetype i = 0; i < options.size(); ++i)
        if (token.option && options[i].id == *token.option)
            return i > 0 ? QStringLiteral("%1 (%2)").arg(title, options[i].title) : title;
    return title;
}

std::optional<QString> qzStringForObject(const TokenSubject &subject, const QzTemplate &items)
{
    return render(subject, items, false);
}

std::optional<QString> qzStringForObject(const TokenSubject &subject, const QString &stored)
{
    // A stored text that qzTemplateUnserialize gives no items for ends as nullopt, the same answer
    // as a template that renders to nothing.
    const auto items = qzTemplateUnserialize(stored);
    return items ? render(subject, *items, false) : std::nullopt;
}

std::optional<QString> qzFilePathForObject(const TokenSubject &subject, const QzTemplate &items)
{
    return render(subject, items, true);
}

std::optional<QString> qzFilePathForObject(const TokenSubject &subject, const QString &stored)
{
    const auto items = qzTemplateUnserialize(stored);
    return items ? render(subject, *items, true) : std::nullopt;
}

} // namespace tavrel::settings
