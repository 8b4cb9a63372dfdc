/*
 * Renders web content off screen and prints it to PDF, with the work split over two threads.
 * performSync, on the calling thread, makes a State, queues startLoading on the main thread and
 * waits on the State's condition variable. There loadFinished starts a repeating image check, and
 * a failed load, a complete set of images or the timeout leads to extractPDFAndFinish, whose print
 * callback stores the bytes, cleans up and wakes the caller. Page, profile and timers are touched
 * on the main thread only, while the result and its flag cross threads under the State's mutex.
 */
#include "pdf/web/qzwebtopdf.h"

#include "foundation/log.h"
#include "foundation/mainthread.h"
#include "foundation/userdefaults.h"

#include <QPageLayout>
#include <QPageSize>
#include <QSizeF>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace tavrel::pdf {

namespace {

// Counts the web images of the page and those that arrived; it runs in a
// world of its own, so it works while the page's scripts stay off.
const char kImageCheck[] = R"JS((function () {
  var total = 0, loaded = 0;
  var images = document.getElementsByTagName('img');
  for (var i = 0; i < images.length; i++) {
    var src = images[i].currentSrc || images[i].src || '';
    if (src.indexOf('http://') === 0 || src.indexOf('https://') === 0) {
      total++;
      if (images[i].complete && images[i].naturalHeight !== 0) loaded++;
    }
  }
  return total + ':' + loaded;
})())JS";

// A page's own content: what it carries inline, nothing from the network
// or from files.
bool isOwnContent(const QUrl &url)
{
    // HTML given to setContent or setHtml reaches the browser as a data address itself, so
    // refusing that scheme would block the page and not just its inline images.
    const QString scheme = url.scheme();
    return scheme == QLatin1String("data") || scheme == QLatin1String("about");
}

// Lets a page make only the requests its caller allows.
class Filtered : public QWebEngineUrlRequestInterceptor
{
public:
    // allow must hold a callable, since an empty std::function throws when called; startLoading
    // passes on allowRequest only when it is set.
    Filtered(std::function<bool(const QUrl &)> allow, QObject *parent)
        : QWebEngineUrlRequestInterceptor(parent), m_allow(std::move(allow))
    {
    }
    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        if (!m_allow(info.requestUrl())) {
            QZ_LOG_INFO(QStringLiteral("qzWebToPDF: Blocked a request to host ") + info.requestUrl().host());
            info.block(true);
        }
    }

private:
    std::function<bool(const QUrl &)> m_allow;
};

} // namespace

// One run of performSync. Both threads can hold it, so a caller that gives up does not pull it
// away from a callback that is still running.
struct QzWebToPDF::State
{
    // Shared with the waiting caller.
    std::mutex mutex;
    std::condition_variable cv;
    bool signalled = false;
    // Stays absent when printing gave no bytes: signalled tells that the run ended, not that it
    // succeeded.
    std::optional<QByteArray> pdfData;

    // Main thread only.
    bool isFinished = false;
    bool remoteLoads = true;
    double timeoutSeconds = 10.0;
    double interval = 0.5;
    QWebEngineProfile *profile = nullptr;
    QWebEnginePage *page = nullptr;
    QTimer *check = nullptr;
    QTimer *timeout = nullptr;

    // The flag changes under the mutex so that a waiter cannot test it, miss the change and then
    // sleep through the notification.
    void signal()
    {
        std::lock_guard lock(mutex);
        signalled = true;
        cv.notify_all();
    }
};

namespace {

using StatePtr = std::shared_ptr<QzWebToPDF::State>;

// Must run on the main thread. Each pointer is nulled once its object is handed to deleteLater, so
// a second call, such as the destructor's after a finished print, does nothing.
void cleanup(const StatePtr &st)
{
    if (st->check) {
        st->check->stop();
        st->check->deleteLater();
        st->check = nullptr;
    }
    if (st->timeout) {
        st->timeout->stop();
        st->timeout->deleteLater();
        st->timeout = nullptr;
    }
    if (st->page) {
        // Signals are cut before the stop, or the aborted load could report loadFinished and start
        // a print. The destroyed connection below has to come after this line, which would remove
        // it too.
        QObject::disconnect(st->page, nullptr, nullptr, nullptr);
        st->page->triggerAction(QWebEnginePage::Stop);
        // Pages go before their profile; later, as this may run inside one
        // of the page's own callbacks.
        QWebEngineProfile *profile = st->profile;
        QObject::connect(st->page, &QObject::destroyed, profile, &QObject::deleteLater);
        st->page->deleteLater();
        st->page = nullptr;
        st->profile = nullptr;
    } else if (st->profile) {
        st->profile->deleteLater();
        st->profile = nullptr;
    }
}

// Ends the run once, whichever event comes first. isFinished is set when printing starts, not when
// it is done, so that a later event cannot start a second print.
void extractPDFAndFinish(const StatePtr &st)
{
    if (st->isFinished) {
        QZ_LOG_DEBUG(QStringLiteral("qzWebToPDF: extractPDFAndFinish called but already finished"));
        return;
    }
    st->isFinished = true;
    if (st->check)
        st->check->stop();
    // From here on only the longer deadline in performSync limits how long the caller waits for
    // the print.
    if (st->timeout)
        st->timeout->stop();
    // No page means that a clean-up came first; the caller is still woken, without a PDF, instead
    // of waiting for its deadline.
    if (!st->page) {
        cleanup(st);
        st->signal();
        return;
    }
    // An A4 sheet in points (1/72 inch). The margins run left, top, right, bottom: 56.7 is 20 mm
    // and 28.35 is 10 mm, which leaves 595 - 85.05 = 509.95 points of width for the content.
    const QPageLayout layout(QPageSize(QSizeF(595, 842), QPageSize::Point), QPageLayout::Portrait,
                             QMarginsF(56.7, 28.35, 28.35, 28.35), QPageLayout::Point);
    std::weak_ptr<QzWebToPDF::State> weak = st;
    // Printing is asynchronous. The callback holds the state weakly, so bytes that arrive after
    // the state is gone are dropped.
    st->page->printToPdf(
        [weak](const QByteArray &bytes) {
            auto s = weak.lock();
            if (!s)
                return;
            QZ_LOG_INFO(QStringLiteral("qzWebToPDF: PDF created successfully (%1 bytes)").arg(bytes.size()));
            {
                std::lock_guard lock(s->mutex);
                if (!bytes.isEmpty())
                    s->pdfData = bytes;
            }
            cleanup(s);
            s->signal();
        },
        layout);
}

void checkImagesLoaded(const StatePtr &st)
{
    if (st->isFinished || !st->page)
        return;
    if (!st->remoteLoads) {
        // Nothing remote is ever fetched: there is nothing to wait for.
        QZ_LOG_INFO(QStringLiteral("qzWebToPDF: All 0 images loaded"));
        extractPDFAndFinish(st);
        return;
    }
    std::weak_ptr<QzWebToPDF::State> weak = st;
    // The answer arrives later, when another path may have ended the run, so the callback looks at
    // isFinished again.
    st->page->runJavaScript(QString::fromLatin1(kImageCheck), QWebEngineScript::ApplicationWorld,
                            [weak](const QVariant &result) {
                                auto s = weak.lock();
                                if (!s || s->isFinished)
                                    return;
                                const QStringList parts =
                                    result.toString().split(QLatin1Char(':'), Qt::SkipEmptyParts);
                                bool okTotal = false;
                                bool okLoaded = false;
                                const int total = parts.size() == 2 ? parts[0].toInt(&okTotal) : 0;
                                const int loaded = parts.size() == 2 ? parts[1].toInt(&okLoaded) : 0;
                                // Anything but a string of two numbers counts as no answer; the
                                // timer keeps running and asks again.
                                if (result.typeId() != QMetaType::QString || !okTotal || !okLoaded) {
                                    QZ_LOG_DEBUG(QStringLiteral(
                                        "qzWebToPDF: Could not check images, will finish on next check"));
                                    return;
                                }
                                QZ_LOG_DEBUG(QStringLiteral("qzWebToPDF: Images loaded %1/%2").arg(loaded).arg(total));
                                // An answer of 4:3 waits for the next tick, while 4:4 or 0:0
                                // prints now. A broken image never counts as loaded, because its
                                // natural height is 0, so a page with one is printed by the
                                // timeout instead.
                                if (total == 0 || loaded >= total) {
                                    QZ_LOG_INFO(QStringLiteral("qzWebToPDF: All %1 images loaded").arg(total));
                                    extractPDFAndFinish(s);
                                }
                            });
}

// Settings, request filter, signal handler and timeout are all in place before load.start runs, so
// the first request is already filtered and no loadFinished is missed.
void startLoading(const StatePtr &st, const QzWebToPDF::Load &load)
{
    // An own off-the-record profile: nothing of the content stays behind.
    st->profile = new QWebEngineProfile();
    st->page = new QWebEnginePage(st->profile);
    QWebEngineSettings *s = st->page->settings();
    s->setFontSize(QWebEngineSettings::DefaultFontSize, 16);
    s->setFontSize(QWebEngineSettings::DefaultFixedFontSize, 14);
    s->setDefaultTextEncoding(QStringLiteral("utf-8"));
    s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    s->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, load.remoteLoads);
    s->setAttribute(QWebEngineSettings::PrintElementBackgrounds,
                    !tavrel::foundation::QzUserDefaults::standard().boolForKey(QStringLiteral("EmailNoBackground")));
    st->remoteLoads = load.remoteLoads;
    // Without remote loads the fixed filter applies and any allowRequest is ignored; with remote
    // loads and no allowRequest, no filter is installed. The profile owns the filter and goes
    // after the page, so the page does not outlive its filter.
    if (!load.remoteLoads)
        st->page->setUrlRequestInterceptor(new Filtered(isOwnContent, st->profile));
    else if (load.allowRequest)
        st->page->setUrlRequestInterceptor(new Filtered(load.allowRequest, st->profile));

    std::weak_ptr<QzWebToPDF::State> weak = st;
    QObject::connect(st->page, &QWebEnginePage::loadFinished, st->page, [weak](bool ok) {
        auto s = weak.lock();
        if (!s)
            return;
        if (!ok) {
            QZ_LOG_WARNING(QStringLiteral("qzWebToPDF: Load failed: the page did not load"));
            extractPDFAndFinish(s);
            return;
        }
        QZ_LOG_DEBUG(QStringLiteral("qzWebToPDF: Page finished loading"));
        // loadFinished can come more than once for a page; the timer is then reused and its
        // interval starts afresh.
        if (s->check)
            s->check->stop();
        else {
            s->check = new QTimer();
            QObject::connect(s->check, &QTimer::timeout, [weak] {
                if (auto t = weak.lock())
                    checkImagesLoaded(t);
            });
        }
        // An interval of 0.5 gives 500 ms, which also passes before the first check.
        s->check->start(int(s->interval * 1000));
    });
    st->timeout = new QTimer();
    st->timeout->setSingleShot(true);
    QObject::connect(st->timeout, &QTimer::timeout, [weak] {
        auto s = weak.lock();
        if (!s)
            return;
        QZ_LOG_WARNING(QStringLiteral("qzWebToPDF: Timeout reached after %1 seconds")
                           .arg(QString::number(s->timeoutSeconds, 'f', 1)));
        // Running out of time still prints what the page holds by then, for example with some
        // images missing.
        extractPDFAndFinish(s);
    });
    st->timeout->start(int(st->timeoutSeconds * 1000));
    load.start(*st->page);
}

} // namespace

// The lambda keeps its own copy of the bytes, because it runs later on the main thread.
QzWebToPDF::Load QzWebToPDF::loadData(const QByteArray &html)
{
    // about:blank as base: an opaque origin that reaches no local file.
    return {[html](QWebEnginePage &page) { page.setContent(html, QStringLiteral("text/html;charset=UTF-8"), QUrl()); },
            true, {}};
}

QzWebToPDF::Load QzWebToPDF::loadHTML(const QString &html)
{
    return {[html](QWebEnginePage &page) { page.setHtml(html, QUrl()); }, true, {}};
}

QzWebToPDF::Load QzWebToPDF::loadURL(const QUrl &url)
{
    // Addresses come from outside (links, dropped files): only web pages,
    // never a local file or another scheme that reads from this computer.
    const QString scheme = url.scheme().toLower();
    // The empty start marks the refusal, which performSync turns into an absent result. A scheme
    // written HTTPS passes through the lower-casing, file does not.
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return {{}, false, {}};
    return {[url](QWebEnginePage &page) { page.load(url); }, true, {}};
}

QzWebToPDF::Load QzWebToPDF::loadMailBody(const QByteArray &html)
{
    Load load = loadData(html);
    // Makes startLoading install the fixed filter and lets the first image check print without
    // asking the page.
    load.remoteLoads = false;
    return load;
}

QzWebToPDF::QzWebToPDF() = default;

QzWebToPDF::~QzWebToPDF()
{
    // The page lives on the main thread and is given up there.
    if (m_state)
        tavrel::foundation::qzRunOnMainAsync([st = m_state] { cleanup(st); });
}

std::optional<QByteArray> QzWebToPDF::performSync(const Load &load)
{
    if (tavrel::foundation::qzIsMainThread()) {
        QZ_LOG_WARNING(QStringLiteral("qzWebToPDF: performSync must not run on the main thread"));
        return std::nullopt;
    }
    if (!load.start) {
        QZ_LOG_WARNING(QStringLiteral("qzWebToPDF: Refused content that is no web page"));
        return std::nullopt;
    }
    // A reused object first gives up what its previous run left behind. The new run gets a State
    // of its own, so late callbacks of the old one cannot touch its result.
    if (m_state)
        tavrel::foundation::qzRunOnMainAsync([st = m_state] { cleanup(st); });
    auto st = std::make_shared<State>();
    st->timeoutSeconds = m_timeoutSeconds;
    st->interval = m_imageCheckInterval;
    m_state = st;
    std::weak_ptr<State> weak = st;
    tavrel::foundation::qzRunOnMainAsync([weak, load] {
        if (auto s = weak.lock())
            startLoading(s, load);
    });
    std::unique_lock lock(st->mutex);
    // Longer than the page's own timeout, to leave room for queueing and printing: with 10.0 s the
    // page is printed after 10000 ms at the latest, and the caller gives up after 15000 ms.
    const auto deadline = std::chrono::milliseconds(qint64((m_timeoutSeconds + 5.0) * 1000));
    // The predicate covers a signal sent before the wait began as well as spurious wake-ups.
    if (!st->cv.wait_for(lock, deadline, [&] { return st->signalled; })) {
        lock.unlock();
        QZ_LOG_WARNING(QStringLiteral("qzWebToPDF: External timeout reached"));
        // Queued, not waited for: the main thread may be the one that is stuck.
        tavrel::foundation::qzRunOnMainAsync([st] { cleanup(st); });
        // Taken again because a print callback may still be writing pdfData while it is copied for
        // the return.
        lock.lock();
    }
    return st->pdfData;
}

} // namespace tavrel::pdf
