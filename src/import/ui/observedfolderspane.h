#pragma once

#include "foundation/notificationcenter.h"

#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QToolButton;

namespace tavrel::library {
class LibrarySession;
}
namespace tavrel::model {
class ManagedObjectContext;
class SourceSchema;
} // namespace tavrel::model

namespace tavrel::import {

class KVSources;

// The settings pane of the observed folders of this device in one library:
// the list, adding a folder, removing the selected ones, opening a folder in
// the file manager by double-click and the help page. What is observed and
// imported is the sources' work; the pane only edits the records.
class ObservedFoldersPane : public QWidget
{
    Q_OBJECT

public:
    using SourcesProvider = std::function<KVSources *()>;
    using FolderChooser = std::function<std::optional<QUrl>(QWidget *parent)>;
    using UrlOpener = std::function<void(const QUrl &url)>;

    // The pane holds the session weakly and edits nothing once it closed.
    ObservedFoldersPane(const std::shared_ptr<tavrel::library::LibrarySession> &session, SourcesProvider sources,
                        QWidget *parent = nullptr);
    ~ObservedFoldersPane() override;

    // The folder dialog and the desktop's opener by default.
    void setFolderChooser(FolderChooser chooser) { m_chooser = std::move(chooser); }
    void setUrlOpener(UrlOpener opener) { m_opener = std::move(opener); }

    // Reads the list anew from the library.
    void reload();
    QListWidget *list() const { return m_list; }
    QToolButton *addButton() const { return m_add; }
    QToolButton *removeButton() const { return m_remove; }
    QToolButton *helpButton() const { return m_help; }

    void doAddSource();
    void doRemoveSource();
    void doDoubleClick();
    void doOpenHelp();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // The library's records while its session is open, else null.
    std::shared_ptr<tavrel::model::ManagedObjectContext> context() const;
    tavrel::model::SourceSchema *sourceOf(const QListWidgetItem *item) const;
    QWidget *makeRow(tavrel::model::SourceSchema &source);
    void updateButtons();

    std::weak_ptr<tavrel::library::LibrarySession> m_session;
    SourcesProvider m_sources;
    FolderChooser m_chooser;
    UrlOpener m_opener;
    QListWidget *m_list = nullptr;
    QToolButton *m_add = nullptr;
    QToolButton *m_remove = nullptr;
    QToolButton *m_help = nullptr;
    tavrel::foundation::QzNotificationCenter::Token m_folderUpdates;
};

} // namespace tavrel::import
