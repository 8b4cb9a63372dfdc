#include "import/convert/webcontent.h"

#include "foundation/log.h"
#include "foundation/mainthread.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace tavrel::import {

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<std::size_t> inFlight{0};

// One render, shared by the waiting import thread and the thread that runs
// the renderer, which may outlive the wait.
struct Render
{
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::optional<QByteArray> pdf;
};

// How often a waiting import thread looks at its cancellation flag.
constexpr auto kCancelPoll = std::chrono::milliseconds(100);

} // namespace

std::size_t webContentConversionsInFlight() { return inFlight.load(); }

std::optional<QByteArray> convertWebContentToPDF(const std::shared_ptr<const WebContentRenderer> &renderer,
                                                 const WebContent &content, std::chrono::milliseconds deadline,
                                                 const std::function<bool()> &isCancelled)
{
    if (!renderer) {
        QZ_LOG_WARNING(QStringLiteral("#import No renderer for web content installed"));
        return std::nullopt;
    }
    if (tavrel::foundation::qzIsMainThread()) {
        QZ_LOG_WARNING(QStringLiteral("#import Web content is never rendered from the main thread"));
        return std::nullopt;
    }
    if (content.html.isEmpty() && content.url.isEmpty())
        return std::nullopt;
    if (isCancelled && isCancelled())
        return std::nullopt;

    // The renderer may not give up in time (the main thread may be the one
    // that is stuck), so it runs on a thread of its own and this thread waits
    // only as long as it was told.
    auto render = std::make_shared<Render>();
    inFlight.fetch_add(1);
    try {
        std::thread([render, renderer, content, deadline] {
            std::optional<QByteArray> pdf = renderer->render(content, deadline);
            {
                std::lock_guard lock(render->mutex);
                render->pdf = std::move(pdf);
                render->finished = true;
            }
            render->done.notify_all();
            inFlight.fetch_sub(1);
        }).detach();
    } catch (const std::system_error &error) {
        inFlight.fetch_sub(1);
        QZ_LOG_ERROR(QStringLiteral("#import No thread for web content conversion: ") + QString::fromUtf8(error.what()));
        return std::nullopt;
    }

    const auto until = Clock::now() + deadline;
    std::unique_lock lock(render->mutex);
    while (!render->finished) {
        if (isCancelled && isCancelled()) {
            QZ_LOG_INFO(QStringLiteral("#import Web content conversion cancelled"));
            return std::nullopt;
        }
        const auto now = Clock::now();
        if (now >= until) {
            QZ_LOG_WARNING(QStringLiteral("#import Web content conversion timed out after %1 ms").arg(deadline.count()));
            return std::nullopt;
        }
        render->done.wait_until(lock, std::min(until, now + kCancelPoll));
    }
    if (!render->pdf || render->pdf->isEmpty())
        return std::nullopt;
    return render->pdf;
}

} // namespace tavrel::import
