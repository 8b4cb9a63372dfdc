/*
 * Keeps no renderer: setting one has no effect, and every conversion answers none without waiting.
 */
#include "import/webcontent.h"

namespace tavrel::import {

void setWebContentRenderer(WebContentRenderer) {}
bool hasWebContentRenderer() { return false; }

std::optional<QByteArray> convertWebContentToPDF(const WebContent &, std::chrono::milliseconds, const std::function<bool()> &)
{
    return std::nullopt;
}

} // namespace tavrel::import
