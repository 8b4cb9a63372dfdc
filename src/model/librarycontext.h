#pragma once

#include <memory>
#include <optional>

namespace tavrel::model {

class LibraryAssets;

// The open library as the record model sees it. The library document
// implements it and registers itself while it is open; the model only holds
// it weakly, so a closed library is never kept alive from here.
class LibraryContext
{
public:
    virtual ~LibraryContext() = default;

    // The port of the library's running local web server; nothing while no
    // server runs (not started yet, or starting failed).
    virtual std::optional<int> webServerPort() const = 0;
    // The library's stored files; null when it has no storage.
    virtual LibraryAssets *assets() = 0;
    // The shared setting that makes the payment date a document's
    // significant date; nothing while the settings record is not at hand.
    virtual std::optional<bool> paymentDateSignificant() const = 0;

    // The library last opened and not yet closed, or null (logged as
    // "#lib nil currentLibrary").
    static std::shared_ptr<LibraryContext> currentLibrary();
    static void setCurrentLibrary(const std::shared_ptr<LibraryContext> &library);
    // Clears the current library only when it is this one, so a library that
    // closes late cannot unregister its successor.
    static void clearCurrentLibrary(const LibraryContext *library);
};

} // namespace tavrel::model
