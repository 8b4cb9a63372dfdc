#pragma once

#include "library/librarysession.h"
#include "model/predicates/predicate.h"
#include "web/recordsroutes.h"

#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>

namespace tavrel::foundation {
class QzAlertPresenter;
class QzDebouncer;
class QzModifierKeySource;
class QzNotificationObserver;
class QzURLOpener;
}

namespace tavrel::library {
class KVTavrelLibrary;
}

namespace tavrel::web {

class AppRESTHandler;
class QzMessageBridge;
class QzPluginManager;
class WebFilePanels;

// How the screen looks, as the page is told (the web views read it from
// their palette); without one the page is told light with no colours.
class WebAppearance
{
public:
    virtual ~WebAppearance() = default;
    virtual bool isDark() const = 0;
    // Colour names to "#rrggbb" texts.
    virtual QMap<QString, QString> systemColors() const = 0;
};

// What a web-app screen is handed when it is made; each plugin takes the
// services it needs from here, none reaches for a global.
struct WebAppServices
{
    // The library the screen shows; empty when none is open (the routes
    // then answer empty lists).
    tavrel::library::SessionLink library;
    std::shared_ptr<const tavrel::foundation::QzModifierKeySource> modifierKeys;
    std::shared_ptr<const tavrel::foundation::QzURLOpener> urlOpener;
    std::shared_ptr<tavrel::foundation::QzAlertPresenter> alerts;
    std::shared_ptr<WebFilePanels> filePanels;
    std::shared_ptr<const WebAppearance> appearance;
};

// The part of every web-app screen that needs no web engine: the REST
// handler and bridge of its page, the plugin manager with the standard
// plugins, the "ready" event with this device's identity, and the
// collection of changed records announced as "updatesAvailable". The web
// view (its widget half) connects the bridge and the handler to the page
// and calls pageBecameVisible() each time it is shown.
//
// Changes are collected from the record-change notifications of saves and
// sync, and from the edits of the library's record context before they are
// saved (the page reads the records there); a burst yields one announcement
// 0.1 s after its last change. The
// collection grows until the page fetches GET_/updates or the screen
// cleans up. Cleaned up once, at the latest when destroyed. Main thread.
class VueBaseCore : public QObject
{
    Q_OBJECT

public:
    explicit VueBaseCore(WebAppServices services, QObject *parent = nullptr);
    ~VueBaseCore() override;

    // Adds the standard plugins (records, files, environment, tree) and
    // starts observing record changes. Called once, when the page is made.
    void setupWebView();
    // Emits "ready" with this device's identity.
    void pageBecameVisible();
    // Tells the page its environment again (the appearance changed).
    void appearanceChanged();
    // Tears the screen down: no more events, routes cancelled, plugins
    // gone, the collection emptied. A second call does nothing.
    virtual void performCleanup();
    bool didPerformCleanup() const { return m_didPerformCleanup; }

    AppRESTHandler &rest() { return *m_rest; }
    // Null once cleaned up; the web view half holds it with a QPointer.
    QzMessageBridge *bridge() const { return m_bridge; }
    QzPluginManager &pluginManager() { return *m_pm; }
    ChangedRecords &changedRecords() { return *m_changed; }
    std::shared_ptr<ChangedRecords> changedRecordsShared() const { return m_changed; }
    const WebAppServices &services() const { return m_services; }
    std::shared_ptr<tavrel::library::LibrarySession> session() const { return m_services.library.session(); }

    // Records changed (what the notifications carry); also the road of tests.
    void collectChanges(const QStringList &uids);

signals:
    // The page asked to show a sidebar node (its uid).
    void treeNodeSelectionRequested(const QString &nodeUid);
    // The page asked to filter the list, keeping the node.
    void filterSelectionRequested(const tavrel::model::Predicate &filter);
    // What the page is told of its environment changed (appearance).
    void environmentChanged();
    // Records were changed, saved or not (the changes the page is told of).
    void recordsChanged();

private:
    void addStandardPlugins();

    WebAppServices m_services;
    std::unique_ptr<QzPluginManager> m_pm;
    std::unique_ptr<AppRESTHandler> m_rest;
    QzMessageBridge *m_bridge = nullptr;
    std::unique_ptr<tavrel::foundation::QzNotificationObserver> m_observer;
    std::shared_ptr<ChangedRecords> m_changed;
    std::unique_ptr<tavrel::foundation::QzDebouncer> m_debounce;
    bool m_didSetup = false;
    bool m_didPerformCleanup = false;
    // Edits of the library's record context, saved or not, gathered for one
    // announcement per turn of the event loop.
    std::weak_ptr<tavrel::model::ManagedObjectContext> m_editedContext;
    int m_editObserver = 0;
    QSet<QString> m_edited;
    bool m_editsQueued = false;
};

} // namespace tavrel::web
