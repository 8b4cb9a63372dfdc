#include "web/ui/webviewwindows.h"

#include <QOpenGLContext>
#include <QOpenGLWidget>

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

} // namespace tavrel::web::ui
