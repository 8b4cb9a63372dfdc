#pragma once

#include "library/librarysession.h"
#include "library/librarywebserver.h"

#include <memory>


namespace tavrel::web {

// Starts the local web server of an open library: it serves the files of
// the library's live documents, decrypted where the library is sealed.
std::unique_ptr<tavrel::library::LibraryWebServer> startLibraryWebServer(const tavrel::library::SessionLink &library);

} // namespace tavrel::web
