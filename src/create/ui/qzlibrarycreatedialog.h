#pragma once

#include "create/statecreate.h"

#include <QDialog>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tavrel::foundation {
class QzAlertPresenter;
class QzURLOpener;
}

namespace tavrel::create::ui {

class QzLibraryCreateView;

// The one create panel: the create form with the new library's name and the
// folder it goes into. Every creator opens it; finishing hands the chosen
// path and the model to the creator's completion on the main thread.
class QzLibraryCreateDialog : public QDialog
{
    Q_OBJECT

public:
    // The creator's work; the model stays alive for as long as it holds it.
    using Completion = std::function<void(const QString &path, std::shared_ptr<StateCreate> state)>;
    // A creator's own refusal of a place (a copy onto its source, say): the
    // message to show, or nothing when the place is fine.
    using PlaceCheck = std::function<std::optional<QString>(const QString &path)>;
    // Where the library the user works in lives (a local path), or nothing
    // when none is open; asked as the user confirms, so it follows a library
    // opened while the panel was shown.
    using OpenPlace = std::function<std::optional<QString>()>;

    struct Options
    {
        StateCreateMode mode = StateCreateMode::create;
        bool isPackage = true;
        std::optional<QString> name;   // without extension
        std::optional<QString> title;  // localised by the caller
        std::optional<QString> prompt; // the confirm button's text
        std::optional<QString> folder; // where the panel starts
        PlaceCheck placeCheck;
        // A new library is never made at the open library's place, inside it
        // or around it (what is at the place goes to the Trash).
        OpenPlace openLibraryPlace;
    };

    // Closes a panel still shown (its creator never runs) and shows a new one.
    // Its help links open through links, which outlives the panel; whether an
    // item at the place may go to the Trash is asked through alerts.
    static QzLibraryCreateDialog *open(const Options &options, Completion completion,
                                       const tavrel::foundation::QzURLOpener &links,
                                       std::shared_ptr<tavrel::foundation::QzAlertPresenter> alerts,
                                       QWidget *parent = nullptr);
    // The panel shown now, if any.
    static QzLibraryCreateDialog *current();

    StateCreate &state() const { return *m_state; }
    QzLibraryCreateView *form() const { return m_form; }
    QLineEdit *nameField() const { return m_name; }
    QLineEdit *folderField() const { return m_folder; }
    QPushButton *confirmButton() const { return m_confirm; }
    // The refusal shown in the panel, empty when there is none.
    QString problemText() const;
    QString chosenPath() const;

    // What the confirm button does: checks the password and the place, asks
    // before an item at the place goes to the Trash, then completes. True
    // when the panel finished.
    bool tryFinish();

private:
    QzLibraryCreateDialog(const Options &options, Completion completion, const tavrel::foundation::QzURLOpener &links,
                          std::shared_ptr<tavrel::foundation::QzAlertPresenter> alerts, QWidget *parent);
    void applyKindToName(bool isPackage);
    void showProblem(const std::optional<QString> &text);
    void chooseFolder();

    std::shared_ptr<StateCreate> m_state;
    Options m_options;
    Completion m_completion;
    std::shared_ptr<tavrel::foundation::QzAlertPresenter> m_alerts;
    QzLibraryCreateView *m_form = nullptr;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_folder = nullptr;
    QLabel *m_problem = nullptr;
    QPushButton *m_confirm = nullptr;
    bool m_completed = false;
};

// Default names of a new library and of a new library folder.
QString qzDefaultLibraryName(bool isPackage);

} // namespace tavrel::create::ui
