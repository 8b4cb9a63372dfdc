/*
 * Provides the clock and one-shot timers for debouncers, once on a timerfd and once on a clock
 * moved by hand. Both keep their timers in a multimap sorted by deadline, so the next one due is
 * at the front, and both release their lock before running a callback. The timerfd is armed for
 * the front entry alone; onReadable() collects what is due and arms it for the next.
 */
#include "foundation/debouncertimer.h"

#include "foundation/log.h"
#include "foundation/mainthread.h"
#include "foundation/operationqueueoperation.h"

#include <QSocketNotifier>

#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

namespace tavrel::foundation {

namespace {

using Timers = std::multimap<std::chrono::nanoseconds, std::pair<quint64, std::function<void()>>>;

// The map is sorted by deadline, so finding an id takes a walk through it. An id that is no longer
// there is ignored, which makes a late cancel harmless.
void eraseId(Timers &timers, quint64 id)
{
    for (auto it = timers.begin(); it != timers.end(); ++it)
        if (it->second.first == id) {
            timers.erase(it);
            return;
        }
}

// A timerfd on CLOCK_BOOTTIME, watched by the main event loop: unlike Qt's
// timers it counts the time the computer spends asleep, so an interval that
// straddles a suspend ends when it should.
class ContinuousTimer final : public QzDebouncerTimer
{
public:
    ContinuousTimer()
    {
        // Non-blocking, so a read with no expiration waiting returns at once instead of stalling
        // the main thread.
        m_fd = timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC);
        if (m_fd < 0) {
            QZ_LOG_ERROR(QStringLiteral("#debounce cannot create timer: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
            return;
        }
        auto attach = [this] {
            m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, QCoreApplication::instance());
            QObject::connect(m_notifier, &QSocketNotifier::activated, [this] { onReadable(); });
        };
        // The notifier has to live in the thread whose event loop serves it. A timer that expires
        // before it is attached is not lost, because the descriptor stays readable until it is
        // read.
        if (qzIsMainThread())
            attach();
        else
            qzRunOnMainAsync(attach);
    }

    std::chrono::nanoseconds now() const override { return qzContinuousNow(); }

    quint64 schedule(std::chrono::nanoseconds deadline, std::function<void()> fire) override
    {
        std::lock_guard guard(m_lock);
        const quint64 id = m_nextId++;
        // Taken before the insertion. A deadline equal to the front one needs no new arming, and
        // equal deadlines fire in the order they were scheduled.
        const bool earliest = m_timers.empty() || deadline < m_timers.begin()->first;
        m_timers.emplace(deadline, std::make_pair(id, std::move(fire)));
        if (earliest)
            armLocked();
        return id;
    }

    void cancel(quint64 id) override
    {
        std::lock_guard guard(m_lock);
        // The descriptor keeps its old time; if the front entry was removed, onReadable() wakes
        // early, finds nothing due and arms for the next one.
        eraseId(m_timers, id);
    }

private:
    void armLocked()
    {
        if (m_fd < 0)
            return;
        // Left at zero when no timers remain, which disarms the descriptor.
        itimerspec spec{};
        if (!m_timers.empty()) {
            // Zero would disarm; a deadline already past fires at once.
            const auto at = std::max(m_timers.begin()->first, std::chrono::nanoseconds(1));
            // tv_nsec must stay below one second: 1,500,000,000 ns are split into 1 s and
            // 500,000,000 ns.
            spec.it_value.tv_sec = static_cast<time_t>(at.count() / 1000000000);
            spec.it_value.tv_nsec = static_cast<long>(at.count() % 1000000000);
        }
        timerfd_settime(m_fd, TFD_TIMER_ABSTIME, &spec, nullptr);
    }

    void onReadable()
    {
        quint64 expirations = 0;
        // Reading clears the readable state; without it the notifier would keep firing. The count
        // is not needed, since the map tells what is due.
        [[maybe_unused]] const ssize_t n = ::read(m_fd, &expirations, sizeof expirations);
        std::vector<std::function<void()>> due;
        {
            std::lock_guard guard(m_lock);
            const auto t = qzContinuousNow();
            while (!m_timers.empty() && m_timers.begin()->first <= t) {
                due.push_back(std::move(m_timers.begin()->second.second));
                m_timers.erase(m_timers.begin());
            }
            armLocked();
        }
        // Runs without the lock, so a callback may schedule or cancel. cancel() no longer finds a
        // timer already moved into due, which is why the debouncers compare ids when called.
        for (auto &f : due)
            f();
    }

    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    std::mutex m_lock;
    quint64 m_nextId = 1;
    Timers m_timers;
};

} // namespace

std::chrono::nanoseconds qzDebounceInterval(double seconds)
{
    if (!std::isfinite(seconds) || seconds < 0)
        seconds = 0;
    return std::chrono::nanoseconds(static_cast<std::int64_t>(seconds * 1e9));
}

QzDebouncerTimer &QzDebouncerTimer::continuous()
{
    // Never destroyed: debouncers owned by static objects may cancel late.
    static ContinuousTimer *timer = new ContinuousTimer;
    return *timer;
}

std::chrono::nanoseconds QzManualDebouncerTimer::now() const
{
    std::lock_guard guard(m_lock);
    return m_now;
}

quint64 QzManualDebouncerTimer::schedule(std::chrono::nanoseconds deadline, std::function<void()> fire)
{
    std::lock_guard guard(m_lock);
    const quint64 id = m_nextId++;
    m_timers.emplace(deadline, std::make_pair(id, std::move(fire)));
    return id;
}

void QzManualDebouncerTimer::cancel(quint64 id)
{
    std::lock_guard guard(m_lock);
    eraseId(m_timers, id);
}

void QzManualDebouncerTimer::advance(std::chrono::nanoseconds by)
{
    std::unique_lock lock(m_lock);
    const auto target = m_now + by;
    // Step through the deadlines so a callback sees the clock at its own
    // deadline and timers it arms are honoured within this advance.
    while (!m_timers.empty() && m_timers.begin()->first <= target) {
        // With timers at 10 and 30 ms, advancing from 0 by 20 ms fires the first with the clock at
        // 10 and ends at 20. The maximum keeps a deadline already past from turning the clock
        // back.
        auto it = m_timers.begin();
        m_now = std::max(m_now, it->first);
        auto fire = std::move(it->second.second);
        m_timers.erase(it);
        // The callback may call schedule(), cancel() or now(), which take this lock; the front is
        // looked up afresh after each one.
        lock.unlock();
        fire();
        lock.lock();
    }
    m_now = target;
}

std::size_t QzManualDebouncerTimer::pending() const
{
    std::lock_guard guard(m_lock);
    return m_timers.size();
}

} // namespace tavrel::foundation
