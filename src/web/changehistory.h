#pragma once

#include "library/librarysession.h"
#include "sync/synchistory.h"

#include <QString>


namespace tavrel::web {

// The change history of one entry of an open library for the history page:
// the entry's lines from every installation's transaction files, with the
// device and its title for each, the entry as it is now, the contacts,
// categories and tags its lines name, and the library's currency and
// revision safety. Never fails: what cannot be read is logged and left
// out. Off the main thread (the record lookups wait for it, so the main
// thread must not wait for this).
tavrel::sync::SyncHistoryInfo loadRawHistory(const QString &uid, const tavrel::library::SessionLink &library);

} // namespace tavrel::web
