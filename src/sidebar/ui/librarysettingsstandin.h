#pragma once

#include "uikit/viewcontroller.h"

namespace tavrel::library {
class KVTavrelLibrary;
}

namespace tavrel::sidebar::ui {

// What the library settings node shows until the settings screens exist:
// the library's name and where it lives.
class KVLibrarySettingsStandIn : public uikit::QzViewController
{
    Q_OBJECT

public:
    explicit KVLibrarySettingsStandIn(library::KVTavrelLibrary &library, QWidget *parent = nullptr);
};

} // namespace tavrel::sidebar::ui
