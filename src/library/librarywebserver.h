#pragma once

#include <QString>

#include <optional>

namespace tavrel::library {

// The local web server of an open library, which hands its documents' files
// to scripting clients. The web layer makes it; the library holds it from
// its first start until it closes.
class LibraryWebServer
{
public:
    virtual ~LibraryWebServer() = default;
    // The port it listens on; nothing when it could not start.
    virtual std::optional<int> port() const = 0;
    // Why it could not start; empty while it listens.
    virtual QString failure() const = 0;
    // The address every handed-out file address starts with (no slash at
    // the end): it carries the token this start answers to.
    virtual QString address() const = 0;
    // Ends listening and waits for the requests in flight.
    virtual void stop() = 0;
};

} // namespace tavrel::library
