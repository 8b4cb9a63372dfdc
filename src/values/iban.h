#pragma once

#include <QMap>
#include <QString>

#include <optional>

namespace tavrel::values {

// A wrong IBAN in a record redirects payments, so every IBAN is read the
// same way wherever it is typed, found or paid to.

// An IBAN country's form: its length and, for each character after the
// check digits, its class (F a digit, A a letter or digit, U a capital).
struct IbanCountry
{
    int length = 0;
    QString layout;
};

// The countries of the IBAN registry, with their current lengths, and the
// national IBANs of countries outside it, by country code.
const QMap<QString, IbanCountry> &ibanCountries();

// The text without white space (any blank, also the no-break and thin
// spaces copied text carries), in capitals; nothing else is dropped, so a
// text with other marks in it stays no IBAN.
QString compactIban(const QString &text);

// Whether a compact text is an IBAN: the code of a country with IBANs, two
// check digits, the country's length and layout, and MOD 97-10 check digits
// that hold.
bool isIban(const QString &compact);

// The compact IBAN when the text is one; nothing otherwise.
std::optional<QString> checkedIban(const QString &text);

} // namespace tavrel::values
