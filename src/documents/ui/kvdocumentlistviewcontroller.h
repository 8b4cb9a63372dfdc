#pragma once

#include "documents/documentlistquestions.h"
#include "foundation/notificationcenter.h"
#include "model/predicates/predicate.h"
#include "model/store/sortdescriptor.h"
#include "sidebar/ui/nodedocumentsscreen.h"
#include "uikit/menudelegate.h"
#include "uikit/viewcontroller.h"

#include <QPointer>
#include <QSizeF>
#include <QStringList>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

class QAbstractItemView;
class QLabel;
class QMimeData;
class QPrinter;
class QMenu;
class QSplitter;
class QStackedLayout;

namespace tavrel::foundation {
class QzAlertPresenter;
class QzModifierKeySource;
class QzUserDefaults;
} // namespace tavrel::foundation
namespace tavrel::library {
class LibrarySession;
} // namespace tavrel::library
namespace tavrel::storage {
class QzLibraryAssets;
}
namespace tavrel::model {
class DocumentSchema;
}
namespace tavrel::uikit {
class RecordTableModel;
}

namespace tavrel::documents {
class DocumentListState;
class DocumentOpening;
class KVDocumentArrayController;
class KVDocumentListCommands;
} // namespace tavrel::documents

namespace tavrel::documents::ui {

class KVFilterViewController;
class KVDocumentTableCellView;

// What the list is handed where the program is composed; all of it outlives the list.
struct DocumentListEnvironment
{
    tavrel::foundation::QzUserDefaults *defaults = nullptr;
    const tavrel::foundation::QzModifierKeySource *keys = nullptr;
    std::shared_ptr<tavrel::foundation::QzAlertPresenter> alerts;
    // Opens and reveals the documents' files; nothing opens without it.
    std::shared_ptr<DocumentOpening> opening;
    // The window's search text; a list of its own when not set.
    std::shared_ptr<DocumentListState> listState;
    // The print dialog (false: cancelled) and the save panel of the PDF
    // export (nothing: cancelled); the desktop's own when not set.
    std::function<bool(QPrinter &printer, QWidget *parent)> setUpPrinter;
    std::function<std::optional<QString>(QWidget *parent)> chooseExportFile;
    // The export options sheet and the report sheet for these documents, on
    // that window; without one its command is disabled.
    std::function<void(const QStringList &uids, QWidget *parent)> exportDocuments;
    std::function<void(const QStringList &uids, QWidget *parent)> reportDocuments;
    // The documents' pages drawn anew on paper of that size (in points),
    // framed and with their corner stamps, a document without a file as a
    // placeholder page, written to path; false with *error when not written.
    // Without it the formatted print is disabled.
    std::function<bool(const QList<tavrel::model::DocumentSchema *> &documents, const QSizeF &paper, bool duplex,
                       const QString &path, QString *error)>
        writeFormattedPdf;
};

// The documents of the selected sidebar node: the filter bar above the list
// (rows drawn by the list cell) and, beside it, the detail of the selection.
// The list is the node's predicate AND the search text AND the filter bar
// AND not deleted; a change of search, filter or records arranges the
// fetched documents again, and only a new node (or a request by uid)
// fetches anew. Main thread.
class KVDocumentListViewController : public uikit::QzViewController,
                                     public tavrel::sidebar::ui::NodeDocumentsScreen,
                                     public uikit::MenuDelegate,
                                     public DocumentListQuestions
{
    Q_OBJECT

public:
    // Made on the open library's session: the documents' stored files are
    // read through its assets, the rest of the library's state through the
    // library it belongs to.
    KVDocumentListViewController(const std::shared_ptr<tavrel::library::LibrarySession> &session, DocumentListEnvironment environment,
                                 QWidget *parent = nullptr);
    ~KVDocumentListViewController() override;

    // --- NodeDocumentsScreen
    uikit::QzViewControllerBase *screen() override { return this; }
    int viewMode() const override { return 0; }
    void showNode(const tavrel::sidebar::TreeNodePtr &node) override;
    void performDeinit() override;

    const tavrel::sidebar::TreeNodePtr &node() const { return m_node; }
    tavrel::model::Predicate makeFilterPredicate() const;
    KVDocumentArrayController *arrayController() const { return m_arrayController; }
    KVDocumentListCommands *commands() const { return m_commands; }
    KVFilterViewController *filterViewController() const { return m_filter; }
    QAbstractItemView *itemView() const { return m_view; }
    uikit::RecordTableModel *model() const { return m_model.get(); }
    QWidget *destinationView() const { return m_destination; }
    std::shared_ptr<tavrel::library::LibrarySession> session() const { return m_session.lock(); }
    // What the list searches for: its window's.
    DocumentListState &listState() const { return *m_env.listState; }

    // Sorting of the list form, kept in "sortByField" and "sortAscending".
    virtual bool usesSharedSortSettings() const { return true; }
    QString sortByField() const;
    bool sortAscending() const;

    // Selects the document by uid; a document this node does not list makes
    // the sidebar show all documents and is asked for once more there.
    void selectDocumentByUID(const QString &uid);
    // The row the last context menu was opened on, -1 when none; the
    // document there is taken when the menu opens (the merge goes into it).
    int menuClickedRow() const { return m_menuRow; }
    tavrel::model::DocumentSchema *menuClickedDocument() const;
    bool canMergeSelection() const;
    // Whether a command of the list's menus is enabled, hidden and checked
    // for the selection and the library's settings.
    struct MenuValidation
    {
        bool enabled = false;
        std::optional<bool> hidden;   // nothing: left as it is
        std::optional<bool> checked;  // nothing: not a checkable command
    };
    MenuValidation validateMenuAction(const QString &action) const;
    // The context menu of the list, with its commands validated; each entry
    // is named after its command ("doConfirm:", …).
    QMenu *makeContextMenu();
    void performMenuAction(const QString &action);
    // The listed documents (the selection, or all when none is selected)
    // joined into one PDF, or formatted: printed, or written where the user chose.
    bool printDocuments(bool duplex = false, bool formatted = false);
    bool exportJoinedPDF();
    void printOrExport(const QString &action);
    // The export or report of the selected documents, or of all listed ones
    // when none is selected; with an empty list, of the whole library.
    void exportOrReport(const std::function<void(const QStringList &, QWidget *)> &sheet);
    void openSelectedFiles();
    void revealSelectedFiles();
    void openOriginalSources();
    // The selected documents' sources that are local files, shown together
    // in the file manager; web addresses are left alone.
    void revealOriginalSources();
    // The original file as imported: opened when it is of a document type,
    // else written as ".bin" and only shown in the file manager.
    void openOriginalFiles();
    // Plain copies of the selected documents' files for a support message,
    // in selection order: each stored file, then its original when it has one.
    QStringList supportDocumentFiles() const;
    // What a drag of the selected rows carries: each document's PDF file for
    // the file manager and other programs, and the own format describing the
    // whole selection for another library. Null when nothing is selected.
    std::unique_ptr<QMimeData> dragMimeData() const;
    // Drags the selected rows out; the views call it when rows are dragged.
    void dragSelectedDocuments();

    // --- uikit::MenuDelegate
    std::optional<QMenu *> menuForView(QWidget *view, QContextMenuEvent *event) override;
    void didCloseMenu(QMenu *menu, QContextMenuEvent *event) override;

    // --- DocumentListQuestions
    void confirmMerge(const MergeQuestion &question, std::function<void(bool merge)> answer) override;
    void confirmDeletePermanently(int count, std::function<void(bool remove)> answer) override;
    void mergeEnded(const MergeReport &report) override;

    // The window's search field hands the arrow keys to the list.
    void doMoveUp() { moveSelection(-1); }
    void doMoveDown() { moveSelection(1); }
    // The listed documents joined into one PDF, handed on by mail (xdg-email
    // with the file attached), shown in the file manager, or copied.
    enum class ShareWay { mail, fileManager, copy };
    bool shareDocuments(ShareWay way);

public slots:
    // The detail of one selected document, owned by the list from now on;
    // until one is set, the document's first page is shown.
    void setDetailWidget(QWidget *detail);

signals:
    // The selected documents (none: nothing selected).
    void documentsSelectionChanged(const QStringList &uids);

protected:
    KVDocumentListViewController(const std::shared_ptr<tavrel::library::LibrarySession> &session, DocumentListEnvironment environment,
                                 bool table, QWidget *parent);
    void setupViewVisible() override;
    void cleanupViewVisible() override;
    virtual void configureTable() {}
    const DocumentListEnvironment &environment() const { return m_env; }

private:
    void build(bool table);
    // The divider between the list and what stands beside it, as the user
    // left it: kept in the defaults at each drag, given back when the list
    // is made again (true then).
    void saveSplit() const;
    bool restoreSplit();
    void addObservers();
    void removeObservers();
    void refresh();
    void applySharedSort();
    void arrangedObjectsChanged();
    void selectionFromController();
    void scrollToSelectionWhenSettled();
    void selectionFromView();
    void showSelection();
    void showPreview(tavrel::model::DocumentSchema *document);
    void handleDoubleClick(const QModelIndex &index);
    void handleSelectByUID(const QString &uid, bool retried);
    void contextMenuRequested(const QPoint &pos);
    void setKind(const QString &action);
    void copySelection();
    void moveSelection(int delta);
    void handleDidImportItem(const QVariantMap &info);
    void markPaid(bool today);
    // The formatted form of the documents, made through a temporary file
    // that is removed again; nothing (and the user told) when not made.
    std::optional<QByteArray> formattedPDF(tavrel::storage::QzLibraryAssets &assets,
                                           const QList<tavrel::model::DocumentSchema *> &documents, const QSizeF &paper,
                                           bool duplex);

    // The stored files of the session's library, while there is one.
    std::shared_ptr<tavrel::storage::QzLibraryAssets> libraryAssets() const;

    std::weak_ptr<tavrel::library::LibrarySession> m_session;
    DocumentListEnvironment m_env;
    tavrel::sidebar::TreeNodePtr m_node;
    KVFilterViewController *m_filter = nullptr;
    KVDocumentArrayController *m_arrayController = nullptr;
    KVDocumentListCommands *m_commands = nullptr;
    std::unique_ptr<uikit::RecordTableModel> m_model;
    QAbstractItemView *m_view = nullptr;
    KVDocumentTableCellView *m_cell = nullptr;
    QSplitter *m_split = nullptr;
    QWidget *m_destination = nullptr;
    QStackedLayout *m_destinationStack = nullptr;
    QLabel *m_preview = nullptr;
    QPointer<QWidget> m_detail;
    std::vector<tavrel::foundation::QzNotificationCenter::Token> m_observers;
    QMetaObject::Connection m_saveConnection;
    // Rows show their documents' values as they stand, saved or not: an
    // edit in the inspector is drawn in its row at once.
    std::weak_ptr<tavrel::model::ManagedObjectContext> m_valuesContext;
    int m_valuesObserver = 0;
    std::atomic<bool> m_repaintQueued = false;
    bool m_refreshAfterSave = false;
    bool m_syncingSelection = false;
    bool m_scrollWhenSettled = false;
    bool m_scrollPending = false;
    bool m_didPerformDeinit = false;
    int m_menuRow = -1;
    QString m_menuDocumentUid;
    QStringList m_shownSelection;
};

} // namespace tavrel::documents::ui
