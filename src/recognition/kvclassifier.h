#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace tavrel::recognition {

// The content key: the start of a document's first two meaningful lines
// (usually the sender's name and address), normalised so that documents of
// one sender share it. Reads only the document's text.
class KVClassifier
{
public:
    static QString matchingKey(const std::optional<QString> &content);
    // At most one element: the cleaned leading lines.
    static QStringList leadingTextLines(const std::optional<QString> &content);
};

} // namespace tavrel::recognition
