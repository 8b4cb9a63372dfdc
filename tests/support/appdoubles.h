#pragma once

#include "app/appservices.h"

#include <memory>

namespace tavrel::foundation {
class QzAlertPresenter;
}

// The application's services as main builds them, with the desktop's parts
// standing in: links are kept instead of opened, no modifier key is held and
// the questions go to alerts (without one, to a scripted presenter that
// agrees to nothing).
tavrel::app::AppServices servicesWithDesktopDoubles(std::shared_ptr<tavrel::foundation::QzAlertPresenter> alerts = nullptr);
