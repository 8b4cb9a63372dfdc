#include "support/appdoubles.h"

#include "support/heldmodifierkeys.h"
#include "support/recordingurlopener.h"

tavrel::app::AppServices servicesWithDesktopDoubles()
{
    tavrel::app::AppServices services = tavrel::app::makeAppServices();
    services.urlOpener = std::make_shared<RecordingURLOpener>();
    services.modifierKeys = std::make_shared<HeldModifierKeys>();
    return services;
}
