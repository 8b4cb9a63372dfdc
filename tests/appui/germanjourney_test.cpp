// A German user's road through the program, in this process as the
// executable sets it up under a German locale: every window and menu on the
// way shows the texts of the German table, none an English text the tables
// could translate.
#include "app/appdelegate.h"
#include "app/dbusservice.h"
#include "app/ui/shellhooks.h"
#include "app/ui/shellwindows.h"
#include "create/ui/qzlibrarycreatedialog.h"
#include "library/librarywindow.h"
#include "library/ui/tavrelwindow.h"
#include "model/context/managedobjectcontext.h"
#include "settings/ui/librarysettingsview.h"
#include "sidebar/ui/mainviewcontroller.h"
#include "sidebar/ui/outlineview.h"
#include "sidebar/ui/treecontroller.h"

#include "foundation/notificationcenter.h"
#include "foundation/qzalert.h"
#include "foundation/notificationnames.h"
#include "foundation/userdefaults.h"

#include "support/appdoubles.h"
#include "support/recordingurlopener.h"
#include "uikit/apphelplabel.h"
#include "support/libraryfixture.h"

#include "common/testsupport.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTimer>

#include <algorithm>
#include <QUrlQuery>
#include <QToolButton>
#include <QXmlStreamReader>

#include <functional>
#include <memory>

namespace {

using namespace tavrel::app;

// The translations of one string table in the source tree, the forms of
// counted texts included.
QStringList tableTexts(const QString &language)
{
    // A table that can't be opened gives an empty list and no error here. For the English table
    // the journey's first assertion catches that, since no English words would be left to look
    // for.
    QStringList texts;
    QFile file(QString::fromUtf8(TAVREL_SOURCE_DIR) + QStringLiteral("/resources/translations/tavrel_%1.ts").arg(language));
    if (!file.open(QIODevice::ReadOnly))
        return texts;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        // IncludeChildElements is needed because a counted text keeps its forms in child elements
        // of the translation; by default the reader raises an error at a child element. The forms
        // then come out as one text, which does no harm as the texts are split into words later.
        if (xml.name() == u"numerusform" || (xml.name() == u"translation" && xml.attributes().value(QStringLiteral("type")) != u"unfinished"))
            texts << xml.readElementText(QXmlStreamReader::IncludeChildElements);
    }
    return texts;
}

// The words of a text; addresses and codes (ISO currency codes and the
// like, all capitals) are no words of a language.
QStringList wordsOf(const QString &text)
{
    static const QRegularExpression address(QStringLiteral("[a-z]+://\\S*"));
    // Digits, punctuation and the percent sign end a word: "%1. Quartal" yields "Quartal" alone.
    static const QRegularExpression word(QStringLiteral("[A-Za-zÄÖÜäöüß]+"));
    QStringList words;
    QString plain = text;
    // The mnemonic mark goes before the split, or it would cut a word in two: "E&xport" would be
    // read as "E" and "xport".
    plain.remove(QLatin1Char('&'));
    plain.remove(address);
    for (auto match = word.globalMatch(plain); match.hasNext();) {
        const QString found = match.next().captured();
        // Capitals count as a code up to four letters: "PDF" and "EUR" are dropped, "TOTAL" with
        // five letters is kept as "total". Words are kept in lower case so that the start of a
        // sentence makes no difference when tables and windows are compared.
        if (found.size() > 4 || found != found.toUpper())
            words << found.toLower();
    }
    return words;
}

// The words of the English table that no German text uses: a text that
// holds one of them was not translated.
const QSet<QString> &englishOnlyWords()
{
    // Both tables are read once, at the first call, and the set is shared by every later check in
    // the process.
    static const QSet<QString> words = [] {
        // Words under three letters stay out of the set; leftovers such as the "n" of "%n" say
        // nothing about a language.
        QSet<QString> english;
        for (const QString &text : tableTexts(QStringLiteral("en")))
            for (const QString &w : wordsOf(text))
                if (w.size() >= 3)
                    english.insert(w);
        // The German words are taken away after all the English ones are in, so a word found in
        // both tables doesn't count. The price is that an English text made up entirely of shared
        // or short words passes unnoticed.
        for (const QString &text : tableTexts(QStringLiteral("de")))
            for (const QString &w : wordsOf(text))
                english.remove(w);
        return english;
    }();
    return words;
}

// Collects a menu and its submenus by recursion. Callers hand over whatever menu() returns, so
// null is an ordinary argument and ends the recursion at a plain command.
void addMenuTexts(QMenu *menu, QStringList &texts)
{
    if (!menu)
        return;
    // The signal is sent by hand so that a menu which fills or renames its commands on opening
    // does so now, without popping up and blocking the test.
    emit menu->aboutToShow();
    texts << menu->title();
    for (QAction *action : menu->actions()) {
        // Disabled commands are read like enabled ones, since the user sees their texts too.
        if (action->isSeparator() || !action->isVisible())
            continue;
        texts << action->text() << action->toolTip();
        addMenuTexts(action->menu(), texts);
    }
}

// What a user reads in a window: its title, labels, buttons, fields'
// placeholders, tabs, group titles, list entries, column headers, tool
// tips and the commands of its menus.
QStringList shownTexts(QWidget *window)
{
    // The list may hold a text several times and in no useful order; callers search it for whole
    // texts or for words.
    QStringList texts{window->windowTitle()};
    // Menu titles keep their mnemonic mark, which is why the expected texts say "&Datei" and not
    // "Datei".
    if (auto *main = qobject_cast<QMainWindow *>(window))
        for (QAction *top : main->menuBar()->actions())
            addMenuTexts(top->menu(), texts);
    for (QWidget *widget : window->findChildren<QWidget *>()) {
        // Asked relative to the window, so a page hidden in a stack or behind another tab is left
        // out. A caller that wants such a page has to bring it to the front first, as the settings
        // steps do with selectTab.
        if (!widget->isVisibleTo(window))
            continue;
        texts << widget->toolTip() << widget->accessibleName();
        // Labels may hold rich text; without the conversion the names of tags and attributes would
        // be read as words.
        if (auto *label = qobject_cast<QLabel *>(widget))
            texts << QTextDocumentFragment::fromHtml(label->text()).toPlainText();
        else if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
            texts << button->text();
            // Push buttons and tool buttons each have a menu() of their own which their common
            // base class lacks, hence the two casts.
            if (auto *push = qobject_cast<QPushButton *>(widget))
                addMenuTexts(push->menu(), texts);
            if (auto *tool = qobject_cast<QToolButton *>(widget))
                addMenuTexts(tool->menu(), texts);
            // Menus a button pops up itself.
            for (QMenu *menu : widget->findChildren<QMenu *>(Qt::FindDirectChildrenOnly))
                addMenuTexts(menu, texts);
        } else if (auto *field = qobject_cast<QLineEdit *>(widget))
            texts << field->placeholderText();
        else if (auto *combo = qobject_cast<QComboBox *>(widget)) {
            // All entries are read, not just the chosen one, because the user meets the others on
            // opening the box.
            for (int i = 0; i < combo->count(); ++i)
                texts << combo->itemText(i);
        } else if (auto *tabs = qobject_cast<QTabBar *>(widget)) {
            for (int i = 0; i < tabs->count(); ++i)
                texts << tabs->tabText(i);
        } else if (auto *box = qobject_cast<QGroupBox *>(widget))
            texts << box->title();
        else if (auto *view = qobject_cast<QAbstractItemView *>(widget); view && view->model()) {
            const QAbstractItemModel *model = view->model();
            // A model without headers of its own answers with column numbers, which hold no words
            // and so can't fail a check.
            for (int column = 0; column < model->columnCount(); ++column)
                texts << model->headerData(column, Qt::Horizontal).toString();
            // Walks the model depth first. It is a std::function because the lambda calls itself
            // by name, which a variable declared with auto can't do in its own initializer.
            std::function<void(const QModelIndex &)> rows = [&](const QModelIndex &parent) {
                for (int row = 0; row < model->rowCount(parent); ++row)
                    for (int column = 0; column < model->columnCount(parent); ++column) {
                        const QModelIndex index = model->index(row, column, parent);
                        texts << index.data(Qt::DisplayRole).toString() << index.data(Qt::ToolTipRole).toString();
                        // By Qt's convention children hang on the first column; going down from
                        // every column could read the same subtree several times.
                        if (column == 0)
                            rows(index);
                    }
            };
            rows(QModelIndex());
        }
    }
    // A null string equals an empty one in Qt, so this drops both kinds: missing tool tips,
    // untitled boxes and the like.
    texts.removeAll(QString());
    return texts;
}

// The texts of the list that are English the tables could translate:
// English words no German text has. The user's own data (names, titles)
// is left out before the words are read.
QStringList untranslated(const QStringList &texts, const QStringList &data)
{
    // The loop works on a copy of each text, as the user's data is cut out of it. What is reported
    // is therefore the text without that data.
    QStringList found;
    for (QString text : texts) {
        for (const QString &own : data)
            text.replace(own, QString());
        for (const QString &w : wordsOf(text))
            if (englishOnlyWords().contains(w)) {
                // One English-only word is enough, and leaving the loop lists the text once
                // however many such words it holds.
                found << text;
                break;
            }
    }
    found.removeDuplicates();
    return found;
}

// Finds the first visible top-level window of the type, or null. The visibility test matters
// because a closed window stays among the top-level widgets until it is deleted.
template <class Window>
Window *shownWindow()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *window = qobject_cast<Window *>(widget); window && window->isVisible())
            return window;
    return nullptr;
}

// Both texts must match exactly, mnemonic mark and ellipsis included, as in "&Datei" and
// "&Exportieren…". Submenus are not searched, and null means that no such command stands directly
// in the menu.
QAction *menuCommand(QMainWindow &window, const QString &menu, const QString &command)
{
    for (QAction *top : window.menuBar()->actions()) {
        if (top->text() != menu || !top->menu())
            continue;
        for (QAction *action : top->menu()->actions())
            if (action->text() == command)
                return action;
    }
    return nullptr;
}

// Presses the middle of the widget with a real mouse event. The assertion leaves this helper
// alone: with a null widget the failure is recorded and the calling test runs on.
void click(QWidget *widget)
{
    ASSERT_TRUE(widget);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// The shell as the executable makes it, under a German locale.
struct GermanShell
{
    // Returns a value merely so that it can initialize a member; the effect is the process-wide
    // default locale.
    static int germanFirst()
    {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        return 0;
    }
    // Installing the shell comes last, when the delegate, the service and the services it was
    // given are complete.
    explicit GermanShell(const QString &name)
        : locale(germanFirst()), home(testsupport::freshDir(name + QStringLiteral("-home"))),
          defaults(home + QStringLiteral("/defaults.json")), services(servicesWithDesktopDoubles(alerts)),
          delegate(paths(home), defaults, services), service(delegate), shell(delegate, service, services)
    {
        shell.install();
    }
    // The default locale belongs to the whole process, so tests that run later would otherwise
    // inherit the German one. It is set to US English, whatever it was before.
    ~GermanShell() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    static AppPaths paths(const QString &home)
    {
        // Both folders lie under the fresh home, which keeps one run's files apart from those of
        // another.
        AppPaths p;
        p.supportFolder = home + QStringLiteral("/support");
        p.privateTempFolder = home + QStringLiteral("/private-tmp");
        return p;
    }
    // Members are built in the order of their declaration, not in that of the constructor's list,
    // so the order here must stay. The locale comes first for everything after it to start in
    // German; the delegate stands before the service and the shell, which refer to it and are
    // destroyed before it.
    int locale;
    QString home;
    tavrel::foundation::QzUserDefaults defaults;
    // Must stand above the services, whose initializer takes this pointer. The test keeps its
    // share to read back from the records what the user would have been told.
    std::shared_ptr<tavrel::foundation::QzScriptedAlertPresenter> alerts =
        std::make_shared<tavrel::foundation::QzScriptedAlertPresenter>();
    AppServices services;
    KVAppDelegate delegate;
    ScriptingService service;
    ui::ShellUi shell;
};

// Makes two checks on one step: each expected text is there as a whole, and no text holds an
// English-only word. An empty expected list leaves just the second. Failures don't stop the
// journey, and the trace names the step they belong to.
void expectGerman(const char *where, const QStringList &texts, const QStringList &expected, const QStringList &data = {})
{
    SCOPED_TRACE(where);
    for (const QString &text : expected)
        EXPECT_TRUE(texts.contains(text)) << text.toStdString() << " not in " << texts.join(QLatin1Char('|')).toStdString();
    const QStringList english = untranslated(texts, data);
    EXPECT_TRUE(english.isEmpty()) << "shown in English: " << english.join(QLatin1String(" | ")).toStdString();
}

// The pictures are for looking at; whether saving one succeeded has no bearing on the test's
// result.
QString grabPath(const QString &name) { return QString::fromUtf8(TAVREL_GRAB_DIR) + QLatin1Char('/') + name; }

} // namespace

// The window of each step is read as the user meets it; the data the user
// brought (the library's and the documents' names) is no text to translate.
TEST(GermanJourney, NoWindowOnTheWayShowsEnglish)
{
    // With an empty word set every later check for English would pass without having looked at
    // anything.
    ASSERT_FALSE(englishOnlyWords().isEmpty());
    // The user names the product's site, where its help lives.
    const testsupport::ProductSite site(QStringLiteral("https://tavrel.example"));
    GermanShell german(QStringLiteral("germanjourney"));
    const QString folder = testsupport::freshDir(QStringLiteral("germanjourney-place"));
    const QStringList data{QStringLiteral("Buchhaltung"), folder, QStringLiteral("doc-01"), QStringLiteral("doc-03"),
                           QStringLiteral("kaputt")};

    // First launch, and Qt's own file dialog from its Open offer.
    german.delegate.hooks().showFirstLaunchWindow();
    auto *first = shownWindow<tavrel::app::ui::FirstLaunchWindow>();
    ASSERT_TRUE(first);
    expectGerman("first launch", shownTexts(first), {QStringLiteral("Willkommen bei Tavrel")}, data);
    QStringList dialogTexts;
    QTimer probe;
    probe.setInterval(20);
    // The click on the Open button doesn't return until the file dialog is closed, so the dialog
    // has to be read and dismissed from a timer that runs inside its event loop. The timer must be
    // started before the click.
    QObject::connect(&probe, &QTimer::timeout, [&] {
        // The second condition makes the probe read the dialog once, even if the timer fires again
        // before it is gone.
        if (auto *dialog = shownWindow<QFileDialog>(); dialog && dialogTexts.isEmpty()) {
            dialogTexts = shownTexts(dialog);
            dialog->grab().save(grabPath(QStringLiteral("german-open-dialog.png")));
            // Ends the dialog's event loop, which lets the click below return.
            dialog->reject();
        }
    });
    probe.start();
    click(first->findChild<QPushButton *>(QStringLiteral("openLibraryButton")));
    probe.stop();
    ASSERT_FALSE(dialogTexts.isEmpty()) << "no file dialog";
    EXPECT_TRUE(dialogTexts.contains(QStringLiteral("Abbrechen"))) << dialogTexts.join(QLatin1Char('|')).toStdString();
    // These texts come from Qt's own translations and need not occur in the program's tables, so
    // the word check can't be relied on for them and they are named one by one.
    for (const QString &english : {QStringLiteral("Cancel"), QStringLiteral("&Cancel"), QStringLiteral("Look in:"),
                                   QStringLiteral("File &name:"), QStringLiteral("Detail View")})
        EXPECT_FALSE(dialogTexts.contains(english)) << english.toStdString() << " of Qt's dialog in English";

    // The create panel, and the library it makes.
    click(first->findChild<QPushButton *>(QStringLiteral("createLibraryButton")));
    tavrel::create::ui::QzLibraryCreateDialog *panel = nullptr;
    ASSERT_TRUE(testsupport::spinUntil([&] {
        panel = tavrel::create::ui::QzLibraryCreateDialog::current();
        return panel && panel->isVisible();
    }));
    expectGerman("create panel", shownTexts(panel), {}, data);
    panel->folderField()->setText(folder);
    panel->nameField()->setText(QStringLiteral("Buchhaltung"));
    click(panel->confirmButton());
    KVLibraryController &controller = german.delegate.libraryController();
    // Having a document is not enough: the steps below use its modules and its context, so they
    // wait until it is ready.
    ASSERT_TRUE(testsupport::spinUntil([&] { return controller.hasDocument() && controller.currentDocument()->isReady(); }, 30000));
    const auto library = controller.currentDocument();

    // Documents come in, one file fails.
    const QString inbox = testsupport::freshDir(QStringLiteral("germanjourney-in"));
    // Two sound files and a broken one: the later steps count on one failure in the alert and at
    // least two documents in the list.
    ASSERT_TRUE(QFile::copy(testsupport::dataPath(QStringLiteral("invoices/doc-01.pdf")), inbox + QStringLiteral("/doc-01.pdf")));
    ASSERT_TRUE(QFile::copy(testsupport::dataPath(QStringLiteral("invoices/doc-03.pdf")), inbox + QStringLiteral("/doc-03.pdf")));
    {
        // The block closes the file, and so writes out its content, before the import reads it.
        QFile broken(inbox + QStringLiteral("/kaputt.pdf"));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        // The header makes it look like a PDF while the structure behind it is missing, which
        // leads to the reason for a damaged PDF expected below.
        broken.write("%PDF-1.4 this is no document");
    }
    german.delegate.openFiles({inbox + QStringLiteral("/doc-01.pdf"), inbox + QStringLiteral("/doc-03.pdf"),
                               inbox + QStringLiteral("/kaputt.pdf")});

    // Closing the window while they come in is refused, with a reason.
    auto *window = shownWindow<tavrel::library::ui::KVTavrelWindow>();
    ASSERT_TRUE(window);
    // Closing is refused only while an import runs, so at least one operation must have begun
    // before the attempt.
    ASSERT_TRUE(testsupport::spinUntil([&] { return library->modules() && library->modules()->importOperationCount() >= 1; }, 30000));
    EXPECT_FALSE(window->close()) << "the window closed during the import";
    using Kind = tavrel::foundation::QzScriptedAlertPresenter::Kind;
    // The messages the user was shown of one kind.
    const auto shown = [&](Kind kind) {
        // Reads the records anew at each call, which lets the waits below poll it.
        QStringList messages;
        for (const auto &record : german.alerts->records())
            if (record.kind == kind)
                messages << record.message;
        return messages;
    };
    ASSERT_TRUE(testsupport::spinUntil([&] { return !shown(Kind::error).isEmpty(); }, 30000)) << "no reason was given";
    expectGerman("close during the import", shown(Kind::error),
                 {QStringLiteral("Die Bibliothek kann nicht geschlossen werden, solange Dokumente importiert werden. "
                                 "Warten Sie, bis der Import beendet ist.")},
                 data);
    ASSERT_TRUE(testsupport::spinUntil([&] { return !shown(Kind::alert).isEmpty(); }, 120000)) << "the failed file was not reported";
    // The singular form of a counted text, as one of the three files failed.
    expectGerman("import alert", shown(Kind::alert), {QStringLiteral("1 Eintrag konnte nicht importiert werden.")}, data);
    // Beneath it, why the file failed, in the same language.
    QStringList reasons;
    // One informative text may give several reasons, a line each; split up, a failure shows the
    // line concerned.
    for (const auto &record : german.alerts->records())
        if (record.kind == Kind::alert && record.informativeText)
            reasons << record.informativeText->split(QLatin1Char('\n'));
    EXPECT_TRUE(std::any_of(reasons.cbegin(), reasons.cend(), [](const QString &reason) {
        return reason.contains(QStringLiteral("Die PDF-Datei ist beschädigt"));
    })) << reasons.join(QLatin1Char('|')).toStdString();
    expectGerman("import alert's reasons", reasons, {}, data);
    ASSERT_TRUE(testsupport::spinUntil([&] { return library->moc()->qzFetch(u"DocumentSchema").size() >= 2; }, 60000));

    // The library window with its list, its menus and its sidebar.
    ASSERT_EQ(shownWindow<tavrel::library::ui::KVTavrelWindow>(), window);
    // A set size keeps the layout and the pictures from depending on the window's default size.
    window->resize(1200, 800);
    tavrel::sidebar::ui::KVMainViewController *main = nullptr;
    ASSERT_TRUE(testsupport::spinUntil([&] {
        main = window->findChild<tavrel::sidebar::ui::KVMainViewController *>();
        return main && main->treeController();
    }, 20000));
    // Posted once, hence the wait for the tree controller just before it.
    tavrel::foundation::QzNotificationCenter::defaultCenter().post(tavrel::foundation::qz_shouldSelectTreeNode, QStringLiteral("all"));
    ASSERT_TRUE(testsupport::spinUntil([&] {
        return window->findChild<QWidget *>(QStringLiteral("documentPreview")) != nullptr || !shownTexts(window).isEmpty();
    }));
    QTest::qWait(0);
    const QStringList listTexts = shownTexts(window);
    // Whole-number division turns the month into its quarter: January gives 3 / 3 = 1, May 7 / 3 =
    // 2, December 14 / 3 = 4. The year is put in without digit grouping, since the placeholder is
    // a plain %2 and not %L2.
    const QString quarter = QStringLiteral("%1. Quartal %2").arg((QDate::currentDate().month() + 2) / 3).arg(QDate::currentDate().year());
    expectGerman("library window", listTexts,
                 {QStringLiteral("&Datei"), QStringLiteral("&Kopie sichern…"), QStringLiteral("Kopie in einen &Ordner sichern…"),
                  QStringLiteral("Mit &Optionen exportieren…"), quarter},
                 data);
    window->grab().save(grabPath(QStringLiteral("german-library-window.png")));

    // One document chosen with a click: its detail and the inspector.
    QAbstractItemView *list = nullptr;
    // Other item views, the sidebar's among them, are children of the window too. The accessible
    // name, itself a translated text, picks out the document list, and two rows show that the
    // imported documents have arrived in it.
    for (auto *view : window->findChildren<QAbstractItemView *>())
        if (view->accessibleName() == QStringLiteral("Dokumente") && view->isVisibleTo(window) && view->model()
            && view->model()->rowCount() >= 2)
            list = view;
    ASSERT_TRUE(list) << "no document list";
    // The rectangle of an item is given in the viewport's coordinates, so the click goes to the
    // viewport and not to the view.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
    // The notes field serves as the sign that the inspector for the clicked document has been
    // built.
    ASSERT_TRUE(testsupport::spinUntil([&] { return window->findChild<QWidget *>(QStringLiteral("notes")) != nullptr; }, 20000));
    QApplication::processEvents();
    expectGerman("detail and inspector", shownTexts(window), {}, data);
    window->grab().save(grabPath(QStringLiteral("german-detail.png")));

    // The export dialog of the chosen document.
    QAction *exportCommand = menuCommand(*window, QStringLiteral("&Datei"), QStringLiteral("&Exportieren…"));
    ASSERT_TRUE(exportCommand);
    exportCommand->trigger();
    QDialog *exporting = nullptr;
    // The dialog may come up some time after the command, so it is looked for by its object name
    // until it is visible.
    ASSERT_TRUE(testsupport::spinUntil([&] {
        exporting = window->findChild<QDialog *>(QStringLiteral("exportDialog"));
        return exporting && exporting->isVisible();
    }, 20000));
    expectGerman("export dialog", shownTexts(exporting), {QStringLiteral("Im Dateimanager zeigen")}, data);
    exporting->grab().save(grabPath(QStringLiteral("german-export-dialog.png")));
    exporting->reject();

    // The About window.
    QAction *about = menuCommand(*window, QStringLiteral("&Hilfe"), QStringLiteral("Über &Tavrel"));
    ASSERT_TRUE(about);
    about->trigger();
    // Looked for without a wait: the command is expected to show the window before trigger()
    // returns.
    auto *aboutWindow = shownWindow<tavrel::app::ui::AboutWindow>();
    ASSERT_TRUE(aboutWindow);
    expectGerman("about", shownTexts(aboutWindow), {QStringLiteral("Über Tavrel")}, data);
    aboutWindow->close();

    // Every tab of the library settings, the log's lines among them.
    tavrel::settings::ui::LibrarySettingsView *settings = nullptr;
    ASSERT_TRUE(testsupport::spinUntil([&] {
        // Posted again on each round of the wait, so a selection that came too early is simply
        // repeated until the settings are visible.
        tavrel::foundation::QzNotificationCenter::defaultCenter().post(tavrel::foundation::qz_shouldSelectTreeNode,
                                                                       QStringLiteral("settings"));
        settings = window->findChild<tavrel::settings::ui::LibrarySettingsView *>();
        return settings && settings->isVisible();
    }, 20000));
    using Tab = tavrel::settings::ui::LibrarySettingsTab;
    // The tabs are written out by hand; a new one has to be added here to be read as well.
    for (const Tab tab : {Tab::general, Tab::properties, Tab::observedFolders, Tab::banking, Tab::templates, Tab::log}) {
        settings->selectTab(tab);
        QApplication::processEvents();
        // Names both the step in a failure message and the picture of the tab.
        const QString name = tavrel::settings::ui::tabRawValue(tab);
        expectGerman(qPrintable(QStringLiteral("settings ") + name), shownTexts(window), {}, data);
        window->grab().save(grabPath(QStringLiteral("german-settings-%1.png").arg(name)));
    }

    // A folder that is no library: the error's alert, titled, with the
    // product's help and a support request that carries what went wrong.
    const QString foreign = librarytest::makeLibraryFolder(QStringLiteral("germanjourney-damaged"));
    {
        QFile info(foreign + QStringLiteral("/info.json"));
        ASSERT_TRUE(info.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The JSON breaks off after a key, so the folder still has its info file but that file
        // can't be parsed.
        info.write("{\"apiVersion\": 5, \"workspaceId\": ");
    }
    // The refused close has already left an error on record. Comparing with this count makes the
    // wait below accept a new record only, not that old one.
    const std::size_t before = german.alerts->records().size();
    german.delegate.openFiles({foreign});
    ASSERT_TRUE(testsupport::spinUntil([&] {
        const auto records = german.alerts->records();
        return records.size() > before && records.back().kind == Kind::error;
    }, 30000)) << "the failed opening was not shown";
    const auto failed = german.alerts->records().back();
    QStringList alertParts{failed.title, failed.message};
    for (const auto &link : failed.links)
        alertParts << link.title;
    expectGerman("error alert", alertParts, {QStringLiteral("Ein Fehler ist aufgetreten"), QStringLiteral("Hilfe"),
                                             QStringLiteral("Support kontaktieren")},
                 data);
    // An assertion that stops the test, because the lines below index both links. Their order is
    // part of what is checked: help first, then support.
    ASSERT_EQ(failed.links.size(), 2);
    EXPECT_EQ(failed.links[0].url, QUrl(QStringLiteral("https://tavrel.example/help")));
    // The query carries the error's details, so the address is compared without it and the details
    // are looked at separately.
    EXPECT_EQ(failed.links[1].url.adjusted(QUrl::RemoveQuery), QUrl(QStringLiteral("https://tavrel.example/support")));
    EXPECT_TRUE(QUrlQuery(failed.links[1].url).queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded).startsWith(QStringLiteral("Domain: ")))
        << failed.links[1].url.toString().toStdString();
}

// The program names no address of its own: without the product's site the
// create panel's help labels are plain titles, and a click opens nothing.
TEST(HelpLinks, WithoutTheProductSiteTheCreatePanelOffersNone)
{
    // Unlike the journey, no product site is named before the shell is made; that is the whole
    // difference this test rests on.
    GermanShell german(QStringLiteral("helplinks"));
    german.delegate.hooks().showFirstLaunchWindow();
    auto *first = shownWindow<tavrel::app::ui::FirstLaunchWindow>();
    ASSERT_TRUE(first);
    click(first->findChild<QPushButton *>(QStringLiteral("createLibraryButton")));
    tavrel::create::ui::QzLibraryCreateDialog *panel = nullptr;
    ASSERT_TRUE(testsupport::spinUntil([&] {
        panel = tavrel::create::ui::QzLibraryCreateDialog::current();
        return panel && panel->isVisible();
    }));
    const QList<tavrel::uikit::AppHelpLabel *> labels = panel->findChildren<tavrel::uikit::AppHelpLabel *>();
    // Without any label the loop below would pass having checked nothing.
    ASSERT_FALSE(labels.isEmpty());
    for (tavrel::uikit::AppHelpLabel *label : labels) {
        EXPECT_TRUE(label->url().isEmpty()) << label->url().toString().toStdString();
        EXPECT_FALSE(label->text().contains(QStringLiteral("(?)"))) << label->text().toStdString();
        EXPECT_TRUE(label->toolTip().isEmpty()) << label->toolTip().toStdString();
        // Hidden labels are checked for their texts too, but a user could click just the visible
        // ones.
        if (label->isVisibleTo(panel))
            click(label);
    }
    // The cast is unchecked and relies on the shell having been given the desktop doubles, whose
    // opener notes addresses instead of opening them.
    const auto &links = static_cast<const RecordingURLOpener &>(*german.services.urlOpener);
    // The message after the check is evaluated only when the check fails, so first() is not called
    // on an empty list.
    EXPECT_TRUE(links.opened().isEmpty()) << links.opened().first().toString().toStdString();
}
