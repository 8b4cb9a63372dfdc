/*
 * Starts from makeAppServices() and overwrites three of its members with test doubles, so
 * everything else it builds stays in place.
 */
#include "support/appdoubles.h"

#include "support/heldmodifierkeys.h"
#include "support/recordingurlopener.h"

#include "foundation/qzalert.h"

tavrel::app::AppServices servicesWithDesktopDoubles(std::shared_ptr<tavrel::foundation::QzAlertPresenter> alerts)
{
    tavrel::app::AppServices services = tavrel::app::makeAppServices();
    services.urlOpener = std::make_shared<RecordingURLOpener>();
    services.modifierKeys = std::make_shared<HeldModifierKeys>();
    // A null presenter is replaced here, so the member is never left empty.
    services.alerts = alerts ? std::move(alerts) : std::make_shared<tavrel::foundation::QzScriptedAlertPresenter>();
    return services;
}
