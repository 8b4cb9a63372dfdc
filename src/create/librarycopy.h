#pragma once

#include "create/newlibrary.h"
#include "library/librarysession.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>


namespace tavrel::create {

class StateCreate;

// What the create panel hands over for a copy of the open library.
struct CopyRequest
{
    QString target;
    bool stripHistory = false;
    bool openAfter = false;
    // Stripped copy only.
    bool stripOriginal = false;
    // Full copy only.
    bool repairMode = false;
    // Nothing: the copy is unsealed, whatever the library is.
    std::optional<QString> password;
    // Told on the copying thread as files are copied.
    std::function<void(int done, int total)> progress = {};
    // Told on the main thread once the run has ended, however it ended
    // (before a repair run is queued, which is a run of its own).
    std::function<void()> finished = {};
    // Opens the copy when openAfter asks for it (the shell's opener).
    QzLibraryOpener open = {};
};

// The request a confirmed panel stands for: the password only when the
// panel's encryption switch is on, so the library's own key never carries
// over by itself.
CopyRequest copyRequestFrom(const QString &target, const StateCreate &state);

// Queues the copy on the library's import queue, which holds the library
// weakly (a library closed before the copy starts is not copied). Refused
// at once, with the reason shown, when the place is the library or overlaps
// it or the password is too short: the panel has not cleared the place then.
// False when nothing was queued. Main thread.
bool saveCopy(const tavrel::library::SessionLink &library, const CopyRequest &request);

// One run of a queued copy, on the calling thread. A full copy that fails
// offers to start again in repair mode (which clears what the failed run
// wrote); in repair mode, and for a stripped copy, the failure is shown. A
// stripped copy that failed is neither kept nor opened. What a finished copy
// stepped over, repaired or could not carry is shown; it is opened when asked.
void runCopy(const std::weak_ptr<tavrel::library::LibrarySession> &library, const CopyRequest &request);

// "<name of the library without extension> <appendix>", the name the panel
// proposes for a copy ("Books 2024 Copy").
QString defaultCopyName(const tavrel::library::SessionLink &library);

} // namespace tavrel::create
