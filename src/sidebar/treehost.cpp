#include "sidebar/treehost.h"

#include "sidebar/filternodes.h"
#include "sidebar/kvtreefactory.h"
#include "sidebar/launcherbadge.h"
#include "sidebar/treecommands.h"
#include "sidebar/treerepaint.h"

#include "foundation/debouncer.h"
#include "foundation/librarychanges.h"
#include "foundation/notificationcenter.h"
#include "foundation/notificationnames.h"
#include "foundation/userlog.h"
#include "library/librarysession.h"
#include "model/records/documentschema.h"
#include "model/context/kvprivatemanagedobjectcontext.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThreadPool>

#include <atomic>
#include <mutex>
#include <utility>

namespace tavrel::sidebar {

using tavrel::foundation::QzDebouncer;
using tavrel::foundation::QzNotificationCenter;

// Shared between the host on the main thread and the work it started on
// pool threads, which hold it weakly: a host that is gone, or was cleaned
// up since (a new generation), drops what they hand back.
struct TreeHost::Shared : std::enable_shared_from_this<TreeHost::Shared>
{
    Shared(tavrel::library::SessionLink lib, Options opts)
        : library(lib), options(std::move(opts)), factory(lib, options.defaults), commands(lib, options.defaults)
    {
    }

    TreeHost *host = nullptr; // main thread; null once the host is gone
    tavrel::library::SessionLink library;
    Options options;
    KVTreeFactory factory;
    TreeCommands commands;
    std::atomic<quint64> generation{0};
    // Rebuilds and recounts under way off the main thread.
    std::atomic<int> working{0};

    // Main thread.
    std::shared_ptr<QzDebouncer> render;
    std::shared_ptr<QzDebouncer> badge;
    std::vector<QzNotificationCenter::Token> observers;
    QMetaObject::Connection logConnection;
    // The library's record context, told of every edit before it is saved.
    std::weak_ptr<tavrel::model::ManagedObjectContext> editedContext;
    int editObserver = 0;
    // A recount asked for by edits of this turn of the event loop: one for
    // them all, however many documents changed.
    bool editRecountQueued = false;
    TreeNodeList shown;

    // The shown roots as the recount reads them off the main thread.
    std::mutex snapshotLock;
    std::shared_ptr<const TreeNodeList> snapshot = std::make_shared<const TreeNodeList>();

    void setShown(TreeNodeList roots)
    {
        shown = std::move(roots);
        std::lock_guard lock(snapshotLock);
        snapshot = std::make_shared<const TreeNodeList>(shown);
    }

    // Runs f on the main thread later, unless the host went or was cleaned
    // up in between.
    template <class F>
    void onMain(F &&f)
    {
        QCoreApplication *app = QCoreApplication::instance();
        if (!app)
            return;
        QMetaObject::invokeMethod(
            app,
            [weak = weak_from_this(), gen = generation.load(), f = std::forward<F>(f)]() mutable {
                const auto self = weak.lock();
                if (self && self->host && self->generation.load() == gen)
                    f(*self);
            },
            Qt::QueuedConnection);
    }

    // Off the main thread.
    void rebuild()
    {
        TreeNodeList roots = factory.generateContent();
        onMain([roots = std::move(roots)](Shared &self) mutable {
            if (sameTree(roots, self.shown)) {
                // A large library's tree takes milliseconds to free: not on
                // the main thread.
                QThreadPool::globalInstance()->start([gone = std::move(roots)]() mutable { gone.clear(); });
                return;
            }
            const auto lib = self.library.session();
            self.factory.applyBadges(roots, lib ? lib->userLog() : nullptr);
            self.setShown(std::move(roots));
            emit self.host->treeContentChanged();
        });
    }

    // Off the main thread.
    void recount()
    {
        const auto lib = library.session();
        if (!lib || lib->isClosing() || !lib->storeContext())
            return;
        std::shared_ptr<const TreeNodeList> nodes;
        {
            std::lock_guard lock(snapshotLock);
            nodes = snapshot;
        }
        const auto moc = lib->storeContext()->qzNewPrivateContext();
        factory.countBadges(*nodes, moc.get());
        // The launcher shows what the inbox counts, which its node's badge
        // has just counted with the rest.
        static const QString inbox = QStringLiteral("filter/inbox");
        const qint64 unconfirmed =
            nodeByUid(*nodes, inbox)
                ? factory.badgeCounts().value(inbox, 0)
                : moc->qzCount(tavrel::model::DocumentSchema::staticEntityName(), unconfirmedPredicate());
        onMain([unconfirmed](Shared &self) {
            const auto lib = self.library.session();
            if (lib && lib->isClosing())
                return;
            self.factory.applyBadges(self.shown, lib ? lib->userLog() : nullptr);
            if (self.options.launcherBadge)
                self.options.launcherBadge->setCount(unconfirmed > 0 ? std::optional<qint64>(unconfirmed)
                                                                     : std::nullopt);
            emit self.host->badgesApplied();
        });
    }

    std::function<void()> rebuildAction()
    {
        return [weak = weak_from_this()] {
            if (const auto self = weak.lock()) {
                const Working busy(*self);
                self->rebuild();
            }
        };
    }
    std::function<void()> recountAction()
    {
        return [weak = weak_from_this()] {
            if (const auto self = weak.lock()) {
                const Working busy(*self);
                self->recount();
            }
        };
    }
    struct Working
    {
        explicit Working(Shared &shared) : shared(shared) { ++shared.working; }
        ~Working() { --shared.working; }
        Working(const Working &) = delete;
        Working &operator=(const Working &) = delete;
        Shared &shared;
    };
};

TreeHost::TreeHost(tavrel::library::SessionLink library, Options options, QObject *parent)
    : QObject(parent), d(std::make_shared<Shared>(std::move(library), std::move(options)))
{
    d->host = this;
}

TreeHost::~TreeHost()
{
    // Tear down without announcing an empty tree: whoever listens may be
    // going away with this host.
    blockSignals(true);
    cleanupViewVisible();
    d->host = nullptr;
}


KVTreeFactory &TreeHost::treeFactory() { return d->factory; }

TreeCommands &TreeHost::commands() { return d->commands; }

const TreeNodeList &TreeHost::treeContent() const { return d->shown; }

bool TreeHost::isSetUp() const { return d->render != nullptr; }

void TreeHost::setupViewVisible()
{
    if (isSetUp())
        return;
    tavrel::foundation::QzDebouncerTimer &timer =
        d->options.debounceTimer ? *d->options.debounceTimer : tavrel::foundation::QzDebouncerTimer::continuous();
    d->render = std::make_shared<QzDebouncer>(0.3, timer, QzDebouncer::RunOn::poolThread);
    d->badge = std::make_shared<QzDebouncer>(0.5, timer, QzDebouncer::RunOn::poolThread);

    auto &center = QzNotificationCenter::defaultCenter();
    const auto observe = [&](const QString &name, std::function<void(TreeHost &, const tavrel::foundation::QzNotification &)> handle) {
        d->observers.push_back(center.addObserver(
            name, tavrel::foundation::QzNotificationQueue::main,
            [weak = std::weak_ptr<Shared>(d), handle = std::move(handle)](const tavrel::foundation::QzNotification &n) {
                if (const auto self = weak.lock(); self && self->host)
                    handle(*self->host, n);
            }));
    };
    observe(tavrel::foundation::qz_didUpdateRecords, [](TreeHost &host, const tavrel::foundation::QzNotification &n) {
        if (!n.object.canConvert<tavrel::foundation::LibraryChanges>())
            return;
        const TreeRepaint repaint = TreeRepaint::of(n.object.value<tavrel::foundation::LibraryChanges>());
        if (repaint.rebuild)
            host.handleUpdateTreeLazy();
        if (repaint.rebuildNow)
            host.handleUpdateTreeImmediate();
        if (repaint.recount)
            host.handleUpdateBadges();
    });
    // An edit counts at once, saved or not: a bill marked paid in the
    // inspector leaves Not Paid before the library's next save (the counts
    // read through the record context, which holds the edit).
    if (const auto lib = d->library.session())
        if (const auto moc = lib->storeContext()) {
            d->editedContext = moc;
            d->editObserver = moc->addValueObserver(
                [weak = std::weak_ptr<Shared>(d)](tavrel::model::BaseSchema *record, const QString &key) {
                    if (!TreeRepaint::countsKey(key) || !dynamic_cast<tavrel::model::DocumentSchema *>(record))
                        return;
                    const auto self = weak.lock();
                    if (!self || !self->host || std::exchange(self->editRecountQueued, true))
                        return;
                    QMetaObject::invokeMethod(
                        self->host,
                        [weak] {
                            const auto self = weak.lock();
                            if (!self)
                                return;
                            self->editRecountQueued = false;
                            if (self->host)
                                self->host->handleUpdateBadges();
                        },
                        Qt::QueuedConnection);
                });
        }
    // The log's node shows whether the library logged a warning.
    if (const auto lib = d->library.session(); lib && lib->userLog())
        d->logConnection = connect(lib->userLog(), &tavrel::foundation::UserLogStore::changed, this,
                                   [this] { handleUpdateBadges(); });
    observe(tavrel::foundation::qz_setTreeNodeTitle, [](TreeHost &host, const tavrel::foundation::QzNotification &n) {
        // Only nodes of this host's own tree: another window's host writes
        // its own, and a title must not be saved twice.
        const TreeNodePtr node = n.object.value<TreeNodePtr>();
        if (!node)
            return;
        for (const TreeNodePtr &root : host.d->shown) {
            bool mine = root == node;
            if (!mine)
                root->enumerateChildrenRecursive([&](KVTreeObject &child, bool &stop) {
                    mine = stop = &child == node.get();
                });
            if (mine) {
                host.d->commands.performSetTreeNodeTitle(node);
                return;
            }
        }
    });
    handleUpdateTreeImmediate();
}

void TreeHost::cleanupViewVisible()
{
    if (!isSetUp())
        return;
    for (const auto &token : d->observers)
        QzNotificationCenter::defaultCenter().removeObserver(token);
    d->observers.clear();
    disconnect(std::exchange(d->logConnection, {}));
    if (const auto moc = std::exchange(d->editedContext, {}).lock())
        moc->removeValueObserver(d->editObserver);
    d->render->dispose();
    d->badge->dispose();
    d->render.reset();
    d->badge.reset();
    ++d->generation;
    // A rebuild under way may be waiting for the main context's thread
    // (this one) to read its changes: let it finish before the host, or the
    // program's end, waits for the pool it runs on, which would never end.
    const QDeadlineTimer deadline(5000);
    while (d->working.load() > 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 5);
    if (!d->shown.empty()) {
        d->setShown({});
        emit treeContentChanged();
    }
}

void TreeHost::handleUpdateTreeLazy()
{
    if (d->render)
        d->render->debounce(d->rebuildAction());
}

void TreeHost::handleUpdateTreeImmediate()
{
    if (!d->render)
        return;
    // The rebuild runs now, but on a pool thread: the main thread never
    // builds nodes. The recount follows once it is done.
    QThreadPool::globalInstance()->start(
        [render = d->render, badge = d->badge, rebuild = d->rebuildAction(), recount = d->recountAction()] {
            render->debounceAndWait(rebuild);
            badge->debounce(recount);
        });
}

void TreeHost::handleUpdateBadges()
{
    if (d->badge)
        d->badge->debounce(d->recountAction());
}

} // namespace tavrel::sidebar
