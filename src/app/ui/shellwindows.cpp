/*
 * Builds the folder chooser, the welcome window shown while no library is open, and the single
 * about window. In the welcome window, the buttons run the callbacks handed in or lead through the
 * folder chooser to the delegate, while closing it and the quit shortcuts end in one quit
 * callback. The about window is reached through a shared guarded pointer and is built at the first
 * request. The delegate and the URL opener are held by reference, so both must outlive the windows
 * that use them.
 */
#include "app/ui/shellwindows.h"

#include "app/appdelegate.h"

#include "uikit/localization.h"
#include "uikit/views.h"

#include "app/appdefaults.h"
#include "app/weblinks.h"

#include "foundation/qzbundle.h"
#include "foundation/qzfiles.h"
#include "foundation/version.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPalette>
#include <QPointer>
#include <QScreen>

#include <algorithm>
#include <utility>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace tavrel::app::ui {

// Returns an empty string when the user cancels; callers must test for it.
QString chooseLibraryFolder(QWidget *parent)
{
    return QFileDialog::getExistingDirectory(parent, tavrel::uikit::localizedText(QStringLiteral("Open Library")),
                                             tavrel::foundation::qzDocumentsFolder());
}

// Create and demo buttons appear only for the offers that are set, while Open is present in any
// case. The offers are copied into the connections, so the caller's struct may go away afterwards.
FirstLaunchWindow::FirstLaunchWindow(KVAppDelegate &delegate, std::function<void()> quit, const FirstLaunchOffers &offers,
                                     QWidget *parent)
    : QWidget(parent, Qt::Window), m_delegate(delegate), m_quit(std::move(quit))
{
    setObjectName(QStringLiteral("firstLaunchWindow"));
    setWindowTitle(QStringLiteral("Welcome to Tavrel"));
    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(QStringLiteral("Welcome to Tavrel"), this);
    QFont font = title->font();
    font.setPointSizeF(font.pointSizeF() * 1.6);
    font.setBold(true);
    title->setFont(font);
    layout->addWidget(title);
    auto *text = new QLabel(QStringLiteral("Tavrel keeps your invoices, receipts and statements in a library folder.\n"
                                           "Create a new library, try a demo library, or open an existing one."),
                            this);
    text->setWordWrap(true);
    layout->addWidget(text);
    m_waiting = new QLabel(this);
    m_waiting->setObjectName(QStringLiteral("waitingFiles"));
    m_waiting->setWordWrap(true);
    m_waiting->hide();
    layout->addWidget(m_waiting);
    if (offers.createLibrary) {
        auto *create = new QPushButton(QStringLiteral("Create Library…"), this);
        create->setObjectName(QStringLiteral("createLibraryButton"));
        layout->addWidget(create, 0, Qt::AlignLeft);
        connect(create, &QPushButton::clicked, this, offers.createLibrary);
    }
    if (offers.createDemoLibrary) {
        auto *demo = new QPushButton(QStringLiteral("Create Demo Library…"), this);
        demo->setObjectName(QStringLiteral("createDemoLibraryButton"));
        layout->addWidget(demo, 0, Qt::AlignLeft);
        connect(demo, &QPushButton::clicked, this, offers.createDemoLibrary);
    }
    auto *open = new QPushButton(QStringLiteral("Open Library…"), this);
    open->setObjectName(QStringLiteral("openLibraryButton"));
    layout->addWidget(open, 0, Qt::AlignLeft);
    layout->addStretch();
    connect(open, &QPushButton::clicked, this, &FirstLaunchWindow::chooseLibrary);
    // Ctrl+Q also where the platform names no Quit keys; one shortcut per
    // key, for two on the same key would cancel each other out.
    const QList<QKeySequence> quitKeys =
        tavrel::uikit::keysWithPlatforms({QKeySequence(Qt::CTRL | Qt::Key_Q), QKeySequence(Qt::Key_Escape)}, QKeySequence::Quit);
    for (const QKeySequence &keys : quitKeys) {
        auto *shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, this, &FirstLaunchWindow::quitApplication);
        // Escape is left out of the list, so it still quits after menuBar() has removed the other
        // shortcuts.
        if (keys != QKeySequence(Qt::Key_Escape))
            m_quitShortcuts << shortcut;
    }
    // Runs after the widgets are built, because the texts above were set as plain English strings.
    tavrel::uikit::localize(this);
    resize(520, 300);
}

// Replaces the notice about waiting files: no names hide it, one name is quoted, and three names
// show just the number 3. The values are filled in after translation, so the text looked up stays
// the same for any file.
void FirstLaunchWindow::showWaitingFiles(const QStringList &names)
{
    if (names.isEmpty()) {
        m_waiting->hide();
        return;
    }
    m_waiting->setText(names.size() == 1
                           ? tavrel::uikit::localizedText(QStringLiteral("“%1” waits to be imported: it goes into the library you create or open here."))
                                 .arg(names.first())
                           : tavrel::uikit::localizedText(QStringLiteral("%1 files wait to be imported: they go into the library you create or open here."))
                                 .arg(names.size()));
    m_waiting->show();
}

// Creates the bar at the first call and returns the same one later. Whoever asks for it must give
// it a Quit command with the usual keys, since the window's own shortcuts for them are deleted
// here.
QMenuBar *FirstLaunchWindow::menuBar()
{
    if (!m_menuBar) {
        m_menuBar = new QMenuBar(this);
        layout()->setMenuBar(m_menuBar);
        // The menu's Quit takes its keys from now on: a second shortcut on
        // the same keys would leave both silent.
        qDeleteAll(std::exchange(m_quitShortcuts, {}));
    }
    return m_menuBar;
}

// Closing this window means quitting the program, unlike hide(), which sends no close event.
void FirstLaunchWindow::closeEvent(QCloseEvent *event)
{
    event->accept();
    quitApplication();
}

// Shared end of the shortcuts and the close event; without a callback it does nothing.
void FirstLaunchWindow::quitApplication()
{
    if (m_quit)
        m_quit();
}

void FirstLaunchWindow::chooseLibrary()
{
    const QString folder = chooseLibraryFolder(this);
    if (folder.isEmpty())
        return;
    // Hidden rather than closed, because closeEvent would quit the program. A cancelled choice
    // returned above and leaves the window in place.
    hide();
    m_delegate.openFiles({folder});
}

namespace {

// Turns null by itself when the window is destroyed, so shared() then returns null and
// showShared() builds a new one.
QPointer<AboutWindow> g_about;

QString orUnknown(const QString &value)
{
    return value.isEmpty() ? QStringLiteral("Unknown") : value;
}

QString shortVersion() { return orUnknown(tavrel::foundation::versionString()); }
QString shownBuildNumber() { return orUnknown(tavrel::app::buildNumber()); }

// Without a page the button stays hidden and gets no click handler. The opener is captured by
// reference and must outlive the button; the address is copied in encoded form, where a space
// reads %20.
QPushButton *linkButton(const QString &title, const std::optional<QUrl> &page, const tavrel::foundation::QzURLOpener &links)
{
    auto *button = new QPushButton(title);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, palette.color(QPalette::Link));
    button->setPalette(palette);
    button->setVisible(page.has_value());
    if (page) {
        const QString address = page->toString(QUrl::FullyEncoded);
        QObject::connect(button, &QPushButton::clicked, button, [&links, address] { tavrel::foundation::qzOpenURLString(links, address); });
    }
    return button;
}

} // namespace

QString AboutWindow::versionShown()
{
    return tavrel::uikit::localizedText(QStringLiteral("Version %1 (%2)")).arg(shortVersion(), shownBuildNumber());
}

QString AboutWindow::versionCopied()
{
    return QStringLiteral("Version %1+%2").arg(shortVersion(), shownBuildNumber());
}

AboutWindow *AboutWindow::shared() { return g_about; }

// Shows the one about window, centred and in front. The arguments matter only when the window is
// built; while it exists, later calls reuse it with what it got first.
void AboutWindow::showShared(const tavrel::foundation::QzUserDefaults &defaults, const tavrel::foundation::QzURLOpener &links)
{
    if (!g_about)
        g_about = new AboutWindow(defaults, links);
    AboutWindow *about = g_about;
    about->show();
    // Subtracting the window's own centre turns the screen's centre into a top left corner. A
    // 1920×1040 area at 0,0 has its centre at 959,519; a 400×260 window has 199,129, so it moves
    // to 760,390.
    if (const QScreen *screen = about->screen())
        about->move(screen->availableGeometry().center() - about->rect().center());
    about->raise();
    about->activateWindow();
}

// The window has no parent and so belongs to no library window. CustomizeWindowHint drops the
// default decorations, leaving the title and the close button.
AboutWindow::AboutWindow(const tavrel::foundation::QzUserDefaults &defaults, const tavrel::foundation::QzURLOpener &opener)
    : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
{
    setObjectName(QStringLiteral("aboutWindow"));
    setWindowTitle(tavrel::uikit::localizedText(QStringLiteral("About")));
    tavrel::uikit::closeWithEscapeAndCloseKeys(this);
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(8);
    layout->setAlignment(Qt::AlignHCenter);

    auto *icon = new QLabel;
    icon->setObjectName(QStringLiteral("aboutIcon"));
    icon->setPixmap(QApplication::windowIcon().pixmap(64, 64));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);

    auto *name = new QLabel(tavrel::uikit::localizedText(QStringLiteral("Tavrel")));
    QFont large = name->font();
    large.setPointSizeF(large.pointSizeF() * 2);
    name->setFont(large);
    name->setAlignment(Qt::AlignCenter);
    layout->addWidget(name);

    auto *version = new QPushButton(versionShown());
    version->setObjectName(QStringLiteral("aboutVersion"));
    version->setFlat(true);
    QFont semibold = version->font();
    semibold.setWeight(QFont::DemiBold);
    version->setFont(semibold);
    version->setToolTip(tavrel::uikit::localizedText(QStringLiteral("Copy the version")));
    connect(version, &QPushButton::clicked, this, [] {
        QClipboard *clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setText(versionCopied());
    });
    layout->addWidget(version, 0, Qt::AlignHCenter);

    auto *notice = new QLabel(tavrel::uikit::localizedText(QStringLiteral("about.notice")));
    notice->setAlignment(Qt::AlignCenter);
    notice->setWordWrap(true);
    layout->addWidget(notice);

    auto *links = new QHBoxLayout;
    links->addStretch();
    const std::optional<QUrl> privacy = productSitePage(QStringLiteral("/privacy"), defaults);
    const std::optional<QUrl> terms = productSitePage(QStringLiteral("/license"), defaults);
    QPushButton *privacyButton = linkButton(tavrel::uikit::localizedText(QStringLiteral("Privacy Policy")), privacy, opener);
    privacyButton->setObjectName(QStringLiteral("aboutPrivacy"));
    QPushButton *termsButton = linkButton(tavrel::uikit::localizedText(QStringLiteral("Terms of Service")), terms, opener);
    termsButton->setObjectName(QStringLiteral("aboutTerms"));
    auto *bar = new QLabel(QStringLiteral(" | "));
    // The bar separates two links, so it shows only when both pages exist.
    bar->setVisible(privacy && terms);
    links->addWidget(privacyButton);
    links->addWidget(bar);
    links->addWidget(termsButton);
    links->addStretch();
    layout->addLayout(links);

    setMinimumWidth(400);
    adjustSize();
    // Fixes the size once all the content is in the layout, with 400×260 as the least. A size hint
    // of 380×300 becomes 400×300, and 520×240 becomes 520×260, so longer translations still get
    // their width.
    setFixedSize(std::max(400, sizeHint().width()), std::max(sizeHint().height(), 260));
}

} // namespace tavrel::app::ui
