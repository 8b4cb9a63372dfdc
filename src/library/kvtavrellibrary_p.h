#pragma once

#include "library/documentreaderror.h"

#include <QDateTime>
#include <QString>

namespace tavrel::library {

// Shared by the files of KVTavrelLibrary.

// A save the store refused; the store's own words (e.g. the disk is full)
// tell the user what to mend.
LibraryError saveFailedError(const QString &storeMessage);
// A date as the library's information lines show it, in UTC.
QString dateText(const QDateTime &date);

} // namespace tavrel::library
