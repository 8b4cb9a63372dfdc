/*
 * Builds the application's settings window with a general and a text recognition pane. Each screen
 * owns a QzDefaults over the store that defaultsOf picks: a control writes through a setter, and
 * the changed signal leads to refresh, which sets the controls from the stored values with their
 * signals blocked. The window pairs each pane with a button whose group id is the page's index. It
 * also keeps its own frame in the store, written shortly after a move or resize and again on
 * hiding, and read back at the first present.
 */
#include "settings/ui/appsettingswindow.h"

#include "settings/qzdefaults.h"

#include "foundation/helplink.h"
#include "foundation/log.h"
#include "foundation/qzbundle.h"
#include "foundation/userdefaults.h"
#include "uikit/localization.h"
#include "uikit/views.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace tavrel::settings::ui {

using tavrel::uikit::localizedText;

namespace {

QString text(const char *key) { return localizedText(QString::fromLatin1(key)); }

// Forms of the panes are 600 wide, as the settings window is laid out.
constexpr int kContentWidth = 600;

// Without a store in the environment the standard one is used. The screens and the window go
// through here, so values and window frame land in the same place.
tavrel::foundation::QzUserDefaults &defaultsOf(const AppSettingsEnvironment &environment)
{
    return environment.defaults ? *environment.defaults : tavrel::foundation::QzUserDefaults::standard();
}

// The label has no parent yet; it gets one when column or PaneForm puts it into a layout. The font
// shrinks in proportion to the default, from 10 to 8.5 points for example, and so follows the
// system's text size.
QLabel *description(const char *key)
{
    auto *label = new QLabel(text(key));
    label->setWordWrap(true);
    QFont small = label->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    label->setFont(small);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

QLabel *sectionTitle(const char *key)
{
    auto *label = new QLabel(text(key));
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    return label;
}

// The sections of a pane, one under the other: the section's switch or
// title, and below it, indented, what belongs to it.
class PaneForm
{
public:
    // The layout belongs to the pane, not to this object, which is why a screen can keep its
    // PaneForm as a local variable in the constructor.
    explicit PaneForm(QWidget *pane) : m_stack(new QVBoxLayout(pane))
    {
        pane->setFixedWidth(kContentWidth);
        m_stack->setSpacing(4);
    }
    void addRow(QWidget *header, QWidget *content)
    {
        // The gap goes before a row, not after it, so the first section starts at the top without
        // one.
        if (m_stack->count() > 0)
            m_stack->addSpacing(14);
        m_stack->addWidget(header);
        auto *indented = new QHBoxLayout;
        indented->setContentsMargins(24, 0, 0, 0);
        // Adding the widget also hands it to the pane, which deletes it in the end; callers pass
        // in widgets without a parent and do not free them.
        indented->addWidget(content);
        m_stack->addLayout(indented);
    }

private:
    QVBoxLayout *m_stack;
};

// Wraps several widgets in one, as addRow takes a single content widget. The margins are zero so
// that the indent set there is not added to.
QWidget *column(std::initializer_list<QWidget *> parts)
{
    auto *holder = new QWidget;
    auto *stack = new QVBoxLayout(holder);
    stack->setContentsMargins(0, 0, 0, 0);
    for (QWidget *part : parts)
        stack->addWidget(part);
    return holder;
}

void showChecked(QCheckBox *box, bool on)
{
    // setChecked emits toggled, which a bound switch answers by storing the value. Blocking the
    // signal keeps refresh from writing back what it has just read.
    const QSignalBlocker quiet(box);
    box->setChecked(on);
}

void showSelected(QComboBox *picker, const QVariant &value)
{
    const QSignalBlocker quiet(picker);
    // findData gives -1 for a value that is not offered, and index -1 shows the picker with
    // nothing selected.
    picker->setCurrentIndex(picker->findData(value));
}

// A switch bound to one default: stored as it is clicked.
QCheckBox *boundSwitch(const char *key, QzDefaults *defaults, void (QzDefaults::*set)(bool))
{
    auto *box = new QCheckBox(text(key));
    // The defaults object is the connection's context, so the lambda is not called once that
    // object is gone. toggled also fires for changes made by code, which is why refresh goes
    // through showChecked.
    QObject::connect(box, &QCheckBox::toggled, defaults, [defaults, set](bool on) { (defaults->*set)(on); });
    return box;
}

} // namespace

// Builds the controls without values, connects them, and lets refresh fill them in at the end. The
// members are created without a parent and join the widget tree as the rows are added.
GeneralScreen::GeneralScreen(const AppSettingsEnvironment &environment, QWidget *parent)
    : QWidget(parent), m_defaults(new QzDefaults(defaultsOf(environment), this)), m_reminderRow(new QWidget),
      m_endOf(new QComboBox), m_period(new QComboBox), m_check(new QPushButton(text("g.updates.check")))
{
    setObjectName(QStringLiteral("generalScreen"));
    PaneForm form(this);

    m_reminder = boundSwitch("g.reminder", m_defaults, &QzDefaults::setReminderActive);
    m_reminder->setObjectName(QStringLiteral("reminderActive"));
    // The item data, not the position or the text, is what gets stored: 0 for the beginning and 1
    // for the end, and below 0, 1 and 2 for week, month and quarter. Items may be reordered, but
    // their numbers must keep their meaning for values already stored.
    m_endOf->addItem(text("g.reminder.begin"), qlonglong(0));
    m_endOf->addItem(text("g.reminder.end"), qlonglong(1));
    m_endOf->setObjectName(QStringLiteral("reminderEndOf"));
    m_period->setObjectName(QStringLiteral("reminderPeriod"));
    m_period->addItem(text("g.reminder.week"), qlonglong(0));
    m_period->addItem(text("g.reminder.month"), qlonglong(1));
    m_period->addItem(text("g.reminder.quarter"), qlonglong(2));
    auto *row = new QHBoxLayout(m_reminderRow);
    row->setContentsMargins(0, 6, 0, 6);
    row->addWidget(m_endOf);
    row->addWidget(new QLabel(text("g.reminder.of")));
    row->addWidget(m_period);
    row->addStretch();
    // activated comes from the user's choice and not from setCurrentIndex, so showing a stored
    // value does not store it again.
    connect(m_endOf, &QComboBox::activated, this,
            [this](int index) { m_defaults->setReminderEndOf(m_endOf->itemData(index).toLongLong()); });
    connect(m_period, &QComboBox::activated, this,
            [this](int index) { m_defaults->setReminderPeriod(m_period->itemData(index).toLongLong()); });
    form.addRow(m_reminder, column({m_reminderRow, description("g.reminder.description")}));

    m_cleanup = boundSwitch("g.tempFolderCleanup", m_defaults, &QzDefaults::setTempFolderCleanup);
    m_cleanup->setObjectName(QStringLiteral("tempFolderCleanup"));
    form.addRow(m_cleanup, description("g.tempFolderCleanup.description"));

    m_check->setObjectName(QStringLiteral("checkForUpdates"));
    // The callback is copied into the lambda, so the click does not depend on the environment
    // object still existing. It may be empty, and then the click does nothing.
    connect(m_check, &QPushButton::clicked, this, [check = environment.checkForUpdates] {
        if (check)
            check();
    });
    m_automatic = boundSwitch("g.updates.automatic", m_defaults, &QzDefaults::setAutomaticUpdates);
    m_beta = boundSwitch("g.updates.beta", m_defaults, &QzDefaults::setBeta);
    m_automatic->setObjectName(QStringLiteral("automaticUpdates"));
    m_beta->setObjectName(QStringLiteral("betaUpdates"));
    QWidget *updates = column({m_check, m_automatic, m_beta, description("g.updates.description")});
    // Without the alignment the button would be stretched across the column.
    updates->layout()->setAlignment(m_check, Qt::AlignLeft);
    const std::optional<QString> site = tavrel::foundation::qzHelpSite(defaultsOf(environment));
    // The link needs both a site address and something to open it with; if either is absent the
    // row is left out rather than shown dead.
    if (site && environment.links) {
        // The path, query and fragment are put together so that the result ends in
        // "/help?ref=app#settings".
        QUrl page(*site + QStringLiteral("/help"));
        page.setQuery(QStringLiteral("ref=app"));
        page.setFragment(QStringLiteral("settings"));
        // The address stands inside a quoted attribute and the title inside markup, so both are
        // escaped. Passing them in one arg call matters: an encoded "%20" in the address would be
        // taken for a numbered place by a second arg.
        auto *link = new QLabel(QStringLiteral("<a href=\"%1\">%2</a>")
                                    .arg(page.toString(QUrl::FullyEncoded).toHtmlEscaped(), text("g.updates.website").toHtmlEscaped()));
        link->setObjectName(QStringLiteral("updatesWebsite"));
        link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
        // The label does not open the address itself; the click goes through qzOpenURLString with
        // the environment's links.
        connect(link, &QLabel::linkActivated, this,
                [links = environment.links](const QString &address) { tavrel::foundation::qzOpenURLString(*links, address); });
        updates->layout()->addWidget(link);
    }
    form.addRow(sectionTitle("g.updates"), updates);

    // Reports of crashes and errors: asked about one by one, or the choice
    // for all of them.
    m_crashReports = new QComboBox;
    m_crashReports->setObjectName(QStringLiteral("crashReports"));
    m_crashReports->addItem(text("g.crashReports.ask"), QStringLiteral("ask"));
    m_crashReports->addItem(text("g.crashReports.always"), QStringLiteral("always"));
    m_crashReports->addItem(text("g.crashReports.never"), QStringLiteral("never"));
    connect(m_crashReports, &QComboBox::activated, this, [this](int index) {
        const QString choice = m_crashReports->itemData(index).toString();
        // Three choices map to an optional: "ask" clears the consent to nullopt, "always" stores
        // true and "never" false. refresh reads them back the same way, so the two places have to
        // change together.
        m_defaults->setCrashReportConsent(choice == QLatin1String("ask") ? std::nullopt
                                                                        : std::optional<bool>(choice == QLatin1String("always")));
    });
    QWidget *crashReports = column({m_crashReports, description("g.crashReports.description")});
    crashReports->layout()->setAlignment(m_crashReports, Qt::AlignLeft);
    form.addRow(sectionTitle("g.crashReports"), crashReports);

    // Connected before the first refresh, which needs the controls to exist, m_crashReports
    // included. Later changes made through m_defaults come back the same way.
    connect(m_defaults, &QzDefaults::changed, this, &GeneralScreen::refresh);
    refresh();
}

// Sets the whole pane from the stored values, whichever one changed. Because the helpers block
// signals, this does not set off another round of changes.
void GeneralScreen::refresh()
{
    showChecked(m_reminder, m_defaults->reminderActive());
    // Off keeps the choices: they come back as they were.
    m_reminderRow->setEnabled(m_defaults->reminderActive());
    // The cast gives the same type as the item data, so findData compares like with like.
    showSelected(m_endOf, qlonglong(m_defaults->reminderEndOf()));
    showSelected(m_period, qlonglong(m_defaults->reminderPeriod()));
    showChecked(m_cleanup, m_defaults->tempFolderCleanup());
    showChecked(m_automatic, m_defaults->automaticUpdates());
    showChecked(m_beta, m_defaults->beta());
    const std::optional<bool> consent = m_defaults->crashReportConsent();
    showSelected(m_crashReports, !consent ? QStringLiteral("ask") : *consent ? QStringLiteral("always") : QStringLiteral("never"));
}

// Tries the string table first, under a key such as "vision_de-DE"; an entry that is empty or
// equal to its key counts as none. Next comes the language's own name, "Deutsch" for de-DE. An
// empty code is read as en-US.
QString OcrScreen::displayName(const QString &code)
{
    const QString key = QStringLiteral("vision_") + (code.isEmpty() ? QStringLiteral("en-US") : code);
    if (const std::optional<QString> entry = tavrel::uikit::localizedString(key); entry && !entry->isEmpty() && *entry != key)
        return *entry;
    // Qt names a language in that language only: the name in the user's
    // own language is what the string table adds.
    const QLocale language(code.isEmpty() ? QStringLiteral("en-US") : code);
    // QLocale turns a code it cannot read into the C locale, which has no language name to show;
    // the fixed text keeps the picker from having a blank line.
    if (language.language() == QLocale::C || language.nativeLanguageName().isEmpty())
        return QStringLiteral("English");
    return language.nativeLanguageName();
}

OcrScreen::OcrScreen(const AppSettingsEnvironment &environment, QWidget *parent)
    : QWidget(parent), m_defaults(new QzDefaults(defaultsOf(environment), this)),
      m_languages(environment.recognitionLanguages), m_language(new QComboBox)
{
    setObjectName(QStringLiteral("ocrScreen"));
    QZ_LOG_DEBUG(QStringLiteral("••• ? = ") + m_languages.join(QStringLiteral(", ")));
    // The picker needs at least one entry, so an environment that lists no languages gets en-US.
    if (m_languages.isEmpty())
        m_languages = {QStringLiteral("en-US")};
    PaneForm form(this);
    m_language->setObjectName(QStringLiteral("visionLanguage"));
    for (const QString &code : std::as_const(m_languages))
        m_language->addItem(displayName(code), code);
    connect(m_language, &QComboBox::activated, this,
            [this](int index) { m_defaults->setVisionLanguage(m_language->itemData(index).toString()); });
    auto *picker = column({m_language});
    picker->layout()->setAlignment(m_language, Qt::AlignLeft);
    form.addRow(sectionTitle("g.ocr.sectionLanguage"), picker);
    m_guess = boundSwitch("g.ocr.guessLanguage", m_defaults, &QzDefaults::setVisionGuessLanguage);
    m_best = boundSwitch("g.ocr.bestRecognition", m_defaults, &QzDefaults::setVisionBestRecognition);
    m_correction = boundSwitch("g.ocr.languageCorrection", m_defaults, &QzDefaults::setVisionLanguageCorrection);
    m_guess->setObjectName(QStringLiteral("visionGuessLanguage"));
    m_best->setObjectName(QStringLiteral("visionBestRecognition"));
    m_correction->setObjectName(QStringLiteral("visionLanguageCorrection"));
    form.addRow(sectionTitle("g.ocr.sectionOptions"), column({m_guess, m_best, m_correction}));
    connect(m_defaults, &QzDefaults::changed, this, &OcrScreen::refresh);
    refresh();
}

// Sets the controls from the store, at the end of the constructor and after each change signal.
void OcrScreen::refresh()
{
    // A stored language that is not offered here stays stored, unselected,
    // until one is picked.
    showSelected(m_language, m_defaults->visionLanguage());
    showChecked(m_guess, m_defaults->visionGuessLanguage());
    showChecked(m_best, m_defaults->visionBestRecognition());
    showChecked(m_correction, m_defaults->visionLanguageCorrection());
}

// Creates both screens up front, so switching panes just changes the visible page. The timer and
// button group are children of the window; the screens get their parent when they are put into a
// page.
AppSettingsWindow::AppSettingsWindow(const AppSettingsEnvironment &environment, QWidget *parent)
    : QWidget(parent, Qt::Window), m_store(defaultsOf(environment)), m_saving(new QTimer(this)), m_buttons(new QButtonGroup(this)), m_pages(new QStackedWidget),
      m_general(new GeneralScreen(environment)), m_ocr(new OcrScreen(environment))
{
    setObjectName(QStringLiteral("appSettings"));
    setWindowTitle(text("g.settings.title"));
    tavrel::uikit::closeWithEscapeAndCloseKeys(this);
    // A window dragged about moves many times; its place is written once it rests.
    m_saving->setSingleShot(true);
    // Restarted by moves and resizes, so a drag that keeps sending events less than 300 ms apart
    // leads to one write, 300 ms after the last of them.
    m_saving->setInterval(300);
    connect(m_saving, &QTimer::timeout, this, &AppSettingsWindow::saveFrame);
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("paneBar"));
    auto *buttons = new QHBoxLayout(bar);
    buttons->addStretch();
    // A pane is one line here: its identifier, title key, icon and screen. The identifier becomes
    // the button's object name, which selectPane and selectedPane work with.
    const std::tuple<const char *, const char *, QStyle::StandardPixmap, QWidget *> panes[] = {
        {"general", "g.general", QStyle::SP_ComputerIcon, m_general},
        {"ocr", "g.ocr", QStyle::SP_FileDialogContentsView, m_ocr}};
    for (const auto &[identifier, title, icon, page] : panes) {
        auto *button = new QToolButton;
        button->setObjectName(QString::fromLatin1(identifier));
        button->setText(text(title));
        button->setAccessibleName(text(title));
        button->setIcon(style()->standardIcon(icon));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setCheckable(true);
        button->setAutoRaise(true);
        // The id is the page count before the page is added, so button and page share an index:
        // general has 0, ocr has 1. Adding the page earlier would shift the ids by one and make
        // the buttons open the wrong pane.
        m_buttons->addButton(button, m_pages->count());
        buttons->addWidget(button);
        auto *holder = new QWidget;
        auto *centred = new QVBoxLayout(holder);
        // The screens have a fixed width; the holder centres them at the top when the window is
        // larger.
        centred->addWidget(page, 0, Qt::AlignHCenter | Qt::AlignTop);
        centred->addStretch();
        m_pages->addWidget(holder);
    }
    buttons->addStretch();
    bar->setVisible(m_pages->count() > 1);
    // With equal ids and indexes the group's signal can drive the page stack directly.
    connect(m_buttons, &QButtonGroup::idClicked, m_pages, &QStackedWidget::setCurrentIndex);
    // Matches the stack, which starts on page 0. Checking a button by code does not emit
    // idClicked, so the two have to agree here from the start.
    m_buttons->button(0)->setChecked(true);
    auto *root = new QVBoxLayout(this);
    root->addWidget(bar);
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    root->addWidget(line);
    root->addWidget(m_pages, 1);
}

QStringList AppSettingsWindow::paneIdentifiers() const
{
    QStringList identifiers;
    for (QAbstractButton *button : m_buttons->buttons())
        identifiers << button->objectName();
    return identifiers;
}

// Sets button and page separately, because setChecked does not emit idClicked and would leave the
// old page in view. An identifier that belongs to no button changes nothing.
void AppSettingsWindow::selectPane(const QString &identifier)
{
    for (QAbstractButton *button : m_buttons->buttons())
        if (button->objectName() == identifier) {
            button->setChecked(true);
            m_pages->setCurrentIndex(m_buttons->id(button));
        }
}

QString AppSettingsWindow::selectedPane() const
{
    // Goes from the visible page back to the button with that id, so the answer follows what is
    // shown, not which button is checked.
    const QAbstractButton *button = m_buttons->button(m_pages->currentIndex());
    return button ? button->objectName() : QString();
}

QString AppSettingsWindow::frameKey() { return QStringLiteral("AppSettingsWindowFrame"); }

namespace {

// The kept frame, when it is four whole numbers with a size and lies at
// least partly on a screen present now.
std::optional<QRect> keptFrame(const std::optional<QString> &stored)
{
    // No stored frame reads as an empty text, which splits into no parts and is refused by the
    // count.
    const QStringList parts = stored.value_or(QString()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() != 4)
        return std::nullopt;
    int values[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = parts[i].toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    // Position values may be negative, as on a screen to the left of the main one: "-1200 80 700
    // 500" is kept while such a screen is connected and dropped once no screen overlaps it.
    const QRect frame(values[0], values[1], values[2], values[3]);
    if (frame.width() <= 0 || frame.height() <= 0)
        return std::nullopt;
    for (const QScreen *screen : QGuiApplication::screens())
        if (screen->availableGeometry().intersects(frame))
            return frame;
    return std::nullopt;
}

} // namespace

// The frame is worked out on the first call; later calls bring the window forward where the user
// left it.
void AppSettingsWindow::present()
{
    if (!m_placed) {
        // Gives the window its natural size first, which is the size that is centred when no
        // usable frame was kept.
        adjustSize();
        // A kept size below what the contents need now is raised to the minimum, while the top
        // left corner stays. A kept width of 300 with a minimum of 650 opens 650 wide.
        if (const std::optional<QRect> kept = keptFrame(m_store.stringForKey(frameKey())))
            setGeometry(kept->topLeft().x(), kept->topLeft().y(), std::max(kept->width(), minimumSizeHint().width()),
                        std::max(kept->height(), minimumSizeHint().height()));
        else if (const QScreen *screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
        m_placed = true;
    }
    show();
    raise();
    activateWindow();
}

void AppSettingsWindow::moveEvent(QMoveEvent *event)
{
    // Placing the window also causes move and resize events. The test for placed and visible keeps
    // those from before the first show from starting a write; start() on a running timer begins
    // the wait anew.
    QWidget::moveEvent(event);
    if (m_placed && isVisible())
        m_saving->start();
}

void AppSettingsWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_placed && isVisible())
        m_saving->start();
}

void AppSettingsWindow::hideEvent(QHideEvent *event)
{
    // Writes at once instead of waiting for the timer, so a window closed right after a move keeps
    // its last place. A window hidden before its first placing has no frame worth keeping.
    QWidget::hideEvent(event);
    if (m_placed)
        saveFrame();
}

void AppSettingsWindow::saveFrame()
{
    // Cancels a pending write, so a save on hiding is not followed by a second one from the timer.
    m_saving->stop();
    // geometry() leaves out the title bar and borders, and so does setGeometry in present, so the
    // window does not creep from one opening to the next. The order x, y, width, height is the one
    // keptFrame expects.
    const QRect frame = geometry();
    m_store.setValue(frameKey(), QStringLiteral("%1 %2 %3 %4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height()));
}

} // namespace tavrel::settings::ui
