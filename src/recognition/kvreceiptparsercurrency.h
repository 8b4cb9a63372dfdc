#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace tavrel::recognition {

// Finds currency codes, local abbreviations and symbols in free text and
// keeps the most frequent code. "$" and "¥" follow the caller's default
// currency when that is a dollar or yen currency. One instance serves one
// search at a time.
class KVReceiptParserCurrency
{
public:
    // (text as passed in, match location, match length, code or nothing)
    using Block = std::function<void(const QString &, qsizetype, qsizetype, const std::optional<QString> &)>;

    KVReceiptParserCurrency() = default;

    // Entries {"currencyCode": code or null} in text order. `ocr` is accepted
    // for callers that pass it; it does not change the result.
    QList<QVariantMap> findInText(const QString &text, bool ocr, const std::optional<QString> &defaultCurrency,
                                  const Block &block = {});

    // Every spelling of a currency this system reads, to its code: the code
    // of every currency the locale data knows, in capitals as it is printed
    // ("PLN"), and lower-cased the names, symbols and local forms ("euro",
    // "€", "fr.", "zł", "₹"). The feature script reads currencies by this
    // same table.
    static const QHash<QString, QString> &spellings();
    // Whether a spelling names its currency wherever it stands. Any other
    // counts only beside an amount, where "ALL" or "TOP" is no word.
    static bool namesCurrencyAnywhere(const QString &spelling);

    const std::optional<QString> &currencyCode() const { return m_currencyCode; }
    void setCurrencyCode(const std::optional<QString> &code) { m_currencyCode = code; }

private:
    std::optional<QString> m_currencyCode;
};

} // namespace tavrel::recognition
