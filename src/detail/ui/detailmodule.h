#pragma once

#include "library/ui/windowmodule.h"

#include <QString>

#include <functional>

class QWidget;

namespace tavrel::documents::ui {
class KVDocumentListViewController;
}

namespace tavrel::detail::ui {

// The overview beside a list while none or several of its documents are
// selected, and the change history the inspector shows; another subsystem
// offers them.
struct ListOverview
{
    struct Screens
    {
        QWidget *overview = nullptr;
        // The history page, made the first time the user asks for it.
        std::function<QWidget *()> makeHistory;
        // Shows that document's history on the page makeHistory made.
        std::function<void(QWidget *history, const QString &documentUid)> showHistory;
    };
    // place is the widget the overview shows in.
    std::function<Screens(tavrel::documents::ui::KVDocumentListViewController &list,
                          const std::shared_ptr<tavrel::library::LibrarySession> &session, QWidget *place)>
        make;
};

// Beside the list: the detail of the one selected document with the
// inspector in it, the overview when no document or several are selected,
// and how documents come in when the list is empty.
class DetailModule final : public tavrel::library::ui::WindowModule
{
public:
    void offerParts(tavrel::library::ui::MainViewParts &parts) const override;
};

} // namespace tavrel::detail::ui
