#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace tavrel::foundation {

// The translation of key in the application's string table ("Localizable"
// context); the key itself when there is none.
QString qzLocalized(const QString &key);
// As above, but nothing when the table has no translation for key.
std::optional<QString> qzLocalizedOrNothing(const QString &key);
// The form of a counted text (a message with plural forms whose "%n" is the
// count) that fits n in the table's language; without one the key with its
// "%n" filled in.
QString qzLocalizedCount(const QString &key, int n);

// text with every literal occurrence of what replaced by with.
QString qzReplace(const QString &text, const QString &what, const QString &with);

// Words split at white space and line breaks, joined with one blank / nothing.
QString qzCollapsingWhitespace(const QString &text);
QString qzRemovingWhitespace(const QString &text);

// The text as a log shows an optional text: Optional("…") with quotes,
// backslashes and line breaks escaped; cut to 80 characters and "..." when
// longer.
QString qzShortenForLog(const QString &text);

} // namespace tavrel::foundation
