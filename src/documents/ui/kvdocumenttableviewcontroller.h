#pragma once

#include "documents/ui/kvdocumentlistviewcontroller.h"

namespace tavrel::documents::ui {

// The table form of the list: columns the user resizes, moves, hides and
// sorts by, kept in "KVDocumentTableView.columnConfig" (one {id, width,
// hidden} per column, in display order) and "KVDocumentTableView.sortConfig"
// ({key, ascending}); the shared sort of the list form does not apply.
class KVDocumentTableViewController : public KVDocumentListViewController
{
    Q_OBJECT

public:
    KVDocumentTableViewController(const std::shared_ptr<tavrel::library::LibrarySession> &session, DocumentListEnvironment environment,
                                  QWidget *parent = nullptr);
    ~KVDocumentTableViewController() override;

    int viewMode() const override { return 1; }
    bool usesSharedSortSettings() const override { return false; }
    void performDeinit() override;

    static inline const QString columnConfigKey = QStringLiteral("KVDocumentTableView.columnConfig");
    static inline const QString sortConfigKey = QStringLiteral("KVDocumentTableView.sortConfig");

    void saveColumnConfiguration();
    void restoreColumnConfiguration();
    void saveSortConfiguration();
    void restoreSortConfiguration();

protected:
    void configureTable() override;

private:
    void startObservingTable();
    void stopObservingTable();
    void sortIndicatorChanged(int column, Qt::SortOrder order);

    bool m_configured = false;
    QList<QMetaObject::Connection> m_tableConnections;
};

} // namespace tavrel::documents::ui
