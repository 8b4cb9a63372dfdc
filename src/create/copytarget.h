#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace tavrel::create {

// Why a copy of the library at sourceRoot cannot be written at target, or
// nothing when it can. Refused: the library itself, a place inside it and a
// folder that holds it, each also when reached through a link, because the
// place is emptied (moved to the Trash) before the copy is written there.
std::optional<QString> copyTargetRefusal(const QString &sourceRoot, const QString &target);

// How far a copy has come: items done of all items, told on the copying
// thread after each file (the total is known once the library was read).
using CopyProgress = std::function<void(int done, int total)>;

// The first reason a copy of sourceRoot cannot be written at target with
// that password (nothing: a plain copy; one shorter than the sealed
// libraries' minimum is refused), or nothing when it can.
std::optional<QString> copyRefusal(const QString &sourceRoot, const QString &target,
                                   const std::optional<QString> &password);

// Makes target ready to receive a new library: created when absent, taken as
// it is when it is an empty folder. Anything else is refused (with the reason
// in *error), so that removing a failed copy can only remove what it wrote.
// *created tells whether the folder was made here.
bool prepareEmptyTarget(const QString &target, bool *created, QString *error);

// Removes what a failed copy wrote at target: the whole folder when it was
// made for the copy, else only its content.
void removeWrittenTarget(const QString &target, bool created);

} // namespace tavrel::create
