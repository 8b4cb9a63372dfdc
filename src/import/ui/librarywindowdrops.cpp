#include "import/ui/librarywindowdrops.h"

#include "import/pasteboardhelper.h"

#include "library/ui/tavrelwindow.h"

namespace tavrel::import::ui {

void installLibraryWindowDrops()
{
    tavrel::library::ui::DropReader reader;
    reader.accepts = [](const QMimeData &data) { return PasteboardHelper::containsSupportedType(data); };
    reader.read = [](const QMimeData &data, const std::shared_ptr<tavrel::library::KVTavrelLibrary> &library) {
        return PasteboardHelper::shared().read(data, library);
    };
    tavrel::library::ui::KVTavrelWindow::setDropReader(std::move(reader));
}

} // namespace tavrel::import::ui
