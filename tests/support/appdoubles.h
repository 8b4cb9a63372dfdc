#pragma once

#include "app/appservices.h"

// The application's services as main builds them, with the desktop's parts
// standing in: links are kept instead of opened and no modifier key is held.
tavrel::app::AppServices servicesWithDesktopDoubles();
