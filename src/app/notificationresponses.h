#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QVariantMap>

namespace tavrel::app {

class KVAppDelegate;

// Clicks on the notifications this program sent (an imported document, a
// filing reminder): the default library opens and shows, then the imported
// document, or else the recent imports, are selected. Which button was
// clicked does not matter. Only notifications this program delivered count,
// and only signals of the desktop's notification service.
class NotificationResponses : public QObject
{
    Q_OBJECT

public:
    explicit NotificationResponses(KVAppDelegate &delegate, QObject *parent = nullptr);
    ~NotificationResponses() override;

    // Listens on the session bus; false without one.
    bool install();
    // A notification this program delivered, with its user information.
    void remember(uint id, const QVariantMap &userInfo);

signals:
    // A notification was clicked and the default library is open: the
    // document it names (empty for none) is the one the user looks for.
    void notificationAnswered(const QString &documentUid);

private slots:
    void actionInvoked(uint id, const QString &action);

private:
    KVAppDelegate &m_delegate;
    QHash<uint, QVariantMap> m_delivered;
};

} // namespace tavrel::app
