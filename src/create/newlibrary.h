#pragma once

#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <vector>

namespace tavrel::foundation {
class QzAlertPresenter;
}

namespace tavrel::create {

class StateCreate;

// The shell's way of opening a library (closing the open one first and
// presenting its own errors), handed to whatever creates one. An empty one
// leaves a created library closed.
using QzLibraryOpener = std::function<void(const QUrl &url)>;

// Writes an empty library at path: the warning text, the info file (sealed
// with the model's password when it asks for encryption) and the first
// transaction holding the settings and the local record; then opens it
// with open, which takes the key of a sealed one without asking for the
// password again.
// The place must be free (the create panel clears it); an item already
// there is refused and left alone. On failure whatever was written goes to
// the Trash (or is removed when it cannot), the error is logged and shown to
// the user through alerts, nothing is opened, and the error text is returned.
// Main thread.
std::optional<QString> createNewLibrary(const QString &path, const StateCreate &state, const QzLibraryOpener &open,
                                        tavrel::foundation::QzAlertPresenter &alerts);

// The two starting records of a new or demo library in their change form:
// the shared settings record, then this device's record.
std::vector<QJsonObject> initialChanges(const StateCreate &state);

// The key itself; a key that is no attribute of the settings (sname) or the
// local record (lname) is logged as "Invalid key name <key>".
QString sname(const QString &key);
QString lname(const QString &key);

// Hands url to open later on the main thread (after the caller's current
// work); does nothing for a location that is no library. Any thread.
void scheduleOpenLibrary(const QUrl &url, QzLibraryOpener open);

// Removes a partly written library: to the Trash, or deleted when the Trash
// refuses it, so that nothing half-written stays at the place.
void qzDiscardPartialLibrary(const QString &path);

} // namespace tavrel::create
