#include "library/ui/capslockstate.h"

#include <QGuiApplication>

// Xlib's macros (None, Bool, KeyPress...) clash with Qt names: it comes last,
// and nothing of Qt is used below that could meet them.
#if defined(TAVREL_HAVE_X11) && QT_CONFIG(xcb)
#define TAVREL_CAPSLOCK_X11 1
#include <X11/XKBlib.h>
#endif

namespace tavrel::library::ui {

namespace {

class UnknownCapsLock final : public CapsLockState
{
public:
    CapsLock read() const override { return CapsLock::unknown; }
};

#ifdef TAVREL_CAPSLOCK_X11
class X11CapsLock final : public CapsLockState
{
public:
    CapsLock read() const override
    {
        auto *app = qGuiApp;
        auto *x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        Display *display = x11 ? x11->display() : nullptr;
        if (!display)
            return CapsLock::unknown;
        unsigned int indicators = 0;
        if (XkbGetIndicatorState(display, XkbUseCoreKbd, &indicators) != Success)
            return CapsLock::unknown;
        // The core keyboard's first indicator is Caps Lock.
        return (indicators & 1U) != 0 ? CapsLock::on : CapsLock::off;
    }
};
#endif

} // namespace

std::shared_ptr<CapsLockState> systemCapsLockState()
{
#ifdef TAVREL_CAPSLOCK_X11
    if (qGuiApp && qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
        return std::make_shared<X11CapsLock>();
#endif
    return std::make_shared<UnknownCapsLock>();
}

} // namespace tavrel::library::ui
