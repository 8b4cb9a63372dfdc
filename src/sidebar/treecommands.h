#pragma once

#include "sidebar/kvtreeobject.h"

#include "library/librarysession.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tavrel::foundation {
class QzUserDefaults;
}

namespace tavrel::sidebar {

// Asks the user whether to delete a record; the window answers with a sheet.
// The answer may come later, on the main thread; it must come once.
class DeleteConfirmation
{
public:
    virtual ~DeleteConfirmation() = default;
    virtual void askToDelete(const QString &message, std::function<void(bool confirmed)> answer) = 0;
};

// One entry of the tree's context menu: a localisation key as title, the
// action it sends and its tag, or a separator.
struct TreeMenuEntry
{
    QString titleKey;
    QString action;
    int tag = 0;
    bool separator = false;
    friend bool operator==(const TreeMenuEntry &, const TreeMenuEntry &) = default;
};

// Whether a menu item of the tree is enabled, and its checkmark when the
// tree decides it (none: left alone).
struct TreeMenuValidation
{
    bool enabled = true;
    std::optional<bool> checked;
    friend bool operator==(const TreeMenuValidation &, const TreeMenuValidation &) = default;
};

// The sidebar's commands on the records behind nodes, and its menus, for the
// tree host of one library. Main thread only. Writes go through the
// library's record-store holder and do nothing while it is closed; errors
// are logged there, not shown.
class TreeCommands
{
public:
    explicit TreeCommands(tavrel::library::SessionLink library,
                          tavrel::foundation::QzUserDefaults *defaults = nullptr);
    ~TreeCommands();

    void setDeleteConfirmation(std::shared_ptr<DeleteConfirmation> confirmation);

    // The context menu of a node (empty for none and for the fixed filters).
    QList<TreeMenuEntry> contextMenu(const TreeNodePtr &node) const;
    // Validation of the tree's menu items from the shared settings, read
    // without saving anything or creating the settings record; nothing for
    // an action that is not the tree's to decide (paste: asks the clipboard).
    std::optional<TreeMenuValidation> validate(const QString &action, int tag) const;

    // Stores a journal period of the menu (1, 3, 4, 6 or 52; others are
    // ignored) and saves.
    void setJournalView(int value);
    // Stores the list's view mode under "ViewMode".
    void setViewMode(int mode);

    // Writes a title the user typed into the record behind the node; a title
    // the record already has is not written again.
    void performSetTreeNodeTitle(const TreeNodePtr &node);
    void performToggleArchive(const TreeNodePtr &node);
    // Asks the confirmation, then soft-deletes the record behind the node.
    // Without a confirmation to ask nothing is deleted: a record is never
    // deleted unasked.
    void confirmDelete(const TreeNodePtr &node);
    void performDelete(const QString &uid);

    // Archives, in one pass on the main context, every live contact,
    // category or tag that no live document uses; returns at once.
    void performArchiveContacts();
    void performArchiveCategories();
    void performArchiveTags();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace tavrel::sidebar
