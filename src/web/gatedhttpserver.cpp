/*
 * Keeps accepted sockets in lists and lends them to worker threads one whole request at a time.
 * The component hands a socket in through m_arriving; the gate thread counts it against its peer,
 * polls it in m_waiting until the head's blank line is there, and moves it to m_ready. A worker
 * answers that one request and either closes the connection or returns it through m_arriving.
 * m_lock guards the lists, the counts and the closing flags, but is released while the gate polls
 * and while a worker answers.
 */
#include "web/gatedhttpserver.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

namespace tavrel::web {

// Owned by one list or one worker at a time, so a worker may change it without the lock. Dropping
// the object does not close fd; closeLocked does that and corrects the peer's count.
struct GatedHttpServer::Connection
{
    int fd = -1;
    std::string peer;
    // Read from the socket but not yet taken by a request.
    std::string buffer;
    // While idle, the end of the wait for a first byte; after that, the end of the time for the
    // head.
    Clock::time_point deadline;
    // No byte of its next request has come yet.
    bool idle = true;
    // Not yet counted against its peer's connections.
    bool fresh = true;
    std::size_t answered = 0;
};

namespace {

using Clock = std::chrono::steady_clock;

// Rounds up: with 0.4 ms left a result of 0 would make poll return at once, again and again, until
// the deadline had passed. The gate compares the deadline itself after waking, so the cap of a
// minute only costs it another round.
int millisecondsUntil(Clock::time_point deadline, Clock::time_point now)
{
    if (deadline <= now)
        return 0;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
    return int(std::min<std::int64_t>(left, 60'000));
}

// A hang-up or socket error also counts as ready, so the recv or send that follows meets the
// failure itself.
bool waitFor(int fd, short events, int milliseconds)
{
    pollfd polled{fd, events, 0};
    for (;;) {
        const int ready = ::poll(&polled, 1, milliseconds);
        if (ready >= 0)
            return ready > 0;
        if (errno != EINTR)
            return false;
    }
}

void addressOf(const sockaddr_storage &address, std::string &ip, int &port)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto &v4 = reinterpret_cast<const sockaddr_in &>(address);
        ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
        port = ntohs(v4.sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto &v6 = reinterpret_cast<const sockaddr_in6 &>(address);
        ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
        port = ntohs(v6.sin6_port);
    } else {
        port = 0;
    }
    ip = text;
}

// The address of either end of the connection.
void endOf(int fd, bool peer, std::string &ip, int &port)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    // Cleared first, so a socket whose name cannot be read gives an empty address and port 0.
    port = 0;
    ip.clear();
    const int named = peer ? ::getpeername(fd, reinterpret_cast<sockaddr *>(&address), &length)
                           : ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    if (named == 0)
        addressOf(address, ip, port);
}

std::string peerOf(int fd)
{
    std::string ip;
    int port = 0;
    endOf(fd, true, ip, port);
    return ip;
}

// One request's reading and writing: what the gate read ahead first, then
// the socket, the reading bounded by the request's deadline and each write
// by the time a client has to take the answer.
class ConnectionStream final : public httplib::Stream
{
public:
    ConnectionStream(int fd, std::string readAhead, Clock::time_point readDeadline, std::chrono::milliseconds writeTime)
        : m_fd(fd), m_buffer(std::move(readAhead)), m_readDeadline(readDeadline), m_writeTime(int(writeTime.count()))
    {
    }

    bool is_readable() const override
    {
        // Bytes read ahead are no longer in the socket, so polling alone would wait for data that
        // is already here.
        return m_offset < m_buffer.size() || waitFor(m_fd, POLLIN, millisecondsUntil(m_readDeadline, Clock::now()));
    }
    bool is_writable() const override { return waitFor(m_fd, POLLOUT, m_writeTime); }

    ssize_t read(char *ptr, size_t size) override
    {
        // Hands out the read-ahead alone, even if that is less than asked for; the socket is read
        // only by a later call, once the buffer is used up.
        if (m_offset < m_buffer.size()) {
            const std::size_t taken = std::min(size, m_buffer.size() - m_offset);
            std::memcpy(ptr, m_buffer.data() + m_offset, taken);
            m_offset += taken;
            return ssize_t(taken);
        }
        for (;;) {
            const ssize_t got = ::recv(m_fd, ptr, size, 0);
            if (got >= 0)
                return got;
            if (errno == EINTR)
                continue;
            // The socket does not block, so an empty one is waited for here. Past the deadline the
            // wait is 0 ms and the read fails.
            if ((errno != EAGAIN && errno != EWOULDBLOCK)
                || !waitFor(m_fd, POLLIN, millisecondsUntil(m_readDeadline, Clock::now())))
                return -1;
        }
    }

    // All of it or a failure: the component writes its status line once.
    ssize_t write(const char *ptr, size_t size) override
    {
        std::size_t written = 0;
        while (written < size) {
            // Without MSG_NOSIGNAL, writing to a client that has gone would raise SIGPIPE, which
            // by default ends the process.
            const ssize_t sent = ::send(m_fd, ptr + written, size - written, MSG_NOSIGNAL);
            if (sent > 0) {
                written += std::size_t(sent);
                continue;
            }
            if (sent < 0 && errno == EINTR)
                continue;
            // The write time starts again with each wait, so a long answer may take longer in all
            // as long as the client keeps reading.
            if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitFor(m_fd, POLLOUT, m_writeTime))
                continue;
            return -1;
        }
        return ssize_t(size);
    }

    void get_remote_ip_and_port(std::string &ip, int &port) const override { endOf(m_fd, true, ip, port); }
    void get_local_ip_and_port(std::string &ip, int &port) const override { endOf(m_fd, false, ip, port); }
    socket_t socket() const override { return m_fd; }

    // What came after the request: the start of a pipelined next one.
    std::string leftover() const { return m_buffer.substr(m_offset); }

private:
    int m_fd;
    std::string m_buffer;
    std::size_t m_offset = 0;
    Clock::time_point m_readDeadline;
    int m_writeTime;
};

// The name is the first length characters of the line. Comparing lengths first keeps std::equal
// inside the line, and the casts matter because tolower is undefined for negative char values.
bool sameName(std::string_view line, std::size_t length, std::string_view name)
{
    return length == name.size()
           && std::equal(name.begin(), name.end(), line.begin(), [](char wanted, char given) {
                  return std::tolower(static_cast<unsigned char>(wanted)) == std::tolower(static_cast<unsigned char>(given));
              });
}

// The head of the request that starts the buffer, its Range header renamed
// (see rangeHeader) and any header already of that name left out, with the
// lines that continue it. The rest of the buffer stays as it came.
void hideRangeHeader(std::string &buffer, std::string_view hidden)
{
    const std::size_t headEnd = buffer.find("\r\n\r\n");
    if (headEnd == std::string::npos)
        return;
    // Keeps the last header's line end but not the blank line. For "GET /a HTTP/1.1\r\nRange:
    // x\r\n\r\n" headEnd is 25, the view has 27 bytes, and the walk over the headers starts at 17,
    // after the request line.
    const std::string_view head(buffer.data(), headEnd + 2);
    std::size_t at = head.find('\n');
    if (at == std::string_view::npos)
        return;
    ++at;
    std::string rewritten(head.substr(0, at));
    bool changed = false;
    bool dropping = false;
    while (at < head.size()) {
        std::size_t end = head.find('\n', at);
        end = end == std::string_view::npos ? head.size() : end + 1;
        const std::string_view line = head.substr(at, end - at);
        at = end;
        // A line starting with a blank continues the header before it, so it shares that header's
        // fate: kept after a renamed Range, left out after a dropped header.
        if (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
            if (!dropping)
                rewritten.append(line);
            continue;
        }
        dropping = false;
        const std::size_t colon = line.find(':');
        if (colon != std::string_view::npos && sameName(line, colon, hidden)) {
            dropping = changed = true;
        } else if (colon != std::string_view::npos && sameName(line, colon, "Range")) {
            // From the colon on, the line is copied as it came: "Range: bytes=0-9" becomes
            // "Tavrel-Range: bytes=0-9".
            rewritten.append(hidden).append(line.substr(colon));
            changed = true;
        } else {
            rewritten.append(line);
        }
    }
    // The views point into buffer, so it is replaced only after the walk. A pipelined request
    // behind this one is left alone until its own turn.
    if (changed)
        buffer = rewritten + buffer.substr(headEnd + 2);
}

} // namespace

GatedHttpServer::GatedHttpServer(Limits limits) : m_limits(limits)
{
    // The component's own queue only hands accepted sockets over.
    new_task_queue = [] { return new httplib::ThreadPool(1); };
    // Must exist before the gate thread starts, which polls it. Non-blocking, so neither wake()
    // nor the gate's read can stall while holding the lock.
    m_wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    m_gate = std::thread([this] { gate(); });
    for (int i = 0; i < std::max(1, m_limits.workers); ++i)
        m_workers.emplace_back([this] { work(); });
}

// The threads use the members, and destroying a std::thread that is still joinable ends the
// process, so they are joined first.
GatedHttpServer::~GatedHttpServer() { closeConnections(); }

void GatedHttpServer::closeConnections()
{
    {
        std::lock_guard guard(m_lock);
        if (m_closed)
            return;
        // Set under the lock so that a worker cannot check its condition, miss the change and then
        // sleep through the notification.
        m_closing = true;
        // A worker writing to a client that does not read ends at once.
        for (int fd : m_busy)
            ::shutdown(fd, SHUT_RDWR);
    }
    // The lock is free again here: the gate and the workers need it to leave their loops, and
    // joining them while holding it would hang.
    wake();
    m_readyChanged.notify_all();
    if (m_gate.joinable())
        m_gate.join();
    for (std::thread &worker : m_workers)
        if (worker.joinable())
            worker.join();
    // With the threads joined, what is left in the lists has no other user. A socket accepted
    // later sees m_closing and is closed at once.
    std::lock_guard guard(m_lock);
    for (auto *list : {&m_arriving, &m_waiting})
        for (std::unique_ptr<Connection> &connection : std::exchange(*list, {}))
            closeLocked(std::move(connection));
    for (std::unique_ptr<Connection> &connection : std::exchange(m_ready, {}))
        closeLocked(std::move(connection));
    if (m_wake >= 0)
        ::close(m_wake);
    m_wake = -1;
    m_closed = true;
}

bool GatedHttpServer::process_and_close_socket(socket_t sock)
{
    ::fcntl(sock, F_SETFL, ::fcntl(sock, F_GETFL) | O_NONBLOCK);
    // An answer goes out as its head and then its body: without this the
    // body of a kept-alive connection waits for the client's delayed ack.
    const int yes = 1;
    ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    auto connection = std::make_unique<Connection>();
    connection->fd = sock;
    // Read once and kept, because a socket whose peer has gone may no longer name it, and
    // closeLocked needs the same key to lower the count.
    connection->peer = peerOf(sock);
    connection->deadline = Clock::now() + m_limits.requestTime;
    {
        std::lock_guard guard(m_lock);
        if (m_closing) {
            ::close(sock);
            return false;
        }
        m_arriving.push_back(std::move(connection));
    }
    wake();
    return true;
}

void GatedHttpServer::wake()
{
    // An eventfd adds up what is written, so several wakes before the gate's next read end in a
    // single round.
    const std::uint64_t one = 1;
    if (m_wake >= 0) {
        [[maybe_unused]] const ssize_t written = ::write(m_wake, &one, sizeof one);
    }
}

bool GatedHttpServer::headArrived(const Connection &connection) const
{
    return connection.buffer.find("\r\n\r\n") != std::string::npos;
}

// Needs m_lock, as it changes m_perClient. A fresh connection was never counted, so it lowers
// nothing; a count that reaches 0 is erased so the map does not keep every address ever seen.
void GatedHttpServer::closeLocked(std::unique_ptr<Connection> connection)
{
    if (!connection)
        return;
    ::close(connection->fd);
    if (!connection->fresh) {
        const auto counted = m_perClient.find(connection->peer);
        if (counted != m_perClient.end() && --counted->second == 0)
            m_perClient.erase(counted);
    }
}

// Runs with m_lock held, which is short because the socket does not block. It reads until the head
// is whole or the socket is empty; true without a whole head means keep waiting.
bool GatedHttpServer::take(Connection &connection, Clock::time_point now)
{
    char chunk[4096];
    for (;;) {
        const ssize_t got = ::recv(connection.fd, chunk, sizeof chunk, 0);
        if (got > 0) {
            // Only the first byte sets the deadline. Later ones do not extend it, so sending a
            // byte at a time wins no extra time.
            if (connection.idle) {
                connection.idle = false;
                connection.deadline = now + m_limits.requestTime;
            }
            connection.buffer.append(chunk, std::size_t(got));
            // Tested before the size, so a chunk that completes the head is accepted even if it
            // passes the limit. With 16384 bytes allowed, four full chunks of 4096 still wait; a
            // fifth without the head's end closes the connection.
            if (headArrived(connection))
                return true;
            if (connection.buffer.size() > m_limits.headBytes)
                return false;
            continue;
        }
        if (got == 0)
            return false;
        if (errno == EINTR)
            continue;
        return errno == EAGAIN || errno == EWOULDBLOCK;
    }
}

void GatedHttpServer::gate()
{
    std::vector<pollfd> polled;
    std::unique_lock lock(m_lock);
    while (!m_closing) {
        Clock::time_point now = Clock::now();
        bool readied = false;
        for (std::unique_ptr<Connection> &arrived : std::exchange(m_arriving, {})) {
            if (arrived->fresh) {
                arrived->fresh = false;
                // With a limit of 256, the 257th connection makes the count 257; closing an idle
                // one brings it back to 256.
                if (++m_perClient[arrived->peer] > m_limits.connectionsPerClient) {
                    // The peer's longest idle connection makes room; when
                    // all of them are in a request, the new one is refused.
                    auto oldest = m_waiting.end();
                    for (auto it = m_waiting.begin(); it != m_waiting.end(); ++it)
                        if ((*it)->idle && (*it)->peer == arrived->peer
                            && (oldest == m_waiting.end() || (*it)->deadline < (*oldest)->deadline))
                            oldest = it;
                    if (oldest != m_waiting.end()) {
                        closeLocked(std::move(*oldest));
                        m_waiting.erase(oldest);
                    } else {
                        static const char busy[] = "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\n"
                                                   "Connection: close\r\n\r\n";
                        [[maybe_unused]] const ssize_t sent
                            = ::send(arrived->fd, busy, sizeof busy - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
                        // No longer fresh, so this also takes back the count just added.
                        closeLocked(std::move(arrived));
                        continue;
                    }
                }
            }
            // A connection handed back may already hold a whole pipelined request. Those bytes
            // have left the socket, so poll would not report them.
            if (headArrived(*arrived)) {
                m_ready.push_back(std::move(arrived));
                readied = true;
            } else {
                m_waiting.push_back(std::move(arrived));
            }
        }
        if (readied)
            m_readyChanged.notify_all();

        // Slot 0 is the eventfd, so the connection at m_waiting[i] has slot i + 1; the loop after
        // the poll relies on this order.
        polled.assign(1, pollfd{m_wake, POLLIN, 0});
        int timeout = 60'000;
        for (const std::unique_ptr<Connection> &waiting : m_waiting) {
            polled.push_back(pollfd{waiting->fd, POLLIN, 0});
            timeout = std::min(timeout, millisecondsUntil(waiting->deadline, now));
        }
        // While the lock is free the others only add to m_arriving, so m_waiting still matches the
        // polled slots afterwards.
        lock.unlock();
        const int ready = ::poll(polled.data(), nfds_t(polled.size()), timeout);
        lock.lock();
        if (ready < 0 && errno != EINTR)
            break;
        if (polled[0].revents) {
            std::uint64_t count = 0;
            // Resets the counter; otherwise the next poll would return at once.
            [[maybe_unused]] const ssize_t read = ::read(m_wake, &count, sizeof count);
        }
        now = Clock::now();
        readied = false;
        std::vector<std::unique_ptr<Connection>> still;
        still.reserve(m_waiting.size());
        for (std::size_t i = 0; i < m_waiting.size(); ++i) {
            std::unique_ptr<Connection> &connection = m_waiting[i];
            const bool readable = ready > 0 && polled[i + 1].revents != 0;
            // Reading comes before the deadline check, so a head completed just as time runs out
            // is still answered.
            if (readable && !take(*connection, now)) {
                closeLocked(std::move(connection));
            } else if (headArrived(*connection)) {
                m_ready.push_back(std::move(connection));
                readied = true;
            } else if (now >= connection->deadline) {
                // Too slow with its request, or idle for too long.
                closeLocked(std::move(connection));
            } else {
                still.push_back(std::move(connection));
            }
        }
        m_waiting = std::move(still);
        if (readied)
            m_readyChanged.notify_all();
    }
}

void GatedHttpServer::work()
{
    std::unique_lock lock(m_lock);
    for (;;) {
        m_readyChanged.wait(lock, [this] { return m_closing || !m_ready.empty(); });
        if (m_closing)
            return;
        std::unique_ptr<Connection> connection = std::move(m_ready.front());
        m_ready.pop_front();
        // Entered before the lock is released, so closeConnections can shut the socket down during
        // the answer. It is removed before the close, as the system may then give the number to
        // another socket.
        m_busy.insert(connection->fd);
        lock.unlock();
        bool keep = false;
        answerOne(*connection, keep);
        lock.lock();
        m_busy.erase(connection->fd);
        if (keep && !m_closing) {
            // Goes through m_arriving, not m_waiting, whose order the gate may be relying on in
            // its poll.
            m_arriving.push_back(std::move(connection));
            wake();
        } else {
            closeLocked(std::move(connection));
        }
    }
}

void GatedHttpServer::answerOne(Connection &connection, bool &keep)
{
    // Counts the request about to be answered: with a limit of 100, the 100th is the last.
    const bool last = ++connection.answered >= m_limits.requestsPerConnection;
    hideRangeHeader(connection.buffer, rangeHeader);
    ConnectionStream stream(connection.fd, std::move(connection.buffer), Clock::now() + m_limits.requestTime,
                            m_limits.writeTime);
    bool closed = false;
    bool answered = false;
    try {
        answered = process_request(stream, last, closed, m_setup);
    } catch (...) {
        // The component's own failure with one request costs only its connection.
        answered = false;
    }
    // Bytes of a pipelined next request count as begun, so they get the request time instead of
    // the keep-alive time.
    connection.buffer = stream.leftover();
    connection.idle = connection.buffer.empty();
    connection.deadline = Clock::now() + (connection.idle ? m_limits.keepAlive : m_limits.requestTime);
    // The component invalidates its listening socket when it stops, so no connection is kept after
    // that.
    keep = answered && !closed && !last && svr_sock_ != INVALID_SOCKET;
}

} // namespace tavrel::web
