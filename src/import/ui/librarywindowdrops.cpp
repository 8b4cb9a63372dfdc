/*
 * Connects the drop handling of a library window to the pasteboard reader: a DropReader without
 * state of its own forwards both the type check and the reading to PasteboardHelper, and the
 * factory hands it out behind the const interface.
 */
#include "import/ui/librarywindowdrops.h"

#include "import/paste/pasteboardhelper.h"

#include "library/ui/tavrelwindow.h"

namespace tavrel::import::ui {

namespace {

class PasteboardDrops final : public tavrel::library::ui::DropReader
{
public:
    bool accepts(const QMimeData &data) const override { return PasteboardHelper::containsSupportedType(data); }
    bool read(const QMimeData &data, const std::shared_ptr<tavrel::library::KVTavrelLibrary> &library) const override
    {
        return PasteboardHelper::shared().read(data, library);
    }
};

} // namespace

std::shared_ptr<const tavrel::library::ui::DropReader> makeLibraryWindowDrops()
{
    return std::make_shared<PasteboardDrops>();
}

} // namespace tavrel::import::ui
