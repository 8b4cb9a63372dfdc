/*
 * Builds an inspector view from the window's services, adding a file dialog where no SEPA panel is
 * supplied and an alert callback tied to the session.
 */
#include "inspector/ui/inspectormodule.h"

#include "inspector/ui/kvinspectorviewcontroller.h"

#include "library/librarysession.h"
#include "library/ui/windowmodule.h"
#include "uikit/localization.h"

#include "foundation/qzalert.h"
#include "foundation/qzfiles.h"

#include <QDir>
#include <QFileDialog>

namespace tavrel::inspector::ui {

KVInspectorViewController *makeInspector(const tavrel::library::ui::MainViewParts &parts,
                                         const std::shared_ptr<tavrel::library::LibrarySession> &session)
{
    const tavrel::library::ui::WindowServices &services = parts.services();
    InspectorServices inspector;
    // These pointers are borrowed: get() passes no ownership, so the window's services have to
    // outlive their use by the view.
    inspector.keys = services.modifierKeys.get();
    inspector.urlOpener = services.urlOpener.get();
    inspector.schemeHandlers = services.schemeHandlers.get();
    inspector.chooseSepaFile = services.panels.sepaFile;
    // A panel supplied by the window wins; the dialog is the fallback and returns an empty name
    // when cancelled.
    if (!inspector.chooseSepaFile)
        inspector.chooseSepaFile = [](const QString &proposedName) {
            return QFileDialog::getSaveFileName(tavrel::library::ui::shownLibraryWindow(),
                                                tavrel::uikit::localizedText(QStringLiteral("Save SEPA File")),
                                                QDir(tavrel::foundation::qzDocumentsFolder())
                                                    .filePath(proposedName),
                                                QStringLiteral("SEPA (*.xml)"));
        };
    // The session is held weakly, so the stored callback does not prolong its life, and a message
    // that comes after its end is dropped.
    inspector.tell = [weak = std::weak_ptr(parts.session())](const QString &title, const QString &text) {
        if (const auto held = weak.lock())
            held->alerts()->showAlert(title, text);
    };
    auto *view = new KVInspectorViewController(session, std::move(inspector));
    view->setObjectName(QStringLiteral("KVInspectorViewController"));
    return view;
}

} // namespace tavrel::inspector::ui
