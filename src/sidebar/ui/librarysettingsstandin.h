#pragma once

#include "uikit/viewcontroller.h"

#include <memory>

namespace tavrel::library {
class LibrarySession;
}

namespace tavrel::sidebar::ui {

// What the library settings node shows: the settings screen handed down by
// the composition, else the library's name and where it lives.
class KVLibrarySettingsStandIn : public uikit::QzViewController
{
    Q_OBJECT

public:
    explicit KVLibrarySettingsStandIn(const std::shared_ptr<library::LibrarySession> &session, QWidget *content = nullptr,
                                      QWidget *parent = nullptr);
};

} // namespace tavrel::sidebar::ui
