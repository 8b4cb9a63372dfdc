#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace tavrel::web {

// The HTTP component's server with the program keeping its connections: a
// connection takes a worker only while a request whose head has arrived in
// full is answered. Before that, and between the requests of a kept-alive
// connection, it waits in one poll together with all others, so a client
// that sends slowly or keeps many connections open holds no worker from the
// rest. The component still parses, routes and writes each request.
class GatedHttpServer final : public httplib::Server
{
public:
    struct Limits
    {
        // From a request's first byte to the end of its head (and of a
        // body, should one come); a fresh connection has this long for it.
        std::chrono::milliseconds requestTime{5000};
        // How long a connection may wait idle for its next request.
        std::chrono::milliseconds keepAlive{5000};
        // How long one write of an answer may wait for the client to read.
        std::chrono::milliseconds writeTime{10000};
        std::size_t requestsPerConnection = 100;
        // Open connections of one peer address; a new one beyond it takes
        // the place of the peer's longest idle one, or is turned away.
        std::size_t connectionsPerClient = 256;
        std::size_t headBytes = 16 * 1024;
        int workers = 4;
    };

    // The component refuses a Range header it cannot parse (another unit,
    // no numbers, a number past 64 bits) with 416 before any handler runs,
    // where HTTP has a server ignore it and answer the whole body. So a
    // request reaches it with its Range header under this name instead, for
    // the handler to read; a header of this name the client sent is dropped.
    static constexpr const char *rangeHeader = "Tavrel-Range";

    explicit GatedHttpServer(Limits limits);
    GatedHttpServer() : GatedHttpServer(Limits{}) {}
    ~GatedHttpServer() override;

    // Runs on each parsed request before it is routed.
    void setRequestSetup(std::function<void(httplib::Request &)> setup) { m_setup = std::move(setup); }

    // Once the component's server has stopped: cuts off the connections
    // still open and ends the threads. Also done when the object goes.
    void closeConnections();

private:
    struct Connection;
    using Clock = std::chrono::steady_clock;

    bool process_and_close_socket(socket_t sock) override;
    void gate();
    void work();
    // Reads what the connection has; false once it is to be closed.
    bool take(Connection &connection, Clock::time_point now);
    bool headArrived(const Connection &connection) const;
    void answerOne(Connection &connection, bool &keep);
    void closeLocked(std::unique_ptr<Connection> connection);
    void wake();

    const Limits m_limits;
    std::function<void(httplib::Request &)> m_setup;
    int m_wake = -1;

    std::mutex m_lock;
    std::condition_variable m_readyChanged;
    bool m_closing = false;
    bool m_closed = false;
    std::vector<std::unique_ptr<Connection>> m_arriving; // accepted or handed back, not yet polled
    std::vector<std::unique_ptr<Connection>> m_waiting; // the gate's own
    std::deque<std::unique_ptr<Connection>> m_ready; // a whole head read, for a worker
    std::set<int> m_busy; // being answered
    std::map<std::string, std::size_t> m_perClient;

    std::thread m_gate;
    std::vector<std::thread> m_workers;
};

} // namespace tavrel::web
