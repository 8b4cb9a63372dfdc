#pragma once

#include "foundation/librarychanges.h"

#include <QString>
#include <QVariant>

#include <utility>
#include <vector>

namespace testsupport {

// What the windows draw again for one saved change set, as each window's own
// rules decide it, named after the view command that once carried each part
// (name, object), in the order those were posted: the records, the tree, the
// badges, the PDF view, the document count, the views, the revision lock,
// the currencies, each renamed tree cell, the table cells.
std::vector<std::pair<QString, QVariant>> viewCommandsOf(const tavrel::foundation::LibraryChanges &changes);

} // namespace testsupport
