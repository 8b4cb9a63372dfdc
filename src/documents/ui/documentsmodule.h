#pragma once

#include "library/ui/windowmodule.h"

#include <functional>

namespace tavrel::documents::ui {

class KVDocumentListViewController;

// What shows beside a node's list of documents (the detail of the selected
// one, an overview of several); another subsystem offers it. Called once for
// each list made.
struct ListCompanion
{
    std::function<void(KVDocumentListViewController &list, const std::shared_ptr<tavrel::library::LibrarySession> &session)>
        place;
};

// The list the window shows now, or null.
KVDocumentListViewController *shownDocumentList(QWidget *window);

// The list of a node's documents, in the form the user chose last ("ViewMode"
// 1 the table, else the list), with its companion beside it; the export
// part's commands are its export, report and formatted print.
class DocumentsModule final : public tavrel::library::ui::WindowModule
{
public:
    void offerParts(tavrel::library::ui::MainViewParts &parts) const override;
};

} // namespace tavrel::documents::ui
