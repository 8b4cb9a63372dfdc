#include "sidebar/ui/mainviewcontroller.h"

#include "sidebar/ui/destinationviewmanager.h"
#include "sidebar/ui/importprogresscontrols.h"
#include "sidebar/ui/outlineview.h"
#include "sidebar/ui/treecelldelegate.h"
#include "sidebar/ui/treecontroller.h"
#include "sidebar/ui/treeitempopover.h"

#include "sidebar/kvdragdestinationtreeobject.h"
#include "sidebar/kvtreefactory.h"
#include "sidebar/recentimportsreset.h"
#include "sidebar/sidebartreemodel.h"

#include "foundation/debouncer.h"
#include "foundation/log.h"
#include "foundation/mainthread.h"
#include "foundation/notificationnames.h"
#include "foundation/qzalert.h"
#include "foundation/userdefaults.h"
#include "import/importmodules.h"
#include "import/kvimport.h"
#include "library/kvtavrellibrary.h"
#include "model/categoryschema.h"
#include "model/contactschema.h"
#include "model/corepredicates.h"
#include "model/documentschema.h"
#include "model/documenttags.h"
#include "model/kvprivatemanagedobjectcontext.h"
#include "model/localschema.h"
#include "model/managedobjectcontext.h"
#include "model/settingsschema.h"
#include "model/tagschema.h"
#include "uikit/localization.h"
#include "uikit/splitview.h"
#include "uikit/views.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>

namespace tavrel::sidebar::ui {

namespace {

enum RecordKind { contactKind, categoryKind, tagKind };

QPointer<KVTreeItemPopover> &popoverSlot()
{
    static QPointer<KVTreeItemPopover> popover;
    return popover;
}

QString shown(const QString &english)
{
    return uikit::localizedText(english);
}

const QList<int> &journalPeriods()
{
    static const QList<int> periods{1, 3, 4, 6, 52};
    return periods;
}

} // namespace

KVMainViewController::KVMainViewController(std::shared_ptr<library::KVTavrelLibrary> library,
                                           tavrel::foundation::QzUserDefaults &defaults, QWidget *parent)
    : uikit::QzViewController(parent), m_library(library), m_defaults(defaults),
      m_treeFactory(std::make_shared<KVTreeFactory>(std::weak_ptr<library::KVTavrelLibrary>{}, &defaults))
{
    setObjectName(QStringLiteral("mainvc"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_split = new uikit::KVSplitView(Qt::Horizontal, this);
    m_split->setMinLeft(180);
    m_split->setMaxLeft(420);
    m_split->setMinRight(400);

    auto *sidebar = new QWidget(m_split);
    sidebar->setObjectName(QStringLiteral("sidebar"));
    auto *column = new QVBoxLayout(sidebar);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_outline = new KVOutlineView(sidebar);
    m_outline->setObjectName(QStringLiteral("outline"));
    m_outline->setItemDelegate(new KVTreeCellDelegate(m_outline));
    m_outline->setMouseTracking(true);
    m_outline->setMenuDelegate(this);
    column->addWidget(m_outline, 1);
    m_progress = new KVImportProgressControls(sidebar);
    column->addWidget(m_progress);
    connect(m_progress, &KVImportProgressControls::archiveVisibilityToggled, this,
            &KVMainViewController::doToggleArchiveVisibility);

    m_destinationView = new uikit::KVView(m_split);
    m_destinationView->setObjectName(QStringLiteral("destinationView"));
    m_split->addWidget(sidebar);
    m_split->addWidget(m_destinationView);
    m_split->setStretchFactor(1, 1);
    m_split->setSizes({230, 870});
    m_split->setAutosaveName(QStringLiteral("KVMainViewController"));
    layout->addWidget(m_split);

    m_treeController = new KVTreeController(m_outline, m_defaults, this);
    m_treeController->setLibrary(library);
    m_treeFactory->setLibrary(library);
}

KVMainViewController::~KVMainViewController()
{
    removeObservers();
    QZ_LOG_DEBUG(QStringLiteral("#deinit"));
}

const TreeNodeList &KVMainViewController::treeContent() const
{
    return m_treeController->content();
}

KVTreeItemPopover *KVMainViewController::treeItemPopover()
{
    return popoverSlot();
}

void KVMainViewController::setupViewVisible()
{
    addObservers();
    if (m_manager)
        m_manager->showViewController(m_treeController->selectedNode());
    // The queue is made held back; the window being ready lets it run.
    if (const std::shared_ptr<library::KVTavrelLibrary> lib = tavrelLibrary()) {
        if (import::ImportModules *modules = import::ImportModules::of(*lib))
            modules->importModule().resumeImports();
    }
}

void KVMainViewController::cleanupViewVisible()
{
    if (!window())
        QZ_LOG_ERROR(QStringLiteral("Assertion failed: cleanupView called but view is not in a window"));
    removeObservers();
}

void KVMainViewController::addObservers()
{
    const std::shared_ptr<library::KVTavrelLibrary> lib = tavrelLibrary();
    m_treeFactory->setLibrary(lib);
    m_renderDebouncer = std::make_unique<foundation::QzDebouncer>(kRenderInterval);
    m_badgeDebouncer = std::make_unique<foundation::QzDebouncer>(kBadgeInterval);
    m_treeController->addObservers();
    import::ImportModules *modules = lib ? import::ImportModules::of(*lib) : nullptr;
    m_progress->follow(modules ? &modules->importModule() : nullptr);
    handleUpdateTreeImmediate();
    if (!lib) {
        QZ_LOG_WARNING(QStringLiteral("addObservers: Library is nil"));
        return;
    }
    m_manager = std::make_unique<DestinationViewManager>(m_destinationView, lib.get());
    m_manager->setupManager();

    using foundation::QzNotification;
    using foundation::QzNotificationQueue;
    foundation::QzNotificationCenter &center = foundation::QzNotificationCenter::defaultCenter();
    const QPointer<KVMainViewController> self(this);
    auto observe = [&](const QString &name, void (KVMainViewController::*handler)(const QzNotification &)) {
        m_observers.push_back(center.addObserver(name, QzNotificationQueue::main, [self, handler](const QzNotification &n) {
            if (self)
                (self.data()->*handler)(n);
        }));
    };
    auto observePlain = [&](const QString &name, void (KVMainViewController::*handler)()) {
        m_observers.push_back(center.addObserver(name, QzNotificationQueue::main, [self, handler](const QzNotification &) {
            if (self)
                (self.data()->*handler)();
        }));
    };
    observe(foundation::qz_didUpdateTreeNodeSelection, &KVMainViewController::handleSelectedNodeChanged);
    observe(foundation::qz_shouldSelectTreeNode, &KVMainViewController::handleSelectTreeNodeWithUID);
    observePlain(foundation::qz_shouldUpdateTree, &KVMainViewController::handleUpdateTreeLazy);
    observePlain(foundation::qz_shouldUpdateBadge, &KVMainViewController::handleUpdateBadges);
    observePlain(foundation::qz_shouldUpdateView, &KVMainViewController::handleUpdateTreeImmediate);
    observePlain(foundation::qz_didChangeDocumentCount, &KVMainViewController::handleUpdatePlaceholder);
    observe(foundation::qz_setTreeNodeTitle, &KVMainViewController::handleSetTreeNodeTitle);
    observe(foundation::qz_showTreeItemPopover, &KVMainViewController::handleShowTreeItemPopover);

    model::LocalSchema *local = lib->settingsLocal();
    m_progress->archivedButton()->setChecked(local && local->lShowArchived());
}

void KVMainViewController::removeObservers()
{
    foundation::QzNotificationCenter &center = foundation::QzNotificationCenter::defaultCenter();
    for (const foundation::QzNotificationCenter::Token &token : std::exchange(m_observers, {}))
        center.removeObserver(token);
    if (m_renderDebouncer)
        m_renderDebouncer->dispose();
    m_renderDebouncer.reset();
    if (m_badgeDebouncer)
        m_badgeDebouncer->dispose();
    m_badgeDebouncer.reset();
    m_treeFactory->setLibrary({});
    if (m_manager)
        m_manager->cleanupManager();
    m_manager.reset();
    m_progress->follow(nullptr);
    if (m_treeController) {
        m_treeController->removeObservers();
        // A rebuild still under way finds a newer number and is dropped.
        ++m_treeGeneration;
        setTreeContent({});
    }
}

void KVMainViewController::setTreeContent(TreeNodeList content)
{
    m_treeController->setContent(std::move(content));
}

// ---------------------------------------------------------------- handlers

void KVMainViewController::handleSelectedNodeChanged(const foundation::QzNotification &notification)
{
    const TreeNodePtr node = notification.object.value<TreeNodePtr>();
    if (node && m_manager)
        m_manager->showViewController(node);
}

void KVMainViewController::handleSelectTreeNodeWithUID(const foundation::QzNotification &notification)
{
    if (notification.object.typeId() != QMetaType::QString)
        return;
    const QString uid = notification.object.toString();
    const TreeNodePtr selected = m_treeController->selectedNode();
    if (selected && selected->uid() == uid)
        return;
    m_treeController->selectNodeByUID(uid);
}

void KVMainViewController::handleUpdateTreeLazy()
{
    if (!m_renderDebouncer)
        return;
    const QPointer<KVMainViewController> self(this);
    m_renderDebouncer->debounce([self] {
        if (self)
            self->updateTree();
    });
}

void KVMainViewController::handleUpdateTreeImmediate()
{
    if (!m_renderDebouncer)
        return;
    const QPointer<KVMainViewController> self(this);
    m_renderDebouncer->debounceAndWait([self] {
        if (!self)
            return;
        self->updateTree();
        // New and changed nodes get their numbers half a second later.
        self->handleUpdateBadges();
    });
}

void KVMainViewController::handleUpdateBadges()
{
    if (!m_badgeDebouncer)
        return;
    const QPointer<KVMainViewController> self(this);
    m_badgeDebouncer->debounce([self] {
        if (self)
            self->updateBadges();
    });
}

void KVMainViewController::updateTree()
{
    const quint64 generation = ++m_treeGeneration;
    const QPointer<KVMainViewController> self(this);
    // The view waits for nothing, so a late result is dropped by number.
    std::shared_ptr<KVTreeFactory> factory = m_treeFactory;
    auto keep = std::make_shared<std::weak_ptr<library::KVTavrelLibrary>>(m_library);
    QThreadPool::globalInstance()->start([self, factory, generation, keep] {
        // Holding the library keeps its contexts alive while the tree is built.
        const std::shared_ptr<library::KVTavrelLibrary> lib = keep->lock();
        TreeNodeList content = lib ? factory->generateContent() : TreeNodeList{};
        foundation::qzRunOnMainAsync([self, generation, content = std::move(content)]() mutable {
            if (!self || generation != self->m_treeGeneration)
                return;
            if (sameTree(content, self->treeContent()))
                return;
            self->m_treeFactory->applyBadges(content, self->tavrelLibrary().get());
            self->setTreeContent(std::move(content));
        });
    });
}

void KVMainViewController::updateBadges()
{
    const std::shared_ptr<library::KVTavrelLibrary> lib = tavrelLibrary();
    if (!lib || lib->isClosing() || !lib->moc())
        return;
    std::shared_ptr<model::KVPrivateManagedObjectContext> context = lib->moc()->qzNewPrivateContext();
    const TreeNodeList nodes = treeContent();
    std::shared_ptr<KVTreeFactory> factory = m_treeFactory;
    const QPointer<KVMainViewController> self(this);
    std::weak_ptr<library::KVTavrelLibrary> weak = lib;
    QThreadPool::globalInstance()->start([self, factory, nodes, context, weak] {
        if (const std::shared_ptr<library::KVTavrelLibrary> held = weak.lock(); held && !held->isClosing())
            factory->countBadges(nodes, context.get());
        foundation::qzRunOnMainAsync([self] {
            if (!self)
                return;
            const std::shared_ptr<library::KVTavrelLibrary> current = self->tavrelLibrary();
            if (current && current->isClosing())
                return;
            self->m_treeFactory->applyBadges(self->treeContent(), current.get());
            self->m_treeController->model()->badgesChanged();
            foundation::QzNotificationCenter::defaultCenter().post(foundation::qz_shouldUpdateTreeCell);
        });
    });
}

void KVMainViewController::handleUpdatePlaceholder()
{
    doUpdatePlaceholder();
}

void KVMainViewController::doShowViewControllerFor(const TreeNodePtr &node)
{
    if (m_manager)
        m_manager->showViewController(node);
}

void KVMainViewController::doUpdatePlaceholder()
{
    if (m_manager)
        m_manager->updatePlaceholder(m_treeController->selectedNode());
}

void KVMainViewController::handleSetTreeNodeTitle(const foundation::QzNotification &notification)
{
    const TreeNodePtr node = notification.object.value<TreeNodePtr>();
    if (!node) {
        QZ_LOG_WARNING(QStringLiteral("Invalid notification object for handleUpdateTreeNodeTitle"));
        return;
    }
    const std::shared_ptr<library::KVTavrelLibrary> lib = tavrelLibrary();
    const std::shared_ptr<model::ManagedObjectContext> moc = lib ? lib->moc() : nullptr;
    if (!moc) {
        QZ_LOG_WARNING(QStringLiteral("No moc in library for handleUpdateTreeNodeTitle"));
        return;
    }
    const QString uid = node->uid();
    const QString title = node->title();
    moc->qzPerformAndWaitAndSave([&] {
        if (model::BaseSchema *record = model::BaseSchema::qzGetRecord(moc.get(), uid))
            record->setTitle(title);
    });
}

void KVMainViewController::handleShowTreeItemPopover(const foundation::QzNotification &notification)
{
    // After the poster has returned: the click that asked is over by then.
    const QPointer<KVMainViewController> self(this);
    QTimer::singleShot(0, this, [self, notification] {
        if (!self)
            return;
        QPointer<KVTreeItemPopover> &popover = popoverSlot();
        if (!notification.object.isValid()) {
            if (popover)
                popover->close();
            popover.clear();
            return;
        }
        const TreeNodePtr node = notification.object.value<TreeNodePtr>();
        if (!node || !node->isDropTarget())
            return;
        const std::shared_ptr<library::KVTavrelLibrary> lib = self->tavrelLibrary();
        const std::shared_ptr<model::ManagedObjectContext> moc = lib ? lib->moc() : nullptr;
        if (!moc || !model::BaseSchema::qzGetRecord(moc.get(), node->uid()))
            return;
        if (!popover) {
            popover = new KVTreeItemPopover(self);
            const QPointer<KVTreeItemPopover> made = popover;
            connect(popover, &KVTreeItemPopover::closed, self, [made] {
                if (popoverSlot() == made)
                    popoverSlot().clear();
                if (made)
                    made->deleteLater();
            });
        }
        QRect anchor = notification.userInfo.value(QStringLiteral("anchor")).toRect();
        if (anchor.isEmpty()) {
            const QRect bounds = self->rect();
            anchor = QRect(self->mapToGlobal(QPoint(bounds.right() - 100, bounds.center().y() - 25)), QSize(50, 50));
        }
        popover->showFor(moc, node->uid(), anchor);
    });
}

// ---------------------------------------------------------------- menu

std::optional<QMenu *> KVMainViewController::menuForView(QWidget *view, QContextMenuEvent *event)
{
    auto *outline = qobject_cast<KVOutlineView *>(view);
    if (!outline)
        return nullptr;
    const QModelIndex index = outline->indexAt(event->pos());
    if (index.isValid() && outline->selectionModel() && !outline->selectionModel()->isSelected(index)
        && (outline->model()->flags(index) & Qt::ItemIsSelectable))
        outline->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    // Rows count the visible ones from the top, as the rename command reads them.
    m_contextRow = -1;
    if (index.isValid()) {
        m_contextRow = 0;
        for (QModelIndex above = outline->indexAbove(index); above.isValid(); above = outline->indexAbove(above))
            ++m_contextRow;
    }
    const TreeNodePtr node = m_treeController->model()->nodeForIndex(index);
    m_contextNode = node;
    auto *menu = new QMenu(outline);
    menu->setObjectName(QStringLiteral("treeContextMenu"));
    if (!node)
        return menu;
    const QString uid = node->uid();
    const QPointer<KVMainViewController> self(this);
    auto add = [&](const QString &title, auto action) {
        QAction *item = menu->addAction(title);
        connect(item, &QAction::triggered, this, action);
        return item;
    };
    const std::shared_ptr<library::KVTavrelLibrary> lib = tavrelLibrary();
    model::SettingsSchema *settings = lib ? lib->settingsShare() : nullptr;
    if (uid == QLatin1String("trash"))
        add(shown(QStringLiteral("Empty Trash")), &KVMainViewController::doEmptyTrash);
    if (uid == QLatin1String("filter/recent")) {
        const bool reset = settings && settings->sImportDateRecent() != 0;
        QAction *resetItem = add(shown(QStringLiteral("Reset List")), &KVMainViewController::doResetRecentList);
        resetItem->setCheckable(true);
        resetItem->setChecked(reset);
        QAction *dayItem = add(shown(QStringLiteral("Last 24h group")), &KVMainViewController::doResetRecentList24h);
        dayItem->setCheckable(true);
        dayItem->setChecked(!reset);
    }
    if (node->editableTitle()) {
        const std::shared_ptr<model::ManagedObjectContext> moc = lib ? lib->moc() : nullptr;
        if (model::BaseSchema *record = moc ? model::BaseSchema::qzGetRecord(moc.get(), uid) : nullptr)
            add(shown(record->qzIsArchived() ? QStringLiteral("Unarchive") : QStringLiteral("Archive")),
                &KVMainViewController::doToggleArchive);
        add(shown(QStringLiteral("Rename")), &KVMainViewController::doRenameFromMenu);
        add(shown(QStringLiteral("Delete")), &KVMainViewController::doDeleteFromContextMenu);
        menu->addSeparator();
    }
    if (uid == QLatin1String("journal") || uid.startsWith(QLatin1String("journal/"))) {
        const bool byPayment = settings && settings->sPaymentDateSignificant();
        QAction *byDate = add(shown(QStringLiteral("Show by document date")), &KVMainViewController::doShowByDocumentDate);
        byDate->setCheckable(true);
        byDate->setChecked(!byPayment);
        QAction *byPaymentItem =
            add(shown(QStringLiteral("Show by payment date")), &KVMainViewController::doShowByPaymentDate);
        byPaymentItem->setCheckable(true);
        byPaymentItem->setChecked(byPayment);
        menu->addSeparator();
        const int stored = settings ? settings->sJournalViewPerYear() : 0;
        const QStringList titles{shown(QStringLiteral("Month")), shown(QStringLiteral("Quarter")),
                                 shown(QStringLiteral("Trimester")), shown(QStringLiteral("Semester")),
                                 uikit::localizedStringOrKey(QStringLiteral("s.journalPerWeek"))};
        for (int i = 0; i < journalPeriods().size(); ++i) {
            const int period = journalPeriods().at(i);
            QAction *item = menu->addAction(titles.at(i));
            item->setCheckable(true);
            item->setChecked(period == stored);
            connect(item, &QAction::triggered, this, [self, period] {
                if (self)
                    self->doJournalView(period);
            });
        }
    }
    struct Section
    {
        const char *uid;
        TreeNodeKind kind;
        const char *add;
        const char *archive;
        RecordKind record;
        bool enabled;
    };
    const std::vector<Section> sections{
        {"contacts", TreeNodeKind::contact, "New Contact", "Archive empty contacts", contactKind,
         settings && settings->sShowContact()},
        {"categories", TreeNodeKind::category, "New Category", "Archive empty categories", categoryKind,
         settings && settings->sShowCategory()},
        {"tags", TreeNodeKind::tag, "New Tag", "Archive empty tags", tagKind, settings && settings->sShowTag()},
    };
    for (const Section &section : sections) {
        if (uid != QLatin1String(section.uid) && node->kind() != section.kind)
            continue;
        const RecordKind kind = section.record;
        QAction *addItem = menu->addAction(shown(QString::fromLatin1(section.add)));
        addItem->setEnabled(section.enabled);
        connect(addItem, &QAction::triggered, this, [self, kind] {
            if (self)
                self->addRecord(kind);
        });
        menu->addSeparator();
        QAction *archiveItem = menu->addAction(shown(QString::fromLatin1(section.archive)));
        connect(archiveItem, &QAction::triggered, this, [self, kind] {
            if (self)
                self->archiveEmpty(kind);
        });
    }
    return menu;
}

// ---------------------------------------------------------------- commands

void KVMainViewController::doEmptyTrash()
{
    if (const std::shared_ptr<library::KVTavrelLibrary> lib = tavrelLibrary())
        lib->doTrashDeletePermanentlyAll();
}

void KVMainViewController::changeSharedSettings(const std::function<void(model::SettingsSchema &)> &change)
{
    const std::shared_ptr<library::KVTavrelLibrary> lib = tavrelLibrary();
    if (!lib || !lib->moc())
        return;
    if (model::SettingsSchema *settings = lib->settingsShare())
        change(*settings);
    // The tree follows the saved setting through the sync engine's notices.
    lib->moc()->qzSaveAndHandleError();
}

void KVMainViewController::doResetRecentList()
{
    changeSharedSettings([](model::SettingsSchema &s) { storeRecentImportsReset(s, QDateTime::currentDateTimeUtc()); });
}

void KVMainViewController::doResetRecentList24h()
{
    changeSharedSettings([](model::SettingsSchema &s) { storeRecentImportsReset(s, QDateTime()); });
}

void KVMainViewController::doToggleArchive()
{
    const TreeNodePtr node = m_contextNode.lock();
    const std::shared_ptr<library::KVTavrelLibrary> lib = tavrelLibrary();
    const std::shared_ptr<model::ManagedObjectContext> moc = lib ? lib->moc() : nullptr;
    if (!node || !moc)
        return;
    const QString uid = node->uid();
    moc->qzPerformAndWaitAndSave([&] {
        if (model::BaseSchema *record = model::BaseSchema::qzGetRecord(moc.get(), uid))
            record->setQzIsArchived(!record->qzIsArchived());
    });
}

void KVMainViewController::doRenameFromMenu()
{
    if (m_contextRow > 0)
        m_treeController->becomeFirstResponderAtRow(m_contextRow);
}

void KVMainViewController::doDeleteFromContextMenu()
{
    const TreeNodePtr node = m_contextNode.lock();
    const std::shared_ptr<library::KVTavrelLibrary> lib = tavrelLibrary();
    const std::shared_ptr<model::ManagedObjectContext> moc = lib ? lib->moc() : nullptr;
    if (!node || !moc)
        return;
    const QString uid = node->uid();
    model::BaseSchema *record = model::BaseSchema::qzGetRecord(moc.get(), uid);
    if (!record)
        return;
    const QString message = uikit::localizedStringOrKey(QStringLiteral("dialog.deleteMessage")).arg(record->title());
    if (!foundation::qzConfirm(message))
        return;
    // The record is looked up again: the question may have taken a while
    // (the context is held here, the view is not needed).
    moc->qzPerformAndWaitAndSave([&] {
        if (model::BaseSchema *again = model::BaseSchema::qzGetRecord(moc.get(), uid))
            again->setQzIsDeleted(true);
    });
}

void KVMainViewController::addRecord(int kind)
{
    const std::shared_ptr<library::KVTavrelLibrary> lib = tavrelLibrary();
    const std::shared_ptr<model::ManagedObjectContext> moc = lib ? lib->moc() : nullptr;
    if (!moc)
        return;
    model::BaseSchema *record = nullptr;
    const QString empty(QLatin1String(""));
    switch (kind) {
    case contactKind:
        record = model::ContactSchema::qzInsert(moc.get(), QString(), empty);
        break;
    case categoryKind:
        record = model::CategorySchema::qzInsert(moc.get(), QString(), empty);
        break;
    default:
        record = model::TagSchema::qzInsert(moc.get(), QString(), empty);
        break;
    }
    // The new row is selected and named in place once the tree holds it.
    m_treeController->setNextActivateEditing(true);
    m_treeController->setNextUIDToBeSelected(record->uid());
    moc->qzSaveAndHandleError();
}

void KVMainViewController::doAddSender()
{
    addRecord(contactKind);
}

void KVMainViewController::doAddCategory()
{
    addRecord(categoryKind);
}

void KVMainViewController::doAddTag()
{
    addRecord(tagKind);
}

void KVMainViewController::archiveEmpty(int kind)
{
    const std::shared_ptr<library::KVTavrelLibrary> lib = tavrelLibrary();
    const std::shared_ptr<model::ManagedObjectContext> moc = lib ? lib->moc() : nullptr;
    if (!moc)
        return;
    const model::Predicate &live = model::qzPredicateActive();
    const QString documents = model::DocumentSchema::staticEntityName();
    int archived = 0;
    if (kind == tagKind) {
        QSet<QString> used;
        for (model::DocumentSchema *doc : moc->qzFetchRecords<model::DocumentSchema>(live))
            for (const QString &tag : model::qzTagsUIDList(*doc))
                used.insert(tag);
        for (model::TagSchema *tag : moc->qzFetchRecords<model::TagSchema>(live)) {
            if (!tag->uid().isEmpty() && !used.contains(tag->uid())) {
                tag->setQzIsArchived(true);
                ++archived;
            }
        }
    } else {
        const QString key = kind == contactKind ? QStringLiteral("contact") : QStringLiteral("category");
        const QList<model::BaseSchema *> records =
            kind == contactKind ? moc->qzFetch(model::ContactSchema::staticEntityName(), live)
                                : moc->qzFetch(model::CategorySchema::staticEntityName(), live);
        for (model::BaseSchema *record : records) {
            if (record->uid().isEmpty())
                continue;
            const model::Predicate used =
                live.qzAndPredicate(model::Predicate::format(key + QStringLiteral(" == %@"), {record->uid()}));
            if (moc->qzCount(documents, used) == 0) {
                record->setQzIsArchived(true);
                ++archived;
            }
        }
    }
    if (archived == 0)
        return;
    const char *what = kind == contactKind ? " empty contacts" : kind == categoryKind ? " empty categories" : " empty tags";
    QZ_LOG_INFO(QStringLiteral("Archived ") + QString::number(archived) + QString::fromLatin1(what));
    moc->qzSaveAndHandleError();
}

void KVMainViewController::doShowByDocumentDate()
{
    changeSharedSettings([](model::SettingsSchema &s) { s.setSPaymentDateSignificant(false); });
}

void KVMainViewController::doShowByPaymentDate()
{
    changeSharedSettings([](model::SettingsSchema &s) { s.setSPaymentDateSignificant(true); });
}

void KVMainViewController::doJournalView(int period)
{
    changeSharedSettings([period](model::SettingsSchema &s) {
        if (journalPeriods().contains(period))
            s.setSJournalViewPerYear(qint16(period));
    });
}

void KVMainViewController::doToggleArchiveVisibility()
{
    const std::shared_ptr<library::KVTavrelLibrary> lib = tavrelLibrary();
    model::LocalSchema *local = lib ? lib->settingsLocal() : nullptr;
    if (!local || !lib->moc())
        return;
    local->setLShowArchived(!local->lShowArchived());
    lib->moc()->qzSaveAndHandleError();
    m_progress->archivedButton()->setChecked(local->lShowArchived());
    // The device's own setting makes no transaction, so nothing else asks
    // for the tree to be built again.
    handleUpdateTreeLazy();
}

void KVMainViewController::doShowLibrarySettings()
{
    foundation::QzNotificationCenter::defaultCenter().post(foundation::qz_shouldSelectTreeNode, QStringLiteral("settings"));
}

} // namespace tavrel::sidebar::ui
