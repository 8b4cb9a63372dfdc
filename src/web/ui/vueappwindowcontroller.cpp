#include "web/ui/vueappwindowcontroller.h"

#include "foundation/log.h"
#include "foundation/notificationnames.h"
#include "foundation/notificationobserver.h"

#include <QLabel>

namespace tavrel::web::ui {

VueAppWindowController::VueAppWindowController(tavrel::web::WebAppServices services, QWidget *parent)
    : QMainWindow(parent), m_services(std::move(services)),
      m_observer(std::make_unique<tavrel::foundation::QzNotificationObserver>(QStringLiteral("vue-window")))
{
    setObjectName(QStringLiteral("VueAppWindowController"));
    m_pleaseWait = new QLabel(tr("Please wait…"));
    m_pleaseWait->setAlignment(Qt::AlignCenter);
    setCentralWidget(m_pleaseWait);
    resize(1100, 760);
    const QPointer<VueAppWindowController> self(this);
    m_observer->addObserver(tavrel::foundation::qz_didFinishStartupSync, tavrel::foundation::QzNotificationQueue::main,
                            [self](const tavrel::foundation::QzNotification &) {
                                if (self)
                                    self->libraryReady();
                            });
}

VueAppWindowController::~VueAppWindowController() { QZ_LOG_INFO(QStringLiteral("#vue-win #deinit")); }

void VueAppWindowController::libraryReady()
{
    if (m_pleaseWait)
        m_pleaseWait->hide();
    if (!m_services.library.lock()) {
        QZ_LOG_ERROR(QStringLiteral("VueAppWindowController: library is not KVTavrelLibrary"));
        return;
    }
    // A new screen each time; the one it replaces cleans up as it goes.
    auto *screen = new VueViewController(m_services);
    setCentralWidget(screen);
    m_screen = screen;
    m_pleaseWait = nullptr;
}

} // namespace tavrel::web::ui
