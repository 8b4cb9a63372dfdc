#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>

namespace tavrel::recognition {

// Finds IBANs in free text (also in groups of four and broken over lines) and
// checks them by country length, layout and the MOD 97-10 check digits.
class KVReceiptParserBank
{
public:
    // (text, match location, match length, IBAN without blanks, 0, account "", bank code "")
    using Block = std::function<void(const QString &, qsizetype, qsizetype, const QString &, int, const QString &,
                                     const QString &)>;

    KVReceiptParserBank() = default;

    static bool validateIBAN(const QString &text);

    // Country code -> one class letter per character after the check digits
    // (F digit, A letter or digit, U capital), the table validateIBAN uses.
    // Handed to the feature script so that both sides check alike.
    static QVariantMap countryLayouts();

    // Entries {"iban", "account", "bnc", "valid", "range"} for the valid ones.
    QList<QVariantMap> findBankInfoInText(const QString &text, const Block &block = {}) const;
};

} // namespace tavrel::recognition
