#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QPushButton;
class QStackedWidget;
class QTimer;
class QWidget;

namespace tavrel::foundation {
class QzURLOpener;
class QzUserDefaults;
}

namespace tavrel::settings {
class QzDefaults;
}

namespace tavrel::settings::ui {

// What the application settings window is handed by the shell that makes it.
struct AppSettingsEnvironment
{
    // The application's defaults; the standard ones when null.
    tavrel::foundation::QzUserDefaults *defaults = nullptr;
    // The recognition languages installed, as codes ("en-US", "de-DE").
    QStringList recognitionLanguages;
    // Checks for updates at once; without an update checker nothing happens.
    std::function<void()> checkForUpdates;
    // Opens the help page; without one the link is not offered.
    std::shared_ptr<const tavrel::foundation::QzURLOpener> links;
};

// The reminders, the clean-up of temporary files and the updates. Every
// control stores its default as it changes; the reminders are planned from
// them at the next start.
class GeneralScreen : public QWidget
{
    Q_OBJECT

public:
    GeneralScreen(const AppSettingsEnvironment &environment, QWidget *parent = nullptr);

    QCheckBox *reminderSwitch() const { return m_reminder; }
    QComboBox *reminderEndOfPicker() const { return m_endOf; }
    QComboBox *reminderPeriodPicker() const { return m_period; }
    QCheckBox *cleanupSwitch() const { return m_cleanup; }
    QPushButton *checkButton() const { return m_check; }
    QCheckBox *automaticSwitch() const { return m_automatic; }
    QCheckBox *betaSwitch() const { return m_beta; }
    QComboBox *crashReportsPicker() const { return m_crashReports; }

private:
    void refresh();

    tavrel::settings::QzDefaults *m_defaults;
    QCheckBox *m_reminder;
    QWidget *m_reminderRow;
    QComboBox *m_endOf;
    QComboBox *m_period;
    QCheckBox *m_cleanup;
    QPushButton *m_check;
    QCheckBox *m_automatic;
    QCheckBox *m_beta;
    QComboBox *m_crashReports;
};

// The text recognition: the language handed to each recognition and its
// three switches.
class OcrScreen : public QWidget
{
    Q_OBJECT

public:
    OcrScreen(const AppSettingsEnvironment &environment, QWidget *parent = nullptr);

    // The text the picker shows for a code: the string table's entry
    // "vision_<code>", else the language's own name, else "English".
    static QString displayName(const QString &code);

    const QStringList &languages() const { return m_languages; }
    QComboBox *languagePicker() const { return m_language; }
    QCheckBox *guessSwitch() const { return m_guess; }
    QCheckBox *bestSwitch() const { return m_best; }
    QCheckBox *correctionSwitch() const { return m_correction; }

private:
    void refresh();

    tavrel::settings::QzDefaults *m_defaults;
    QStringList m_languages;
    QComboBox *m_language;
    QCheckBox *m_guess;
    QCheckBox *m_best;
    QCheckBox *m_correction;
};

// The application settings: one page per pane ("general", "ocr") under a
// bar of their buttons, hidden when there is only one. Made once and kept
// while the program runs; closing it only hides it.
class AppSettingsWindow : public QWidget
{
    Q_OBJECT

public:
    explicit AppSettingsWindow(const AppSettingsEnvironment &environment, QWidget *parent = nullptr);

    QStringList paneIdentifiers() const;
    void selectPane(const QString &identifier);
    QString selectedPane() const;
    GeneralScreen *general() const { return m_general; }
    OcrScreen *ocr() const { return m_ocr; }
    // Brings the window to the front; the first time where it was left last
    // (kept in the defaults), else centred on the screen.
    void present();

    // The default the window's place and size are kept under, as the text
    // "x y width height".
    static QString frameKey();

protected:
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void saveFrame();

    tavrel::foundation::QzUserDefaults &m_store;
    QTimer *m_saving;
    QButtonGroup *m_buttons;
    QStackedWidget *m_pages;
    GeneralScreen *m_general;
    OcrScreen *m_ocr;
    bool m_placed = false;
};

} // namespace tavrel::settings::ui
