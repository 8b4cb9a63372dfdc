#pragma once

#include "sync/syncfilestore.h"

#include <QString>

#include <memory>

namespace synctest {

// A library folder with an info file; returns its root.
QString makeLibrary(const QString &root, const QString &workspaceId = QStringLiteral("ws1"), int apiVersion = 5);

// How an installation reaches its library folder: a plain folder, or the
// library's coordinated storage without or with a key, as the application
// opens it.
enum class LibraryAccess { folder, coordinated, sealed };

inline constexpr const char *kLibraryPassword = "correct horse battery";

// A library folder whose info file the access writes (the storage writes it
// for the coordinated kinds, sealed with kLibraryPassword for sealed);
// returns the root.
QString makeLibrary(const QString &root, LibraryAccess access);

// The engine's file store over a library folder by that access. For the
// coordinated kinds: the storage of the open library (coordinated, with the
// library handle and presenter it needs), unlocked with kLibraryPassword when
// its info file says sealed.
std::unique_ptr<tavrel::sync::SyncFileStore> openLibraryFiles(const QString &root, LibraryAccess access);

} // namespace synctest
