/*
 * Declares the kit's transformers for dates, decimals and amounts, IBANs, plain text and booleans.
 * Families share their work in a base and vary it through small hooks: the date forms with typed
 * input share one parser and differ in format(), while the decimal ones build on formatDecimal()
 * and fractionDigits(). A class that takes typed text returns true from
 * allowsReverseTransformation() and overrides reverseTransformedValue(), or inherits both. Each
 * name() must equal the class's key in the factory table that make() reads.
 */
#pragma once

#include "uikit/valuetransformer.h"

#include "foundation/decimal.h"

namespace tavrel::uikit {

// Display only: a relative word cannot be typed back through this class, though the short and long
// forms do read "today" and its neighbours.
class KVRelativeDateTransformer : public ValueTransformer
{
public:
    QString name() const override { return QStringLiteral("KVRelativeDateTransformer"); }
    QVariant transformedValue(const QVariant &value) const override;
};

// Typed text becomes the start of a local day, so a time of day is not read from it.
class KVShortDateTransformer : public ValueTransformer
{
public:
    QString name() const override { return QStringLiteral("KVShortDateTransformer"); }
    QVariant transformedValue(const QVariant &value) const override;
    bool allowsReverseTransformation() const override { return true; }
    std::optional<QVariant> reverseTransformedValue(const QVariant &value) const override;
    QString refusalText() const override;

    // Typed date parsing; nullopt for a date whose day or month is out of
    // range. Text in no typed form goes to the services' date finder.
    static std::optional<QDateTime> parseTypedDate(const QString &text, const QDate &today, bool monthFirst,
                                                   bool *outOfRange = nullptr, const KitServices &services = {});

protected:
    // Called with a valid date-time in local time, since transformedValue() has already answered
    // empty text for the rest. An override chooses the form alone.
    virtual QString format(const QDateTime &date) const;
};

// Inherits parsing and refusals from the short form; the shown text differs and includes the time
// of day.
class KVLongDateTransformer : public KVShortDateTransformer
{
public:
    QString name() const override { return QStringLiteral("KVLongDateTransformer"); }

protected:
    QString format(const QDateTime &date) const override;
};

class KVDecimalTransformer : public ValueTransformer
{
public:
    QString name() const override { return QStringLiteral("KVDecimalTransformer"); }
    QVariant transformedValue(const QVariant &value) const override;
    bool allowsReverseTransformation() const override { return true; }
    std::optional<QVariant> reverseTransformedValue(const QVariant &value) const override;

    // For stored values, not typed text, as it takes no locale. nullopt covers both null and
    // values that cannot be converted.
    static std::optional<tavrel::foundation::Decimal> decimalOf(const QVariant &value);

protected:
    // Bears on display alone. The reverse does not read it, so overriding it does not limit what
    // can be typed.
    virtual int fractionDigits() const { return 2; }
    QString formatDecimal(const QVariant &value) const;
};

class KVExchangeTransformer : public KVDecimalTransformer
{
public:
    QString name() const override { return QStringLiteral("KVExchangeTransformer"); }

protected:
    int fractionDigits() const override { return 5; }
};

// Behaves as KVDecimalTransformer under its own name, and serves as base for the two amount forms
// with a currency.
class KVAmountTransformer : public KVDecimalTransformer
{
public:
    QString name() const override { return QStringLiteral("KVAmountTransformer"); }
};

// Reverse: {"value": amount, "currencyCode": code} when the text names a currency.
class KVAmountMagicTransformer : public KVAmountTransformer
{
public:
    QString name() const override { return QStringLiteral("KVAmountMagicTransformer"); }
    QVariant transformedValue(const QVariant &value) const override;
    std::optional<QVariant> reverseTransformedValue(const QVariant &value) const override;
};

// Typed text goes through the inherited decimal reverse, which returns a bare Decimal without a
// currency code.
class KVAmountDefaultCurrencyTransformer : public KVAmountTransformer
{
public:
    QString name() const override { return QStringLiteral("KVAmountDefaultCurrencyTransformer"); }
    QVariant transformedValue(const QVariant &value) const override;
};

// Stored fractions shown as percentages: 0.19 is "19.00%"; typed "19" is 0.19.
class KVPercentTransformer : public KVDecimalTransformer
{
public:
    QString name() const override { return QStringLiteral("KVPercentTransformer"); }
    QVariant transformedValue(const QVariant &value) const override;
    std::optional<QVariant> reverseTransformedValue(const QVariant &value) const override;
};

// Upper case without blanks (values::compactIban). Reverse refuses an IBAN
// that holds marks other than letters and digits, fails the check, or whose
// check could not run; the empty text is accepted (no IBAN).
class KVIBANTransformer : public ValueTransformer
{
public:
    QString name() const override { return QStringLiteral("KVIBANTransformer"); }
    QVariant transformedValue(const QVariant &value) const override;
    bool allowsReverseTransformation() const override { return true; }
    std::optional<QVariant> reverseTransformedValue(const QVariant &value) const override;
    QString refusalText() const override;

    // Both directions use it, so shown and stored text have the same form. It does not check the
    // IBAN.
    static QString normalized(const QVariant &value);

private:
    // Mutable because the const reverse records the reason here. It describes the latest refusal
    // of this instance, so read refusalText() right after a nullopt, before the next conversion.
    mutable QString m_refusal;
};

// One way: the stored value keeps its case, and null stays null instead of becoming empty text.
class KVUppercaseTransformer : public ValueTransformer
{
public:
    QString name() const override { return QStringLiteral("KVUppercaseTransformer"); }
    QVariant transformedValue(const QVariant &value) const override;
};

class KVStringTransformer : public ValueTransformer
{
public:
    QString name() const override { return QStringLiteral("KVStringTransformer"); }
    QVariant transformedValue(const QVariant &value) const override;
};

// The directions are not symmetric: the stored value is shown as its text unchanged, while typed
// text always becomes a 64-bit integer.
class KVIntegerNumberTransformer : public ValueTransformer
{
public:
    QString name() const override { return QStringLiteral("KVIntegerNumberTransformer"); }
    QVariant transformedValue(const QVariant &value) const override;
    bool allowsReverseTransformation() const override { return true; }
    std::optional<QVariant> reverseTransformedValue(const QVariant &value) const override;
};

// Yields a bool instead of text, and false for null.
class KVYESTransformer : public ValueTransformer
{
public:
    QString name() const override { return QStringLiteral("KVYESTransformer"); }
    QVariant transformedValue(const QVariant &value) const override;
};

class KVNOTransformer : public ValueTransformer
{
public:
    QString name() const override { return QStringLiteral("KVNOTransformer"); }
    QVariant transformedValue(const QVariant &value) const override;
};

// The text form of any value ("" never for null: null stays null).
QString textOf(const QVariant &value);
// Both boolean transformers rest on this, so a change to its rules alters the two together.
bool truthOf(const QVariant &value);

} // namespace tavrel::uikit
