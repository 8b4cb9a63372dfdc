#include "create/ui/savecopycommands.h"

#include "create/copytarget.h"
#include "create/librarycopy.h"
#include "create/ui/qzlibrarycreatedialog.h"

#include "library/kvtavrellibrary.h"

#include "foundation/qzstrings.h"

namespace tavrel::create::ui {

QzLibraryCreateDialog *qzSaveCopyAs(const std::shared_ptr<tavrel::library::KVTavrelLibrary> &library, bool isFolder,
                                    QWidget *parent)
{
    if (!library || !library->isReady())
        return nullptr;
    const auto root = library->fileUrl();
    if (!root)
        return nullptr;
    QzLibraryCreateDialog::Options options;
    options.mode = StateCreateMode::duplicate;
    options.isPackage = !isFolder;
    options.name = defaultCopyName(*library);
    options.title = tavrel::foundation::qzLocalizedOrNothing(QStringLiteral("save.copy.title"))
                        .value_or(QStringLiteral("Save a Copy of the Library"));
    options.prompt =
        tavrel::foundation::qzLocalizedOrNothing(QStringLiteral("save.copy.action")).value_or(QStringLiteral("Save Copy"));
    const QString source = root->toLocalFile();
    options.placeCheck = [source](const QString &path) { return copyTargetRefusal(source, path); };
    std::weak_ptr<tavrel::library::KVTavrelLibrary> weak = library;
    return QzLibraryCreateDialog::open(options, [weak](const QString &path, std::shared_ptr<StateCreate> state) {
        if (const auto library = weak.lock())
            saveCopy(library, copyRequestFrom(path, *state));
    }, parent);
}

} // namespace tavrel::create::ui
