#pragma once

#include <QHash>
#include <QString>

#include <optional>

namespace tavrel::foundation {

// Common spellings of currencies that are no code ("euro", "€", "sfr", "dm",
// "au$" …), lower-cased, to the code they stand for. Typed input and
// recognised text both read currencies by this one table.
const QHash<QString, QString> &qzCurrencyAliases();
// The code of a trimmed, lower-cased spelling; nothing for one not in the table.
std::optional<QString> qzCurrencyAliasCode(const QString &lowerSpelling);

} // namespace tavrel::foundation
