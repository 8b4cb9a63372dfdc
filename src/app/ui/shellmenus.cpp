#include "app/ui/shellmenus.h"

#include "app/ui/shellwindows.h"

#include "app/crashreporter.h"

#include "detail/ui/kvpdfcontroller.h"
#include "foundation/log.h"
#include "library/kvtavrellibrary.h"
#include "library/ui/tavrelwindow.h"
#include "model/context/kvundomanager.h"
#include "model/context/managedobjectcontext.h"
#include "sidebar/treecommands.h"
#include "sidebar/ui/mainviewcontroller.h"
#include "foundation/orvlog.h"
#include "foundation/qzbundle.h"
#include "uikit/localization.h"
#include "uikit/views.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTextEdit>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>
#include <QPointer>
#include <QUuid>

#include <cstdlib>
#include <tuple>
#include <stdexcept>

namespace tavrel::app::ui {

OrvApplication::OrvApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool OrvApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        QZ_LOG_ERROR(QStringLiteral("Fatal exception of type %1").arg(QString::fromLatin1(typeid(e).name())));
        if (CrashReporter *reporter = CrashReporter::instance())
            reporter->writeReport(QStringLiteral("exception in an event handler: %1").arg(QString::fromLatin1(typeid(e).name())));
    } catch (...) {
        QZ_LOG_ERROR(QStringLiteral("Fatal exception of unknown type"));
        if (CrashReporter *reporter = CrashReporter::instance())
            reporter->writeReport(QStringLiteral("exception of unknown type in an event handler"));
    }
    tavrel::foundation::OrvLog::sharedObject().flush();
    std::abort();
}

namespace {
// The library's own commands go to the window's main view, looked up when
// chosen: the view is made once the library has loaded, after the menus.
tavrel::sidebar::ui::KVMainViewController *mainView(QWidget *window)
{
    return window ? window->findChild<tavrel::sidebar::ui::KVMainViewController *>() : nullptr;
}

QAction *addLibraryAction(QMenu *menu, const QString &title, const QString &action, int tag)
{
    QAction *item = menu->addAction(title);
    QObject::connect(item, &QAction::triggered, menu, [window = QPointer<QWidget>(menu->parentWidget()), action, tag] {
        if (auto *view = mainView(window ? window->window() : nullptr);
            view && view->validateMenuAction(action, tag).value_or(tavrel::sidebar::TreeMenuValidation{}).enabled)
            view->performMenuAction(action, tag);
    });
    item->setProperty("libraryAction", action);
    item->setProperty("libraryTag", tag);
    return item;
}

using PdfCommand = tavrel::detail::ui::KVPDFController::ViewCommand;

// The PDF view's commands go to the detail the window shows, looked up when
// chosen, as the list beside it is made and remade.
tavrel::detail::ui::KVPDFController *shownPdf(QWidget *window)
{
    if (window)
        for (auto *pdf : window->findChildren<tavrel::detail::ui::KVPDFController *>())
            if (pdf->isVisibleTo(window))
                return pdf;
    return nullptr;
}

QAction *addPdfAction(QMenu *menu, const QString &title, PdfCommand command)
{
    QAction *item = menu->addAction(title);
    QObject::connect(item, &QAction::triggered, menu, [window = QPointer<QWidget>(menu->parentWidget()), command] {
        if (auto *pdf = shownPdf(window ? window->window() : nullptr))
            pdf->performViewCommand(command);
    });
    item->setProperty("pdfCommand", int(command));
    return item;
}

// The library's undo: the changes made in its window (values taken from the
// PDF, page edits, a removed file), stored once undone.
std::shared_ptr<tavrel::library::KVTavrelLibrary> openLibraryOf(QWidget *window)
{
    auto *libraryWindow = qobject_cast<tavrel::library::ui::KVTavrelWindow *>(window);
    auto library = libraryWindow ? libraryWindow->tavrelLibrary() : nullptr;
    return library && !library->isClosed() && library->moc() && library->moc()->undoManager() ? library : nullptr;
}

// A text field of the window whose typing is not yet stored: it is stored
// when the field is left, which a click into the menu bar does not do.
bool hasPendingEdit(QWidget *window)
{
    auto *field = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    return window && field && field->window() == window && field->isModified();
}

// A text field takes Ctrl+Z for its own typing even when it has none to
// take back (its text was just stored and shown anew): the keys then go on
// to the library's undo, as the menu's do.
class FieldUndoPassage : public QObject
{
public:
    explicit FieldUndoPassage(QWidget *window) : QObject(window), m_window(window) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::ShortcutOverride)
            return false;
        auto *field = qobject_cast<QWidget *>(watched);
        if (!field || field->window() != m_window)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool undo = key->matches(QKeySequence::Undo);
        const bool redo = key->matches(QKeySequence::Redo);
        if (!undo && !redo)
            return false;
        // An editable box holds the focus itself and hands these keys to
        // its text, which takes them whether or not it has typing to undo.
        if (auto *box = qobject_cast<QComboBox *>(field); box && box->lineEdit())
            field = box->lineEdit();
        std::optional<bool> own;
        if (auto *line = qobject_cast<QLineEdit *>(field))
            own = undo ? line->isUndoAvailable() : line->isRedoAvailable();
        else if (auto *text = qobject_cast<QTextEdit *>(field))
            own = undo ? text->document()->isUndoAvailable() : text->document()->isRedoAvailable();
        else if (auto *plain = qobject_cast<QPlainTextEdit *>(field))
            own = undo ? plain->document()->isUndoAvailable() : plain->document()->isRedoAvailable();
        // Left unaccepted, the keys reach the window's shortcuts.
        return own.has_value() && !*own;
    }

private:
    QWidget *m_window;
};

QAction *addUndoAction(QMenu *menu, const QString &title, bool redo)
{
    QAction *item = menu->addAction(title);
    item->setShortcut(redo ? QKeySequence::Redo : QKeySequence::Undo);
    QObject::connect(item, &QAction::triggered, menu, [window = QPointer<QWidget>(menu->parentWidget()), redo] {
        // What was typed last is the change undone first: the field under
        // way is left, and its text stored, before anything is undone.
        if (window && hasPendingEdit(window->window()) && !tavrel::uikit::qzForceEndEditing(window->window()))
            return;
        const auto library = openLibraryOf(window ? window->window() : nullptr);
        tavrel::model::KVUndoManager *undo = library ? library->moc()->undoManager() : nullptr;
        if (!undo || !(redo ? undo->canRedo() : undo->canUndo()))
            return;
        redo ? undo->redo() : undo->undo();
        library->moc()->qzSaveAndHandleError();
    });
    item->setProperty("undoCommand", redo ? 2 : 1);
    return item;
}

// Entries are enabled and checked as the main view answers when the menu
// opens; without a main view (still loading) they are off.
void validateLibraryMenu(QMenu *menu)
{
    QWidget *window = menu->parentWidget() ? menu->parentWidget()->window() : nullptr;
    tavrel::sidebar::ui::KVMainViewController *view = mainView(window);
    for (QAction *item : menu->actions()) {
        if (const QVariant command = item->property("pdfCommand"); command.isValid()) {
            tavrel::detail::ui::KVPDFController *pdf = shownPdf(window);
            const auto state = pdf ? pdf->validateViewCommand(PdfCommand(command.toInt()))
                                   : tavrel::detail::ui::KVPDFController::CommandState{};
            item->setEnabled(state.enabled);
            item->setCheckable(state.checked.has_value());
            item->setChecked(state.checked.value_or(false));
            continue;
        }
        if (const int undoCommand = item->property("undoCommand").toInt(); undoCommand > 0) {
            const auto library = openLibraryOf(window);
            const tavrel::model::KVUndoManager *undo = library ? library->moc()->undoManager() : nullptr;
            item->setEnabled(undo && (undoCommand == 2 ? undo->canRedo() : undo->canUndo() || hasPendingEdit(window)));
            continue;
        }
        const QString action = item->property("libraryAction").toString();
        if (action.isEmpty())
            continue;
        const std::optional<tavrel::sidebar::TreeMenuValidation> validation =
            view ? view->validateMenuAction(action, item->property("libraryTag").toInt())
                 : std::optional<tavrel::sidebar::TreeMenuValidation>(tavrel::sidebar::TreeMenuValidation{false, std::nullopt});
        if (!validation)
            continue;
        item->setEnabled(validation->enabled);
        if (validation->checked) {
            item->setCheckable(true);
            item->setChecked(*validation->checked);
        }
    }
}

// An entry the shown document list answers for: validated by it when its
// menu opens, and asked again when chosen, since the list may have changed.
QAction *addListAction(QMenu *menu, const QString &title, const char *action, const ShellCommands &commands)
{
    QAction *item = menu->addAction(title);
    const QString name = QString::fromLatin1(action);
    item->setObjectName(name);
    item->setProperty("listAction", name);
    QObject::connect(item, &QAction::triggered, menu,
                     [name, validate = commands.validateListAction, perform = commands.performListAction] {
                         const std::optional<ListMenuState> state = validate ? validate(name) : std::nullopt;
                         if (state && state->enabled && !state->hidden && perform)
                             perform(name);
                     });
    return item;
}

void validateListMenu(QMenu *menu, const std::function<std::optional<ListMenuState>(const QString &)> &validate)
{
    for (QAction *item : menu->actions()) {
        const QString action = item->property("listAction").toString();
        if (action.isEmpty())
            continue;
        const std::optional<ListMenuState> state = validate ? validate(action) : std::nullopt;
        item->setEnabled(state && state->enabled);
        item->setVisible(!state || !state->hidden);
        if (state && state->checked) {
            item->setCheckable(true);
            item->setChecked(*state->checked);
        }
    }
}

// A menu shows its entries on or off as they were when it opened; their
// keys must not keep that state once it has closed (Delete stayed dead
// after a look into the menu before any document was chosen). Each entry
// asks again whether it can act when it is triggered.
void freeKeysWhenClosed(QMenu *menu)
{
    QObject::connect(menu, &QMenu::aboutToHide, menu, [menu] {
        for (QAction *item : menu->actions()) {
            const bool validated = item->property("listAction").isValid() || item->property("libraryAction").isValid()
                                   || item->property("undoCommand").isValid();
            if (validated && !item->shortcuts().isEmpty()) {
                item->setVisible(true);
                item->setEnabled(true);
            }
        }
    });
}

struct ListEntry
{
    const char *action;
    const char *title;
};

void addListActions(QMenu *menu, const QList<QList<ListEntry>> &groups, const ShellCommands &commands)
{
    for (const QList<ListEntry> &group : groups) {
        if (!menu->isEmpty())
            menu->addSeparator();
        for (const ListEntry &entry : group)
            addListAction(menu, QString::fromUtf8(entry.title), entry.action, commands);
    }
    QObject::connect(menu, &QMenu::aboutToShow, menu,
                     [menu, validate = commands.validateListAction] { validateListMenu(menu, validate); });
    freeKeysWhenClosed(menu);
}

void installLibraryMenus(QMainWindow &window, const ShellCommands &commands)
{
    QMenuBar *bar = window.menuBar();
    QMenu *edit = bar->addMenu(QStringLiteral("&Edit"));
    new FieldUndoPassage(&window);
    addUndoAction(edit, QStringLiteral("&Undo"), false);
    addUndoAction(edit, QStringLiteral("&Redo"), true);
    edit->addSeparator();
    // A focused text field takes its keys first (Qt's shortcut override), so
    // the keys copy its text there and the documents elsewhere.
    addListAction(edit, QStringLiteral("Copy"), "copy:", commands)->setShortcut(QKeySequence::Copy);
    QObject::connect(edit, &QMenu::aboutToShow, edit,
                     [edit, validate = commands.validateListAction] { validateListMenu(edit, validate); });
    addLibraryAction(edit, QStringLiteral("&Paste"), QStringLiteral("paste:"), 0)->setShortcut(QKeySequence::Paste);
    if (commands.findInLibrary) {
        edit->addSeparator();
        edit->addAction(QStringLiteral("&Find"), QKeySequence::Find, commands.findInLibrary);
    }
    // The tags are the modes the document list knows: 0 list, 1 table.
    QMenu *view = bar->addMenu(QStringLiteral("&View"));
    addLibraryAction(view, QStringLiteral("As &List"), QStringLiteral("doUpdateViewMode:"), 0);
    addLibraryAction(view, QStringLiteral("As &Table"), QStringLiteral("doUpdateViewMode:"), 1);
    view->addSeparator();
    addPdfAction(view, QStringLiteral("Single Page"), PdfCommand::singlePage);
    addPdfAction(view, QStringLiteral("Single Page Continuous"), PdfCommand::singlePageContinuous);
    addPdfAction(view, QStringLiteral("Two Pages"), PdfCommand::twoUp);
    addPdfAction(view, QStringLiteral("Two Pages Continuous"), PdfCommand::twoUpContinuous);
    view->addSeparator();
    addPdfAction(view, QStringLiteral("Automatically Resize"), PdfCommand::autoScales);
    addPdfAction(view, QStringLiteral("Actual Size"), PdfCommand::actualSize);
    addPdfAction(view, QStringLiteral("Show PDF Controls"), PdfCommand::pdfControls);
    for (QMenu *menu : {edit, view}) {
        QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] { validateLibraryMenu(menu); });
        freeKeysWhenClosed(menu);
    }
    // The merge is left to the context menu: it goes into the document the
    // menu was opened on, which the main menu has none of.
    QMenu *document = bar->addMenu(QStringLiteral("&Document"));
    document->setObjectName(QStringLiteral("documentMenu"));
    addListActions(document,
                   {{{"doMenuOpenFiles:", "Open"}, {"doMenuShowFiles:", "Show in File Manager"},
                     {"doMenuOpenOriginalFiles:", "Open Original File"}, {"doMenuOpenOriginalSourceFiles:", "Open Original Source"},
                     {"doMenuShowOriginalSourceFiles:", "Show Original Source in File Manager"}},
                    {{"doConfirm:", "Confirm"}, {"doConfirmAndPaid:", "Confirm and Mark Paid"}, {"doUnconfirm:", "Unconfirm"},
                     {"doFlag:", "Star"}, {"doNewEntry:", "New Entry"}, {"doDuplicateEntry:", "Duplicate"}},
                    {{"doMenuCredit:", "Income"}, {"doMenuDebit:", "Expense"}, {"doMenuDocument:", "Plain Document"},
                     {"doMenuPaid:", "Paid on the Document Date"}, {"doMenuPaidToday:", "Paid Today"}},
                    {{"doTrash:", "Move to Trash"}, {"doTrashRestore:", "Put Back"}, {"doTrashDeletePermanently:", "Delete for Good\u2026"}}},
                   commands);
    // Text fields keep Delete and Backspace for their text, as with Copy.
    if (QAction *trash = document->findChild<QAction *>(QStringLiteral("doTrash:")))
        trash->setShortcuts({QKeySequence(Qt::Key_Delete), QKeySequence(Qt::Key_Backspace)});
    if (commands.syncNow || commands.rebuildFromSyncFiles) {
        QMenu *library = bar->addMenu(QStringLiteral("&Library"));
        library->setObjectName(QStringLiteral("libraryMenu"));
        if (commands.syncNow)
            library->addAction(QStringLiteral("&Sync Now"), commands.syncNow);
        if (commands.rebuildFromSyncFiles)
            library->addAction(QStringLiteral("&Rebuild from Sync Files"), commands.rebuildFromSyncFiles);
    }
}

// The import menu of the library window: in the toolbar, beside the search.
void installImportMenu(QMainWindow &window, const QList<QAction *> &entries)
{
    auto *toolbar = window.findChild<QToolBar *>(QStringLiteral("libraryToolbar"));
    if (!toolbar || entries.isEmpty())
        return;
    auto *menu = new QMenu(&window);
    menu->setObjectName(QStringLiteral("importMenu"));
    menu->addActions(entries);
    auto *button = new QToolButton(toolbar);
    button->setObjectName(QStringLiteral("importButton"));
    // Its entries are those of the File menu, translated with the menu bar.
    button->setText(tavrel::uikit::localizedText(QStringLiteral("Import")));
    button->setMenu(menu);
    button->setPopupMode(QToolButton::InstantPopup);
    toolbar->insertWidget(toolbar->actions().value(0), button);
}

void addHelpMenu(QMenuBar *bar, const ShellCommands &commands, const tavrel::foundation::QzURLOpener &links);

// The File menu and its libraries: new, open, the default and a demo one.
QMenu *addLibrariesEntries(QMenuBar *bar, const ShellCommands &commands)
{
    QMenu *file = bar->addMenu(QStringLiteral("&File"));
    if (commands.newLibrary)
        file->addAction(QStringLiteral("&New Library…"), QKeySequence::New, commands.newLibrary);
    if (commands.newLibraryFolder)
        file->addAction(QStringLiteral("New Library &Folder…"), commands.newLibraryFolder);
    if (commands.openLibrary)
        file->addAction(QStringLiteral("&Open Library…"), QKeySequence::Open, commands.openLibrary);
    if (commands.openDefaultLibrary)
        file->addAction(QStringLiteral("Open &Default Library"), commands.openDefaultLibrary);
    if (commands.newDemoLibrary)
        file->addAction(QStringLiteral("New De&mo Library…"), commands.newDemoLibrary);
    return file;
}

// The end of the File menu: the settings and Quit.
void addApplicationEntries(QMenu *file, const ShellCommands &commands)
{
    file->addSeparator();
    if (commands.showSettings) {
        // Ctrl+, as on the other desktops, also where the platform names none.
        file->addAction(QStringLiteral("&Settings…"), commands.showSettings)
            ->setShortcuts(tavrel::uikit::keysWithPlatforms({QKeySequence(Qt::CTRL | Qt::Key_Comma)}, QKeySequence::Preferences));
        file->addSeparator();
    }
    // Ctrl+Q also where the platform names no Quit keys.
    if (commands.quit)
        file->addAction(QStringLiteral("&Quit"), commands.quit)
            ->setShortcuts(tavrel::uikit::keysWithPlatforms({QKeySequence(Qt::CTRL | Qt::Key_Q)}, QKeySequence::Quit));
}

} // namespace

void installShellMenus(QMainWindow &window, const ShellCommands &commands, const tavrel::foundation::QzURLOpener &links)
{
    QMenuBar *bar = window.menuBar();
    QMenu *file = addLibrariesEntries(bar, commands);
    // Ctrl+S also where the platform names no Save keys.
    if (commands.saveLibrary) {
        file->addSeparator();
        file->addAction(QStringLiteral("&Save"), commands.saveLibrary)
            ->setShortcuts(tavrel::uikit::keysWithPlatforms({QKeySequence(Qt::CTRL | Qt::Key_S)}, QKeySequence::Save));
    }
    if (commands.saveCopy)
        file->addAction(QStringLiteral("Save a &Copy…"), commands.saveCopy);
    if (commands.saveCopyToFolder)
        file->addAction(QStringLiteral("Save a Copy to a Fo&lder…"), commands.saveCopyToFolder);
    QList<QAction *> imports;
    if (commands.importFiles) {
        file->addSeparator();
        imports << file->addAction(QStringLiteral("&Import…"), QKeySequence(Qt::CTRL | Qt::Key_I), commands.importFiles);
    }
    if (commands.importFromScanner)
        imports << file->addAction(QStringLiteral("Import from &Scanner…"), commands.importFromScanner);
    if (commands.importFromScannerWithFileMode)
        imports << file->addAction(QStringLiteral("Import from Scanner with File &Mode…"), commands.importFromScannerWithFileMode);
    if (commands.exportDocuments || commands.reportDocuments)
        file->addSeparator();
    // The export and the report follow the shown list as its own entries do.
    const auto addFollowingList = [file](const QString &title, const QString &action, const std::function<void()> &command) {
        if (!command)
            return;
        QAction *item = file->addAction(title, command);
        item->setObjectName(action);
        item->setProperty("listAction", action);
    };
    addFollowingList(QStringLiteral("&Export…"), QStringLiteral("doExport:"), commands.exportDocuments);
    if (commands.exportWithOptions)
        file->addAction(QStringLiteral("Export with &Options…"), commands.exportWithOptions);
    addFollowingList(QStringLiteral("&Report…"), QStringLiteral("doReport:"), commands.reportDocuments);
    QObject::connect(file, &QMenu::aboutToShow, file,
                     [file, validate = commands.validateListAction] { validateListMenu(file, validate); });
    QMenu *print = file->addMenu(QStringLiteral("&Print"));
    print->setObjectName(QStringLiteral("printMenu"));
    addListActions(print,
                   {{{"doPrint:", "Print\u2026"}, {"doPrintDuplex:", "Print for Duplex\u2026"},
                     {"doPrintFormatted:", "Print Documents Formatted\u2026"},
                     {"doPrintFormattedDuplex:", "Print Formatted for Duplex\u2026"}},
                    {{"doExportPDF:", "Export as PDF\u2026"}}},
                   commands);
    addApplicationEntries(file, commands);

    installLibraryMenus(window, commands);
    installImportMenu(window, imports);
    addHelpMenu(bar, commands, links);
}

void installStartMenus(QMenuBar &bar, const ShellCommands &commands, const tavrel::foundation::QzURLOpener &links)
{
    addApplicationEntries(addLibrariesEntries(&bar, commands), commands);
    addHelpMenu(&bar, commands, links);
}

namespace {

void addHelpMenu(QMenuBar *bar, const ShellCommands &commands, const tavrel::foundation::QzURLOpener &links)
{
    QMenu *help = bar->addMenu(QStringLiteral("&Help"));
    if (commands.checkForUpdates)
        help->addAction(QStringLiteral("Check for &Updates…"), commands.checkForUpdates);
    if (commands.checkForBetaUpdates)
        help->addAction(QStringLiteral("Check for &Beta Updates…"), commands.checkForBetaUpdates);
    if (commands.searchHelp)
        help->addAction(QStringLiteral("Searching in Tavrel"), commands.searchHelp);
    if (commands.support)
        help->addAction(QStringLiteral("&Support…"), commands.support);
    help->addAction(QStringLiteral("Show &Log File"), [&links] {
        tavrel::foundation::qzOpenURLString(
            links,
            QUrl::fromLocalFile(tavrel::foundation::OrvLog::sharedObject().currentFilePath()).toString());
    });
    if (!commands.links.isEmpty()) {
        help->addSeparator();
        for (const auto &[title, url] : commands.links) {
            const QString address = url.toString(QUrl::FullyEncoded);
            help->addAction(title, [&links, address] { tavrel::foundation::qzOpenURLString(links, address); });
        }
    }
    // The debug commands follow "Debug" each time the menu opens.
    QAction *debugSeparator = help->addSeparator();
    QAction *crash = help->addAction(QStringLiteral("Crash"), [] { throw std::runtime_error("crash command"); });
    // A test error takes the road of every error line: a breadcrumb and, the
    // crash reporter permitting, an error event.
    QAction *error = help->addAction(QStringLiteral("Error"), [] {
        QZ_LOG_ERROR(QStringLiteral("This is a test error: %1").arg(QUuid::createUuid().toString(QUuid::WithoutBraces)));
    });
    const auto followDebug = [debugSeparator, crash, error, show = commands.showDebugCommands] {
        const bool debug = show ? show() : tavrel::foundation::qzIsDebug();
        for (QAction *action : {debugSeparator, crash, error}) {
            action->setVisible(debug);
            action->setEnabled(debug);
        }
    };
    followDebug();
    QObject::connect(help, &QMenu::aboutToShow, help, followDebug);
    help->addSeparator();
    help->addAction(QStringLiteral("&About Tavrel"), [show = commands.showAbout] {
        if (show)
            show();
    });
    // Built with the English texts, which are the keys of the string tables.
    tavrel::uikit::localize(bar);
}

} // namespace

} // namespace tavrel::app::ui
