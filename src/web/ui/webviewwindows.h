#pragma once

class QWidget;

namespace tavrel::web::ui {

// The browser views draw through OpenGL. A window shown without such a
// view is made anew, as another native window, the moment the first one
// comes into it: it jumps, and comes to the front of the program's other
// windows. A window that is to hold them takes a hidden stand-in before it
// is first shown, so that it is made for them from the start.
void prepareForWebViews(QWidget &window);

} // namespace tavrel::web::ui
