/*
 * Asks whether an old library should be migrated and, on consent, opens the create panel set up
 * for the new one. Declining ends it with a null result and no panel. The rest happens later: at
 * confirmation the panel calls placeCheck with the chosen path, and once the place is accepted its
 * completion runs completeMigration.
 */
#include "create/ui/migrationprompt.h"

#include "create/ui/qzlibrarycreatedialog.h"

#include "foundation/qzalert.h"
#include "foundation/qzstrings.h"

#include <QDir>
#include <QFileInfo>

namespace tavrel::create::ui {

namespace {

// Writing the new library there would put it inside the old package, or
// (with the panel's Trash of an item at the place) take the old one away.
bool overlaps(const QString &oldPath, const QString &place)
{
    // The slash added to each prefix limits the match to whole folder names. With the old library
    // at /a/Lib, the places /a/Lib, /a/Lib/New and /a are refused, while /a/Lib2 is not. Only the
    // texts of the paths are compared; links are not resolved.
    const QString old = QFileInfo(oldPath).absoluteFilePath();
    const QString target = QFileInfo(place).absoluteFilePath();
    return target == old || target.startsWith(old + QLatin1Char('/')) || old.startsWith(target + QLatin1Char('/'));
}

} // namespace

QzLibraryCreateDialog *migrationTavrel1(const QUrl &url, const tavrel::foundation::QzURLOpener &links,
                                        std::function<std::optional<QString>()> openPlace,
                                        const MigrationEnvironment &environment, QWidget *parent)
{
    using tavrel::foundation::qzLocalized;
    const QString informative = qzLocalized(QStringLiteral("Found an old library, do you want to migrate it?")) + QLatin1Char('\n')
        + qzLocalized(QStringLiteral("If you choose to migrate, you will have to choose a new location for the library."))
        + QStringLiteral("\n\n")
        + qzLocalized(QStringLiteral("Be aware that the process may take some time and UI may freeze for some seconds."));
    // Without a person to ask, nothing is migrated.
    const auto alerts = environment.alerts ? environment.alerts : std::make_shared<tavrel::foundation::QzScriptedAlertPresenter>();
    // The first button says what consent leads to: the panel for a new place.
    if (!tavrel::foundation::qzConfirmAction(*alerts, qzLocalized(QStringLiteral("Migrate old library?")),
                                             qzLocalized(QStringLiteral("Migrate and choose new location")), informative))
        return nullptr;

    const QString oldPath = url.toLocalFile();
    QzLibraryCreateDialog::Options options;
    options.mode = StateCreateMode::migrate;
    options.openLibraryPlace = std::move(openPlace);
    options.isPackage = true;
    options.name = proposedMigrationName(oldPath);
    options.title = tavrel::foundation::qzLocalizedOrNothing(QStringLiteral("save.copy.title"));
    options.prompt = tavrel::foundation::qzLocalizedOrNothing(QStringLiteral("save.copy.action"));
    // The panel starts in the folder that holds the old library; a place beside it passes the
    // check.
    options.folder = QFileInfo(oldPath).absolutePath();
    // oldPath is captured by value because the panel calls this after the function has returned.
    options.placeCheck = [oldPath](const QString &place) -> std::optional<QString> {
        if (overlaps(oldPath, place))
            return qzLocalized(QStringLiteral("The new library cannot be placed in or around the old one."));
        return std::nullopt;
    };
    return QzLibraryCreateDialog::open(
        options,
        [oldPath, environment](const QString &path, std::shared_ptr<StateCreate> state) {
            // Runs directly in the panel's completion, so tryFinish does not return before
            // completeMigration does.
            completeMigration(oldPath, path, *state, environment);
        },
        links, alerts, parent);
}

} // namespace tavrel::create::ui
