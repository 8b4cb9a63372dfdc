#pragma once

#include <QDate>
#include <QList>
#include <QString>

#include <functional>

namespace tavrel::recognition {

// Finds calendar dates in free text (receipts and invoices in German,
// English, French, Spanish, Italian and Dutch). Results are in text order,
// which the short-date transformer relies on when it takes the first one.
class KVReceiptParserDate
{
public:
    // (text as passed in, match location, match length in UTF-16 units, date)
    using Block = std::function<void(const QString &, qsizetype, qsizetype, const QDate &)>;

    KVReceiptParserDate() = default;

    // modeUSA: slash dates are read month first.
    QList<QDate> findDatesInText(const QString &text, bool modeUSA, const Block &block = {}) const;

    // Completes a year of at most two digits into the hundred years that end
    // one year after currentYear; larger years pass unchanged.
    static int completeYear(int year, int currentYear);
};

} // namespace tavrel::recognition
