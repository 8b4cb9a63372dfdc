/*
 * Converts stored values into display text or booleans, and typed text back into stored values,
 * behind a registry keyed by name. make() builds a fresh instance from the factory table and hands
 * it the services; named() keeps one shared instance per name, and a registered transformer takes
 * precedence there. Shared helpers such as textOf, decimalOf and truthOf absorb the differing
 * QVariant types before formatting. The reverse direction keeps three outcomes apart: a value, an
 * invalid QVariant that clears the binding, and nullopt that refuses the text. Locale and services
 * are read at each conversion, so set them before an instance is used.
 */
#include "uikit/transformers.h"

#include <QCoreApplication>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>

#include <functional>
#include <map>

#include "foundation/log.h"
#include "model/store/attribute.h"
#include "uikit/kitenvironment.h"
#include "uikit/localenumbers.h"
#include "values/iban.h"

namespace tavrel::uikit {

using tavrel::foundation::Decimal;

// --- registry ---

namespace {

using Factory = std::function<std::unique_ptr<ValueTransformer>()>;

// std::function converts the unique_ptr<T> to the base pointer, so T must derive publicly from
// ValueTransformer and be default-constructible.
template <class T>
Factory factory()
{
    return [] { return std::make_unique<T>(); };
}

// The keys repeat what each class returns from name(), so change the two together. A new kit class
// needs a row here, or make() answers nullptr for it.
const std::map<QString, Factory> &kitFactories()
{
    // Built on the first call, under the language's guard for static locals, and not changed
    // after, which is why make() reads it without the registry's lock.
    static const std::map<QString, Factory> all{
        {QStringLiteral("KVRelativeDateTransformer"), factory<KVRelativeDateTransformer>()},
        {QStringLiteral("KVShortDateTransformer"), factory<KVShortDateTransformer>()},
        {QStringLiteral("KVLongDateTransformer"), factory<KVLongDateTransformer>()},
        {QStringLiteral("KVDecimalTransformer"), factory<KVDecimalTransformer>()},
        {QStringLiteral("KVExchangeTransformer"), factory<KVExchangeTransformer>()},
        {QStringLiteral("KVAmountTransformer"), factory<KVAmountTransformer>()},
        {QStringLiteral("KVAmountMagicTransformer"), factory<KVAmountMagicTransformer>()},
        {QStringLiteral("KVAmountDefaultCurrencyTransformer"), factory<KVAmountDefaultCurrencyTransformer>()},
        {QStringLiteral("KVPercentTransformer"), factory<KVPercentTransformer>()},
        {QStringLiteral("KVIBANTransformer"), factory<KVIBANTransformer>()},
        {QStringLiteral("KVUppercaseTransformer"), factory<KVUppercaseTransformer>()},
        {QStringLiteral("KVStringTransformer"), factory<KVStringTransformer>()},
        {QStringLiteral("KVIntegerNumberTransformer"), factory<KVIntegerNumberTransformer>()},
        {QStringLiteral("KVYESTransformer"), factory<KVYESTransformer>()},
        {QStringLiteral("KVNOTransformer"), factory<KVNOTransformer>()},
    };
    return all;
}

// The lock guards the map, and both functions that touch the map hold it. QMutex is not recursive
// by default, so code run under it, such as a kit constructor called from named(), must not call
// named() or registerTransformer().
struct Registry
{
    QMutex lock;
    QHash<QString, std::shared_ptr<ValueTransformer>> named;
};

// A static local exists as soon as it is asked for, so even a registration made from another
// file's static initialiser finds it built.
Registry &registry()
{
    static Registry r;
    return r;
}

// Transformers are not QObjects and have no translation context of their own; translations must
// sit under this fixed one to be found.
QString tr(const char *text)
{
    return QCoreApplication::translate("KVTransformers", text);
}

// Logs and carries on: the value still goes through decimalOf afterwards, so a wrong type is
// reported without blanking the control. Null passes without a warning.
void softAssertDecimal(const QVariant &value)
{
    if (!value.isNull() && value.metaType() != QMetaType::fromType<Decimal>())
        QZ_LOG_WARNING(QStringLiteral("Only decimals supported\n\n\tExpr:  value is a Decimal"));
}

} // namespace

// The optional is engaged, so this reads as "no value" and not as a refusal. A subclass that
// allows reverse transformation needs its own override, or typed text would clear the value.
std::optional<QVariant> ValueTransformer::reverseTransformedValue(const QVariant &) const
{
    return QVariant();
}

// Also replaces an instance that named() created earlier; whoever holds the earlier shared_ptr
// keeps the old one.
void ValueTransformer::registerTransformer(const QString &name, std::shared_ptr<ValueTransformer> transformer)
{
    QMutexLocker guard(&registry().lock);
    registry().named.insert(name, std::move(transformer));
}

// Lookup and creation share one lock, so two threads asking for a new name get the same instance.
// Kit transformers created here have empty services; calling setServices() or setLocale() on the
// result changes it for all its holders. Unknown names are not remembered, so a later registration
// is still found.
std::shared_ptr<ValueTransformer> ValueTransformer::named(const QString &name)
{
    QMutexLocker guard(&registry().lock);
    auto it = registry().named.constFind(name);
    if (it != registry().named.cend())
        return *it;
    std::unique_ptr<ValueTransformer> made = make(name);
    if (!made)
        return nullptr;
    std::shared_ptr<ValueTransformer> shared = std::move(made);
    registry().named.insert(name, shared);
    return shared;
}

// Reads the kit table alone: a transformer registered under a kit name is not returned here, and a
// name known just to the registry gives nullptr.
std::unique_ptr<ValueTransformer> ValueTransformer::make(const QString &name, const KitServices &services)
{
    auto it = kitFactories().find(name);
    if (it == kitFactories().end())
        return nullptr;
    std::unique_ptr<ValueTransformer> made = it->second();
    made->setServices(services);
    return made;
}

// The instance lives for this one call, so a locale set on the shared instance has no effect here.
// An unknown name gives an invalid QVariant.
QVariant ValueTransformer::transformed(const QString &name, const QVariant &value, const KitServices &services)
{
    std::unique_ptr<ValueTransformer> t = make(name, services);
    return t ? t->transformedValue(value) : QVariant();
}

// A date-time is moved to local time before its date is taken: 23:30 UTC on 1 May is 2 May in a
// zone two hours ahead. startOfDay() is used because a daylight-saving change can skip midnight.
QDateTime dayStart(const QVariant &value)
{
    QDate date;
    if (value.metaType() == QMetaType::fromType<QDate>())
        date = value.toDate();
    else if (value.metaType() == QMetaType::fromType<QDateTime>())
        date = value.toDateTime().toLocalTime().date();
    return date.isValid() ? date.startOfDay() : QDateTime();
}

// Decimal is handled apart because QVariant has no built-in text conversion for a custom type. The
// result takes no account of the transformer's locale.
QString textOf(const QVariant &value)
{
    if (value.isNull())
        return QString();
    if (value.metaType() == QMetaType::fromType<Decimal>())
        return value.value<Decimal>().toString();
    return value.toString();
}

// Text is true for "yes", "true" or a non-zero whole number, whatever its case and outer blanks: "
// Yes " and "2" are true, "no" and "0" are false. QVariant::toBool() would take "no" for true,
// hence the separate branch.
bool truthOf(const QVariant &value)
{
    if (value.isNull())
        return false;
    if (value.metaType() == QMetaType::fromType<QString>()) {
        const QString t = value.toString().trimmed().toLower();
        return t == u"yes" || t == u"true" || t.toLongLong() != 0;
    }
    if (value.metaType() == QMetaType::fromType<Decimal>())
        return !value.value<Decimal>().isZero();
    return value.toBool();
}

// --- dates ---

namespace {

QString mediumDate(const QDate &date, const QLocale &locale)
{
    // Qt has short and long forms only; the medium one is the short form
    // with the full year.
    QString format = locale.dateFormat(QLocale::ShortFormat);
    // The guard leaves a four-digit year alone, as replacing each "yy" inside "yyyy" would double
    // it. "dd.MM.yy" becomes "dd.MM.yyyy".
    if (!format.contains(QStringLiteral("yyyy")))
        format.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
    return locale.toString(date, format);
}

// The English words work beside the translated ones in every interface language. The whole trimmed
// text must match, so a word with anything after it is not read here.
std::optional<QDate> humanDate(const QString &text, const QDate &today)
{
    const QString t = text.trimmed().toLower();
    if (t.isEmpty())
        return std::nullopt;
    const std::pair<const char *, int> words[] = {{"today", 0}, {"yesterday", -1}, {"tomorrow", 1}};
    for (const auto &[word, offset] : words) {
        if (t == QString::fromLatin1(word) || t == tr(word).toLower())
            return today.addDays(offset);
    }
    return std::nullopt;
}

} // namespace

// Counts calendar days, not hours: seen from 10 March, 9 March gives -1 and so "yesterday". The
// current day is read at each call, so text already shown does not change at midnight until it is
// transformed again.
QVariant KVRelativeDateTransformer::transformedValue(const QVariant &value) const
{
    const QDateTime start = dayStart(value);
    if (!start.isValid())
        return QString();
    const qint64 days = QDate::currentDate().daysTo(start.date());
    if (days == 0)
        return tr("today");
    if (days == -1)
        return tr("yesterday");
    if (days == 1)
        return tr("tomorrow");
    return mediumDate(start.date(), locale());
}

QString KVShortDateTransformer::format(const QDateTime &date) const
{
    return locale().toString(date.date(), QLocale::ShortFormat);
}

QString KVLongDateTransformer::format(const QDateTime &date) const
{
    return locale().toString(date, QLocale::LongFormat);
}

// Keeps the time of day, which dayStart() would drop, because the long form's format() prints it.
// Values of other types, text included, give empty text.
QVariant KVShortDateTransformer::transformedValue(const QVariant &value) const
{
    QDateTime date;
    if (value.metaType() == QMetaType::fromType<QDate>())
        date = value.toDate().startOfDay();
    else if (value.metaType() == QMetaType::fromType<QDateTime>())
        date = value.toDateTime().toLocalTime();
    if (!date.isValid())
        return QString();
    return format(date);
}

// Tries day words, then typed numbers, then the services' finder. nullopt has two meanings that
// outOfRange tells apart: true when the numbers form no date, false when nothing could read the
// text. The current day comes in as today; the method does not read the clock itself.
std::optional<QDateTime> KVShortDateTransformer::parseTypedDate(const QString &text, const QDate &today,
                                                                bool monthFirst, bool *outOfRange,
                                                                const KitServices &services)
{
    if (outOfRange)
        *outOfRange = false;
    if (text.trimmed().isEmpty())
        return std::nullopt;
    if (const std::optional<QDate> human = humanDate(text, today))
        return human->startOfDay();

    // Up to three digit groups with an optional separator between them: "5.3.24" gives 5, 3 and
    // 24, while "5" leaves the last two groups empty.
    static const QRegularExpression pattern(QStringLiteral(
        "^\\s*(\\d+)\\s*[,\\-\\\\'`./]?\\s*(\\d+)?\\s*[,\\-\\\\'`./]?\\s*(\\d+)?"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (m.hasMatch()) {
        // An empty group gives 0 and digits too large to use give -1. The cap keeps the cast to
        // int in range, and -1 fails the test below, so such text goes on to the finder.
        auto number = [&](int i) {
            bool ok = false;
            const qint64 v = m.captured(i).toLongLong(&ok);
            return ok && v < 100000 ? int(v) : (m.captured(i).isEmpty() ? 0 : -1);
        };
        const int first = number(1);
        const int second = number(2);
        int year = number(3);
        // Short years fall in a window that ends 20 years ahead: in 2024, 44 becomes 2044 and 45
        // becomes 1945.
        if (year >= 1 && year <= 100) {
            const int y = today.year();
            const int century = y - y % 100;
            year = year <= y % 100 + 20 ? century + year : century - 100 + year;
        }
        if (first > 0 && second >= 0 && year >= 0) {
            QDate date;
            // A lone number is a day of the current month: "5" typed in March 2024 is 5 March
            // 2024, whatever monthFirst says.
            if (second == 0) {
                date = QDate(today.year(), today.month(), first);
            } else {
                const int day = monthFirst ? second : first;
                const int month = monthFirst ? first : second;
                if (year >= 1) {
                    date = QDate(year, month, day);
                } else {
                    date = QDate(today.year(), month, day);
                    // Without a year, a date more than a week ahead is taken as last year's. On 10
                    // March 2024 with the day first, "17.3." is 7 days off and stays in 2024;
                    // "18.3." is 8 days off and becomes 18 March 2023.
                    if (date.isValid() && today.daysTo(date) >= 8)
                        date = QDate(today.year() - 1, month, day);
                }
            }
            // A day or month beyond its range is a typing error, never a
            // date in the next month.
            if (!date.isValid()) {
                if (outOfRange)
                    *outOfRange = true;
                return std::nullopt;
            }
            return date.startOfDay();
        }
    }
    // Reached by text that starts with no number or with unusable ones; dates out of range have
    // returned above. The finder is optional, and its first date alone is considered.
    if (const auto &finder = services.findDates) {
        const QList<QDate> found = finder(text, monthFirst);
        if (!found.isEmpty() && found.front().isValid())
            return found.front().startOfDay();
    }
    return std::nullopt;
}

// Numbers that form no date are refused, so the binding keeps its value; text that cannot be read
// clears it. Without a monthFirstDates service the day comes first.
std::optional<QVariant> KVShortDateTransformer::reverseTransformedValue(const QVariant &value) const
{
    if (value.isNull())
        return QVariant();
    const auto &flag = services().monthFirstDates;
    bool outOfRange = false;
    const std::optional<QDateTime> date =
        parseTypedDate(textOf(value), QDate::currentDate(), flag ? flag() : false, &outOfRange, services());
    if (outOfRange)
        return std::nullopt;
    return date ? QVariant(*date) : QVariant();
}

QString KVShortDateTransformer::refusalText() const
{
    return tr("This date has no such day or month.");
}

// --- decimals ---

std::optional<Decimal> KVDecimalTransformer::decimalOf(const QVariant &value)
{
    if (value.isNull())
        return std::nullopt;
    if (value.metaType() == QMetaType::fromType<Decimal>())
        return value.value<Decimal>();
    // Text is read without a locale here, unlike typed text, which goes through
    // parseLocalizedDecimal.
    if (value.metaType() == QMetaType::fromType<QString>())
        return Decimal::fromString(value.toString());
    // Floating types must come before the integer fallback, where toLongLong() would lose the
    // fraction.
    if (value.metaType() == QMetaType::fromType<double>() || value.metaType() == QMetaType::fromType<float>())
        return Decimal::fromDouble(value.toDouble());
    bool ok = false;
    const qlonglong n = value.toLongLong(&ok);
    return ok ? std::optional<Decimal>(Decimal(std::int64_t(n))) : std::nullopt;
}

// The common path of the plain, exchange and amount forms, which vary it through fractionDigits().
// Null and values that cannot be converted both give empty text.
QString KVDecimalTransformer::formatDecimal(const QVariant &value) const
{
    if (value.isNull())
        return QString();
    softAssertDecimal(value);
    const std::optional<Decimal> d = decimalOf(value);
    return d ? formatLocalizedDecimal(*d, fractionDigits(), locale()) : QString();
}

QVariant KVDecimalTransformer::transformedValue(const QVariant &value) const
{
    return formatDecimal(value);
}

// Unreadable text becomes "no value" and clears the binding; nothing is refused here.
std::optional<QVariant> KVDecimalTransformer::reverseTransformedValue(const QVariant &value) const
{
    const std::optional<Decimal> d = parseLocalizedDecimal(textOf(value), locale());
    return d ? QVariant::fromValue(*d) : QVariant();
}

// Accepts both shapes the reverse produces, a map or a bare Decimal. The map's currency code is
// not shown, and a map without "value" gives empty text.
QVariant KVAmountMagicTransformer::transformedValue(const QVariant &value) const
{
    if (value.metaType() == QMetaType::fromType<QVariantMap>())
        return formatDecimal(value.toMap().value(QStringLiteral("value")));
    return formatDecimal(value);
}

// The amount is parsed first, so text without a readable one clears the value even if it names a
// currency. The finder gets the whole text and the library's currency, if there is one. When no
// code comes back the result is a bare Decimal, so receivers must handle both shapes.
std::optional<QVariant> KVAmountMagicTransformer::reverseTransformedValue(const QVariant &value) const
{
    const QString kept = textOf(value);
    const std::optional<Decimal> amount = parseLocalizedDecimal(kept, locale());
    if (!amount)
        return QVariant();
    const auto &finder = services().findCurrency;
    if (finder) {
        const auto &libraryCurrency = services().libraryCurrency;
        const std::optional<QString> code = finder(kept, libraryCurrency ? libraryCurrency() : std::nullopt);
        if (code && !code->isEmpty())
            return QVariantMap{{QStringLiteral("value"), QVariant::fromValue(*amount)},
                               {QStringLiteral("currencyCode"), *code}};
    }
    return QVariant::fromValue(*amount);
}

// The currency is asked for at each call, so a change in the library shows at the next
// transformation. The non-breaking space keeps code and amount on one line.
QVariant KVAmountDefaultCurrencyTransformer::transformedValue(const QVariant &value) const
{
    const auto &libraryCurrency = services().libraryCurrency;
    const std::optional<QString> code = libraryCurrency ? libraryCurrency() : std::nullopt;
    // Without a library there is no code to put in front.
    const QString prefix = code ? *code + QChar(0x00A0) : QString();
    return prefix + formatDecimal(value);
}

// The two digits are fixed here and fractionDigits() is not consulted. They count after the
// multiplication: 0.1925 becomes 19.25, so four decimals of the stored fraction show.
QVariant KVPercentTransformer::transformedValue(const QVariant &value) const
{
    if (value.isNull())
        return QString();
    softAssertDecimal(value);
    const std::optional<Decimal> d = decimalOf(value);
    if (!d)
        return QString();
    return formatLocalizedDecimal(*d * Decimal(100), 2, locale(), false) + locale().percent();
}

// Undoes the factor of 100: 7.5 typed is stored as 0.075. Unreadable text clears the value.
std::optional<QVariant> KVPercentTransformer::reverseTransformedValue(const QVariant &value) const
{
    const std::optional<Decimal> d = parseLocalizedDecimal(textOf(value), locale());
    return d ? QVariant::fromValue(*d / Decimal(100)) : QVariant();
}

// --- IBAN and plain ---

QString KVIBANTransformer::normalized(const QVariant &value)
{
    return tavrel::values::compactIban(textOf(value));
}

QVariant KVIBANTransformer::transformedValue(const QVariant &value) const
{
    if (value.isNull())
        return QVariant();
    return normalized(value);
}

// Each refusal sets m_refusal before returning, so that refusalText() can tell a wrong IBAN from a
// check that did not run. An accepted IBAN is stored in its normalized form, not as typed.
std::optional<QVariant> KVIBANTransformer::reverseTransformedValue(const QVariant &value) const
{
    const QString iban = normalized(value);
    if (iban.isEmpty())
        return QString();
    // The check may read letters and digits alone; what is stored is the
    // whole text, so one with other marks in it is no IBAN.
    static const QRegularExpression plain(QStringLiteral("^[A-Z0-9]+$"));
    if (!plain.match(iban).hasMatch()) {
        m_refusal = tr("This is not a valid IBAN.");
        return std::nullopt;
    }
    // A check that could not run is refused like an invalid IBAN, but falls out of the switch to
    // get its own message.
    switch (checkIban(services(), iban)) {
    case IbanCheck::valid:
        m_refusal.clear();
        return iban;
    case IbanCheck::invalid:
        m_refusal = tr("This is not a valid IBAN.");
        return std::nullopt;
    case IbanCheck::failed:
        break;
    }
    m_refusal = tr("The IBAN could not be checked.");
    return std::nullopt;
}

// The fallback serves a call made before a refusal was recorded or after a valid IBAN cleared it.
QString KVIBANTransformer::refusalText() const
{
    return m_refusal.isEmpty() ? tr("This is not a valid IBAN.") : m_refusal;
}

QVariant KVUppercaseTransformer::transformedValue(const QVariant &value) const
{
    return value.isNull() ? QVariant() : QVariant(textOf(value).toUpper());
}

QVariant KVStringTransformer::transformedValue(const QVariant &value) const
{
    return value.isNull() ? QVariant() : QVariant(textOf(value));
}

QVariant KVIntegerNumberTransformer::transformedValue(const QVariant &value) const
{
    return value.isNull() ? QVariant() : QVariant(textOf(value));
}

// Takes the first signed run of digits anywhere in the text: "12 pcs" gives 12. Text without
// digits, null and numbers beyond 64 bits give 0, so this neither refuses nor clears the value.
std::optional<QVariant> KVIntegerNumberTransformer::reverseTransformedValue(const QVariant &value) const
{
    static const QRegularExpression integer(QStringLiteral("[+\\-]?\\d+"));
    const QRegularExpressionMatch m = integer.match(textOf(value));
    return QVariant(m.hasMatch() ? m.captured().toLongLong() : 0LL);
}

QVariant KVYESTransformer::transformedValue(const QVariant &value) const
{
    return truthOf(value);
}

// The opposite of KVYESTransformer for every value; null counts as not true and so gives true
// here.
QVariant KVNOTransformer::transformedValue(const QVariant &value) const
{
    return value.isNull() ? true : !truthOf(value);
}

} // namespace tavrel::uikit
