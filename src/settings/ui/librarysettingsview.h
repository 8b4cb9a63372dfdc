#pragma once

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QListWidget;
class QStackedWidget;
class QTabBar;

namespace tavrel::library {
class LibrarySession;
}
namespace tavrel::foundation {
class QzURLOpener;
}

namespace tavrel::settings::ui {

// The tabs of the library settings screen, in the order of the strip.
enum class LibrarySettingsTab { general, properties, observedFolders, banking, templates, log };
QString tabRawValue(LibrarySettingsTab tab);
std::optional<LibrarySettingsTab> tabFromRawValue(const QString &raw);
QString tabTitle(LibrarySettingsTab tab);

// The library's settings in six tabs under a large title. The log tab is
// marked while the library's user log holds warnings or errors. Screens of
// the tabs other than templates and log are placed by their own owners
// with setTabContent.
class LibrarySettingsView : public QWidget
{
    Q_OBJECT

public:
    explicit LibrarySettingsView(std::shared_ptr<tavrel::library::LibrarySession> session, QWidget *parent = nullptr);
    // With links, the sections' titles open their pages of the help.
    LibrarySettingsView(std::shared_ptr<tavrel::library::LibrarySession> session,
                        std::shared_ptr<const tavrel::foundation::QzURLOpener> links, QWidget *parent = nullptr);

    void setTabContent(LibrarySettingsTab tab, QWidget *content);
    LibrarySettingsTab selectedTab() const;
    void selectTab(LibrarySettingsTab tab);
    bool logMarked() const;
    class LogSettingsView *logView() const { return m_log; }

private:
    void refreshLog();

    std::weak_ptr<tavrel::library::LibrarySession> m_session;
    QTabBar *m_tabs;
    QStackedWidget *m_pages;
    std::shared_ptr<const tavrel::foundation::QzURLOpener> m_links;
    bool m_logMarked = false;
    bool m_logSymbolSet = false;
    class LogSettingsView *m_log;
};

} // namespace tavrel::settings::ui
