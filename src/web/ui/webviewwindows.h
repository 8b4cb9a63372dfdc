#pragma once

class QWidget;

namespace tavrel::web::ui {

// The browser views draw through OpenGL. A window shown without such a
// view is made anew, as another native window, the moment the first one
// comes into it: it jumps, and comes to the front of the program's other
// windows. A window that is to hold them takes a hidden stand-in before it
// is first shown, so that it is made for them from the start.
void prepareForWebViews(QWidget &window);

// Starts the browser engine if nothing has yet. The engine starts with the
// first profile made, and that forks its helper process and waits for it on
// the main thread (50-70 ms, more the larger the process has grown). A
// library's window shows a browser view as soon as its list is shown:
// started before the library opens, the engine costs least, and the user's
// first steps in the ready window (or the first document imported into an
// empty one) no longer wait for it.
void startWebEngine();

} // namespace tavrel::web::ui
