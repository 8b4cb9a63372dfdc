#include "foundation/mainthread.h"

#include <cstdio>
#include <cstdlib>

namespace tavrel::foundation {

bool qzIsMainThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

void qzAssertMainThread()
{
    if (!qzIsMainThread()) {
        std::fprintf(stderr, "Incorrect actor executor assumption; Expected same executor as MainActor.\n");
        std::abort();
    }
}

void qzRunOnMainAsync(std::function<void()> f)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) {
        f();
        return;
    }
    QMetaObject::invokeMethod(app, std::move(f), Qt::QueuedConnection);
}

void qzRunOnMainAsync(QObject *context, std::function<void()> f)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) {
        if (context)
            f();
        return;
    }
    QPointer<QObject> guard(context);
    QMetaObject::invokeMethod(
        app,
        [guard, f = std::move(f)] {
            if (guard)
                f();
        },
        Qt::QueuedConnection);
}

} // namespace tavrel::foundation
