#include "web/ui/dropwebview.h"

#include "library/ui/tavrelwindow.h"

#include "foundation/log.h"

#include <QChildEvent>
#include <QCoreApplication>
#include <QDropEvent>

namespace tavrel::web::ui {

DropWebView::DropWebView(QWidget *parent) : QWebEngineView(parent) { setAcceptDrops(true); }

DropWebView::~DropWebView() { QZ_LOG_DEBUG(QStringLiteral("#deinit DropWebView")); }

void DropWebView::childEvent(QChildEvent *event)
{
    QWebEngineView::childEvent(event);
    if (event->added() && event->child()->isWidgetType())
        event->child()->installEventFilter(this);
}

bool DropWebView::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop && type != QEvent::DragLeave)
        return QWebEngineView::eventFilter(watched, event);
    auto *libraryWindow = qobject_cast<tavrel::library::ui::KVTavrelWindow *>(window());
    if (type == QEvent::DragLeave) {
        if (libraryWindow)
            QCoreApplication::sendEvent(libraryWindow, event);
        return true;
    }
    auto *drag = static_cast<QDropEvent *>(event);
    if (!libraryWindow) {
        drag->ignore();
        return true;
    }
    // The window answers as for a drop on itself; where on it the drop
    // landed plays no part in what it imports.
    QCoreApplication::sendEvent(libraryWindow, event);
    return true;
}

} // namespace tavrel::web::ui
