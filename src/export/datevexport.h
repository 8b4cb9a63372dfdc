#pragma once

#include "foundation/decimal.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace tavrel::model {
class DocumentSchema;
}

namespace tavrel::exports {

// What the DATEV archive takes of one document, read on the main thread.
struct DatevDocument
{
    QString uid;
    QString name;
    QString title;
    std::optional<tavrel::foundation::Decimal> gross;
    QDate date;
    bool credit = false;
    bool hasFile = false;
    QString currencyCode; // empty when the document has none
    QString defaultCurrencyCode;
    QString iban;
    QString contactTitle;
    // Tax amount per rate in percent, as stored.
    std::vector<std::pair<tavrel::foundation::Decimal, tavrel::foundation::Decimal>> taxDetails;
    // The document's PDF; nothing when it cannot be read. Called on the
    // writer's thread.
    std::function<std::optional<QByteArray>()> pdf;
};

DatevDocument datevDocument(const tavrel::model::DocumentSchema &doc);

// The invoice number DATEV takes: the characters the format allows
// (letters a–z, A–Z, digits and $ & % * + - /) of the first of reference,
// title and uid that is not empty, at most 12 of them; nothing when none is
// left.
std::optional<QString> datevInvoiceId(const QString &name, const QString &title, const QString &uid);

// One booking line: gross amount and tax rate (none for the untaxed rest).
struct DatevLedgerLine
{
    tavrel::foundation::Decimal amount;
    std::optional<tavrel::foundation::Decimal> rate;
};
// The gross split by tax rate, lowest rate first, in exact decimals: each
// rate's gross from its tax, the last one taking up what rounding leaves
// (never more than what is left), then an untaxed rest when one remains.
QList<DatevLedgerLine> datevLedgerLines(const DatevDocument &doc);

// What a ledger names as its generator: the program's name, its version
// and, in parentheses, its build number ("0" for a build stamped with none).
QString datevGeneratorInfo();

struct DatevOptions
{
    QString generatingSystem = QStringLiteral("Tavrel");
    QString generatorInfo = QStringLiteral("Tavrel");
    QDateTime now = QDateTime::currentDateTime();
    std::function<bool()> shouldStop;
    std::function<void()> documentDone;
};

// Writes the ZIP archive: per document its PDF and ledger XML under one
// fresh 14-character base name, and document.xml listing them. Documents
// without gross, with a gross of 0, without date or without PDF are left
// out. False with *error when any step failed; the archive is then removed.
bool writeDatevArchive(const QList<DatevDocument> &docs, const QString &zipPath, const DatevOptions &options,
                       QString *error);

} // namespace tavrel::exports
