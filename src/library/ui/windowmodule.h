#pragma once

#include "library/ui/tavrelwindow.h"

#include <QList>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <typeindex>
#include <unordered_map>

class QPrinter;
class QWidget;

namespace tavrel::foundation {
class QzAlertPresenter;
class QzModifierKeySource;
class QzNotificationCenter;
class QzURLOpener;
class QzUserDefaults;
} // namespace tavrel::foundation

namespace tavrel::documents {
class DocumentListState;
}

namespace tavrel::inspector {
class SchemeHandlers;
}

namespace tavrel::model {
class DocumentSchema;
}

namespace tavrel::library {
class LibrarySession;
}

namespace tavrel::library::ui {

// Where the screens ask the desktop for a place or a printer. Each one left
// unset is the asking screen's own panel; the program's own tests set those
// their runs answer without a user.
struct WindowPanels
{
    // The path an export is written to (a folder, file or archive); nothing
    // when cancelled.
    std::function<std::optional<QString>(QWidget *parent, const QString &proposedName, bool zip)> exportPath;
    // The file a report is saved to as PDF; nothing when cancelled.
    std::function<std::optional<QString>(QWidget *parent, const QString &proposedName)> reportPath;
    // The file the dashboard is saved to as PDF; nothing when cancelled.
    std::function<std::optional<QString>(QWidget *parent, const QString &proposedName)> dashboardPdfPath;
    // The SEPA file of a payment; empty when cancelled.
    std::function<QString(const QString &proposedName)> sepaFile;
    // Sets the printer up (the print panel); false when cancelled.
    std::function<bool(QPrinter &printer, QWidget *parent)> setUpPrinter;
    // The folder a library observes; nothing when cancelled.
    std::function<std::optional<QUrl>(QWidget *parent)> observedFolder;
};

// What the shell hands every library window's screens; all of it outlives
// the windows.
struct WindowServices
{
    tavrel::foundation::QzUserDefaults *defaults = nullptr;
    std::shared_ptr<const tavrel::foundation::QzModifierKeySource> modifierKeys;
    std::shared_ptr<const tavrel::foundation::QzURLOpener> urlOpener;
    // The shell's presenter; a library's own when the shell brings none.
    std::shared_ptr<tavrel::foundation::QzAlertPresenter> alerts;
    // Who answers the questions the document list asks; alerts when unset.
    std::shared_ptr<tavrel::foundation::QzAlertPresenter> listQuestions;
    // The banking applications the desktop registered for payment links.
    std::shared_ptr<const tavrel::inspector::SchemeHandlers> schemeHandlers;
    // Shows these files in the file manager.
    std::function<void(const QStringList &paths)> revealFiles;
    // The support package of the Help menu, for the log's Contact Support.
    std::function<void()> contactSupport;
    WindowPanels panels;
};

// The commands the export offers a library's screens on their documents.
struct DocumentExports
{
    // The export options sheet and the report sheet for these documents, on
    // that window.
    std::function<void(const QStringList &uids, QWidget *parent)> exportDocuments;
    std::function<void(const QStringList &uids, QWidget *parent)> reportDocuments;
    // The documents' pages drawn anew on paper of that size (in points),
    // framed and with their corner stamps, a document without a file as a
    // placeholder page, written to path; false with *error when not written.
    std::function<bool(const QList<tavrel::model::DocumentSchema *> &documents, const QSizeF &paper, bool duplex,
                       const QString &path, QString *error)>
        writeFormattedPdf;
};

// The screen of the library's settings node, with the tabs other subsystems
// fill; without it the sidebar shows its stand-in.
struct SettingsScreen
{
    std::function<QWidget *(const std::shared_ptr<LibrarySession> &session)> make;
};

// A tab of the library settings another subsystem fills, named by the tab's
// raw value ("observedFolders"), over the library's session.
struct SettingsTabContent
{
    QString tab;
    std::function<QWidget *(const std::shared_ptr<LibrarySession> &session)> make;
};
using SettingsTabContents = QList<SettingsTabContent>;

// The visible library window, or null.
QWidget *shownLibraryWindow();

// One library's main view while the modules of the window subsystems make it:
// what the window hands each of them (the library and its session, the
// shell's services, the change announcements), and the parts they offer one
// another, each found by its type. A part's type lives in the library of the
// module that takes it, so the module offering it links that one. The main
// view holds its parts as long as it lives, so a part's makers may keep a
// pointer to them; the parts hold the library weakly, as the views do.
class MainViewParts
{
public:
    MainViewParts(std::shared_ptr<KVTavrelLibrary> library, WindowServices services,
                  std::shared_ptr<tavrel::documents::DocumentListState> listState);
    MainViewParts(const MainViewParts &) = delete;
    MainViewParts &operator=(const MainViewParts &) = delete;

    // Null once the library is gone.
    std::shared_ptr<KVTavrelLibrary> library() const { return m_library.lock(); }
    std::shared_ptr<LibrarySession> session() const;
    const WindowServices &services() const { return m_services; }
    // The window's search text, which its lists and detail show.
    const std::shared_ptr<tavrel::documents::DocumentListState> &listState() const { return m_listState; }
    tavrel::foundation::QzUserDefaults &defaults() const { return *m_services.defaults; }
    // The shell's presenter, else that library's.
    std::shared_ptr<tavrel::foundation::QzAlertPresenter> alertsFor(const LibrarySession &session) const;
    // Who answers the list's questions: the shell's swap, else alertsFor().
    std::shared_ptr<tavrel::foundation::QzAlertPresenter> listQuestionsFor(const LibrarySession &session) const;
    // Where the windows announce and hear what the user asks to be shown.
    tavrel::foundation::QzNotificationCenter &announcements() const;

    // The part of that type, made empty on first use.
    template <class Part>
    Part &part()
    {
        std::shared_ptr<void> &held = m_parts[std::type_index(typeid(Part))];
        if (!held)
            held = std::make_shared<Part>();
        return *static_cast<Part *>(held.get());
    }
    // The part of that type, or null when no module offered it.
    template <class Part>
    const Part *find() const
    {
        const auto found = m_parts.find(std::type_index(typeid(Part)));
        return found == m_parts.end() ? nullptr : static_cast<const Part *>(found->second.get());
    }

private:
    std::weak_ptr<KVTavrelLibrary> m_library;
    WindowServices m_services;
    std::shared_ptr<tavrel::documents::DocumentListState> m_listState;
    std::unordered_map<std::type_index, std::shared_ptr<void>> m_parts;
};

// What a window subsystem adds to a library's main view. Each one offers its
// parts before any screen is made, so a maker finds every other module's part
// when it runs, whatever the modules' order.
class WindowModule
{
public:
    virtual ~WindowModule() = default;
    virtual void offerParts(MainViewParts &parts) const = 0;
};

} // namespace tavrel::library::ui
