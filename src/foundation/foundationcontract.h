#pragma once

#include "foundation/notificationnames.h"
#include "foundation/pasteboardtypes.h"

#include <QLatin1String>

// The names other programs, other versions and the user's own files rely on:
// the notification names (notificationnames.h) and pasteboard and file types
// (pasteboardtypes.h) the subsystems exchange, and the ones below. Renaming
// one breaks a reader written against it. Prose (messages, log lines nobody
// parses) stays beside its code.
namespace tavrel::foundation::contract {

// The error domain of an error as the user sees it (QzUserError, code 1).
inline constexpr QLatin1String userErrorDomain{"com.quenfold.error"};

// Where the preferences and the logs live, below the XDG config and state
// folders, and the one-member objects the preferences file tags the values
// with that JSON has no kind for.
inline constexpr QLatin1String preferencesFile{"/Tavrel/userdefaults.json"};
inline constexpr QLatin1String logFolder{"/Tavrel/logs"};
inline constexpr QLatin1String preferencesDataTag{"$data"};
inline constexpr QLatin1String preferencesDateTag{"$date"};
inline constexpr QLatin1String preferencesUrlTag{"$url"};
inline constexpr QLatin1String preferencesMapTag{"$map"};

// The preference that switches on what only debug runs do.
inline constexpr QLatin1String debugKey{"Debug"};

} // namespace tavrel::foundation::contract
