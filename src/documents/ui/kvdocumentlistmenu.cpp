// The list's context menu, the validation of its commands and the commands
// that need the desktop: opening and revealing files and sources.
#include "documents/ui/kvdocumentlistviewcontroller.h"

#include "documents/documentfiles.h"
#include "documents/documentopening.h"
#include "documents/kvdocumentarraycontroller.h"
#include "documents/kvdocumentlistcommands.h"

#include "foundation/log.h"
#include "foundation/qzalert.h"
#include "import/paste/pasteboardhelper.h"
#include "library/librarysession.h"
#include "model/records/documentlock.h"
#include "model/context/managedobjectcontext.h"
#include "model/records/documentschema.h"
#include "model/records/documentvalues.h"
#include "model/records/settingsschema.h"
#include "storage/assetinfo.h"
#include "storage/qzlibraryassets.h"
#include "uikit/localization.h"

#include <QAbstractItemView>
#include <QClipboard>
#include <QGuiApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMimeDatabase>
#include <QTimer>

namespace tavrel::documents::ui {

using tavrel::model::DocumentSchema;
using tavrel::uikit::localizedText;

namespace {

// A document with an empty doctype counts as a receipt. The paid commands in validateMenuAction
// lean on this: a document that carries a doctype never enables them.
bool isReceipt(const DocumentSchema &doc)
{
    return doc.doctype().isEmpty();
}

// The archived flag is optional in the record; a document where it was never set counts as not
// archived.
bool isArchived(const DocumentSchema &doc)
{
    return doc.archived().value_or(false);
}

// One line of a menu table. The action doubles as the object name of the QAction and as the key
// for validateMenuAction and performMenuAction, so its spelling must match there, colon included.
// The sort table uses a null action to mark a separator.
struct MenuEntry
{
    const char *action;
    // Read with fromUtf8 and then passed through localizedText, because some titles hold an
    // ellipsis character outside Latin-1. The action is plain ASCII and goes through fromLatin1.
    const char *title;
};

} // namespace

// Finds the merge target by row first and by uid second. If the menu opened on row 3 for document
// X and an import then pushed X to row 4, row 3 now holds another uid, so the loop looks for X and
// returns it from row 4. Null means the click hit no row, the row is now beyond the end of the
// list, or X is no longer listed; callers must check for it.
DocumentSchema *KVDocumentListViewController::menuClickedDocument() const
{
    const QList<DocumentSchema *> &arranged = m_arrayController->arrangedObjects();
    if (m_menuRow < 0 || m_menuRow >= arranged.size())
        return nullptr;
    DocumentSchema *doc = arranged.at(m_menuRow);
    // The row was taken when the menu opened; a re-sort since then must not
    // put another document in its place.
    if (!m_menuDocumentUid.isEmpty() && doc->uid() != m_menuDocumentUid) {
        for (DocumentSchema *other : arranged)
            if (other->uid() == m_menuDocumentUid)
                return other;
        return nullptr;
    }
    return doc;
}

// Decides whether a merge would have anything to do: the library is not revision-safe, at least
// two documents are selected, the clicked one is unlocked, and some other selected document can
// give its pages.
bool KVDocumentListViewController::canMergeSelection() const
{
    const auto session = m_session.lock();
    tavrel::model::SettingsSchema *settings = session ? session->settingsShare() : nullptr;
    if (settings && tavrel::model::qzRevisionSafe(*settings))
        return false;
    const QList<DocumentSchema *> selected = m_commands->selectedDocs();
    if (selected.size() < 2)
        return false;
    // The target is the clicked document, not the first of the selection, so the answer depends on
    // m_menuRow and m_menuDocumentUid being set before validation.
    DocumentSchema *target = menuClickedDocument();
    if (!target || tavrel::model::qzIsLocked(*target))
        return false;
    // One usable source is enough. With A clicked, B locked and C unlocked with a file, C makes
    // the merge possible and B does not prevent it. With only A and B selected the answer is no.
    for (DocumentSchema *doc : selected)
        if (doc != target && !tavrel::model::qzIsLocked(*doc) && !doc->asset().isEmpty())
            return true;
    return false;
}

// Holds the rules for each action in one place. It is asked twice: while the menu is built, and
// again by performMenuAction when an entry is chosen. The field enabled decides whether a command
// may run, hidden keeps an entry out of the main menu, and checked puts the mark on the sort
// entries. A new action needs a branch here as well as in performMenuAction.
KVDocumentListViewController::MenuValidation KVDocumentListViewController::validateMenuAction(const QString &action) const
{
    const QList<DocumentSchema *> selected = m_arrayController->selectedObjects();
    // True as soon as one selected document fits the rule, and false for an empty selection. A
    // mixed selection therefore enables a command, and the command itself has to pass over the
    // documents it does not apply to, as setKind does with locked ones.
    const auto any = [&](const std::function<bool(const DocumentSchema &)> &rule) {
        return std::any_of(selected.begin(), selected.end(), [&](const DocumentSchema *d) { return rule(*d); });
    };
    const auto session = m_session.lock();
    tavrel::model::SettingsSchema *settings = session ? session->settingsShare() : nullptr;
    // Without an open session there are no settings, and the payment features count as off.
    const bool showPayment = settings && settings->sShowPayment();
    const auto locked = [](const DocumentSchema &d) { return tavrel::model::qzIsLocked(d); };
    MenuValidation v;
    if (action == u"copy:" || action == u"doDuplicateEntry:" || action == u"doFlag:") {
        v.enabled = !selected.isEmpty();
    } else if (action == u"doMenuOpenFiles:" || action == u"doMenuShowFiles:") {
        v.enabled = any([](const DocumentSchema &d) { return !d.asset().isEmpty(); });
    } else if (action == u"doMenuOpenOriginalSourceFiles:") {
        v.enabled = any([](const DocumentSchema &d) { return QUrl(d.urlString()).isValid() && !d.urlString().isEmpty(); });
    } else if (action == u"doMenuOpenOriginalFiles:") {
        v.enabled = any([](const DocumentSchema &d) { return !d.assetOriginal().isEmpty(); });
    } else if (action == u"doMenuPaid:" || action == u"doMenuPaidToday:") {
        // Needs one receipt that has no payment date yet; a selection of paid receipts alone
        // leaves both entries grey.
        v.enabled = any([](const DocumentSchema &d) { return !d.paymentDate().isValid() && isReceipt(d); });
    } else if (action == u"doMenuCredit:" || action == u"doMenuDebit:" || action == u"doMenuDocument:") {
        v.enabled = any([&](const DocumentSchema &d) { return !locked(d); });
    } else if (action == u"doMenuShowOriginalSourceFiles:") {
        v.enabled = any([](const DocumentSchema &d) { return QUrl(d.urlString()).scheme() == QLatin1String("file"); });
    } else if (action == u"doConfirm:") {
        v.enabled = any([](const DocumentSchema &d) { return !d.confirmed(); });
    } else if (action == u"doConfirmAndPaid:") {
        // One and the same document must be both unconfirmed and a receipt. An unconfirmed plain
        // document next to a confirmed receipt does not enable the entry.
        v.enabled = showPayment && any([](const DocumentSchema &d) { return !d.confirmed() && isReceipt(d); });
        v.hidden = !showPayment;
    } else if (action == u"doUnconfirm:") {
        // Locked documents cannot be unconfirmed, so at least one confirmed document without a
        // lock is required.
        v.enabled = any([&](const DocumentSchema &d) { return d.confirmed() && !locked(d); });
    } else if (action == u"doMergeDocuments:") {
        v.enabled = canMergeSelection();
        // In a revision-safe library the merge entry disappears, while a selection that merely
        // does not fit leaves it visible but grey.
        v.hidden = settings && tavrel::model::qzRevisionSafe(*settings);
    } else if (action == u"doTrash:") {
        v.enabled = any([&](const DocumentSchema &d) { return !locked(d); });
        // Hidden when nothing is selected or everything selected is archived already. With one
        // archived and one ordinary document selected, this entry and the two for archived
        // documents show side by side.
        v.hidden = selected.isEmpty() || std::all_of(selected.begin(), selected.end(), [](const DocumentSchema *d) { return isArchived(*d); });
    } else if (action == u"doTrashRestore:" || action == u"doTrashDeletePermanently:") {
        v.enabled = true;
        v.hidden = !any([](const DocumentSchema &d) { return isArchived(d); });
    } else if (action.startsWith(u"doShare")) {
        // Sharing works on the listed documents and not on the selection, so it asks only whether
        // the list has rows.
        v.enabled = !m_arrayController->arrangedObjects().isEmpty();
    } else if (action == u"doExport:") {
        // Export, report and formatted printing are functions handed in through m_env; an entry is
        // enabled only where its function was supplied.
        v.enabled = bool(m_env.exportDocuments);
    } else if (action == u"doReport:") {
        v.enabled = bool(m_env.reportDocuments);
    } else if (action.startsWith(u"doPrintFormatted")) {
        // This test must stay ahead of the one for "doPrint": "doPrintFormatted:" begins with that
        // prefix too and would otherwise be enabled even without a writer for the formatted PDF.
        v.enabled = bool(m_env.writeFormattedPdf);
    } else if (action.startsWith(u"doPrint") || action == u"doExportPDF:" || action == u"doMoveUp:" || action == u"doMoveDown:") {
        v.enabled = true;
    } else if (action == u"doNewEntry:") {
        v.enabled = session != nullptr;
    } else if (action == u"doSortAscending:" || action == u"doSortDescending:") {
        v.enabled = true;
        // Compares the current direction with the one the entry stands for. When the list sorts
        // ascending, "doSortAscending:" gives true == true and is checked, while
        // "doSortDescending:" gives true == false and is not; one of the two is marked at any
        // time.
        v.checked = m_commands->sortAscending() == (action == u"doSortAscending:");
    } else if (action.startsWith(u"doSortBy")) {
        // Maps each sort entry to the field names that count as its own. Contact and category can
        // be sorted under two names each, and either one marks the entry. An action missing from
        // the table gets an empty list and so stays unchecked.
        static const QHash<QString, QStringList> fields{
            {QStringLiteral("doSortByDate:"), {QStringLiteral("date")}},
            {QStringLiteral("doSortByPaymentDate:"), {QStringLiteral("paymentDate")}},
            {QStringLiteral("doSortByGross:"), {QStringLiteral("gross")}},
            {QStringLiteral("doSortByCurrency:"), {QStringLiteral("currencyCode")}},
            {QStringLiteral("doSortByProvider:"), {QStringLiteral("qzContactTitle"), QStringLiteral("qzContact.title")}},
            {QStringLiteral("doSortByCategory:"), {QStringLiteral("qzCategoryTitle"), QStringLiteral("qzCategory.title")}},
            {QStringLiteral("doSortByUpdated:"), {QStringLiteral("dateUpdated")}},
        };
        v.enabled = true;
        v.checked = fields.value(action).contains(m_commands->sortByField());
    }
    return v;
}

// Prepares row, selection and focus before the entries are validated, because validation reads all
// of these. It answers only for the list's own view and returns nothing for another widget or a
// missing event.
std::optional<QMenu *> KVDocumentListViewController::menuForView(QWidget *view, QContextMenuEvent *event)
{
    if (view != m_view || !event)
        return std::nullopt;
    // indexAt expects viewport coordinates, so the global position is mapped to the viewport and
    // not to the view, whose frame would shift the result.
    const QModelIndex index = m_view->indexAt(m_view->viewport()->mapFromGlobal(event->globalPos()));
    m_menuRow = index.isValid() ? index.row() : -1;
    // A click outside the selection replaces it with the clicked row. A click on a row that is
    // already selected keeps the whole selection, without which several documents could not be
    // merged from the menu. A click below the last row leaves row -1 and the selection as it was.
    if (m_menuRow >= 0 && !m_view->selectionModel()->isRowSelected(m_menuRow, QModelIndex()))
        m_view->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Whatever the focused widget does on losing the focus takes place before the entries are
    // validated below.
    if (QWidget *focused = window() ? window()->focusWidget() : nullptr)
        focused->clearFocus();
    return makeContextMenu();
}

// The menu is a child of the controller, so without this each opened menu would live on until the
// controller goes. The deletion is deferred because the menu may still be in the middle of
// delivering its own signals.
void KVDocumentListViewController::didCloseMenu(QMenu *menu, QContextMenuEvent *event)
{
    Q_UNUSED(event);
    // Each opening builds its menu anew from the selection of that moment.
    if (menu)
        menu->deleteLater();
}

// Builds the main groups and the Share and Sort submenus from tables and asks validateMenuAction
// about each entry. The caller must have set m_menuRow; the new menu belongs to this controller
// and is let go in didCloseMenu.
QMenu *KVDocumentListViewController::makeContextMenu()
{
    // The merge goes into the document of the clicked row as it was when the
    // menu opened, whatever the list does while the menu is up.
    const QList<DocumentSchema *> &arranged = m_arrayController->arrangedObjects();
    // Must be set before the entries are validated: the merge entry reaches menuClickedDocument,
    // which would otherwise compare the row with the uid of an earlier menu. A click outside the
    // rows stores an empty uid.
    m_menuDocumentUid = m_menuRow >= 0 && m_menuRow < arranged.size() ? arranged.at(m_menuRow)->uid() : QString();
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("documentListMenu"));
    const QList<QList<MenuEntry>> groups{
        {{"doMenuOpenFiles:", "Open"}, {"doMenuShowFiles:", "Show in File Manager"},
         {"doMenuOpenOriginalFiles:", "Open Original File"}, {"doMenuOpenOriginalSourceFiles:", "Open Original Source"},
         {"doMenuShowOriginalSourceFiles:", "Show Original Source in File Manager"}},
        {{"doConfirm:", "Confirm"}, {"doConfirmAndPaid:", "Confirm and Mark Paid"}, {"doUnconfirm:", "Unconfirm"},
         {"doFlag:", "Star"}, {"doNewEntry:", "New Entry"}, {"doDuplicateEntry:", "Duplicate"}, {"copy:", "Copy"}},
        {{"doMenuCredit:", "Income"}, {"doMenuDebit:", "Expense"}, {"doMenuDocument:", "Plain Document"},
         {"doMenuPaid:", "Paid on the Document Date"}, {"doMenuPaidToday:", "Paid Today"}},
        {{"doMergeDocuments:", "Merge Documents\u2026"}},
        {{"doPrint:", "Print\u2026"}, {"doPrintDuplex:", "Print for Duplex\u2026"},
         {"doPrintFormatted:", "Print Documents Formatted\u2026"}, {"doPrintFormattedDuplex:", "Print Formatted for Duplex\u2026"},
         {"doExportPDF:", "Export as PDF\u2026"}},
        {{"doTrash:", "Move to Trash"}, {"doTrashRestore:", "Put Back"}, {"doTrashDeletePermanently:", "Delete for Good\u2026"}},
    };
    for (const QList<MenuEntry> &group : groups) {
        // No separator goes above the first entry. A group whose entries are all hidden, as the
        // merge group can be, leaves two separators in a row, which QMenu shows as one by default.
        if (!menu->isEmpty())
            menu->addSeparator();
        for (const MenuEntry &entry : group) {
            const QString action = QString::fromLatin1(entry.action);
            const MenuValidation v = validateMenuAction(action);
            // An unset hidden value means visible; only the actions with a reason to disappear set
            // it.
            if (v.hidden.value_or(false))
                continue;
            QAction *item = menu->addAction(localizedText(QString::fromUtf8(entry.title)));
            item->setObjectName(action);
            item->setEnabled(v.enabled);
            // The action string is captured by value, since the loop variable is gone by the time
            // the entry is chosen.
            connect(item, &QAction::triggered, this, [this, action] { performMenuAction(action); });
        }
    }
    menu->addSeparator();
    // What the desktop offers for handing a file on; there is no sharing
    // picker with its services here.
    QMenu *share = menu->addMenu(localizedText(QStringLiteral("Share")));
    share->setObjectName(QStringLiteral("documentListShareMenu"));
    // Several of these actions appear in the main menu too and run through the same code. Entries
    // here are greyed and not left out, as only enabled is read.
    for (const MenuEntry &entry : QList<MenuEntry>{{"doShareMail:", "Mail"}, {"doShareFileManager:", "Show as PDF in File Manager"},
                                                   {"doShareCopy:", "Copy as PDF"}, {"doExport:", "Export\u2026"},
                                                   {"doReport:", "Report\u2026"}, {"doPrintDocuments:", "Print Documents\u2026"},
                                                   {"doPrintFormatted:", "Print Documents Formatted\u2026"}}) {
        const QString action = QString::fromLatin1(entry.action);
        QAction *item = share->addAction(localizedText(QString::fromUtf8(entry.title)));
        item->setObjectName(action);
        item->setEnabled(validateMenuAction(action).enabled);
        connect(item, &QAction::triggered, this, [this, action] { performMenuAction(action); });
    }
    QMenu *sort = menu->addMenu(localizedText(QStringLiteral("Sort By")));
    sort->setObjectName(QStringLiteral("documentListSortMenu"));
    const QList<MenuEntry> sorts{{"doSortByDate:", "Date"}, {"doSortByPaymentDate:", "Payment Date"}, {"doSortByGross:", "Amount"},
                                 {"doSortByCurrency:", "Currency"}, {"doSortByProvider:", "Contact"},
                                 {"doSortByCategory:", "Category"}, {"doSortByUpdated:", "Last Change"},
                                 {nullptr, nullptr}, {"doSortAscending:", "Ascending"}, {"doSortDescending:", "Descending"}};
    // The null entry parts the sort fields from the two directions; it has to be caught before
    // fromLatin1 and validateMenuAction see it.
    for (const MenuEntry &entry : sorts) {
        if (!entry.action) {
            sort->addSeparator();
            continue;
        }
        const QString action = QString::fromLatin1(entry.action);
        const MenuValidation v = validateMenuAction(action);
        QAction *item = sort->addAction(localizedText(QString::fromUtf8(entry.title)));
        item->setObjectName(action);
        item->setCheckable(true);
        item->setChecked(v.checked.value_or(false));
        connect(item, &QAction::triggered, this, [this, action] { performMenuAction(action); });
    }
    // The chosen entry runs before this; only then is the clicked document let go.
    connect(menu, &QMenu::aboutToHide, this, [this] {
        // QMenu announces its hiding before the chosen entry sends triggered. Clearing the uid
        // directly would leave the merge with nothing but the row number, so a timer of zero puts
        // it off until control is back in the event loop.
        QTimer::singleShot(0, this, [this] { m_menuDocumentUid.clear(); });
    });
    return menu;
}

// Single way in for all menu entries. Commands that need neither arguments nor anything from the
// desktop come from the table; the others are told apart in the chain below and mostly run as
// methods of this controller.
void KVDocumentListViewController::performMenuAction(const QString &action)
{
    // The list or the selection may have changed between opening the menu and choosing an entry,
    // so the rule is asked again at this moment. A command that no longer applies is logged and
    // dropped without a message to the user.
    if (!validateMenuAction(action).enabled) {
        QZ_LOG_INFO(QStringLiteral("list: not enabled now: ") + action);
        return;
    }
    KVDocumentListCommands &c = *m_commands;
    // Holds only members that take no argument and return nothing, as the pointer type demands. An
    // action found here never reaches the chain below.
    static const QHash<QString, void (KVDocumentListCommands::*)()> commands{
        {QStringLiteral("doConfirm:"), &KVDocumentListCommands::doConfirm},
        {QStringLiteral("doConfirmAndPaid:"), &KVDocumentListCommands::doConfirmAndPaid},
        {QStringLiteral("doUnconfirm:"), &KVDocumentListCommands::doUnconfirm},
        {QStringLiteral("doFlag:"), &KVDocumentListCommands::doFlag},
        {QStringLiteral("doTrash:"), &KVDocumentListCommands::doTrash},
        {QStringLiteral("doTrashRestore:"), &KVDocumentListCommands::doTrashRestore},
        {QStringLiteral("doTrashDeletePermanently:"), &KVDocumentListCommands::doTrashDeletePermanently},
        {QStringLiteral("doSortByDate:"), &KVDocumentListCommands::doSortByDate},
        {QStringLiteral("doSortByPaymentDate:"), &KVDocumentListCommands::doSortByPaymentDate},
        {QStringLiteral("doSortByGross:"), &KVDocumentListCommands::doSortByGross},
        {QStringLiteral("doSortByCurrency:"), &KVDocumentListCommands::doSortByCurrency},
        {QStringLiteral("doSortByProvider:"), &KVDocumentListCommands::doSortByProvider},
        {QStringLiteral("doSortByCategory:"), &KVDocumentListCommands::doSortByCategory},
        {QStringLiteral("doSortByUpdated:"), &KVDocumentListCommands::doSortByUpdated},
        {QStringLiteral("doSortAscending:"), &KVDocumentListCommands::doSortAscending},
        {QStringLiteral("doSortDescending:"), &KVDocumentListCommands::doSortDescending},
    };
    if (const auto found = commands.constFind(action); found != commands.constEnd()) {
        (c.*found.value())();
    } else if (action == u"doDuplicateEntry:") {
        c.doDuplicateEntry();
    } else if (action == u"doNewEntry:") {
        c.doNewEntry();
    } else if (action == u"copy:") {
        copySelection();
    } else if (action == u"doMergeDocuments:") {
        // The clicked document is looked up again by its uid at this point, so a re-sort while the
        // menu was open does not change the target. It can be null if the document has left the
        // list.
        c.doMergeDocuments(menuClickedDocument());
    } else if (action == u"doMenuCredit:" || action == u"doMenuDebit:" || action == u"doMenuDocument:") {
        setKind(action);
    } else if (action == u"doMenuPaid:" || action == u"doMenuPaidToday:") {
        markPaid(action == u"doMenuPaidToday:");
    } else if (action == u"doMenuOpenOriginalFiles:") {
        openOriginalFiles();
    } else if (action == u"doMenuOpenFiles:") {
        openSelectedFiles();
    } else if (action == u"doMenuShowFiles:") {
        revealSelectedFiles();
    } else if (action == u"doMenuOpenOriginalSourceFiles:") {
        openOriginalSources();
    } else if (action == u"doMenuShowOriginalSourceFiles:") {
        revealOriginalSources();
    } else if (action.startsWith(u"doPrint") || action == u"doExportPDF:" || action.startsWith(u"doShare")) {
        // Takes in the plain, duplex and formatted variants by their common prefix; printOrExport
        // tells them apart by the rest of the name.
        printOrExport(action);
    } else if (action == u"doExport:") {
        exportOrReport(m_env.exportDocuments);
    } else if (action == u"doReport:") {
        exportOrReport(m_env.reportDocuments);
    }
}

// Hands the uids of the active records to the given sheet, with this window as its parent. If the
// list yields none, the whole library is offered instead, and without a ready session the sheet
// does not open at all.
void KVDocumentListViewController::exportOrReport(const std::function<void(const QStringList &, QWidget *)> &sheet)
{
    if (!sheet)
        return;
    // Filter and sort as they are now, whatever changed since the last arrangement.
    m_arrayController->rearrangeObjects();
    QStringList uids;
    for (const DocumentSchema *doc : m_arrayController->activeRecords())
        uids << doc->uid();
    if (uids.isEmpty()) {
        const auto session = m_session.lock();
        const auto moc = session && session->isReady() ? session->storeContext() : nullptr;
        if (!moc)
            return;
        // The fallback leaves out deleted, archived and busy documents, so it covers the library's
        // ordinary documents and not the trash.
        for (const DocumentSchema *doc : moc->qzFetchRecords<DocumentSchema>(tavrel::model::Predicate::format(
                 QStringLiteral("(deleted_ <> TRUE AND archived <> TRUE) AND busy <> TRUE"))))
            uids << doc->uid();
    }
    sheet(uids, window());
}

// The clipboard is emptied before the selection is looked at, so a call with nothing selected
// still removes what was there.
void KVDocumentListViewController::copySelection()
{
    QClipboard &clipboard = *QGuiApplication::clipboard();
    clipboard.clear();
    const QList<DocumentSchema *> selected = m_arrayController->selectedObjects();
    if (selected.isEmpty())
        return;
    tavrel::import::PasteboardHelper::shared().write(std::vector<DocumentSchema *>(selected.begin(), selected.end()), clipboard,
                                                     m_session);
}

// One method for three entries: "doMenuDocument:" makes a plain document, "doMenuCredit:" sets the
// credit flag to true, and "doMenuDebit:" reaches the same setter with false.
void KVDocumentListViewController::setKind(const QString &action)
{
    for (DocumentSchema *doc : m_commands->selectedDocs()) {
        // A finalised document keeps its kind.
        if (tavrel::model::qzIsLocked(*doc))
            continue;
        if (action == u"doMenuDocument:")
            tavrel::model::qzSetIsDocument(*doc, true);
        else
            tavrel::model::qzSetIsCredit(*doc, action == u"doMenuCredit:");
    }
    // One save after the loop puts the change of all documents into a single step.
    if (const auto moc = m_commands->moc())
        moc->qzSaveAndHandleError();
}

// Sets the payment date where there is none and keeps an existing one. For a receipt dated Monday
// and marked on Friday, today gives Friday at the start of the day, and otherwise it becomes
// Monday. A document without a valid date of its own stays unpaid in the second case.
void KVDocumentListViewController::markPaid(bool today)
{
    for (DocumentSchema *doc : m_commands->selectedDocs()) {
        if (doc->paymentDate().isValid())
            continue;
        if (today)
            doc->setPaymentDate(QDate::currentDate().startOfDay());
        else if (doc->date().isValid())
            doc->setPaymentDate(doc->date());
    }
    if (const auto moc = m_commands->moc())
        moc->qzSaveAndHandleError();
}

// ----------------------------------------------------------- questions

void KVDocumentListViewController::confirmMerge(const MergeQuestion &question, std::function<void(bool)> answer)
{
    // With no way to ask, the answer is no. The callback is called once on each path and before
    // this method returns, so the caller is never left waiting.
    if (!m_env.alerts) {
        answer(false);
        return;
    }
    const QString title = question.targetTitle.isEmpty() ? localizedText(QStringLiteral("Untitled")) : question.targetTitle;
    // One document has a sentence of its own because the other carries a number. There the count
    // is filled in before the title: a title that happens to contain "%1" is then put in last and
    // is not taken for a placeholder.
    const QString message = question.sourceCount == 1
                                ? localizedText(QStringLiteral("Merge one document into \u201C%1\u201D?")).arg(title)
                                : localizedText(QStringLiteral("Merge %1 documents into \u201C%2\u201D?")).arg(question.sourceCount).arg(title);
    const bool merge = m_env.alerts->confirm(message,
        localizedText(QStringLiteral("Their pages are appended to \u201C%1\u201D and they are archived.")).arg(title));
    answer(merge);
}

// Follows the same pattern as confirmMerge: without alerts the answer is no, so nothing is deleted
// for good unless the user agreed.
void KVDocumentListViewController::confirmDeletePermanently(int count, std::function<void(bool)> answer)
{
    if (!m_env.alerts) {
        answer(false);
        return;
    }
    answer(m_env.alerts->confirm(tavrel::uikit::localizedCount(QStringLiteral("Delete %n documents for good?"), count),
                                 localizedText(QStringLiteral("This cannot be undone, on any computer of this library."))));
}

// Tells the user only what did not go as asked. A merge that took in all documents ends without a
// message.
void KVDocumentListViewController::mergeEnded(const MergeReport &report)
{
    if (!m_env.alerts)
        return;
    using Outcome = MergeReport::Outcome;
    QString message;
    // There is no default branch, so a new outcome needs its own case here; otherwise the alert
    // would appear with an empty text.
    switch (report.outcome) {
    case Outcome::merged:
        if (report.leftOutUids.isEmpty())
            return;
        message = tavrel::uikit::localizedCount(QStringLiteral("%n documents could not be merged and were left as they were."),
                                                int(report.leftOutUids.size()));
        break;
    case Outcome::nothingAppended: message = localizedText(QStringLiteral("None of the documents has a readable PDF: nothing was merged.")); break;
    case Outcome::targetUnreadable: message = localizedText(QStringLiteral("The PDF of the document to merge into cannot be read: nothing was merged.")); break;
    case Outcome::notStored: message = localizedText(QStringLiteral("The merged PDF could not be stored: nothing was merged.")); break;
    case Outcome::targetNotFound: message = localizedText(QStringLiteral("The document to merge into is gone: nothing was merged.")); break;
    }
    tavrel::foundation::qzShowAlert(*m_env.alerts, message);
}

// ------------------------------------------------------------ opening

namespace {

// A stored file of a document as a local file the desktop can open: a
// fresh copy in the library's temporary folder, named after the document,
// readable and writable by the user only (never executable).
std::optional<QString> localCopyOf(tavrel::storage::QzLibraryAssets &assets, const DocumentSchema &doc, const QString &assetUrl,
                                   const QString &extension)
{
    // Each failure on the way returns nothing instead of raising an alert; the callers simply pass
    // over that document.
    if (assetUrl.isEmpty())
        return std::nullopt;
    const std::optional<QByteArray> bytes = assets.qzAssetDataForUrl(assetUrl);
    const std::optional<QString> folder = assets.getTmpFolder();
    if (!bytes || !folder)
        return std::nullopt;
    const QString folderPath = QUrl(*folder).isLocalFile() ? QUrl(*folder).toLocalFile() : *folder;
    QDir().mkpath(folderPath);
    const std::optional<QString> path = freshPathInFolder(folderPath, safeFileName(doc.title(), extension));
    if (!path)
        return std::nullopt;
    QFile file(*path);
    // NewOnly makes the opening fail if a file of that name has turned up since the path was
    // picked, so an existing file is never overwritten.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return std::nullopt;
    // The rights are narrowed before the first byte is written, so the contents never lie in the
    // file under wider ones.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // A short or failed write removes the file again, so that no program is handed half a
    // document.
    if (file.write(*bytes) != bytes->size()) {
        file.remove();
        return std::nullopt;
    }
    return *path;
}

// The document's main file is a PDF, so the extension is fixed; files from assetOriginal go
// through localCopyOf with an extension of their own.
std::optional<QString> localFileOf(tavrel::storage::QzLibraryAssets &assets, const DocumentSchema &doc)
{
    return localCopyOf(assets, doc, doc.asset(), QStringLiteral("pdf"));
}

} // namespace

// Opens one file per selected document. Documents without a stored or readable file are passed
// over, and the rest still open.
void KVDocumentListViewController::openSelectedFiles()
{
    const std::shared_ptr<tavrel::storage::QzLibraryAssets> assets = libraryAssets();
    if (!assets || !m_env.opening)
        return;
    for (DocumentSchema *doc : m_arrayController->selectedObjects())
        if (const std::optional<QString> path = localFileOf(*assets, *doc))
            m_env.opening->openFile(*path);
}

// Gathers the copies first and reveals them in one call, instead of calling the file manager once
// per document.
void KVDocumentListViewController::revealSelectedFiles()
{
    const std::shared_ptr<tavrel::storage::QzLibraryAssets> assets = libraryAssets();
    if (!assets || !m_env.opening)
        return;
    QStringList paths;
    for (DocumentSchema *doc : m_arrayController->selectedObjects())
        if (const std::optional<QString> path = localFileOf(*assets, *doc))
            paths << *path;
    if (!paths.isEmpty())
        m_env.opening->revealFiles(paths);
}

// Works on the file as it was taken in, not on the document's PDF. Its type comes from the asset
// URL, and a document whose URL yields none is skipped.
void KVDocumentListViewController::openOriginalFiles()
{
    const std::shared_ptr<tavrel::storage::QzLibraryAssets> assets = libraryAssets();
    if (!assets || !m_env.opening)
        return;
    for (DocumentSchema *doc : m_arrayController->selectedObjects()) {
        const std::optional<tavrel::storage::AssetInfo> info = tavrel::storage::assetInfoFromAssetUrl(doc->assetOriginal());
        if (!info)
            continue;
        // The type was named by a mail's sender or another computer: it
        // chooses the extension only from a list of document types.
        const QString extension = originalFileExtension(info->type);
        const std::optional<QString> path = localCopyOf(*assets, *doc, doc->assetOriginal(), extension);
        if (!path)
            continue;
        // Only extensions on the list for the default application are opened; a file of another
        // kind is shown in its folder, and the user decides what to do with it.
        if (opensInDefaultApplication(extension))
            m_env.opening->openFile(*path);
        else
            m_env.opening->revealFiles({*path});
    }
}

// Returns up to two paths per selected document, its PDF and then the file from assetOriginal. Two
// documents of which only one has such a file give three paths. They are fresh copies, so changing
// them does not touch the library.
QStringList KVDocumentListViewController::supportDocumentFiles() const
{
    QStringList files;
    const std::shared_ptr<tavrel::storage::QzLibraryAssets> assets = libraryAssets();
    if (!assets)
        return files;
    for (DocumentSchema *doc : m_arrayController->selectedObjects()) {
        if (const std::optional<QString> path = localFileOf(*assets, *doc))
            files << *path;
        const std::optional<tavrel::storage::AssetInfo> info = tavrel::storage::assetInfoFromAssetUrl(doc->assetOriginal());
        // The PDF is already in the list at this point; a document without a second file still
        // contributes that one.
        if (!info)
            continue;
        if (const std::optional<QString> path =
                localCopyOf(*assets, *doc, doc->assetOriginal(), originalFileExtension(info->type)))
            files << *path;
    }
    return files;
}

// sourceActionFor sorts each address into one of three ways: a web address is opened after a
// question, a local file is revealed, and the rest is refused.
void KVDocumentListViewController::openOriginalSources()
{
    if (!m_env.opening)
        return;
    for (DocumentSchema *doc : m_arrayController->selectedObjects()) {
        const QUrl url(doc->urlString());
        switch (sourceActionFor(url)) {
        case SourceAction::openInBrowser:
            // The address comes from an import or another computer: the user sees it first.
            if (m_env.alerts && m_env.alerts->confirm(localizedText(QStringLiteral("Open this address in the browser?")),
                                                      url.toDisplayString()))
                m_env.opening->openWebAddress(url);
            break;
        case SourceAction::revealFile:
            m_env.opening->revealFiles({url.toLocalFile()});
            break;
        case SourceAction::refuse:
            // The log gets only the scheme and not the address, which may hold private parts.
            QZ_LOG_WARNING(QStringLiteral("list: refused to open a source of scheme ") + url.scheme());
            if (m_env.alerts)
                tavrel::foundation::qzShowAlert(*m_env.alerts, localizedText(QStringLiteral("This source address is not opened.")),
                                                url.scheme().isEmpty() ? std::nullopt : std::optional<QString>(url.scheme()));
            break;
        }
    }
}

// Leaves out web and refused addresses without a message and reveals the remaining files in one
// call.
void KVDocumentListViewController::revealOriginalSources()
{
    if (!m_env.opening)
        return;
    // Only what is a local file is shown, and never run; web addresses are
    // left to "Open Original Source", which asks first.
    QStringList paths;
    for (DocumentSchema *doc : m_arrayController->selectedObjects()) {
        const QUrl url(doc->urlString());
        if (sourceActionFor(url) == SourceAction::revealFile)
            paths << url.toLocalFile();
    }
    if (!paths.isEmpty())
        m_env.opening->revealFiles(paths);
}

} // namespace tavrel::documents::ui
