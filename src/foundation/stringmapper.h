#pragma once

#include <QHash>
#include <QString>

#include <utility>
#include <vector>

namespace tavrel::foundation {

// A two-way name map between the names used inside the program and the names
// written into files. Filled once, then only read.
class QZStringMapper
{
public:
    // For each pair in order: internal -> external and external -> internal;
    // a later pair with the same key replaces the earlier entry of that map.
    explicit QZStringMapper(const std::vector<std::pair<QString, QString>> &pairs);

    // A name without an entry comes back unchanged.
    QString toExternal(const QString &internal) const { return intToExtDict.value(internal, internal); }
    QString toInternal(const QString &external) const { return extToIntDict.value(external, external); }

    QHash<QString, QString> intToExtDict;
    QHash<QString, QString> extToIntDict;
};

} // namespace tavrel::foundation
