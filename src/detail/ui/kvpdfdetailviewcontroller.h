#pragma once

#include "detail/kvfoundelement.h"
#include "detail/kvpageedits.h"
#include "detail/kvvalueactions.h"

#include <QColor>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <chrono>
#include <memory>
#include <optional>

class QMenu;
class QSplitter;
class QStackedWidget;

namespace tavrel::foundation {
class QzModifierKeySource;
class QzUserDefaults;
} // namespace tavrel::foundation
namespace tavrel::documents {
class DocumentListState;
}
namespace tavrel::library {
class LibrarySession;
}
namespace tavrel::model {
class DocumentSchema;
}

namespace tavrel::detail {
class PageEditQueue;
}

namespace tavrel::detail::ui {

class KVPDFController;
class KVPDFDropTargetView;
class KVPDFView;

// The detail pane of the one selected document: the PDF pane beside the
// inspector's place. It hands the document to the PDF pane (its file read
// off the main thread), is the target of the found-value buttons (hover
// tints, clicks write the value) and of the PDF view's context menu, and
// makes the page edits, stored through the document's serial queue. Usable
// on its own: the list hands it its selection, the inspector its widget.
class KVPDFDetailViewController : public QWidget
{
    Q_OBJECT

public:
    KVPDFDetailViewController(std::shared_ptr<tavrel::library::LibrarySession> session,
                              tavrel::foundation::QzUserDefaults &defaults,
                              const tavrel::foundation::QzModifierKeySource &keys, QWidget *parent = nullptr);
    ~KVPDFDetailViewController() override;

    // The selected documents: the pane shows a document when exactly one is.
    void setDocuments(const QStringList &uids);
    // The search text of the list beside it, marked on the pages; none
    // marked without one.
    void setListState(std::shared_ptr<tavrel::documents::DocumentListState> state);
    QString representedUid() const { return m_uid; }
    tavrel::model::DocumentSchema *representedDocument() const;

    KVPDFController *pdfController() const { return m_pdfController; }
    KVPDFView *pdfView() const;
    KVPDFDropTargetView *dropTarget() const { return m_dropTarget; }
    tavrel::detail::PageEditQueue &pageEditQueue() const { return *m_queue; }

    // Found values under the pointer (counted over all buttons).
    int isPointerInsideOfButton() const { return m_insideButtons; }
    const std::shared_ptr<const KVFoundElement> &currentElement() const { return m_currentElement; }
    void didMouseEnter(const std::shared_ptr<const KVFoundElement> &element);
    void didMouseExit(const std::shared_ptr<const KVFoundElement> &element);
    ActionOutcome didClick(const KVFoundElement &element);

    // The context menu at a point of the PDF view's viewport; the page under
    // it becomes the one the page edits act on.
    std::unique_ptr<QMenu> contextMenu(const QPoint &viewportPoint);
    // The page-edit menu ("PDF Document"), with symbol images or without.
    std::unique_ptr<QMenu> pageMenu(bool withImages);

    // The page edits of the view's current page.
    ActionOutcome doPageEdit(PageEdit edit, const QByteArray &appended = {}, const QString &appendedName = {});
    ActionOutcome doRemoveDocumentFile();
    // Waits for the page edits still being stored (the library closes);
    // reports what it cannot wait for. True when everything was stored.
    bool finishPendingEdits(std::chrono::milliseconds deadline);

    // The inspector beside the PDF pane.
    void setInspectorWidget(QWidget *inspector);
    // The library's search text: highlighted in the shown PDF.
    void applySearchHighlights();

signals:
    void documentShown(const QString &uid);
    // A value was taken from the PDF into the shown document (a found-value
    // click, a context-menu entry): the rows beside it show it afresh.
    void documentEdited(const QString &uid);

private:
    void showDocument();
    void loadFile(QString asset); // a copy: a retry's own capture may go while it runs
    void postValueHighlight(const QString &name, const QColor &color);
    QList<double> taxRates() const;
    bool isLocked() const;

    std::shared_ptr<tavrel::library::LibrarySession> m_session;
    std::shared_ptr<tavrel::documents::DocumentListState> m_listState;
    tavrel::foundation::QzUserDefaults &m_defaults;
    const tavrel::foundation::QzModifierKeySource &m_keys;
    std::shared_ptr<DetailQuestions> m_questions;
    std::unique_ptr<tavrel::detail::PageEditQueue> m_queue;
    std::unique_ptr<KVValueActions> m_actions;
    std::unique_ptr<KVPageEdits> m_pageEdits;
    QSplitter *m_splitter = nullptr;
    QStackedWidget *m_pdfStack = nullptr;
    KVPDFController *m_pdfController = nullptr;
    KVPDFDropTargetView *m_dropTarget = nullptr;
    QPointer<QWidget> m_inspector;
    QString m_uid;
    quint64 m_loadTicket = 0;
    int m_insideButtons = 0;
    std::shared_ptr<const KVFoundElement> m_currentElement;
    std::vector<std::shared_ptr<void>> m_observers;
};

} // namespace tavrel::detail::ui
