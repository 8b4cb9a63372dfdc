#pragma once

#include "library/documentreaderror.h"
#include "library/kvtavrellibrary.h"
#include "storage/qzstorageerror.h"

#include <QDateTime>
#include <QMetaObject>
#include <QString>

#include <utility>

namespace tavrel::library {

// Shared by the files of KVTavrelLibrary.

// A save the store refused; the store's own words (e.g. the disk is full)
// tell the user what to mend.
LibraryError saveFailedError(const QString &storeMessage);
// A date as the library's information lines show it, in UTC.
QString dateText(const QDateTime &date);
// A storage failure as the library reports it.
LibraryError storageError(const tavrel::storage::QzStorageException &e);

template <class F>
void KVTavrelLibrary::onMain(F &&f)
{
    QMetaObject::invokeMethod(this, std::forward<F>(f), Qt::QueuedConnection);
}

} // namespace tavrel::library
