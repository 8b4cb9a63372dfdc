#pragma once

#include "library/librarywebserver.h"

#include <memory>

namespace tavrel::library {
class KVTavrelLibrary;
}

namespace tavrel::web {

// Starts the local web server of an open library: it serves the files of
// the library's live documents, decrypted where the library is sealed.
std::unique_ptr<tavrel::library::LibraryWebServer> startLibraryWebServer(tavrel::library::KVTavrelLibrary &library);

} // namespace tavrel::web
