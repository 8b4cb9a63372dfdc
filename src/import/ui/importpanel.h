#pragma once

#include <QDialog>
#include <QList>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

class QComboBox;
class QFileIconProvider;
class QFileSystemModel;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QToolButton;
class QWidget;

namespace tavrel::import::ui {

// The file-name patterns of what the import takes from a panel: PDF,
// images, HTML, XML and mail messages.
QStringList importPanelNameFilters();

// The open panel of the library window's import. Qt's file dialog chooses
// either files or folders, never both at once, while a user hands in a few
// loose scans together with the folder of last month's receipts: this
// panel lists the files of the import's types and every folder, takes
// several of either, and answers their paths in the order listed.
//
// The name field holds what is chosen: the names of the rows selected,
// quoted when there are several, or what the user typed there (names in the
// folder shown, a path from "/" or "~"). Return in the field opens a folder
// it names alone; otherwise Return and Import take what it names.
class ImportPanel : public QDialog
{
    Q_OBJECT

public:
    explicit ImportPanel(QWidget *parent = nullptr);
    ~ImportPanel() override;

    // The folder whose contents are listed.
    QString directory() const;
    void setDirectory(const QString &folder);
    // What Import would hand over now; empty when a name does not exist.
    QList<QUrl> chosenUrls() const;
    // Set once the panel closed with Import.
    QList<QUrl> selectedUrls() const { return m_accepted; }

    QListView *listView() const { return m_list; }
    QLineEdit *nameField() const { return m_name; }
    QPushButton *importButton() const { return m_import; }
    QToolButton *upButton() const { return m_up; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void enter(const QModelIndex &index);
    void goUp();
    void mirrorSelection();
    void applyFilter(int which);
    void takeChoice();
    void updateButtons();
    QStringList typedPaths() const;

    std::unique_ptr<QFileIconProvider> m_icons;
    QFileSystemModel *m_model = nullptr;
    QListView *m_list = nullptr;
    QLineEdit *m_name = nullptr;
    QLabel *m_folder = nullptr;
    QComboBox *m_types = nullptr;
    QToolButton *m_up = nullptr;
    QPushButton *m_import = nullptr;
    QString m_directory;
    // The field's text as the selection last wrote it: while it stands,
    // the selected rows are the choice, whatever their names hold.
    QString m_mirrored;
    // Set while a typed name clears the selection, which then writes
    // nothing back into the field.
    bool m_typing = false;
    QList<QUrl> m_accepted;
};

// Shows the import panel over the library window, from the user's home
// folder on. The chosen files and folders go to `chosen` once the panel
// closes with Import; nothing happens when it is cancelled.
void showImportPanel(QWidget *window, const std::function<void(const QList<QUrl> &)> &chosen);

} // namespace tavrel::import::ui
