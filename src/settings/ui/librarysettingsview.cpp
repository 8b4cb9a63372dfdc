/*
 * Builds a library's settings screen: a tab bar above a stack of scrolling pages, joined by
 * nothing but their index. The number behind a LibrarySettingsTab value serves as tab index, page
 * index and position in the title and symbol tables, so all of them must keep one order. The
 * constructor fills the templates and log pages at once, gives the others placeholders and swaps
 * in three panes through setTabContent(), which also takes the observed folders' pane from a
 * caller. The log tab's symbol follows the user log through refreshLog().
 */
#include "settings/ui/librarysettingsview.h"

#include "settings/ui/librarysettingspanes.h"
#include "settings/ui/logsettingsview.h"
#include "settings/ui/settingshelp.h"
#include "settings/ui/templatepane.h"

#include "foundation/log.h"
#include "foundation/userlog.h"
#include "library/librarysession.h"
#include "uikit/localization.h"

#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QVBoxLayout>

#include <utility>

namespace tavrel::settings::ui {

using tavrel::uikit::localizedText;

namespace {

// The constructor adds tabs and pages in this list's order, and the rest of the code finds them by
// int(tab), so an entry must stand at the position of its enum value. The names are raw values for
// use outside the screen, not titles: observedFolders has the title key s.tab.folders.
const QList<std::pair<LibrarySettingsTab, const char *>> &tabs()
{
    static const QList<std::pair<LibrarySettingsTab, const char *>> all{
        {LibrarySettingsTab::general, "general"},     {LibrarySettingsTab::properties, "properties"},
        {LibrarySettingsTab::observedFolders, "observedFolders"}, {LibrarySettingsTab::banking, "banking"},
        {LibrarySettingsTab::templates, "templates"}, {LibrarySettingsTab::log, "log"}};
    return all;
}

// The observed folders' pane (which says itself what the folders do) under
// its title; the list keeps its height whatever the number of folders.
QWidget *observedFoldersFrame(QWidget *pane, const std::shared_ptr<const tavrel::foundation::QzURLOpener> &links)
{
    auto *frame = new QWidget;
    auto *stack = new QVBoxLayout(frame);
    stack->setSpacing(8);
    pane->setFixedHeight(400);
    stack->addWidget(titledSection(QStringLiteral("s.observedFolders"), "observe", pane, links));
    // Takes up the height left under the section, so it stays at the top of the page.
    stack->addStretch();
    return frame;
}

} // namespace

// The inverse of tabFromRawValue(); a value missing from the table gives a null string.
QString tabRawValue(LibrarySettingsTab tab)
{
    for (const auto &[value, raw] : tabs())
        if (value == tab)
            return QString::fromLatin1(raw);
    return {};
}

// The comparison is exact, case included: "log" finds the log tab, while "Log" or an empty text
// gives nullopt.
std::optional<LibrarySettingsTab> tabFromRawValue(const QString &raw)
{
    for (const auto &[value, name] : tabs())
        if (raw == QLatin1String(name))
            return value;
    return std::nullopt;
}

QString tabTitle(LibrarySettingsTab tab)
{
    // Indexed by the enum value without a range check: a new tab needs an entry here and in
    // tabSymbol()'s table, at the same position.
    static const char *keys[] = {"s.tab.general", "s.tab.properties", "s.tab.folders", "s.tab.banking", "s.tab.templates", "s.tab.log"};
    return localizedText(QString::fromLatin1(keys[int(tab)]));
}

// Each tab's symbol, from the desktop's icon theme where it has one, else
// the style's nearest picture.
QIcon tabSymbol(LibrarySettingsTab tab, const QStyle &style)
{
    struct Symbol
    {
        const char *themeName;
        QStyle::StandardPixmap fallback;
    };
    static const Symbol symbols[] = {{"preferences-system", QStyle::SP_FileDialogInfoView},
                                     {"view-list-details", QStyle::SP_FileDialogDetailedView},
                                     {"folder", QStyle::SP_DirIcon},
                                     {"wallet-open", QStyle::SP_DriveHDIcon},
                                     {"text-x-generic", QStyle::SP_FileIcon},
                                     {"text-x-log", QStyle::SP_FileDialogListView}};
    const Symbol &symbol = symbols[int(tab)];
    // fromTheme() returns its second argument when the theme has no icon of that name.
    return QIcon::fromTheme(QString::fromLatin1(symbol.themeName), style.standardIcon(symbol.fallback));
}

// The log's symbol with the warning mark over its top-right corner.
QIcon markedSymbol(const QIcon &symbol, const QStyle &style)
{
    QPixmap out = symbol.pixmap(QSize(22, 22));
    QPainter painter(&out);
    // The mark is 12 pixels wide and starts at x 10, so it ends at 22, the right edge of the size
    // asked for; y 0 puts it at the top.
    painter.drawPixmap(QRect(10, 0, 12, 12), style.standardIcon(QStyle::SP_MessageBoxWarning).pixmap(QSize(12, 12)));
    // Painting has to end before the pixmap is copied into the icon.
    painter.end();
    return QIcon(out);
}

LibrarySettingsView::LibrarySettingsView(std::shared_ptr<tavrel::library::LibrarySession> session, QWidget *parent)
    : LibrarySettingsView(std::move(session), nullptr, parent)
{
}

LibrarySettingsView::LibrarySettingsView(std::shared_ptr<tavrel::library::LibrarySession> session,
                                         std::shared_ptr<const tavrel::foundation::QzURLOpener> links, QWidget *parent)
    : QWidget(parent), m_session(session), m_tabs(new QTabBar), m_pages(new QStackedWidget), m_links(links), m_log(new LogSettingsView(session, links))
{
    setObjectName(QStringLiteral("librarySettings"));
    // A session without a context is logged and the screen is still built; a null session is
    // accepted as well and skips both log lines.
    if (session && !session->storeContext())
        QZ_LOG_ERROR(QStringLiteral("Assertion failed: Library must have a moc"));
    if (session)
        QZ_LOG_INFO(QStringLiteral("LibrarySettingsView: ") + session->description());
    auto *title = new QLabel(localizedText(QStringLiteral("s.library.title")));
    QFont big = title->font();
    // Relative to the style's own size: a 10 point font gives an 18 point title.
    big.setPointSizeF(big.pointSizeF() * 1.8);
    big.setBold(true);
    title->setFont(big);
    // One tab and one page are added per pass, which is what keeps their indexes equal.
    for (const auto &[tab, raw] : tabs()) {
        m_tabs->addTab(tabSymbol(tab, *style()), tabTitle(tab));
        QWidget *content = nullptr;
        if (tab == LibrarySettingsTab::templates)
            content = new TemplatePane(session, links);
        else if (tab == LibrarySettingsTab::log)
            content = m_log;
        else
            content = new QWidget;
        auto *scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidget(content);
        m_pages->addWidget(scroll);
    }
    // Connected after the loop: the bar and the stack each select their first entry when it is
    // added, so both already stand at 0.
    connect(m_tabs, &QTabBar::currentChanged, m_pages, &QStackedWidget::setCurrentIndex);
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    auto *root = new QVBoxLayout(this);
    root->addWidget(title, 0, Qt::AlignHCenter);
    root->addWidget(m_tabs, 0, Qt::AlignHCenter);
    root->addWidget(line);
    root->addWidget(m_pages, 1);
    // Created without a parent; each pane gets its owner when setTabContent() hands it to a scroll
    // area.
    QWidget *const panes[] = {new GeneralSettingsPane(session), new PropertiesSettingsPane(session), new SepaSettingsPane(session)};
    for (QWidget *pane : panes)
        addHelpLinks(*pane, links);
    setTabContent(LibrarySettingsTab::general, panes[0]);
    setTabContent(LibrarySettingsTab::properties, panes[1]);
    setTabContent(LibrarySettingsTab::banking, panes[2]);
    // The connection ends with either object, so the screen may close before the log does. Without
    // a log the tab simply keeps its plain symbol.
    if (tavrel::foundation::UserLogStore *log = session ? session->userLog() : nullptr)
        connect(log, &tavrel::foundation::UserLogStore::changed, this, &LibrarySettingsView::refreshLog);
    // Sets the mark for entries logged before this screen opened.
    refreshLog();
}

void LibrarySettingsView::setTabContent(LibrarySettingsTab tab, QWidget *content)
{
    // The templates and the log are this screen's own.
    if (tab == LibrarySettingsTab::templates || tab == LibrarySettingsTab::log)
        return;
    if (tab == LibrarySettingsTab::observedFolders)
        content = observedFoldersFrame(content, m_links);
    if (auto *scroll = qobject_cast<QScrollArea *>(m_pages->widget(int(tab)))) {
        // takeWidget() passes ownership of the old content to the caller, so it is deleted here. A
        // second call for the same tab destroys the pane placed by the first, and pointers to that
        // pane end with it.
        delete scroll->takeWidget();
        scroll->setWidget(content);
    }
}

LibrarySettingsTab LibrarySettingsView::selectedTab() const
{
    // Valid because tabs stand in enum order; the index is the enum value.
    return LibrarySettingsTab(m_tabs->currentIndex());
}

void LibrarySettingsView::selectTab(LibrarySettingsTab tab)
{
    // The bar's currentChanged turns the page, so the stack needs no call of its own.
    m_tabs->setCurrentIndex(int(tab));
}

bool LibrarySettingsView::logMarked() const
{
    return m_logMarked;
}

void LibrarySettingsView::refreshLog()
{
    const auto session = m_session.lock();
    // A library that is gone, or one without a user log, counts as unmarked.
    const bool marked = session && session->userLog() && session->userLog()->hasWarningsOrErrors();
    // The symbol is read from its file: a line added to the log (an import
    // batch writes them) draws it again only when the mark comes or goes.
    if (std::exchange(m_logSymbolSet, true) && marked == m_logMarked)
        return;
    // Reached on the first call whatever the mark, because m_logSymbolSet was still false, and
    // afterwards only when the mark changes.
    m_logMarked = marked;
    // Starts from the plain symbol each time, so the mark can also be taken away again.
    const QIcon symbol = tabSymbol(LibrarySettingsTab::log, *style());
    m_tabs->setTabIcon(int(LibrarySettingsTab::log), marked ? markedSymbol(symbol, *style()) : symbol);
}

} // namespace tavrel::settings::ui
