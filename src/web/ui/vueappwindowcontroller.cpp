/*
 * Runs a library window whose content is the web start page. The base class asks for the first
 * screen through the lambda passed to its constructor; finishLoading then hides the toolbar and
 * lets the imports run. A later sync notification builds a fresh screen and swaps it in.
 * m_shownForThisSync ties the two paths together, so that the first sync does not build the page
 * twice.
 */
#include "web/ui/vueappwindowcontroller.h"

#include "import/queue/importmodules.h"
#include "import/queue/kvimport.h"

#include "foundation/log.h"
#include "foundation/notificationnames.h"
#include "foundation/notificationobserver.h"

#include <QToolBar>

namespace tavrel::web::ui {

std::shared_ptr<VueAppWindowController> VueAppWindowController::create(const std::shared_ptr<tavrel::library::KVTavrelLibrary> &library,
                                                                       std::shared_ptr<const tavrel::library::ui::DropReader> drops,
                                                                       tavrel::web::WebAppServices services)
{
    // The constructor is private, which rules out make_shared, and attach needs the finished
    // shared pointer, so it cannot be called from the constructor.
    std::shared_ptr<VueAppWindowController> controller(new VueAppWindowController(library, std::move(drops), std::move(services)));
    attach(library, controller);
    return controller;
}

VueAppWindowController::VueAppWindowController(const std::shared_ptr<tavrel::library::KVTavrelLibrary> &library,
                                               std::shared_ptr<const tavrel::library::ui::DropReader> drops,
                                               tavrel::web::WebAppServices services)
    : KVTavrelWindowController(library, std::move(drops),
                               [this](const std::shared_ptr<tavrel::library::KVTavrelLibrary> &,
                                      const std::shared_ptr<tavrel::documents::DocumentListState> &) {
                                   // The base class receives this lambda before m_services is
                                   // initialized, so it may be called only after construction has
                                   // finished.
                                   m_screen = new VueViewController(m_services);
                                   return m_screen.data();
                               }),
      m_services(std::move(services)),
      m_observer(std::make_unique<tavrel::foundation::QzNotificationObserver>(QStringLiteral("vue-window")))
{
    if (window())
        window()->setObjectName(QStringLiteral("VueAppWindowController"));
    // The notification is handled on the main queue and may arrive when the window is already
    // gone.
    const QPointer<VueAppWindowController> self(this);
    m_observer->addObserver(tavrel::foundation::qz_didFinishStartupSync, tavrel::foundation::QzNotificationQueue::main,
                            [self](const tavrel::foundation::QzNotification &) {
                                if (self)
                                    self->startupSyncFinished();
                            });
}

VueAppWindowController::~VueAppWindowController() { QZ_LOG_INFO(QStringLiteral("#vue-win #deinit")); }

void VueAppWindowController::finishLoading()
{
    // Read before the base class runs, since that call can change it. If loading is still
    // unfinished afterwards, a later call gets its chance; once it has finished, further calls
    // stop at the check below.
    const bool first = !didFinishLoading();
    KVTavrelWindowController::finishLoading();
    if (!first || !didFinishLoading())
        return;
    if (window())
        window()->toolbar()->hide();
    m_shownForThisSync = true;
    resumeImports();
}

void VueAppWindowController::resumeImports()
{
    // The queue is made held back; the window being ready lets it run.
    const std::shared_ptr<tavrel::library::KVTavrelLibrary> library = tavrelLibrary();
    // Without a library, or without import modules for it, nothing is resumed.
    if (tavrel::import::ImportModules *modules = library ? tavrel::import::ImportModules::of(*library) : nullptr)
        modules->importModule().resumeImports();
}

// The exchange reads the flag and clears it in one step: the first announcement finds true and
// returns, the second finds false and goes on to build a new screen. An announcement before
// loading has finished builds nothing.
void VueAppWindowController::startupSyncFinished()
{
    // The library's own first sync showed the start page just before it
    // announced itself; only a later one (a download finished) shows it anew.
    if (std::exchange(m_shownForThisSync, false) || !didFinishLoading())
        return;
    if (!tavrelLibrary()) {
        QZ_LOG_ERROR(QStringLiteral("VueAppWindowController: library is not KVTavrelLibrary"));
        return;
    }
    // The replaced screen cleans up as it goes.
    auto *screen = new VueViewController(m_services);
    screen->setLibrary(library());
    screen->didFinishInit();
    // Set before the swap, so screen() already gives the new screen while the old one is being
    // replaced.
    m_screen = screen;
    mainView()->setViewController(screen);
    resumeImports();
}

} // namespace tavrel::web::ui
