/*
 * Implements operations that announce their state changes to observers, which is how dependents
 * and queues learn when to go on. start() moves the state from ready through executing to
 * finished, and that finish makes dependent operations announce their own readiness. The lists,
 * the completion block and the finished mark are guarded by m_lock, which is released before
 * observers are called. The wait helpers keep main-thread events running meanwhile.
 */
#include "foundation/operationqueueoperation.h"

#include "foundation/mainthread.h"

#include <QThreadPool>

#include <algorithm>
#include <ctime>

namespace tavrel::foundation {

namespace {
// The queue compares these keys by their text, so a changed spelling here would stop it from
// noticing finished or ready operations.
const QString kReady = QStringLiteral("isReady");
const QString kExecuting = QStringLiteral("isExecuting");
const QString kFinished = QStringLiteral("isFinished");
const QString kCancelled = QStringLiteral("isCancelled");
} // namespace

// Time since boot with system sleep included; wall-clock changes do not move it. Deadlines for
// waitUntil() must be built from this value.
std::chrono::nanoseconds qzContinuousNow()
{
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

void QzCancellationToken::cancel()
{
    {
        std::lock_guard guard(m_lock);
        m_cancelled = true;
    }
    m_wake.notify_all();
}

// True means cancelled, false that the deadline passed; cancellation is tested first and wins over
// a deadline already gone. With 600 ms left, the waits are about 250, 250 and 100 ms.
bool QzCancellationToken::waitUntil(std::chrono::nanoseconds deadline) const
{
    std::unique_lock lock(m_lock);
    for (;;) {
        if (m_cancelled)
            return true;
        const auto left = deadline - qzContinuousNow();
        if (left <= std::chrono::nanoseconds::zero())
            return false;
        // The condition variable waits on a clock that stops during system
        // sleep; short slices re-read the continuous clock so a sleep that
        // straddles a suspend ends on time.
        m_wake.wait_for(lock, std::min<std::chrono::nanoseconds>(left, std::chrono::milliseconds(250)));
    }
}

// With 8 ideal threads the ceiling is max(64, 32) = 64, with 32 it is 128.
QThreadPool &qzOperationThreadPool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        // Operations may block (file I/O, waiting for the main thread); a
        // generous ceiling keeps a few blocked ones from starving the rest.
        p->setMaxThreadCount(std::max(64, QThread::idealThreadCount() * 4));
        return p;
    }();
    return *pool;
}

// The caller holds `lock` on entry and has it again on return; done() runs only with it held. On
// the main thread it is released while events run, as their handlers may need the same mutex, and
// the 2 ms wait limits how long events go unserved.
void qzWaitPumpingMain(std::unique_lock<std::mutex> &lock, std::condition_variable &cv,
                       const std::function<bool()> &done)
{
    if (!qzIsMainThread() || !QCoreApplication::instance()) {
        cv.wait(lock, done);
        return;
    }
    while (!done()) {
        lock.unlock();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        lock.lock();
        if (!done())
            cv.wait_for(lock, std::chrono::milliseconds(2));
    }
}

// done() is asked before the clock, so a condition already met at the deadline still answers true.
// A long round of events can overrun the deadline.
bool qzWaitPumpingMain(std::unique_lock<std::mutex> &lock, std::condition_variable &cv,
                       const std::function<bool()> &done, std::chrono::steady_clock::time_point deadline)
{
    if (!qzIsMainThread() || !QCoreApplication::instance())
        return cv.wait_until(lock, deadline, done);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        lock.unlock();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        lock.lock();
        if (!done())
            cv.wait_for(lock, std::chrono::milliseconds(2));
    }
    return true;
}

QzOperation::QzOperation() = default;

QzOperation::~QzOperation()
{
    for (auto &[dep, id] : m_dependencies)
        if (auto d = dep.lock())
            d->removeObserver(id);
}

void QzOperation::setName(const QString &name)
{
    std::lock_guard guard(m_lock);
    m_name = name;
}

QString QzOperation::name() const
{
    std::lock_guard guard(m_lock);
    return m_name;
}

void QzOperation::start()
{
    // A second start (by a caller and a queue, say) must not run the work twice.
    if (m_started.exchange(true))
        return;
    // Goes from ready straight to finished without main(); the finish is still announced, so the
    // queue drops its entry and waiters wake.
    if (isCancelled()) {
        setPlainState(PlainState::finished);
        return;
    }
    setPlainState(PlainState::executing);
    main();
    setPlainState(PlainState::finished);
}

void QzOperation::setPlainState(PlainState next)
{
    const PlainState old = m_plain.load();
    auto keyOf = [](PlainState s) {
        return s == PlainState::ready ? kReady : s == PlainState::executing ? kExecuting : kFinished;
    };
    announceStateChange(keyOf(old), keyOf(next), [&] { m_plain = next; });
}

// The calls nest around the change: on finishing, observers hear will isFinished, will
// isExecuting, did isExecuting, did isFinished. The new state's key comes last, as the queue lets
// go of the operation on did isFinished.
void QzOperation::announceStateChange(const QString &fromKey, const QString &toKey, const std::function<void()> &change)
{
    willChangeValueForKey(toKey);
    willChangeValueForKey(fromKey);
    change();
    didChangeValueForKey(fromKey);
    didChangeValueForKey(toKey);
}

void QzOperation::cancel()
{
    if (m_cancelled.exchange(true))
        return;
    m_token.cancel();
    const bool becomesReady = !isReady();
    willChangeValueForKey(kCancelled);
    if (becomesReady)
        willChangeValueForKey(kReady);
    didChangeValueForKey(kCancelled);
    if (becomesReady)
        didChangeValueForKey(kReady);
}

// A cancelled operation is ready whatever its dependencies do, and a dependency that no longer
// exists counts as done.
bool QzOperation::isReady() const
{
    if (isCancelled())
        return true;
    std::lock_guard guard(m_lock);
    return std::all_of(m_dependencies.begin(), m_dependencies.end(), [](const auto &d) {
        auto op = d.first.lock();
        return !op || op->isFinished();
    });
}

bool QzOperation::isExecuting() const
{
    return m_plain.load() == PlainState::executing;
}

bool QzOperation::isFinished() const
{
    return m_plain.load() == PlainState::finished;
}

// An operation waiting for itself would never become ready, so that is ignored. `other` is
// observed before this mutex is taken, so the two are not held together; if it finishes in
// between, isReady() still sees that.
void QzOperation::addDependency(const std::shared_ptr<QzOperation> &other)
{
    if (!other || other.get() == this)
        return;
    std::weak_ptr<QzOperation> self = weak_from_this();
    const int id = other->addObserver([self](const QString &key, bool did) {
        if (did && key == kFinished)
            if (auto me = self.lock())
                me->dependencyFinished();
    });
    std::lock_guard guard(m_lock);
    m_dependencies.emplace_back(other, id);
}

std::vector<std::shared_ptr<QzOperation>> QzOperation::dependencies() const
{
    std::lock_guard guard(m_lock);
    std::vector<std::shared_ptr<QzOperation>> out;
    for (const auto &d : m_dependencies)
        if (auto op = d.first.lock())
            out.push_back(op);
    return out;
}

// Announced for each finished dependency: with two, the first announcement can still find
// isReady() false, so the queue asks again.
void QzOperation::dependencyFinished()
{
    willChangeValueForKey(kReady);
    didChangeValueForKey(kReady);
}

void QzOperation::setCompletionBlock(std::function<void()> block)
{
    std::lock_guard guard(m_lock);
    m_completion = std::move(block);
}

// Waits for the mark that didChangeValueForKey() sets under this mutex, and can return before
// observers and the completion block have run.
void QzOperation::waitUntilFinished()
{
    std::unique_lock lock(m_lock);
    qzWaitPumpingMain(lock, m_finishedCv, [this] { return m_finishedSeen; });
}

int QzOperation::addObserver(KeyObserver observer)
{
    std::lock_guard guard(m_lock);
    const int id = m_nextObserverId++;
    m_observers.emplace_back(id, std::make_shared<KeyObserver>(std::move(observer)));
    return id;
}

void QzOperation::removeObserver(int id)
{
    std::lock_guard guard(m_lock);
    std::erase_if(m_observers, [id](const auto &o) { return o.first == id; });
}

void QzOperation::willChangeValueForKey(const QString &key)
{
    std::vector<std::pair<int, std::shared_ptr<KeyObserver>>> copy;
    {
        std::lock_guard guard(m_lock);
        copy = m_observers;
    }
    for (const auto &o : copy)
        (*o.second)(key, false);
}

void QzOperation::didChangeValueForKey(const QString &key)
{
    // Keep the operation alive while its observers run: the last one (its
    // queue) may drop the queue's reference.
    std::shared_ptr<QzOperation> keep = weak_from_this().lock();
    std::vector<std::pair<int, std::shared_ptr<KeyObserver>>> copy;
    std::function<void()> completion;
    bool finishedNow = false;
    {
        std::lock_guard guard(m_lock);
        copy = m_observers;
        // The mark lets only the first finish through, so a repeated announcement cannot run the
        // completion block twice.
        if (key == kFinished && isFinished() && !m_finishedSeen) {
            m_finishedSeen = true;
            finishedNow = true;
            completion = std::move(m_completion);
            m_completion = nullptr;
        }
    }
    if (finishedNow)
        m_finishedCv.notify_all();
    // Called with m_lock released: the queue's observer takes the queue's lock, under which the
    // queue asks isReady(), so holding m_lock here could deadlock.
    for (const auto &o : copy)
        (*o.second)(key, true);
    if (completion)
        completion();
}

} // namespace tavrel::foundation
