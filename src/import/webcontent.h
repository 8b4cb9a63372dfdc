#pragma once

#include <QByteArray>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

namespace tavrel::import {

// What is rendered to PDF: HTML bytes (with the address relative links
// resolve against), or a web address to load when html is empty.
struct WebContent
{
    QByteArray html;
    QUrl url;
};

// Renders on the main thread; the application installs it at start-up (the
// web engine lives above this layer). Answers none on failure or time-out.
using WebContentRenderer = std::function<std::optional<QByteArray>(const WebContent &content, std::chrono::milliseconds deadline)>;
void setWebContentRenderer(WebContentRenderer renderer);
bool hasWebContentRenderer();

// Called from an import thread: hands the content to the main thread and
// waits at most the deadline, or until isCancelled answers true.
std::optional<QByteArray> convertWebContentToPDF(const WebContent &content,
                                                 std::chrono::milliseconds deadline = std::chrono::seconds(15),
                                                 const std::function<bool()> &isCancelled = {});

} // namespace tavrel::import
