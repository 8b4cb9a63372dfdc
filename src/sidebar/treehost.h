#pragma once

#include "sidebar/kvtreeobject.h"

#include "library/librarysession.h"

#include <QObject>

#include <memory>

namespace tavrel::foundation {
class QzDebouncerTimer;
class QzUserDefaults;
}

namespace tavrel::sidebar {

class KVTreeFactory;
class LauncherBadge;
class TreeCommands;

// The headless part of the view that owns the sidebar tree (the classic main
// view or the sidebar pane): the shown root nodes, the factory, the refresh
// on the sync engine's and the import's requests, the badge recount and the
// launcher count, and the writing of titles the user edited.
//
// Refresh, from each saved change set (qz_didUpdateRecords, read by
// TreeRepaint): a lazy rebuild 0.3 s after the last request, an immediate
// one followed by a recount, a recount 0.5 s after the last request (also
// when the library's log changed). Trees are built and badges counted
// on pool threads (see KVTreeFactory), never on the main thread's context;
// comparing, assigning and applying badges run on the main thread, which
// never builds nodes or counts documents. An unchanged tree is not assigned.
//
// Main thread only, except where a member says otherwise.
struct TreeHostOptions
{
    tavrel::foundation::QzUserDefaults *defaults = nullptr;        // the standard ones when null
    tavrel::foundation::QzDebouncerTimer *debounceTimer = nullptr; // the continuous clock when null
    std::shared_ptr<LauncherBadge> launcherBadge;                  // none: the count is not shown
};

class TreeHost : public QObject
{
    Q_OBJECT

public:
    using Options = TreeHostOptions;

    explicit TreeHost(tavrel::library::SessionLink library, Options options = {},
                      QObject *parent = nullptr);
    ~TreeHost() override;

    KVTreeFactory &treeFactory();
    TreeCommands &commands();

    // Makes the debouncers and observers and starts the first tree at once;
    // cleanupViewVisible() removes them and empties the tree. Work already
    // under way then finishes off the main thread and is dropped.
    void setupViewVisible();
    void cleanupViewVisible();
    bool isSetUp() const;

    const TreeNodeList &treeContent() const;

    void handleUpdateTreeLazy();
    void handleUpdateTreeImmediate();
    void handleUpdateBadges();

signals:
    // A new list of root nodes was assigned (badges already applied).
    void treeContentChanged();
    // The badges of the shown nodes were recounted and applied.
    void badgesApplied();

private:
    struct Shared;
    std::shared_ptr<Shared> d;
};

} // namespace tavrel::sidebar
