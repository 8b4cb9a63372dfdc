#pragma once

#include <QPointer>
#include <QString>

#include <memory>

namespace tavrel::web {

class VueBaseCore;

// A group of native services for the page: its routes on the screen's REST
// handler and its commands on the screen's bridge. Made for a screen, it
// does nothing until the manager sets it up, and after its tear-down it no
// longer reaches the screen; routes and commands it registered stay until
// the screen lets them go, and find no screen when they run then. Main
// thread, except the routes.
class QzPlugin : public std::enable_shared_from_this<QzPlugin>
{
public:
    QzPlugin(VueBaseCore &context, QString name);
    virtual ~QzPlugin();
    QzPlugin(const QzPlugin &) = delete;
    QzPlugin &operator=(const QzPlugin &) = delete;

    // The plugin's class name, unique within one manager.
    const QString &name() const { return m_name; }
    // The hosting screen; null once torn down or when the screen is gone.
    VueBaseCore *context() const;

    virtual void setupPlugin() = 0;
    virtual void teardownPlugin();

private:
    QString m_name;
    QPointer<VueBaseCore> m_context;
};

} // namespace tavrel::web
