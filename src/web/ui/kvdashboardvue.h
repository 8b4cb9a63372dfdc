#pragma once

#include "web/ui/vuebaseviewcontroller.h"

#include "web/bridgepayloads.h"

#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPrinter;

namespace tavrel::documents {
class KVDocumentArrayController;
}

namespace tavrel::model {
class RecordStore;
}

namespace tavrel::web {
class DashboardActions;
}

namespace tavrel::web::ui {

// What the dashboard's commands do with its documents; the composition root
// fills them with the list's export and report sheets, the VAT hand-off,
// the save panel and the print set-up. A command without one does nothing.
struct DashboardActions
{
    std::function<void(const QStringList &uids, QWidget *parent)> exportDocuments;
    std::function<void(const QStringList &uids, QWidget *parent)> reportDocuments;
    std::function<void(const QStringList &uids, QWidget *parent)> taxReturn;
    // The file the dashboard is saved to as PDF; nothing when cancelled.
    std::function<std::optional<QString>(QWidget *parent, const QString &proposedName)> choosePdfPath;
    // Sets the printer up (the print panel); false when cancelled.
    std::function<bool(QPrinter &printer, QWidget *parent)> setUpPrinter;
};

// The dashboard beside the document list when no document or several are
// selected. It follows the list's array controller and, 0.1 s after the
// last change of the selection (or of the listed documents while none is
// selected), tells the page the documents to summarise, those of the
// previous period of a journal node and the title; a change of the records
// that adds to or takes from that previous period tells it anew, since it
// changes neither the list nor its selection. The page's commands
// export, report, save as PDF, print and hand over the VAT pre-return of
// those documents; its net/gross switch is the device's setting.
// Main thread.
class KVDashboardVue : public VueBaseViewController
{
    Q_OBJECT

public:
    KVDashboardVue(tavrel::web::WebAppServices services, DashboardActions actions, QWidget *parent = nullptr);
    ~KVDashboardVue() override;

    QUrl startUrl() const override;

    // The list's controller, held weakly; null stops the observation.
    void setArrayController(tavrel::documents::KVDocumentArrayController *controller);
    // What the page summarises now, every uid listed.
    tavrel::web::BridgeEmitDashboardSelectionChangedInfo selectionInfo() const;
    // The payload the page is sent now: a whole list by its count and a new
    // selection name, its uids left for the page to ask for.
    tavrel::web::BridgeEmitDashboardSelectionChangedInfo announcement();
    // Uids of the named whole-list selection from `offset`, at most `limit`,
    // and their number in all; nothing for a name no longer announced. The
    // list is taken when first asked for and kept until its last page or the
    // next announcement, so that the pages fit together. Uids the list's
    // records have not read (a whole library's faults) are left for
    // readUnreadUids, each by its row key.
    struct SelectionPage
    {
        QStringList items;
        int count = 0;
        // Places in items still to be read, with their rows' keys, and the
        // store that holds them.
        std::vector<std::pair<qsizetype, qint64>> unread;
        std::shared_ptr<tavrel::model::RecordStore> store;
    };
    std::optional<SelectionPage> selectionPage(const QString &selection, int offset, int limit);
    // Fills a page's unread uids from its store: stale when one of the rows
    // is no longer stored (the list changed; its announcement follows),
    // failed when the store could not be read.
    // Any thread but the main one, which it would hold for a page of reads.
    enum class PageRead { complete, stale, failed };
    static PageRead readUnreadUids(SelectionPage &page);
    // The selected documents' uids, or every listed one's when none is selected.
    QStringList dashboardDocuments() const;
    void emitSelectedObjects();

    // The device's choice of net amounts, kept in its settings record.
    bool dashboardAmountsNet();
    void setDashboardAmountsNet(bool net);

    void doExport();
    void doReport();
    void doSaveDashboardAsPDF();
    void doPrintDashboard();
    void doTax();

    void performCleanup() override;

signals:
    // The PDF was written (ok) or could not be (the user was told).
    void pdfSaved(const QString &path, bool ok);
    void printed(bool ok);

protected:
    void setupWebView() override;
    void setupViewVisible() override;
    void cleanupViewVisible() override;

private:
    void observeArrayController();
    void scheduleEmission();
    // The previous period's documents of the current journal node; nothing
    // when the node has no previous period.
    std::optional<QStringList> previousPeriodDocuments() const;
    void checkPreviousPeriod();
    tavrel::web::BridgeEmitDashboardSelectionChangedInfo describe(bool listEveryUid) const;
    void alert(const QString &message, const QString &detail);
    tavrel::web::DashboardActions deviceActions();

    DashboardActions m_actions;
    QPointer<tavrel::documents::KVDocumentArrayController> m_arrayController;
    QList<QMetaObject::Connection> m_observations;
    QTimer m_debounce;
    QTimer m_previousCheck;
    QStringList m_announcedPrevious;
    quint64 m_selectionSerial = 0;
    QString m_announcedSelection;
    // The announced list's documents as paged: each by its uid where the
    // record knows it, else by its row's key.
    struct Listed
    {
        qint64 pk = 0;
        QString uid;
    };
    std::optional<std::vector<Listed>> m_announcedList;
    std::unique_ptr<QPrinter> m_printer;
};

} // namespace tavrel::web::ui
