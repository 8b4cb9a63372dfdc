#include "import/web/importwebrenderer.h"

#include "import/convert/webcontent.h"

#include "pdf/web/qzwebtopdf.h"

#include <algorithm>

namespace tavrel::import {

namespace {

// The page gets the deadline less the five seconds the renderer adds for
// printing (ten of fifteen); short deadlines keep a third for it.
double pageTimeoutSeconds(std::chrono::milliseconds deadline)
{
    const double total = double(deadline.count()) / 1000.0;
    return std::max(total - 5.0, total * 2.0 / 3.0);
}

class BrowserPageRenderer final : public WebContentRenderer
{
public:
    std::optional<QByteArray> render(const WebContent &content, std::chrono::milliseconds deadline) const override
    {
        using tavrel::pdf::QzWebToPDF;
        QzWebToPDF::Load load = content.html.isEmpty() ? QzWebToPDF::loadURL(content.url)
                                : content.isMailBody   ? QzWebToPDF::loadMailBody(content.html)
                                                       : QzWebToPDF::loadData(content.html);
        load.allowRequest = content.allowRequest;
        QzWebToPDF converter;
        converter.setTimeoutSeconds(pageTimeoutSeconds(deadline));
        return converter.performSync(load);
    }
};

} // namespace

std::shared_ptr<const WebContentRenderer> makeWebContentRenderer() { return std::make_shared<BrowserPageRenderer>(); }

} // namespace tavrel::import
