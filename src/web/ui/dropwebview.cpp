#include "web/ui/dropwebview.h"

#include "foundation/log.h"

#include <QChildEvent>

namespace tavrel::web::ui {

DropWebView::DropWebView(QWidget *parent) : QWebEngineView(parent) { setAcceptDrops(false); }

DropWebView::~DropWebView() { QZ_LOG_DEBUG(QStringLiteral("#deinit DropWebView")); }

void DropWebView::childEvent(QChildEvent *event)
{
    QWebEngineView::childEvent(event);
    // Polished: the child is whole by then (when added it may still be in
    // its constructor, which turns drops on).
    if ((event->added() || event->polished()) && event->child()->isWidgetType())
        static_cast<QWidget *>(event->child())->setAcceptDrops(false);
}

} // namespace tavrel::web::ui
