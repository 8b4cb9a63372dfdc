/*
 * Runs page searches one after another on a private thread and hands the results back to the
 * thread the object lives in. A request waits in a single slot, run() takes it out and searches
 * without holding the lock, and a queued call delivers the values. Tickets, compared at delivery,
 * decide whether an answer still counts.
 */
#include "detail/foundvalueworker.h"

#include <QMetaObject>
#include <QPointer>

namespace tavrel::detail {

// The thread starts inside the initialiser list, which works because m_thread is declared last:
// the lock, the condition and the slot exist before run() touches them.
FoundValueWorker::FoundValueWorker(QObject *parent) : QObject(parent), m_thread([this] { run(); }) {}

FoundValueWorker::~FoundValueWorker()
{
    {
        std::lock_guard guard(m_lock);
        m_stop = true;
        m_pending.reset();
    }
    m_wake.notify_all();
    m_thread.join();
}

void FoundValueWorker::request(std::shared_ptr<const tavrel::pdf::SmartPDFDocument> pdf, QList<int> pages,
                               tavrel::recognition::FeatureLibrary library, Answer answer)
{
    {
        std::lock_guard guard(m_lock);
        m_pending = Request{++m_ticket, std::move(pdf), std::move(pages), std::move(library), std::move(answer)};
    }
    m_wake.notify_all();
}

void FoundValueWorker::cancel()
{
    std::lock_guard guard(m_lock);
    // Emptying the slot cannot reach a search already running; the new ticket makes its answer
    // stale, so it is dropped on arrival.
    ++m_ticket;
    m_pending.reset();
}

void FoundValueWorker::run()
{
    std::unique_ptr<tavrel::recognition::JavascriptFeaturesAPI> api;
    for (;;) {
        Request request;
        {
            std::unique_lock guard(m_lock);
            m_wake.wait(guard, [this] { return m_stop || m_pending; });
            if (m_stop)
                return;
            request = std::move(*m_pending);
            m_pending.reset();
        }
        if (!api)
            api = std::make_unique<tavrel::recognition::JavascriptFeaturesAPI>();
        std::vector<FoundValue> values;
        if (request.pdf)
            values = findValues(*request.pdf, request.pages, &request.library, *api);
        QPointer<FoundValueWorker> self(this);
        const quint64 ticket = request.ticket;
        QMetaObject::invokeMethod(
            this,
            [self, ticket, values = std::move(values), answer = std::move(request.answer)]() mutable {
                if (!self)
                    return;
                {
                    std::lock_guard guard(self->m_lock);
                    if (ticket != self->m_ticket)
                        return;
                }
                if (answer)
                    answer(std::move(values));
            },
            Qt::QueuedConnection);
    }
}

} // namespace tavrel::detail
