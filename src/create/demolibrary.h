#pragma once

#include "library/librarysession.h"

#include <QString>

#include <optional>

namespace tavrel::foundation {
class QzAlertPresenter;
}

namespace tavrel::create {

class StateCreate;

// The key of the settings line of a demo library's first transaction that
// marks it as one. Only that transaction (sealed with the library's key when
// the library is sealed, tied to the info file by its chain) lets a
// "fake.json" at the root draw document files at the first opening; a file
// of that name dropped into any other library is passed over.
inline constexpr const char *kDemoMarkerKey = "demoLibrary";

// Writes a demo library at path: the warning text, the info file (sealed
// with the model's password when encryption is on), one first transaction
// with the two starting records (the settings one marked as a demo) and the
// sample records the demo script makes for the model's count, currency and
// tax rates, and "fake.json" with the script's result for the first opening,
// which takes the key of a sealed one without asking for the password again.
// The place must be free. On failure nothing stays at the place, the error
// is logged, shown through alerts, and returned. Any thread.
std::optional<QString> generateDemoLibrary(const QString &path, const StateCreate &state,
                                           tavrel::foundation::QzAlertPresenter &alerts);

// The first opening of a demo library: each invoice of its "fake.json"
// becomes one operation on the (still suspended) import queue that draws the
// invoice's PDF and stores it as its document's file, for documents that
// have none; the file is then removed. In a library whose first transaction
// does not mark it as a demo the file is left alone. Main thread; installed
// as the libraries' pending-content step.
void processPendingDemoContent(const tavrel::library::SessionLink &library);

} // namespace tavrel::create
