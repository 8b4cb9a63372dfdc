/*
 * Joins the application delegate and the scripting service to real windows, dialogs and desktop
 * programs. makeDesktopAppServices() builds the shared services, ShellUi takes them, and install()
 * hangs closures on the delegate, its library controller and the scripting service. Those closures
 * look up windows when they are called, so the first-launch, settings and scanner windows are made
 * on first use and kept in members for the next one. Library opening, alerts and links run through
 * a few small accessors that the hooks, the menus and the dialogs share.
 */
#include "app/ui/shellhooks.h"

#include "app/ui/shellmenus.h"
#include "app/ui/shellwindows.h"
#include "app/ui/testcontrols.h"

#include "app/appdefaults.h"
#include "app/appdelegate.h"
#include "app/appservices.h"
#include "app/crashreporter.h"
#include "app/crashreportsender.h"
#include "app/dbusservice.h"
#include "app/desktopentry.h"
#include "app/handedfiles.h"
#include "app/notificationresponses.h"
#include "app/supportform.h"
#include "app/updatecheck.h"
#include "app/weblinks.h"

#include "create/newlibrary.h"
#include "create/ui/democommands.h"
#include "create/ui/migrationprompt.h"
#include "create/ui/newlibrarycommands.h"
#include "create/ui/qzlibrarycreatedialog.h"
#include "create/ui/savecopycommands.h"
#include "documents/documentopening.h"
#include "documents/ui/desktopdocumentopening.h"
#include "documents/ui/documentsmodule.h"
#include "documents/ui/kvdocumentlistviewcontroller.h"
#include "export/ui/exportcommand.h"
#include "export/ui/exportmodule.h"
#include "import/queue/importmodules.h"
#include "import/queue/kvimport.h"
#include "import/scanner/scannerdevicesource.h"
#include "import/ui/importpanel.h"
#include "import/ui/librarywindowdrops.h"
#include "import/ui/scannerwindow.h"
#include "inspector/paymentcode.h"
#include "library/kvtavrellibrary.h"
#include "library/mainview/mainviewmodules.h"
#include "library/ui/tavrelwindow.h"
#include "library/ui/windowmodule.h"
#include "recognition/qzvisionocr.h"
#include "settings/qzdefaults.h"
#include "settings/templateexportnames.h"
#include "settings/ui/appsettingswindow.h"
#include "uikit/alertpresenter.h"
#include "uikit/localization.h"
#include "web/ui/appschemes.h"
#include "web/ui/dialogfilepanels.h"
#include "web/ui/vueappwindowcontroller.h"
#include "web/ui/webmodule.h"
#include "web/ui/webviewwindows.h"

#include "foundation/log.h"
#include "foundation/notificationcenter.h"
#include "foundation/notificationnames.h"
#include "foundation/orvlog.h"
#include "foundation/qzalert.h"
#include "foundation/qzbundle.h"
#include "foundation/qzfiles.h"
#include "foundation/qzmodifierkeys.h"
#include "foundation/qzstrings.h"
#include "foundation/userdefaults.h"
#include "foundation/version.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QTreeView>
#include <QWidget>

namespace tavrel::app::ui {

namespace {

// Without a screen nobody can answer: every question is logged and
// answered no, every message logged.
class HeadlessAlertPresenter : public tavrel::foundation::QzAlertPresenter
{
public:
    void presentError(const tavrel::foundation::QzUserError &error) override
    {
        QZ_LOG_WARNING(QStringLiteral("alert (no screen): ") + error.localizedDescription);
    }
    void showAlert(const QString &message, const std::optional<QString> &) override
    {
        QZ_LOG_INFO(QStringLiteral("alert (no screen): ") + message);
    }
    bool confirm(const QString &message, const std::optional<QString> &) override
    {
        QZ_LOG_INFO(QStringLiteral("question answered no (no screen): ") + message);
        return false;
    }
};

// Links open as the desktop opens them, in the user's default programs.
class DesktopURLOpener : public tavrel::foundation::QzURLOpener
{
public:
    bool open(const QUrl &url) const override { return QDesktopServices::openUrl(url); }
};

// Asks the window system for the keys held at this moment, not for those of the last event Qt
// delivered. Control plays the part of command, and Alt that of option.
class QtModifierKeys : public tavrel::foundation::QzModifierKeySource
{
public:
    bool shift() const override { return QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier; }
    bool command() const override { return QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier; }
    bool option() const override { return QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier; }
};

// True when at least one format on the clipboard starts with one of the application's own
// prefixes. Null data counts as not ours, so clearPasteboards leaves such a clipboard alone.
bool holdsOwnData(const QMimeData *data)
{
    if (!data)
        return false;
    for (const QString &format : data->formats()) {
        if (format.startsWith(QLatin1String("application/x-tavrel")) || format.startsWith(QLatin1String("com.quenfold.tavrel.pasteboard")))
            return true;
    }
    return false;
}

// The window a reopen brings back: the library window, else the
// first-launch window, else any other window of the application.
QWidget *frontWindow(QWidget *firstLaunch)
{
    if (QWidget *window = tavrel::library::ui::shownLibraryWindow())
        return window;
    if (firstLaunch && firstLaunch->isVisible())
        return firstLaunch;
    // The type test keeps popups, tool tips and tool windows from being taken for a window to
    // raise or close. Among several candidates the first in Qt's list wins, which says nothing
    // about which one is in front.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = widget->windowType();
        if (widget->isVisible() && (type == Qt::Window || type == Qt::Dialog))
            return widget;
    }
    return nullptr;
}

// The rows a list or tree shows (the first column; a tree's collapsed
// branches left out), at most a screenful or two.
QStringList itemTexts(const QAbstractItemView &view)
{
    QStringList texts;
    const QAbstractItemModel *model = view.model();
    if (!model)
        return texts;
    const auto *tree = qobject_cast<const QTreeView *>(&view);
    // A std::function held by reference, because the closure has to call itself for the children
    // of an expanded branch. For a view that is not a tree, tree is null and only the top rows are
    // read.
    std::function<void(const QModelIndex &)> walk = [&](const QModelIndex &parent) {
        // The limit counts texts, not rows, and is shared by all levels: once 200 are collected
        // deep in a branch, the loops of the parents stop as well. Rows with an empty text do not
        // use it up.
        for (int row = 0; row < model->rowCount(parent) && texts.size() < 200; ++row) {
            const QModelIndex index = model->index(row, 0, parent);
            const QString text = index.data(Qt::DisplayRole).toString();
            if (!text.isEmpty())
                texts << text;
            if (tree && tree->isExpanded(index))
                walk(index);
        }
    };
    walk(QModelIndex());
    return texts;
}

// The Open command opens a library and nothing else. Its folder panel
// cannot offer libraries alone, as a panel of library types would: a plain
// folder chosen there is refused in words rather than handed on as files,
// which imported its papers into the library that was open.
bool openChosenLibrary(KVAppDelegate &delegate, tavrel::foundation::QzAlertPresenter &alerts, const QString &folder)
{
    // True means the folder was handed to the delegate, not that the library has opened. False
    // means the user has been told why not, and showOpenPanel then brings the first-launch window
    // back.
    if (handedKind(QUrl::fromLocalFile(folder)) == HandedKind::library) {
        delegate.openFiles({folder});
        return true;
    }
    tavrel::foundation::qzShowAlert(
        alerts,
        tavrel::uikit::localizedText(QStringLiteral("\u201C%1\u201D is not a Tavrel library.")).arg(QFileInfo(folder).fileName()),
        tavrel::uikit::localizedText(QStringLiteral("Choose the folder or package of a library. Papers are added to a library with Import\u2026")));
    return false;
}

} // namespace

void registerWebSchemes() { tavrel::web::ui::registerAppSchemes(); }

// Starts from the plain application services and replaces what needs a desktop. The order matters:
// the link opener is set before the alert presenter that receives it, and the key source before
// the test controls wrap it. Without controls the rates CA file is an empty string and the keys
// stay unwrapped.
AppServices makeDesktopAppServices(const TestControls *controls)
{
    AppServices services = makeAppServices(controls ? controls->ratesCaFile() : QString());
    // Export file names follow each library's own export template.
    services.exportNames = tavrel::settings::makeTemplateExportNames();
    services.urlOpener = std::make_shared<DesktopURLOpener>();
    services.modifierKeys = std::make_shared<QtModifierKeys>();
    if (controls)
        services.modifierKeys = controls->withHeldKeys(services.modifierKeys);
    auto schemeHandlers = std::make_shared<tavrel::inspector::XdgSchemeHandlers>();
    schemeHandlers->askAhead();
    services.schemeHandlers = std::move(schemeHandlers);
    services.mailProgram = &startMailProgram;
    services.alerts = tavrel::uikit::makeMessageBoxAlertPresenter(services.urlOpener);
    // No message box presenter was made, so alerts are logged instead. This keeps services.alerts
    // non-null, which the ShellUi constructor asserts and openChosenLibrary() relies on when it
    // dereferences alerts().
    if (!services.alerts)
        services.alerts = std::make_shared<HeadlessAlertPresenter>();
    return services;
}

ShellUi::ShellUi(KVAppDelegate &delegate, ScriptingService &service, const AppServices &services, QObject *parent)
    : QObject(parent), m_delegate(delegate), m_service(service), m_services(services),
      m_drops(tavrel::import::ui::makeLibraryWindowDrops())
{
    // links() and alerts() hand these on without a check of their own, so a missing service has to
    // show here. The assertion is gone in release builds; callers must fill all three beforehand.
    Q_ASSERT(services.urlOpener && services.modifierKeys && services.alerts);
}

// These windows are made without a parent that would delete them, and their callbacks hold this
// object. They are deleted here, while the members those callbacks use still exist.
ShellUi::~ShellUi()
{
    delete AboutWindow::shared();
    delete m_scannerWindow;
    delete m_firstLaunch;
    delete m_settingsWindow;
}

// Call once, before any window is made. Window services come first, since the test controls may
// swap parts of them before a window can use them; then the string tables, the delegate's hooks
// and the scripting functions. The controls' own install comes last, when the scripting functions
// are already set and can be added to or replaced.
void ShellUi::install(TestControls *controls)
{
    m_windowServices = std::make_unique<tavrel::library::ui::WindowServices>(windowServices());
    if (controls)
        controls->swapWindowServices(*m_windowServices);
    // Every text of the windows, the library's prompts and alerts included,
    // comes from the table of the user's language from the first window on.
    tavrel::uikit::installStringTables();
    // A creator set before install() is kept. The default one reads m_firstLaunch when it runs, so
    // it gets the window that exists then, or null if there is none yet.
    if (!createDemoLibrary)
        createDemoLibrary = [this](bool isFolder) {
            tavrel::create::ui::qzGenerateFakeData(isFolder, libraryOpener(), links(), alerts(), openLibraryPlace(), m_firstLaunch);
        };
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/tavrel-128.png")));
    // Leaving the program (another window takes the focus) is a moment the
    // user expects the library to be saved.
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, this,
                     [this, wasActive = QGuiApplication::applicationState() == Qt::ApplicationActive](
                         Qt::ApplicationState state) mutable {
                         const bool active = state == Qt::ApplicationActive;
                         // Only the step out of the active state counts. Active, inactive, hidden
                         // calls the delegate once, at the first change; the next call needs the
                         // application to become active again in between. The closure is mutable
                         // because it remembers the last state itself.
                         if (wasActive && !active)
                             m_delegate.applicationWillResignActive();
                         wasActive = active;
                     });
    m_delegate.libraryController().setMigrationPrompt(
        [this](const QUrl &url) {
            tavrel::create::MigrationEnvironment environment;
            environment.open = libraryOpener();
            environment.alerts = alerts();
            tavrel::create::ui::migrationTavrel1(url, links(), openLibraryPlace(), environment);
        });
    m_delegate.libraryController().setWindowFactory(
        [this](const std::shared_ptr<tavrel::library::KVTavrelLibrary> &library, bool display) {
            return makeLibraryWindow(library, display);
        });

    ShellHooks &hooks = m_delegate.hooks();
    hooks.showFirstLaunchWindow = [this] {
        // The window is made at the first call and shown again later, so its offers and menus are
        // set up once. The closures for quitting and for the demo library look at their members
        // when clicked, so a function set after this point still takes effect.
        if (!m_firstLaunch)
        {
            FirstLaunchOffers offers;
            offers.createLibrary = [this] {
                // Unlike the same command in applicationCommands(), this one also passes the
                // first-launch window along.
                tavrel::create::ui::qzLibraryCreateNewDocument(false, libraryOpener(), links(), alerts(), openLibraryPlace(), m_firstLaunch);
            };
            offers.createDemoLibrary = [this] {
                if (createDemoLibrary)
                    createDemoLibrary(false);
                else
                    QZ_LOG_WARNING(QStringLiteral("No demo library creator is installed"));
            };
            m_firstLaunch = new FirstLaunchWindow(m_delegate, [this] {
                if (quit)
                    quit();
            }, offers);
            installStartMenus(*m_firstLaunch->menuBar(), applicationCommands(), links());
        }
        m_firstLaunch->show();
        m_firstLaunch->raise();
        m_firstLaunch->activateWindow();
    };
    hooks.showOpenPanel = [this] {
        if (m_firstLaunch)
            m_firstLaunch->hide();
        const QString folder = chooseLibraryFolder(nullptr);
        // A cancelled panel and a refused folder end alike: the first-launch window, hidden above,
        // returns so that the user is not left without a window. After a library was handed on it
        // stays hidden here.
        if (folder.isEmpty() || !openChosenLibrary(m_delegate, *alerts(), folder))
            m_delegate.hooks().showFirstLaunchWindow();
    };
    hooks.hideFirstLaunchWindow = [this] {
        if (m_firstLaunch)
            m_firstLaunch->hide();
    };
    hooks.showWaitingFiles = [this](const QStringList &names) {
        // Before the first-launch window has been made, the names are dropped, not kept for later.
        if (m_firstLaunch)
            m_firstLaunch->showWaitingFiles(names);
    };
    // The closure keeps its own shared pointer to the presenter, so it does not depend on this
    // object to show an error.
    hooks.presentLibraryError = [alerts = alerts()](const tavrel::library::LibraryError &error) {
        QZ_LOG_WARNING(QStringLiteral("Library Error %1").arg(error.description()));
        // With its recovery suggestion, and after the caller's own work: the
        // window that comes back after a failed opening is up beneath it.
        tavrel::library::qzPresentError(alerts, error);
    };
    hooks.clearPasteboards = [] {
        QClipboard *clipboard = QGuiApplication::clipboard();
        if (!clipboard)
            return;
        // Clipboard and selection are judged separately, and each is cleared only if it holds our
        // formats. Text copied from another program survives, even when the other of the two is
        // cleared.
        if (holdsOwnData(clipboard->mimeData(QClipboard::Clipboard))) {
            clipboard->clear(QClipboard::Clipboard);
            QZ_LOG_INFO(QStringLiteral("clearPasteboards: Cleared general pasteboard (contained our data)"));
        }
        if (clipboard->supportsSelection() && holdsOwnData(clipboard->mimeData(QClipboard::Selection))) {
            clipboard->clear(QClipboard::Selection);
            QZ_LOG_INFO(QStringLiteral("clearPasteboards: Cleared drag pasteboard (contained our data)"));
        }
    };
    // A clicked notification selects its document, or else the recent imports.
    QObject::connect(&m_delegate.notificationResponses(), &NotificationResponses::notificationAnswered, this,
                     [](const QString &uid) {
                         auto &center = tavrel::foundation::QzNotificationCenter::defaultCenter();
                         // The empty uid stands for an answer that names no document. Both cases
                         // go through the notification center, so this object needs no pointer to
                         // the window that reacts.
                         if (!uid.isEmpty())
                             center.post(tavrel::foundation::qz_shouldSelectDocumentByUID, uid);
                         else
                             center.post(tavrel::foundation::qz_shouldSelectTreeNode, QStringLiteral("filter/recent"));
                     });
    hooks.offerTrackedFolder = [](const QUrl &folder) {
        using tavrel::foundation::qzLocalized;
        QMessageBox box(QMessageBox::Question, QGuiApplication::applicationDisplayName(),
                        qzLocalized(QStringLiteral("Add tracked folder")), QMessageBox::NoButton,
                        QApplication::activeWindow());
        box.setObjectName(QStringLiteral("trackedFolderOffer"));
        box.setInformativeText(qzLocalized(QStringLiteral("trackedFolder.question")).arg(folder.toLocalFile()));
        QAbstractButton *add = box.addButton(qzLocalized(QStringLiteral("Add Tracker")), QMessageBox::AcceptRole);
        box.addButton(qzLocalized(QStringLiteral("Skip")), QMessageBox::RejectRole);
        box.setDefaultButton(qobject_cast<QPushButton *>(add));
        auto *never = new QCheckBox(qzLocalized(QStringLiteral("Never ask again")));
        box.setCheckBox(never);
        // Blocks in a modal loop until the user answers; the box then still exists, so its buttons
        // and check box can be read below.
        box.exec();
        // The check box is reported whichever button was clicked: Skip with the box ticked gives
        // {false, true}, which declines this folder and asks for no more offers. Closing the box
        // without a button does not count as Add.
        return tavrel::import::TrackedFolderAnswer{box.clickedButton() == add, never->isChecked()};
    };
    hooks.raiseVisibleWindow = [this] {
        QWidget *window = frontWindow(m_firstLaunch);
        // False tells the caller that there was no window to bring back, so it can show one
        // itself.
        if (!window)
            return false;
        // Clears the minimized flag alone, so a window that was maximized before comes back
        // maximized.
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        window->raise();
        window->activateWindow();
        return true;
    };
    hooks.handleSupportURL = [this](const QUrl &url) {
        // A link anyone can send: the settings and the log only, never the
        // library's records or its documents' files.
        if (url.host() == QLatin1String("support"))
            collectSupportPackage(false, false);
    };

    m_service.grabWindow = [this](const QString &path) { return grabFrontWindow(path); };
    m_service.closeWindow = [this] {
        QWidget *window = frontWindow(m_firstLaunch);
        // close() returns false when the window declines, for example over a question the user
        // answers no, so true means that a window was there and accepted.
        return window && window->close();
    };
    m_service.firstLaunchVisible = [this] { return firstLaunchVisible(); };
    m_service.modalVisible = [] { return QApplication::activeModalWidget() != nullptr; };
    m_service.visibleWindows = [] {
        QStringList names;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            // A window without an object name is reported by its class name. Menus and tool tips
            // are top-level widgets too and are left out.
            if (widget->isVisible() && widget->isWindow() && widget->windowType() != Qt::Popup
                && widget->windowType() != Qt::ToolTip)
                names << (widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                                         : widget->objectName());
        }
        return names;
    };
    m_service.frontWindowTexts = [this] {
        // The title comes first, then the children's texts in the order findChildren() gives,
        // which need not be the order on screen. Without a front window the list is empty.
        QStringList texts;
        QWidget *window = frontWindow(m_firstLaunch);
        if (!window)
            return texts;
        texts << window->windowTitle();
        for (QWidget *widget : window->findChildren<QWidget *>()) {
            // Visibility is asked relative to the window, so widgets on hidden pages are skipped
            // while those of a minimized window still count.
            if (!widget->isVisibleTo(window))
                continue;
            // The first matching kind decides, and a check box counts as a button. A line edit
            // gives its placeholder, not what has been typed into it.
            if (auto *label = qobject_cast<QLabel *>(widget); label && !label->text().isEmpty())
                texts << label->text();
            else if (auto *button = qobject_cast<QAbstractButton *>(widget); button && !button->text().isEmpty())
                texts << button->text();
            else if (auto *field = qobject_cast<QLineEdit *>(widget); field && !field->placeholderText().isEmpty())
                texts << field->placeholderText();
            else if (auto *list = qobject_cast<QAbstractItemView *>(widget))
                texts << itemTexts(*list);
        }
        return texts;
    };
    if (controls)
        controls->install(m_service);
}

// Everything but the defaults is shared or copied. The defaults go in as a plain pointer into the
// delegate, so the delegate must outlive each window that uses these services.
tavrel::library::ui::WindowServices ShellUi::windowServices()
{
    tavrel::library::ui::WindowServices window;
    window.defaults = &m_delegate.defaults();
    window.modifierKeys = m_services.modifierKeys;
    window.urlOpener = m_services.urlOpener;
    window.alerts = m_services.alerts;
    window.schemeHandlers = m_services.schemeHandlers;
    // Written files are shown as the list shows its documents' files.
    window.revealFiles = [opening = tavrel::documents::ui::makeDesktopDocumentOpening()](const QStringList &paths) {
        opening->revealFiles(paths);
    };
    // The log tab's Contact Support: the same package as the Help menu's.
    window.contactSupport = [shell = QPointer<ShellUi>(this)] {
        // The window services can be copied into windows that live longer than this object; the
        // guarded pointer then turns the command into nothing instead of a call on a deleted
        // shell.
        if (shell)
            shell->collectSupportPackage();
    };
    return window;
}

tavrel::create::QzLibraryOpener ShellUi::libraryOpener()
{
    // A created library opens as the Open command opens one.
    return [this](const QUrl &url) { m_delegate.openDocumentAtUrl(url); };
}

// Returns a function, not a path: a dialog may stay up while the open library changes, so the
// place is looked up at the moment it is needed. No library, a closed one, or one without a local
// file address gives nullopt.
std::function<std::optional<QString>()> ShellUi::openLibraryPlace() const
{
    return []() -> std::optional<QString> {
        const auto library = tavrel::library::KVTavrelLibrary::currentLibrary();
        if (!library || library->isClosed() || !library->fileUrl() || !library->fileUrl()->isLocalFile())
            return std::nullopt;
        return library->fileUrl()->toLocalFile();
    };
}

// The reference stays valid as long as m_services holds the opener; code that may outlive this
// object should take the shared pointer, as the settings window's environment does.
const tavrel::foundation::QzURLOpener &ShellUi::links() const
{
    return *m_services.urlOpener;
}

std::shared_ptr<tavrel::foundation::QzAlertPresenter> ShellUi::alerts() const
{
    return m_services.alerts;
}

bool ShellUi::firstLaunchVisible() const
{
    return m_firstLaunch && m_firstLaunch->isVisible();
}

// Picks the window by a fixed order: the visible library creation dialog, the settings, the
// library window, the first-launch window. Other windows, such as the scanner's, are not
// considered, unlike in frontWindow(). False means that none of these was visible or that the
// image could not be written.
bool ShellUi::grabFrontWindow(const QString &path) const
{
    QWidget *window = tavrel::create::ui::QzLibraryCreateDialog::current();
    if (window && !window->isVisible())
        window = nullptr;
    // The application settings stand over the library window while shown.
    if (!window && m_settingsWindow && m_settingsWindow->isVisible())
        window = m_settingsWindow;
    if (!window)
        window = tavrel::library::ui::shownLibraryWindow();
    if (!window && firstLaunchVisible())
        window = m_firstLaunch;
    if (!window)
        return false;
    // An open menu of the window is drawn where it stands.
    QImage shot = window->grab().toImage();
    if (QWidget *popup = QApplication::activePopupWidget(); popup && popup->isVisible()) {
        QPainter painter(&shot);
        // Both positions are on the screen, so their difference is the place within the picture: a
        // menu at (300, 240) over a window whose contents start at (100, 200) is drawn at (200,
        // 40).
        painter.drawPixmap(popup->pos() - window->mapToGlobal(QPoint(0, 0)), popup->grab());
    }
    return shot.save(path, "PNG");
}

// Builds a fresh set of closures for one menu bar. They hold this object and read quit and the
// update functions when triggered, so those may be set later; until then the commands do nothing.
// The link list is different: its addresses are worked out here, once, from the defaults as they
// are now.
ShellCommands ShellUi::applicationCommands()
{
    // What every window's menus offer, with a library open or none.
    ShellCommands commands;
    commands.newLibrary = [this] {
        tavrel::create::ui::qzLibraryCreateNewDocument(false, libraryOpener(), links(), alerts(), openLibraryPlace());
    };
    commands.newLibraryFolder = [this] {
        tavrel::create::ui::qzLibraryCreateNewDocument(true, libraryOpener(), links(), alerts(), openLibraryPlace());
    };
    commands.openLibrary = [this] {
        const QString folder = chooseLibraryFolder(nullptr);
        // The result is not needed here: after a cancelled panel or a refused folder the windows
        // stay as they were, as this command hid none.
        if (!folder.isEmpty())
            openChosenLibrary(m_delegate, *alerts(), folder);
    };
    commands.openDefaultLibrary = [this] { m_delegate.openDefaultDocument(); };
    commands.newDemoLibrary = [this] {
        if (createDemoLibrary)
            createDemoLibrary(false);
    };
    commands.searchHelp = [this] {
        // The help address is looked up at each click. Setting the fragment replaces one the
        // address may already have, so it ends in "#search".
        if (std::optional<QUrl> page = webLinkAddress(WebLink::help, m_delegate.defaults())) {
            page->setFragment(QStringLiteral("search"));
            tavrel::foundation::qzOpenURLString(links(), page->toString(QUrl::FullyEncoded));
        }
    };
    commands.quit = [this] {
        if (quit)
            quit();
    };
    commands.checkForBetaUpdates = [this] {
        if (checkForBetaUpdates)
            checkForBetaUpdates();
    };
    commands.checkForUpdates = [this] {
        if (checkForUpdates)
            checkForUpdates();
    };
    commands.support = [this] { collectSupportPackage(); };
    commands.showSettings = [this] { doShowAppSettings(); };
    // A function instead of a value, so the debug setting is read each time a menu asks.
    commands.showDebugCommands = [this] { return m_delegate.defaults().boolForKey(keys::debug); };
    commands.showAbout = [this] { AboutWindow::showShared(m_delegate.defaults(), links()); };
    // An entry without an address gets no menu item. The two issue tracker entries follow the same
    // rule and come after the web links.
    for (const WebLinkEntry &entry : webLinkEntries())
        if (const auto address = webLinkAddress(entry.link, m_delegate.defaults()))
            commands.links.append({entry.title, *address});
    if (const auto bug = issueTrackerURL(IssueKind::bugReport, m_delegate.defaults()))
        commands.links.append({QStringLiteral("Report a Bug…"), *bug});
    if (const auto idea = issueTrackerURL(IssueKind::featureRequest, m_delegate.defaults()))
        commands.links.append({QStringLiteral("Request a Feature…"), *idea});
    return commands;
}

void ShellUi::doShowAppSettings()
{
    // The window is kept after its first use, so the environment is gathered once and later calls
    // just present it again. Its update button still reads checkForUpdates at the click.
    if (!m_settingsWindow) {
        tavrel::settings::ui::AppSettingsEnvironment environment;
        environment.defaults = &m_delegate.defaults();
        // Asked once per run: the installed recognition data does not change
        // while the program runs.
        environment.recognitionLanguages = tavrel::recognition::qzVisionOCR::availableLanguages();
        environment.checkForUpdates = [this] {
            if (checkForUpdates)
                checkForUpdates();
        };
        environment.links = m_services.urlOpener;
        m_settingsWindow = new tavrel::settings::ui::AppSettingsWindow(environment);
    }
    m_settingsWindow->present();
}

// Null until doShowAppSettings() has run for the first time.
tavrel::settings::ui::AppSettingsWindow *ShellUi::settingsWindow() const
{
    return m_settingsWindow;
}

// The mode belongs to the window, so a change of mode needs a new one. With the setting false, a
// window open and fileMode true, the old window is closed and deleted, the setting becomes true
// and a new window is made. With the same mode the existing window is just brought forward.
void ShellUi::doImportFromScanner(bool fileMode)
{
    tavrel::foundation::QzUserDefaults &defaults = m_delegate.defaults();
    const bool before = defaults.boolForKey(keys::scannerShowFileType);
    if (before != fileMode && m_scannerWindow) {
        // A scan under way is stopped only when the user agrees.
        if (!m_scannerWindow->close())
            return;
        // Deleting the window empties the guarded pointer, which is what makes the test below
        // build a new one.
        delete m_scannerWindow.data();
    }
    defaults.setValue(keys::scannerShowFileType, fileMode);
    if (!m_scannerWindow) {
        m_scannerWindow = new tavrel::import::ScannerWindow(std::make_shared<tavrel::import::SaneDeviceSource>(), alerts());
        // Each scan goes to the library open when it ends: the window
        // outlives the library it was opened over.
        KVLibraryController &controller = m_delegate.libraryController();
        // The controller is held by reference and belongs to the delegate, which must therefore
        // outlive the scanner window. The library is asked for when pages arrive; with none open,
        // importInto() is given a null session.
        m_scannerWindow->setDelegate([&controller](const QList<QByteArray> &pages) {
            const auto library = controller.currentDocument();
            tavrel::import::ScannerWindow::importInto(library ? library->session() : nullptr)(pages);
        });
        m_scannerWindow->setFileMode(fileMode);
    }
    m_scannerWindow->show();
    m_scannerWindow->raise();
    m_scannerWindow->activateWindow();
}

} // namespace tavrel::app::ui
