#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace tavrel::model {

// The stored tags text of a record is a JSON object of tag uid → true,
// written by the system's JSON writer. Other tools search that text for
// "\"<uid>\":true", so the compact form is binding.

// The uids whose value is true. Missing text, unreadable text or any shape
// other than an object of booleans gives no uids, silently.
QStringList qzTagUIDsFromJSONText(const std::optional<QString> &text);
// The text with each uid set to true (enabled) or its entry removed; every
// other entry, false ones included, is kept. Unreadable text starts empty.
QString qzTagsJSONTextSetting(const std::optional<QString> &text, const QStringList &uids, bool enabled);
// The text holding exactly these uids; "{}" for none.
QString qzTagsJSONText(const QStringList &uids);
// Each text once, at its first position.
QStringList qzUniqued(const QStringList &texts);

} // namespace tavrel::model
