#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QWebEnginePage;

namespace tavrel::pdf {

// Turns web content into PDF bytes with an off-screen browser page on the
// main thread while the calling thread waits (at most timeout + 5 s).
//
// Outside content is untrusted: page scripts never run (the image check
// runs in an isolated world of our own), HTML bytes and texts get an opaque
// base address with no access to local files, and mail bodies load nothing
// from the network.
class QzWebToPDF
{
public:
    struct Load
    {
        std::function<void(QWebEnginePage &)> start;
        bool remoteLoads = true; // false: nothing beyond the content itself is fetched
        // With remote loads: when set, every request of the page, the page
        // itself, its redirects and its images included, is made only when
        // this answers true for its address.
        std::function<bool(const QUrl &)> allowRequest;
    };

    static Load loadData(const QByteArray &html);
    static Load loadHTML(const QString &html);
    // http and https only; any other address gives no PDF.
    static Load loadURL(const QUrl &url);
    // A mail body: HTML bytes whose remote images are never fetched.
    static Load loadMailBody(const QByteArray &html);

    QzWebToPDF();
    ~QzWebToPDF();
    QzWebToPDF(const QzWebToPDF &) = delete;
    QzWebToPDF &operator=(const QzWebToPDF &) = delete;

    // Not on the main thread: the work it waits for runs there. Absent on
    // failure; when the deadline passes, the clean-up is queued on the main
    // thread and the call returns at once.
    std::optional<QByteArray> performSync(const Load &load);

    double timeoutSeconds() const { return m_timeoutSeconds; }
    void setTimeoutSeconds(double seconds) { m_timeoutSeconds = seconds; }
    double imageCheckInterval() const { return m_imageCheckInterval; }

    struct State;

private:
    std::shared_ptr<State> m_state;
    double m_timeoutSeconds = 10.0;
    double m_imageCheckInterval = 0.5;
};

} // namespace tavrel::pdf
