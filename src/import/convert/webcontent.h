#pragma once

#include <QByteArray>
#include <QUrl>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

namespace tavrel::import {

// What is rendered to PDF: HTML bytes (UTF-8), or a web address (http or
// https only) to load when html is empty. HTML bytes come from outside, so
// they never get a base address that reaches this computer's files; url is
// not used with them.
struct WebContent
{
    QByteArray html;
    QUrl url;
    // A mail body: nothing beyond the bytes themselves is fetched (no remote
    // images that tell the sender the mail was opened).
    bool isMailBody = false;
    // When set, the page makes only the requests this allows (the page
    // itself, its redirects and what it loads).
    std::function<bool(const QUrl &)> allowRequest;
};

// Renders web content to PDF. Called off the main thread; renders there and
// blocks its caller until the PDF is made or the deadline has passed. The
// application builds it once (the web engine lives above this layer) and
// hands it to the import of every library. Answers none on failure or
// time-out.
class WebContentRenderer
{
public:
    virtual ~WebContentRenderer() = default;
    virtual std::optional<QByteArray> render(const WebContent &content, std::chrono::milliseconds deadline) const = 0;
};

// Called from an import thread: hands the content to renderer and waits at
// most the deadline, or until isCancelled answers true, whatever the renderer
// does meanwhile; none then, none without a renderer (a build without the web
// engine), and none on the main thread, where the wait could never end. Empty
// PDF bytes count as none.
std::optional<QByteArray> convertWebContentToPDF(const std::shared_ptr<const WebContentRenderer> &renderer,
                                                 const WebContent &content,
                                                 std::chrono::milliseconds deadline = std::chrono::seconds(15),
                                                 const std::function<bool()> &isCancelled = {});

// Renderer calls still running, those whose caller stopped waiting among
// them. The application lets them end (its main loop running) before it
// tears the web engine down.
std::size_t webContentConversionsInFlight();

} // namespace tavrel::import
