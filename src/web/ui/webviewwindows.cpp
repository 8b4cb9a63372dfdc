#include "web/ui/webviewwindows.h"

#include <QOpenGLWidget>

namespace tavrel::web::ui {

void prepareForWebViews(QWidget &window)
{
    auto *standIn = new QOpenGLWidget(&window);
    standIn->setObjectName(QStringLiteral("webViewSurface"));
    standIn->hide();
}

} // namespace tavrel::web::ui
