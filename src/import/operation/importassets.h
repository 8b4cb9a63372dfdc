#pragma once

#include "library/librarysession.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace tavrel::import {

// Whether the library's folder takes files: a library on a read-only mount
// (or not writable by this user) refuses every import with its own message.
bool libraryIsWritable(const tavrel::library::LibrarySession &library);

// A stored asset read back through the library's storage (unsealed when
// the library has a key), only when its bytes match the URL's checksum.
std::optional<QByteArray> readStoredAsset(const tavrel::library::LibrarySession &library, const QString &assetUrl);
std::optional<QByteArray> readStoredAsset(const tavrel::library::SessionLink &library, const QString &assetUrl);

// Moves an imported source file to the trash, else into ".TavrelTrash"
// beside it. Main thread.
void moveSourceToTrash(const QString &path);

} // namespace tavrel::import
