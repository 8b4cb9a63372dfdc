#include "web/ui/webviewwindows.h"

#include <QOpenGLContext>
#include <QOpenGLWidget>
#include <QWebEngineProfile>

namespace tavrel::web::ui {

void prepareForWebViews(QWidget &window)
{
    // Without OpenGL (a screen without a graphics driver) the browser views
    // draw in software into any window, and a window made for OpenGL could
    // not show at all.
    static const bool openGL = [] {
        QOpenGLContext probe;
        return probe.create();
    }();
    if (!openGL)
        return;
    auto *standIn = new QOpenGLWidget(&window);
    standIn->setObjectName(QStringLiteral("webViewSurface"));
    standIn->hide();
}

void startWebEngine()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    // Only the engine stays: a profile let go with no page on it leaves
    // nothing behind, and the screens make their own.
    const QWebEngineProfile starter;
}

} // namespace tavrel::web::ui
