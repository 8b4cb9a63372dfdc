// The document list over a real library opened through the import modules:
// the list and its table, the filter bar, the search field's text, the
// context menu and its commands, checked against the store; pictures of
// each light and dark, in English and German.
#include "documents/ui/kvdocumentlistcell.h"
#include "documents/ui/kvdocumentlistviewcontroller.h"
#include "documents/ui/kvdocumenttableviewcontroller.h"
#include "documents/ui/kvfilterbutton.h"
#include "documents/ui/kvfilterviewcontroller.h"

#include "documents/documentfiles.h"
#include "documents/documentliststate.h"
#include "documents/kvdocumentarraycontroller.h"
#include "documents/kvdocumentlistcommands.h"

#include "common/testsupport.h"
#include "foundation/notificationcenter.h"
#include "foundation/notificationnames.h"
#include "foundation/qzalert.h"
#include "foundation/userdefaults.h"
#include "library/kvtavrellibrary.h"
#include "model/context/managedobjectcontext.h"
#include "model/records/categoryschema.h"
#include "model/records/contactschema.h"
#include "model/records/tagschema.h"
#include "model/records/documentcontacts.h"
#include "model/records/documenttags.h"
#include "model/records/documentschema.h"
#include "model/records/settingsrecords.h"
#include "model/records/settingsschema.h"
#include "model/store/fetchrequest.h"
#include "sidebar/kvtreeobject.h"
#include "sidebar/ui/mainviewcontroller.h"
#include "sidebar/ui/outlineview.h"
#include "sidebar/ui/treecontroller.h"
#include "uikit/views.h"
#include "storage/qzlibraryassets.h"
#include "uikit/alertpresenter.h"
#include "uikit/appearance.h"
#include "uikit/localization.h"
#include "uikit/recordtablemodel.h"
#include "import/paste/pasteboardhelper.h"
#include "import/queue/kvimportsession.h"

#include "support/heldmodifierkeys.h"
#include "support/recordingurlopener.h"
#include "support/importfixture.h"
#include "support/libraryfixture.h"
#include "support/pdffixtures.h"
#include "support/recordingdocumentopening.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMimeData>
#include <QTableView>
#include <QCoreApplication>
#include <QLabel>
#include <QTimer>
#include <QMenu>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <ostream>

using namespace tavrel::documents;
using namespace tavrel::documents::ui;
namespace model = tavrel::model;
namespace uikit = tavrel::uikit;

namespace {

// The names are UTF-8 and must be read with fromUtf8, since one of them holds an umlaut.
// addDocuments inserts them as contacts and hands them out in turn, so with five names the
// document at index 6 gets the second one, "Bürobedarf Meier".
const char *const kContacts[] = {"Stadtwerke Nord", "Bürobedarf Meier", "Deutsche Bahn", "Telekom", "Hotel Adler"};

// Builds a fresh object on each call but with the same uid, which lets a test show "the same node
// again" as a different object. The predicate is written as "<> TRUE", so documents inserted
// without touching the archived flag are listed too.
tavrel::sidebar::TreeNodePtr allNode()
{
    auto node = std::make_shared<tavrel::sidebar::KVTreeObject>(QStringLiteral("All"));
    node->setUid(QStringLiteral("all"));
    node->setPredicate(model::Predicate::format(QStringLiteral("archived <> TRUE")));
    return node;
}

// Another node the user chooses, listing the same documents as "All".
tavrel::sidebar::TreeNodePtr anotherNode()
{
    // Title and uid differ from allNode while the predicate is the same. A test that switches
    // between the two therefore sees what the change of node does to the search text and the
    // selection, and no difference in the documents can hide it.
    auto node = std::make_shared<tavrel::sidebar::KVTreeObject>(QStringLiteral("Not Paid"));
    node->setUid(QStringLiteral("filter/unpaid"));
    node->setPredicate(model::Predicate::format(QStringLiteral("archived <> TRUE")));
    return node;
}

// Gives one page whose text pdftotext can find again, so a test can tell from an exported or
// printed file which documents went into it.
QByteArray pdfSaying(const QByteArray &text)
{
    return pdftest::makePdf({pdftest::textPage(text)});
}

// A library of documents the list shows, the list in a window of its own.
class DocumentListTest : public ::testing::Test
{
protected:
    // Prepares the library but opens no list: a test first adds its documents and settings and
    // then calls open(). The English texts have to be in place because several tests find menu
    // items by their wording, such as "Not Paid".
    void SetUp() override
    {
        uikit::installStringTables(QLocale(QLocale::English));
        // A parameterised test's name carries its parameter after a slash, as in
        // "NarrowsTheListToTheStoresAnswer/starred". The slash becomes a hyphen, giving
        // "NarrowsTheListToTheStoresAnswer-starred", so that the name stays a single path
        // component.
        name = QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name())
                   .replace(QLatin1Char('/'), QLatin1Char('-'));
        root = importtest::makeImportLibrary(name, importtest::LibraryKind::plain);
        installation = std::make_unique<importtest::ImportInstallation>(name, root, importtest::LibraryKind::plain);
        // A fatal failure here makes GoogleTest skip the test's body but still run TearDown, which
        // is why TearDown must cope with members that were never set.
        ASSERT_TRUE(installation->opened.library && installation->opened.library->isReady());
        // Borrowed from the installation's device. The pointer is valid until TearDown resets the
        // installation, so whatever uses it has to be gone by then.
        defaults = installation->device->defaults.get();
        alerts = installation->device->scriptedAlerts;
    }
    // Takes things down in the reverse order of their use: the list, its window, then the library
    // both work on. The list is null when a test never called open(), and deleting null does
    // nothing.
    void TearDown() override
    {
        // The list is a child of the window. Deleting it first takes it out of the window's
        // children, so the window does not delete it a second time, and the list ends while the
        // library's session is still there.
        delete list;
        window.reset();
        installation.reset();
        // The string tables and the appearance belong to the whole process, not to the fixture.
        // Without this reset the tests that follow a German or dark Gallery run would look for
        // English menu texts in vain.
        uikit::installStringTables(QLocale(QLocale::English));
        uikit::applyAppearance(uikit::Appearance::light);
    }
    tavrel::library::KVTavrelLibrary &library() { return installation->library(); }

    // count documents; each third with a PDF saying its title.
    QStringList addDocuments(int count, bool withFiles = false)
    {
        // Inserts the contacts and the documents in the main context, saves once and returns the
        // uids in order of insertion, so uids[3] belongs to "Rechnung 1003". With withFiles set,
        // each document gets a one-page PDF. Many tests rely on the patterns below, so changing a
        // divisor changes their expected counts.
        const auto moc = library().moc();
        QStringList contacts;
        for (const char *c : kContacts) {
            auto *contact = model::ContactSchema::qzInsert(moc.get(), QString(), QString::fromUtf8(c));
            contacts << contact->uid();
        }
        QStringList uids;
        // The dates are fixed and two days apart: "Rechnung 1000" is of 2 January 2025, "Rechnung
        // 1001" of 4 January, "Rechnung 1003" of 8 January. Higher numbers are newer, so a list
        // with the newest first shows them in falling order. The "paid" row of KindCommands
        // expects this very start time in the store.
        const QDateTime start(QDate(2025, 1, 2), QTime(10, 0), Qt::UTC);
        for (int i = 0; i < count; ++i) {
            auto *doc = model::DocumentSchema::qzInsert(moc.get(), QString(), QStringLiteral("Rechnung %1").arg(1000 + i));
            doc->setDate(start.addDays(i * 2));
            doc->setContact(contacts.at(i % contacts.size()));
            // Indexes 0, 4, 8 and so on stay unconfirmed and 0, 5, 10 and so on get a star. Of
            // twelve documents three are therefore starred, which is the number the main view's
            // test waits for.
            doc->setConfirmed(i % 4 != 0);
            doc->setStar(i % 5 == 0);
            doc->setCurrencyCode(QStringLiteral("EUR"));
            // The whole part runs from 20 to 419 and the two decimals from 00 to 99, padded with a
            // zero: index 7 gives "27.07" and index 123 gives "143.23".
            doc->setGross(tavrel::foundation::Decimal::fromString(QStringLiteral("%1.%2").arg(20 + i % 400).arg(i % 100, 2, 10, QLatin1Char('0'))));
            // A third of the documents, starting with index 0, has text content. The search tests
            // look for "zählerstand" in lower case, so these documents are found only when the
            // search ignores case.
            if (i % 3 == 0)
                doc->setContent(QStringLiteral("Stromabrechnung Zählerstand %1").arg(i));
            if (withFiles) {
                // Stored files are written off the main thread, as the import writes them.
                const QByteArray pdf = pdfSaying("Page of " + doc->title().toUtf8());
                const std::optional<QString> asset = testsupport::offMainThread([&] {
                    return library().libraryAssets()->qzAssetStoreInLibrary(pdf, doc->title() + QStringLiteral(".pdf"),
                                                                            QStringLiteral("application/pdf"), {});
                });
                // An EXPECT and not an ASSERT, because GoogleTest's ASSERT macros return without a
                // value and cannot be used in a function that returns one. A refused file leaves
                // the asset address empty and the test goes on, marked as failed.
                EXPECT_TRUE(asset);
                doc->setAsset(asset.value_or(QString()));
            }
            uids << doc->uid();
        }
        // The lists and the checks read from the store, so the documents have to be saved before a
        // test calls open() or storeTitles().
        EXPECT_TRUE(moc->qzSaveAndHandleError());
        library().handleDocumentsCount();
        return uids;
    }

    void open(bool table = false)
    {
        window = std::make_unique<QWidget>();
        window->resize(1000, 640);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        DocumentListEnvironment environment;
        environment.defaults = defaults;
        environment.keys = &keys;
        environment.alerts = presenter ? presenter : alerts;
        environment.opening = opening;
        // Takes the place of the file dialog: the path in exportTo is the user's choice, and no
        // value stands for a dismissed dialog.
        environment.chooseExportFile = [this](QWidget *) -> std::optional<QString> { return exportTo; };
        // Takes the place of the print dialog. The printer writes a PDF to exportTo on the
        // fixture's paper size, so a test can read back what was printed. False is returned when
        // exportTo holds nothing, as for a cancelled dialog.
        environment.setUpPrinter = [this](QPrinter &printer, QWidget *) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(exportTo.value_or(QString()));
            printer.setPageSize(QPageSize(QSizeF(printerPaperMillimetres), QPageSize::Millimeter));
            return exportTo.has_value();
        };
        // Notes the request before deciding whether to fail, so that after a failure a test can
        // still ask whether the file at the requested path is gone. With formattedError set it
        // reports that text and creates no file. Otherwise it writes a page such as "Formatted
        // Rechnung 1002+Rechnung 1000", which shows both the titles and their order.
        environment.writeFormattedPdf = [this](const QList<model::DocumentSchema *> &documents, const QSizeF &paper, bool duplex,
                                               const QString &path, QString *error) {
            FormattedRequest request{{}, paper, duplex, path};
            for (const model::DocumentSchema *doc : documents)
                request.titles << doc->title();
            formattedRequests << request;
            if (formattedError) {
                *error = *formattedError;
                return false;
            }
            QFile file(path);
            return file.open(QIODevice::WriteOnly)
                   && file.write(pdfSaying("Formatted " + request.titles.join(u'+').toUtf8())) > 0;
        };
        if (table)
            list = new KVDocumentTableViewController(installation->opened.library->session(), std::move(environment));
        else
            list = new KVDocumentListViewController(installation->opened.library->session(), std::move(environment));
        // The controller is set up in steps: constructed, then told that its initialisation is
        // finished, then placed in the window, and given a node last. The tests that build a
        // controller themselves keep the same order.
        list->didFinishInit();
        layout->addWidget(list);
        window->show();
        list->showNode(allNode());
        // Lets the pending layout and paint events run, so that rows have their rectangles before
        // a test asks for them.
        QCoreApplication::processEvents();
    }

    // Gives the titles in the order the list shows them. storeTitles returns its titles sorted, so
    // a caller that compares the two has to sort this result first.
    QStringList listedTitles() const
    {
        QStringList titles;
        for (model::DocumentSchema *doc : list->arrayController()->arrangedObjects())
            titles << doc->title();
        return titles;
    }
    // The titles a plain scan of the store gives for a predicate.
    QStringList storeTitles(const model::Predicate &predicate)
    {
        // Asks the store with a fetch of its own, past the list's array controller, which makes
        // the answer an independent check of what the list shows. The cast below holds because the
        // request names the document entity.
        model::FetchRequest request(model::DocumentSchema::staticEntityName());
        request.predicate = predicate;
        QStringList titles;
        for (model::BaseSchema *r : library().moc()->qzFetchRequest(request))
            titles << static_cast<model::DocumentSchema *>(r)->title();
        titles.sort();
        return titles;
    }
    // Does what typing in the search field does: the text goes into the list's own state, then the
    // change is announced. The text has to be set before the announcement, as the announcement
    // carries none.
    void search(const QString &text)
    {
        list->listState().setSearchString(text);
        tavrel::foundation::QzNotificationCenter::defaultCenter().post(tavrel::foundation::qz_didChangeSearchString);
        QCoreApplication::processEvents();
    }
    // Selects by title among the rows arranged at this moment. A title that is not listed is
    // passed over without a failure, so the titles must pass the current node, search and filters
    // for the selection to be the intended one.
    void select(const QStringList &titles)
    {
        QList<int> rows;
        const auto &docs = list->arrayController()->arrangedObjects();
        for (int i = 0; i < docs.size(); ++i)
            if (titles.contains(docs[i]->title()))
                rows << i;
        list->arrayController()->setSelectionIndexes(rows);
    }
    // Reads one property straight from the store as text, so an unsaved change to a record does
    // not count as success. No value comes back when the document is not found and also when the
    // property is null. Booleans read "true" or "false", so a check against "true" with EXPECT_NE
    // accepts both false and unset.
    std::optional<QString> stored(const QString &uid, const QString &key)
    {
        model::FetchRequest request(model::DocumentSchema::staticEntityName());
        request.predicate = model::Predicate::format(QStringLiteral("uid == %@"), {uid});
        request.resultType = model::FetchResultType::dictionary;
        request.propertiesToFetch = {key};
        const QList<QVariantMap> rows = library().moc()->qzFetchDictionaries(request);
        if (rows.size() != 1 || rows.first().value(key).isNull())
            return std::nullopt;
        return rows.first().value(key).toString();
    }
    // Saves the picture beside the test program and replaces one of the same name. The pending
    // events run first, so the picture shows the state after the last change.
    QString grab(const QString &file)
    {
        QCoreApplication::processEvents();
        const QString path = QCoreApplication::applicationDirPath() + u'/' + file;
        EXPECT_TRUE(window->grab().save(path)) << file.toStdString();
        return path;
    }
    // The row of the arranged list that shows the document of that title.
    int rowOf(const QString &title)
    {
        const auto &docs = list->arrayController()->arrangedObjects();
        // Returns the first match in the current arrangement, or -1 when the title is not listed.
        // The row is out of date as soon as the list is sorted or filtered anew.
        for (int i = 0; i < docs.size(); ++i)
            if (docs[i]->title() == title)
                return i;
        return -1;
    }
    // The context menu a right click on that row opens.
    std::unique_ptr<QMenu> menuOnRow(int row)
    {
        // Builds the event for the middle of the row and hands it to the list directly, so the
        // menu is made but not shown. The caller owns it, and the result is null when the list
        // offers no menu there. The row has to be a listed one, as an invalid index has no
        // rectangle to aim at.
        QAbstractItemView *view = list->itemView();
        const QRect rect = view->visualRect(view->model()->index(row, 0));
        QContextMenuEvent event(QContextMenuEvent::Mouse, rect.center(), view->viewport()->mapToGlobal(rect.center()));
        return std::unique_ptr<QMenu>(list->menuForView(view, &event).value_or(nullptr));
    }
    // The window with a popup menu drawn where it stands.
    void grabWithMenu(QMenu *menu, const QString &file)
    {
        // A popup menu is a window of its own and is missing from the picture of the list's
        // window. It is therefore drawn on top, moved by the difference between its place on the
        // screen and the window's upper left corner. The menu must have been popped up before, or
        // its position means nothing.
        QCoreApplication::processEvents();
        QImage shot = window->grab().toImage();
        QPainter painter(&shot);
        painter.drawPixmap(menu->pos() - window->mapToGlobal(QPoint(0, 0)), menu->grab());
        // The painter has to be finished before the image is saved, because painting may otherwise
        // not be complete in it.
        painter.end();
        EXPECT_TRUE(shot.save(QCoreApplication::applicationDirPath() + u'/' + file));
    }

    // Answers questions from a queue and records what was asked or told. A test queues its answer
    // before the command that asks, and compares the number of records before and after to see
    // whether anything was said.
    std::shared_ptr<tavrel::foundation::QzScriptedAlertPresenter> alerts;
    // The list holds the address of this object, not a copy of its state, so a test can press or
    // release a key after open(). As a member of the fixture it outlives the list, which TearDown
    // deletes.
    HeldModifierKeys keys;
    // The list's presenter when not the scripted one.
    std::shared_ptr<tavrel::foundation::QzAlertPresenter> presenter;
    // Records the files, addresses, mails and revealed paths the list asks for, which lets the
    // tests check them without starting another program.
    std::shared_ptr<RecordingDocumentOpening> opening = std::make_shared<RecordingDocumentOpening>();
    std::optional<QString> exportTo;
    // What the formatted form was asked for; it stands in for the export's
    // writer (the started program's tests print through the real one).
    struct FormattedRequest
    {
        QStringList titles;
        // Arrives in points although the printer is set up in millimetres.
        QSizeF paper;
        bool duplex = false;
        QString path;
    };
    QList<FormattedRequest> formattedRequests;
    std::optional<QString> formattedError;
    // A5 in millimetres. At 72 points to 25.4 mm the width of 148 becomes about 419.5 points and
    // the height of 210 about 595.3, the figures the formatted print is checked against.
    QSize printerPaperMillimetres{148, 210};
    QString name;
    QString root;
    std::unique_ptr<importtest::ImportInstallation> installation;
    tavrel::foundation::QzUserDefaults *defaults = nullptr;
    std::unique_ptr<QWidget> window;
    // Belongs to the window's widget tree, yet TearDown deletes it itself, ahead of the window. It
    // stays null until open() has run.
    KVDocumentListViewController *list = nullptr;
};

} // namespace

// Of 40 documents those at indexes 0, 3, up to 39 carry the word, which makes 14. Both the array
// controller and the view's model are checked, since the first could be narrowed while the rows on
// screen stay. Clearing the text has to bring back all 40.
TEST_F(DocumentListTest, ListsTheNodesDocumentsAndNarrowsThemByTheSearchText)
{
    addDocuments(40);
    open();
    EXPECT_EQ(list->arrayController()->arrangedObjects().size(), 40);
    EXPECT_EQ(list->itemView()->model()->rowCount(), 40);
    search(QStringLiteral("zählerstand"));
    QStringList shown = listedTitles();
    shown.sort();
    EXPECT_EQ(shown, storeTitles(model::Predicate::format(QStringLiteral("content CONTAINS[cd] %@"), {QStringLiteral("Zählerstand")})));
    EXPECT_EQ(list->itemView()->model()->rowCount(), shown.size());
    search(QString());
    EXPECT_EQ(list->itemView()->model()->rowCount(), 40);
}

// Each window's list searches what its own window's field holds: the
// announcement of one window's search text leaves the other window's list
// as it was.
TEST_F(DocumentListTest, AnotherWindowsSearchLeavesTheListAsItIs)
{
    addDocuments(10);
    open();
    // This window lives on the stack and takes its list with it at the end of the test, before
    // TearDown closes the library. Both lists share the session and the defaults, while each has a
    // list state of its own, which is checked before the search.
    QWidget other;
    auto *layout = new QVBoxLayout(&other);
    DocumentListEnvironment environment;
    environment.defaults = defaults;
    environment.keys = &keys;
    environment.alerts = alerts;
    auto *second = new KVDocumentListViewController(library().session(), std::move(environment));
    second->didFinishInit();
    layout->addWidget(second);
    other.show();
    second->showNode(allNode());
    QCoreApplication::processEvents();
    ASSERT_EQ(second->arrayController()->arrangedObjects().size(), 10);
    ASSERT_NE(&second->listState(), &list->listState());

    // Sets the state alone and leaves out the announcement that search() posts, so the first list
    // has to follow its own state. The events run once more after it has narrowed, which gives a
    // change that wrongly reached the second list time to show.
    list->listState().setSearchString(QStringLiteral("Rechnung 1003"));
    ASSERT_TRUE(testsupport::spinUntil([&] { return list->arrayController()->arrangedObjects().size() == 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(second->arrayController()->arrangedObjects().size(), 10);
    EXPECT_EQ(second->listState().searchString(), QString());
    // Ends the second list's work explicitly while the library, the defaults and the keys it was
    // given still exist.
    second->performDeinit();
}

// The search first narrows the list to one document, which is then selected. The new node lists
// the same ten documents, so seeing ten again shows that the search was dropped as a filter and
// not merely wiped from the field.
TEST_F(DocumentListTest, AnotherNodeEmptiesTheSearchTextAndTheSelection)
{
    addDocuments(10);
    open();
    search(QStringLiteral("Rechnung 1003"));
    select({QStringLiteral("Rechnung 1003")});
    list->showNode(anotherNode());
    EXPECT_EQ(list->listState().searchString(), QString());
    EXPECT_TRUE(list->arrayController()->selectedObjects().isEmpty());
    EXPECT_EQ(list->arrayController()->arrangedObjects().size(), 10);
}

// Showing a node arranges the list once, under the node's filter, whatever
// was shown before: a large list's arrangement is read from the store, and
// every arrangement the list announces is drawn again.
TEST_F(DocumentListTest, ShowingANodeArrangesTheListOnceUnderItsFilter)
{
    const QStringList uids = addDocuments(8);
    const auto moc = library().moc();
    for (const int archived : {1, 6})
        model::DocumentSchema::qzGetRecord(moc.get(), uids[archived])->setArchived(true);
    ASSERT_TRUE(moc->qzSaveAndHandleError());
    open();
    auto trash = std::make_shared<tavrel::sidebar::KVTreeObject>(QStringLiteral("Trash"));
    trash->setUid(QStringLiteral("trash"));
    trash->setPredicate(model::Predicate::format(QStringLiteral("archived == TRUE")));
    // One change of node: the text searched for before it, the node shown, and the titles expected
    // then. An empty list of titles stands for the six documents that are not archived.
    struct Step
    {
        const char *search;
        tavrel::sidebar::TreeNodePtr node;
        QStringList listed;
    };
    // The order matters, as each step starts from what the one before left. The steps go from all
    // documents to the trash, back after a search that matches nothing in the trash, to the same
    // node once more, and to the trash again after a search for an archived document that the node
    // of all documents does not list.
    const Step steps[] = {
        {"", trash, {QStringLiteral("Rechnung 1001"), QStringLiteral("Rechnung 1006")}},
        {"Rechnung 1003", allNode(), {}},
        {"", allNode(), {}},
        {"Rechnung 1006", trash, {QStringLiteral("Rechnung 1001"), QStringLiteral("Rechnung 1006")}},
    };
    QStringList active;
    for (int i = 0; i < 8; ++i)
        if (i != 1 && i != 6)
            active << QStringLiteral("Rechnung %1").arg(1000 + i);
    for (const Step &step : steps) {
        SCOPED_TRACE(step.node->uid().toStdString() + " after the search '" + step.search + "'");
        // Without a text no search is made at all, because even an empty one could arrange the
        // list and blur the starting point of the step.
        if (*step.search)
            search(QString::fromLatin1(step.search));
        // The spy is created after the search, so it counts just the arrangements that showNode
        // causes. Two would mean that the list was first arranged under a leftover search or
        // filter.
        QSignalSpy arranged(list->arrayController(), &KVDocumentArrayController::arrangedObjectsChanged);
        list->showNode(step.node);
        EXPECT_EQ(arranged.count(), 1);
        QStringList titles = listedTitles();
        titles.sort();
        EXPECT_EQ(titles, step.listed.isEmpty() ? active : step.listed);
        EXPECT_EQ(list->listState().searchString(), QString());
    }
}

// A document that even the node of all documents cannot list (an archived
// one) makes the sidebar switch once, and the request ends there.
TEST_F(DocumentListTest, SelectingAnUnlistableDocumentAsksTheSidebarOnce)
{
    const QStringList uids = addDocuments(3);
    const auto moc = library().moc();
    model::DocumentSchema::qzGetRecord(moc.get(), uids[1])->setArchived(true);
    ASSERT_TRUE(moc->qzSaveAndHandleError());
    open();
    list->setVisible(true);
    int switches = 0;
    tavrel::foundation::QzNotificationCenter &center = tavrel::foundation::QzNotificationCenter::defaultCenter();
    // Stands where the sidebar would listen and counts the requests for the node of all documents.
    // It shows no node in answer, so a list that kept on asking would go on counting.
    const auto token = center.addObserver(tavrel::foundation::qz_shouldSelectTreeNode, tavrel::foundation::QzNotificationQueue::main,
                                          [&](const tavrel::foundation::QzNotification &n) {
                                              if (n.object.toString() == u"all")
                                                  ++switches;
                                          });
    center.post(tavrel::foundation::qz_shouldSelectDocumentByUID, uids[1]);
    // A repeated request would arrive through the event loop and not within the post itself. Fifty
    // rounds give it room to appear before the count is checked.
    for (int i = 0; i < 50; ++i)
        QCoreApplication::processEvents();
    // The observer captures local variables by reference and has to be removed before they go out
    // of scope.
    center.removeObserver(token);
    EXPECT_EQ(switches, 1);
    // A listed one is selected at once.
    center.post(tavrel::foundation::qz_shouldSelectDocumentByUID, uids[2]);
    ASSERT_TRUE(testsupport::spinUntil([&] { return list->arrayController()->selectedObjects().size() == 1; }, 5000));
    EXPECT_EQ(list->arrayController()->selectedObjects().first()->uid(), uids[2]);
}

namespace {

// The same node again is the sidebar's tree built anew underneath the user
// (a new import batch widened "Recent Imports", another installation renamed
// a contact): the search text and the selection stay.
TEST_F(DocumentListTest, TheSameNodeBuiltAnewKeepsTheSearchTextAndTheSelection)
{
    // All ten titles contain "Rechnung", so the search hides nothing and the selected row stays
    // listed. allNode() makes a new object with the same uid, so the list has to recognise the
    // node by more than its address.
    addDocuments(10);
    open();
    search(QStringLiteral("Rechnung"));
    select({QStringLiteral("Rechnung 1003")});
    list->showNode(allNode());
    EXPECT_EQ(list->listState().searchString(), QStringLiteral("Rechnung"));
    ASSERT_EQ(list->arrayController()->selectedObjects().size(), 1);
    EXPECT_EQ(list->arrayController()->selectedObjects().first()->title(), QStringLiteral("Rechnung 1003"));
}

// One key held while a node is chosen, and whether the search text survives. The command flag is
// the one the instance "control" sets.
struct HeldKeyRow
{
    const char *name;
    bool option, command, shift;
    bool keepsSearch;
};
// GoogleTest prints a failing parameter with this operator. Without it the message would show the
// bytes of the structure, pointers included. The other row types below have theirs for the same
// reason.
std::ostream &operator<<(std::ostream &os, const HeldKeyRow &row) { return os << row.name; }
class NodeChoiceKeys : public DocumentListTest, public ::testing::WithParamInterface<HeldKeyRow> {};

} // namespace

// Choosing a node with Option, Control or Shift held keeps the search text;
// the selection is emptied either way.
TEST_P(NodeChoiceKeys, KeepTheSearchTextOnlyWhenHeld)
{
    addDocuments(6);
    open();
    search(QStringLiteral("Rechnung"));
    select({QStringLiteral("Rechnung 1002")});
    // Set after open(), which works because the list asks the shared key object at the moment the
    // node is chosen. The search and the selection are made before, with no key held.
    keys.optionHeld = GetParam().option;
    keys.commandHeld = GetParam().command;
    keys.shiftHeld = GetParam().shift;
    list->showNode(anotherNode());
    EXPECT_EQ(list->listState().searchString(), GetParam().keepsSearch ? QStringLiteral("Rechnung") : QString());
    EXPECT_TRUE(list->arrayController()->selectedObjects().isEmpty());
}

// The last argument names each instance after its row. GoogleTest allows letters, digits and
// underscores in such names and wants them unique, so the name of a new row has to keep to that.
INSTANTIATE_TEST_SUITE_P(Keys, NodeChoiceKeys,
                         ::testing::Values(HeldKeyRow{"none", false, false, false, false},
                                           HeldKeyRow{"option", true, false, false, true},
                                           HeldKeyRow{"control", false, true, false, true},
                                           HeldKeyRow{"shift", false, false, true, true}),
                         [](const auto &info) { return std::string(info.param.name); });

namespace {

// What the menu should say about one action. An absent value for hidden means that the validation
// takes no position on visibility, which is not the same as an explicit false: "doMergeDocuments:"
// expects false, "copy:" expects no value.
struct ValidationRow
{
    const char *action;
    bool enabled;
    std::optional<bool> hidden;
};
std::ostream &operator<<(std::ostream &os, const ValidationRow &row) { return os << row.action; }
class EmptySelectionValidation : public DocumentListTest, public ::testing::WithParamInterface<ValidationRow> {};

} // namespace

// With nothing selected the document commands are off, the trash command
// is hidden and the put-back commands hidden but enabled; print, export and
// sorting stay on.
TEST_P(EmptySelectionValidation, FollowsTheRulesOfTheMenu)
{
    addDocuments(3);
    open();
    const KVDocumentListViewController::MenuValidation v = list->validateMenuAction(QString::fromLatin1(GetParam().action));
    EXPECT_EQ(v.enabled, GetParam().enabled);
    EXPECT_EQ(v.hidden, GetParam().hidden);
}

// The two put-back rows expect enabled and hidden together, so a check of the enabled flag alone
// would not tell that they are out of the menu while nothing is selected.
INSTANTIATE_TEST_SUITE_P(Actions, EmptySelectionValidation,
                         ::testing::Values(ValidationRow{"copy:", false, {}}, ValidationRow{"doDuplicateEntry:", false, {}},
                                           ValidationRow{"doFlag:", false, {}}, ValidationRow{"doConfirm:", false, {}},
                                           ValidationRow{"doMenuOpenFiles:", false, {}},
                                           ValidationRow{"doTrash:", false, true},
                                           ValidationRow{"doTrashRestore:", true, true},
                                           ValidationRow{"doTrashDeletePermanently:", true, true},
                                           ValidationRow{"doMergeDocuments:", false, false},
                                           ValidationRow{"doConfirmAndPaid:", false, true},
                                           ValidationRow{"doPrint:", true, {}}, ValidationRow{"doExportPDF:", true, {}},
                                           ValidationRow{"doPrintFormatted:", true, {}},
                                           ValidationRow{"doMenuShowOriginalSourceFiles:", false, {}},
                                           ValidationRow{"doSortByDate:", true, {}}, ValidationRow{"doShowDashboard:", false, {}}),
                         [](const auto &info) {
                             // The colon that ends an action's name is not allowed in a test name,
                             // so it is taken out: "doTrash:" becomes "doTrash".
                             std::string name = info.param.action;
                             name.erase(std::remove(name.begin(), name.end(), ':'), name.end());
                             return name;
                         });

namespace {

// The item is found by its English text in the Features menu, and storeFormat is the predicate
// whose answer from the store the list has to match.
struct FeatureRow
{
    const char *name;
    const char *item;
    const char *storeFormat;
};
std::ostream &operator<<(std::ostream &os, const FeatureRow &row) { return os << row.name; }
class FeatureFilter : public DocumentListTest, public ::testing::WithParamInterface<FeatureRow> {};

} // namespace

// Each item of the Features menu narrows the list to what the store holds for it.
TEST_P(FeatureFilter, NarrowsTheListToTheStoresAnswer)
{
    // With 30 documents the rows have different answers: 6 starred and 24 not, 22 confirmed and 8
    // not, and all 30 unpaid, as none has a payment date. The store is asked without a condition
    // on the archived flag, which fits because none of these documents is archived.
    addDocuments(30);
    open();
    KVFilterButton *features = list->filterViewController()->buttonAmount();
    QAction *chosen = nullptr;
    for (QAction *item : features->items())
        if (item->text() == QString::fromLatin1(GetParam().item))
            chosen = item;
    ASSERT_TRUE(chosen);
    // Calls the button's own handler with the item, without opening the menu. The Period test goes
    // through real mouse clicks instead.
    features->doSetValue(chosen);
    QCoreApplication::processEvents();
    QStringList shown = listedTitles();
    shown.sort();
    EXPECT_EQ(shown, storeTitles(model::Predicate::format(QString::fromLatin1(GetParam().storeFormat))));
    // A chosen filter shows on the button itself: it is checked, and its text still ends with the
    // small triangle that marks a menu.
    EXPECT_TRUE(features->isChecked());
    EXPECT_TRUE(features->text().endsWith(QStringLiteral(" \u25BE")));
}

INSTANTIATE_TEST_SUITE_P(Items, FeatureFilter,
                         ::testing::Values(FeatureRow{"starred", "Starred", "star == TRUE"},
                                           FeatureRow{"notStarred", "Not Starred", "star <> TRUE"},
                                           FeatureRow{"confirmed", "Confirmed", "confirmed == TRUE"},
                                           FeatureRow{"notConfirmed", "Not Confirmed", "confirmed <> TRUE"},
                                           FeatureRow{"notPaid", "Not Paid", "paymentDate == nil AND doctype == nil"}),
                         [](const auto &info) { return std::string(info.param.name); });

// Follows two documents through their whole life. Indexes 0 and 4 are the ones of eight that
// addDocuments leaves unconfirmed, so the confirm command is on at first and goes off once both
// are confirmed. The selection survives that step, and the trash command then works on the same
// two.
TEST_F(DocumentListTest, ConfirmTrashRestoreAndDeleteForGoodReachTheStore)
{
    const QStringList uids = addDocuments(8);
    open();
    select({QStringLiteral("Rechnung 1000"), QStringLiteral("Rechnung 1004")});
    ASSERT_TRUE(list->validateMenuAction(QStringLiteral("doConfirm:")).enabled);
    list->performMenuAction(QStringLiteral("doConfirm:"));
    EXPECT_EQ(stored(uids[0], QStringLiteral("confirmed")), QStringLiteral("true"));
    EXPECT_EQ(stored(uids[4], QStringLiteral("confirmed")), QStringLiteral("true"));
    EXPECT_FALSE(list->validateMenuAction(QStringLiteral("doConfirm:")).enabled);

    list->performMenuAction(QStringLiteral("doTrash:"));
    EXPECT_EQ(stored(uids[0], QStringLiteral("archived")), QStringLiteral("true"));
    // The node of all documents lists no archived ones.
    EXPECT_TRUE(testsupport::spinUntil([&] { return list->arrayController()->arrangedObjects().size() == 6; }, 5000));

    auto trash = std::make_shared<tavrel::sidebar::KVTreeObject>(QStringLiteral("Trash"));
    trash->setUid(QStringLiteral("trash"));
    trash->setPredicate(model::Predicate::format(QStringLiteral("archived == TRUE")));
    list->showNode(trash);
    ASSERT_EQ(list->arrayController()->arrangedObjects().size(), 2);
    select({QStringLiteral("Rechnung 1004")});
    // Counts an absent value as hidden, so the check passes only when the list says outright that
    // the command is to be seen.
    EXPECT_FALSE(list->validateMenuAction(QStringLiteral("doTrashRestore:")).hidden.value_or(true));
    list->performMenuAction(QStringLiteral("doTrashRestore:"));
    // Compared with "true" and not with "false", because a restored document may have the flag set
    // to false or have none.
    EXPECT_NE(stored(uids[4], QStringLiteral("archived")), QStringLiteral("true"));

    // The restored document leaves the trash node some time after the command, so the test waits
    // for the single row before it selects the one that remains.
    ASSERT_TRUE(testsupport::spinUntil([&] { return list->arrayController()->arrangedObjects().size() == 1; }, 5000));
    select({QStringLiteral("Rechnung 1000")});
    // Asked first; "no" keeps it.
    alerts->queueAnswer(false);
    list->performMenuAction(QStringLiteral("doTrashDeletePermanently:"));
    EXPECT_TRUE(stored(uids[0], QStringLiteral("uid")).has_value());
    alerts->queueAnswer(true);
    list->performMenuAction(QStringLiteral("doTrashDeletePermanently:"));
    // Two outcomes count as deleted: the document can no longer be read from the store, or it is
    // still there and marked as deleted.
    EXPECT_TRUE(testsupport::spinUntil([&] { return !stored(uids[0], QStringLiteral("title")).has_value()
                                                    || stored(uids[0], QStringLiteral("deleted_")) == QStringLiteral("true"); }, 5000));
}

// The merge goes into the document of the row the menu was opened on, as
// it was then: a re-sort while the menu is up does not change it, and the
// question names it.
TEST_F(DocumentListTest, MergeGoesIntoTheDocumentTheMenuWasOpenedOn)
{
    // The four documents stand newest first as 1003, 1002, 1001, 1000, so the menu is opened on
    // row 1. After the order is turned round, row 1 holds 1001. A merge that looked the row up
    // again when triggered would take the wrong document as its target.
    const QStringList uids = addDocuments(4, true);
    open();
    select({QStringLiteral("Rechnung 1001"), QStringLiteral("Rechnung 1002")});
    const int row = rowOf(QStringLiteral("Rechnung 1002"));
    ASSERT_GE(row, 0);
    std::unique_ptr<QMenu> menu = menuOnRow(row);
    ASSERT_TRUE(menu);
    // The menu's actions carry the name of their command as object name, so they can be found
    // whatever language the texts are in.
    QAction *merge = menu->findChild<QAction *>(QStringLiteral("doMergeDocuments:"));
    ASSERT_TRUE(merge);
    EXPECT_TRUE(merge->isEnabled());
    // The other way round: the row now holds another document.
    list->commands()->setSortAscending(!list->commands()->sortAscending());
    ASSERT_NE(list->arrayController()->arrangedObjects().at(row)->title(), QStringLiteral("Rechnung 1002"));
    alerts->queueAnswer(true);
    merge->trigger();
    ASSERT_FALSE(alerts->records().empty());
    EXPECT_TRUE(alerts->records().back().message.contains(QStringLiteral("Rechnung 1002"))) << alerts->records().back().message.toStdString();
    // The document merged into the other ends up archived, and the target does not. The merge
    // finishes later than the trigger, hence the generous wait.
    EXPECT_TRUE(testsupport::spinUntil([&] { return stored(uids[1], QStringLiteral("archived")) == QStringLiteral("true"); }, 30000));
    EXPECT_NE(stored(uids[2], QStringLiteral("archived")), QStringLiteral("true"));
}

// The result is checked through the text pdftotext extracts, so a page has to reach the file as
// text and not as a mere picture. "Rechnung 1001" is left out of the selection to show that just
// the chosen documents are taken.
TEST_F(DocumentListTest, PrintsAndExportsTheSelectionAsOnePdfWithItsText)
{
    addDocuments(3, true);
    open();
    select({QStringLiteral("Rechnung 1000"), QStringLiteral("Rechnung 1002")});
    QTemporaryDir folder;
    for (const char *action : {"doPrint:", "doExportPDF:"}) {
        // A file of its own for each command: "doPrint:" gives "doPrint.pdf". With a shared name
        // the second round could pass on what the first one left behind.
        exportTo = folder.filePath(QString::fromLatin1(action).remove(QLatin1Char(':')) + QStringLiteral(".pdf"));
        list->performMenuAction(QString::fromLatin1(action));
        QProcess text;
        text.start(QStringLiteral("pdftotext"), {*exportTo, QStringLiteral("-")});
        // Also false when the program could not be started, hence the hint about the package.
        ASSERT_TRUE(text.waitForFinished(30000)) << "pdftotext is needed (package poppler-utils)";
        const QString out = QString::fromUtf8(text.readAllStandardOutput());
        EXPECT_TRUE(out.contains(QStringLiteral("Page of Rechnung 1000"))) << action << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("Page of Rechnung 1002"))) << action;
        EXPECT_FALSE(out.contains(QStringLiteral("Page of Rechnung 1001"))) << action;
    }
    // For duplex each document starts on a sheet of its own: a blank page
    // follows the first (one page) and none follows the last.
    exportTo = folder.filePath(QStringLiteral("duplex.pdf"));
    // Two documents of one page each give 1 + 1 blank + 1 = 3 pages. Two pages would mean that the
    // blank one is missing, and four that one was also put after the last document.
    list->performMenuAction(QStringLiteral("doPrintDuplex:"));
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {*exportTo});
    ASSERT_TRUE(info.waitForFinished(30000));
    const QString pages = QString::fromUtf8(info.readAllStandardOutput());
    EXPECT_TRUE(pages.contains(QRegularExpression(QStringLiteral("Pages:\\s+3\\b")))) << pages.toStdString();
    // A place that cannot be written is told, not taken for success.
    exportTo = folder.filePath(QStringLiteral("missing/folder/out.pdf"));
    // The folders in this path do not exist, so the file cannot be created. The command has to
    // return false and also leave a new record with the alert presenter.
    const size_t before = alerts->records().size();
    EXPECT_FALSE(list->exportJoinedPDF());
    EXPECT_GT(alerts->records().size(), before);
}

// The formatted form is drawn on the paper the print dialog chose, through a
// temporary file that is gone afterwards, also when it could not be made;
// a failure is told, and nothing is printed.
TEST_F(DocumentListTest, PrintsFormattedOnTheChosenPaperAndLeavesNoFile)
{
    addDocuments(3, true);
    open();
    select({QStringLiteral("Rechnung 1000"), QStringLiteral("Rechnung 1002")});
    QTemporaryDir folder;
    for (const bool duplex : {false, true}) {
        SCOPED_TRACE(duplex);
        exportTo = folder.filePath(duplex ? QStringLiteral("duplex.pdf") : QStringLiteral("formatted.pdf"));
        list->performMenuAction(duplex ? QStringLiteral("doPrintFormattedDuplex:") : QStringLiteral("doPrintFormatted:"));
        // The requests pile up over both rounds, so the first ends with one and the second with
        // two. An unchanged count would mean that the writer was not asked.
        ASSERT_EQ(formattedRequests.size(), duplex ? 2 : 1);
        const FormattedRequest &request = formattedRequests.last();
        EXPECT_EQ(request.duplex, duplex);
        // The documents were selected in rising order but reach the writer in the order of the
        // list, with the newest first.
        EXPECT_EQ(request.titles, (QStringList{QStringLiteral("Rechnung 1002"), QStringLiteral("Rechnung 1000")}));
        // A5 in points.
        EXPECT_NEAR(request.paper.width(), 419.5, 1.0);
        EXPECT_NEAR(request.paper.height(), 595.3, 1.0);
        EXPECT_FALSE(QFile::exists(request.path)) << "the temporary file is removed";
        QProcess text;
        text.start(QStringLiteral("pdftotext"), {*exportTo, QStringLiteral("-")});
        ASSERT_TRUE(text.waitForFinished(30000)) << "pdftotext is needed (package poppler-utils)";
        EXPECT_TRUE(QString::fromUtf8(text.readAllStandardOutput()).contains(QStringLiteral("Formatted Rechnung 1002+Rechnung 1000")));
    }
    formattedError = QStringLiteral("The disk is full.");
    exportTo = folder.filePath(QStringLiteral("failed.pdf"));
    const size_t before = alerts->records().size();
    EXPECT_FALSE(list->printDocuments(false, true));
    EXPECT_GT(alerts->records().size(), before) << "the failure is told";
    EXPECT_FALSE(QFile::exists(*exportTo)) << "nothing is printed";
    EXPECT_FALSE(QFile::exists(formattedRequests.last().path));
}

// "Show Original Source" shows the sources that are local files together
// in the file manager and leaves web addresses alone: it neither asks to
// open them nor opens them.
TEST_F(DocumentListTest, ShowingOriginalSourcesRevealsOnlyTheFilesTogether)
{
    // The sources go to the documents in order, so "Rechnung 1001" has the web address and its two
    // neighbours have files. With that one alone selected there is nothing to reveal, while
    // opening the source is still offered.
    const QStringList uids = addDocuments(3);
    const auto moc = library().moc();
    const QStringList sources{QStringLiteral("file:///srv/scans/a.pdf"), QStringLiteral("https://shop.example/invoice/1"),
                              QStringLiteral("file:///srv/scans/b.pdf")};
    for (int i = 0; i < uids.size(); ++i)
        model::DocumentSchema::qzGetRecord(moc.get(), uids[i])->setUrlString(sources[i]);
    ASSERT_TRUE(moc->qzSaveAndHandleError());
    open();
    select({QStringLiteral("Rechnung 1001")});
    EXPECT_FALSE(list->validateMenuAction(QStringLiteral("doMenuShowOriginalSourceFiles:")).enabled) << "only a web address";
    EXPECT_TRUE(list->validateMenuAction(QStringLiteral("doMenuOpenOriginalSourceFiles:")).enabled);
    select({QStringLiteral("Rechnung 1000"), QStringLiteral("Rechnung 1001"), QStringLiteral("Rechnung 1002")});
    ASSERT_TRUE(list->validateMenuAction(QStringLiteral("doMenuShowOriginalSourceFiles:")).enabled);
    // No question is expected here. The answer is queued so that a list which did ask would be
    // told yes and go on to open the address, and the recorded addresses would give it away.
    alerts->queueAnswer(true);
    const size_t before = alerts->records().size();
    // The expected result is one entry with two paths: both files are revealed in a single
    // request, not one after the other.
    list->performMenuAction(QStringLiteral("doMenuShowOriginalSourceFiles:"));
    // In the list's order: the newest first.
    EXPECT_EQ(opening->revealed(), (QList<QStringList>{{QStringLiteral("/srv/scans/b.pdf"), QStringLiteral("/srv/scans/a.pdf")}}));
    EXPECT_TRUE(opening->addresses().isEmpty());
    EXPECT_EQ(alerts->records().size(), before) << "nothing is asked";
}

namespace {

// The action to perform and the property it should leave in the store. The value "today" is a
// marker that the test replaces with the current day; the others are compared as they stand.
struct KindRow
{
    const char *name;
    const char *action;
    const char *key;
    const char *value;  // nullptr: unset
};
std::ostream &operator<<(std::ostream &os, const KindRow &row) { return os << row.name; }
class KindCommands : public DocumentListTest, public ::testing::WithParamInterface<KindRow> {};

} // namespace

// The kind commands skip a finalised (locked) document; the others are
// changed and saved.
TEST_P(KindCommands, ChangeTheUnlockedSelectedDocumentsInTheStore)
{
    const QStringList uids = addDocuments(4);
    const auto moc = library().moc();
    // "Rechnung 1001" is finalised through its confirmed flag together with the library's revision
    // setting. Its kind is set to "letter" beforehand so that a command which wrongly touched it
    // would leave a trace.
    auto *locked = model::DocumentSchema::qzGetRecord(moc.get(), uids[1]);
    locked->setConfirmed(true);
    locked->setDoctype(QStringLiteral("letter"));
    model::qzSettingsSingleton(moc.get())->setSRevisionSafetyMode(2);
    ASSERT_TRUE(moc->qzSaveAndHandleError());
    open();
    // 1000 is open, 1001 confirmed and so finalised.
    select({QStringLiteral("Rechnung 1000"), QStringLiteral("Rechnung 1001")});
    const QString action = QString::fromLatin1(GetParam().action);
    // The mixed selection keeps the command enabled: one document that may be changed is enough,
    // and the locked one is passed over when the command runs.
    ASSERT_TRUE(list->validateMenuAction(action).enabled);
    list->performMenuAction(action);
    std::optional<QString> wanted = GetParam().value ? std::optional<QString>(QString::fromLatin1(GetParam().value)) : std::nullopt;
    // The marker becomes the start of the local day, written in UTC. One hour east of UTC, 20
    // March 2026 gives "2026-03-19T23:00:00.000Z".
    if (wanted == u"today")
        wanted = QDate::currentDate().startOfDay().toUTC().toString(Qt::ISODateWithMs);
    const QString key = QString::fromLatin1(GetParam().key);
    EXPECT_EQ(stored(uids[0], key), wanted);
    if (action.startsWith(u"doMenuPaid"))
        EXPECT_TRUE(stored(uids[1], key).has_value()) << "payment is not restricted by the lock";
    else
        EXPECT_EQ(stored(uids[1], QStringLiteral("doctype")), QStringLiteral("letter")) << "the locked document keeps its kind";
}

// The "paid" row expects the first document's own date, 2 January 2025 at 10:00 UTC, as its
// payment date, whereas "paidToday" expects the current day. The row without a value asks that the
// property be unset in the store.
INSTANTIATE_TEST_SUITE_P(Actions, KindCommands,
                         ::testing::Values(KindRow{"credit", "doMenuCredit:", "credit", "true"},
                                           KindRow{"debit", "doMenuDebit:", "credit", "false"},
                                           KindRow{"creditClearsType", "doMenuCredit:", "doctype", nullptr},
                                           KindRow{"paid", "doMenuPaid:", "paymentDate", "2025-01-02T10:00:00.000Z"},
                                           KindRow{"paidToday", "doMenuPaidToday:", "paymentDate", "today"}),
                         [](const auto &info) { return std::string(info.param.name); });

// Goes through three sources of the same document: its stored PDF, the original it came from and
// its web address. The original is a shell script under a type that is no document type, and the
// address starts out as a script, so both have to be kept from being opened.
TEST_F(DocumentListTest, OpeningWritesAFreshCopyAndRevealsWhatIsNoDocument)
{
    const QStringList uids = addDocuments(2, true);
    const auto moc = library().moc();
    auto *doc = model::DocumentSchema::qzGetRecord(moc.get(), uids[0]);
    // An original whose type a mail's sender chose.
    const auto original = testsupport::offMainThread([&] {
        return library().libraryAssets()->qzAssetStoreInLibrary(QByteArray("#!/bin/sh\necho hi\n"), QStringLiteral("run.desktop"),
                                                                QStringLiteral("application/x-desktop"), {});
    });
    ASSERT_TRUE(original);
    doc->setAssetOriginal(*original);
    doc->setUrlString(QStringLiteral("javascript:alert(1)"));
    ASSERT_TRUE(moc->qzSaveAndHandleError());
    open();
    select({QStringLiteral("Rechnung 1000")});
    list->performMenuAction(QStringLiteral("doMenuOpenFiles:"));
    // The command runs twice on purpose. Both copies would have the same name, so the second one
    // needs another path, while the name still comes from the document's title.
    list->performMenuAction(QStringLiteral("doMenuOpenFiles:"));
    ASSERT_EQ(opening->files().size(), 2);
    EXPECT_NE(opening->files()[0], opening->files()[1]) << "an existing file is never used as it is";
    EXPECT_TRUE(opening->files()[0].endsWith(QStringLiteral("Rechnung 1000.pdf")));

    list->performMenuAction(QStringLiteral("doMenuOpenOriginalFiles:"));
    ASSERT_EQ(opening->revealed().size(), 1);
    EXPECT_EQ(opening->files().size(), 2) << "a type that is no document is not opened";
    // Reading with value(0) gives an empty string when nothing is there, so a wrong result ends in
    // a failed check and not in a crash.
    const QString revealed = opening->revealed()[0].value(0);
    EXPECT_TRUE(revealed.endsWith(QStringLiteral(".bin"))) << revealed.toStdString();
    // The revealed copy may not be executable for its owner, its group or others, since the user
    // could still start it from the file manager.
    EXPECT_FALSE(QFileInfo(revealed).permissions() & (QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther));

    // Nothing is queued for this call, as a refused address is reported and not asked about.
    const size_t before = alerts->records().size();
    list->performMenuAction(QStringLiteral("doMenuOpenOriginalSourceFiles:"));
    EXPECT_TRUE(opening->addresses().isEmpty());
    EXPECT_GT(alerts->records().size(), before) << "a refused address is told";

    doc->setUrlString(QStringLiteral("https://shop.example/invoice/7"));
    ASSERT_TRUE(moc->qzSaveAndHandleError());
    // The question is asked twice, first answered with no and then with yes. The address may be
    // recorded after the second answer and not before.
    alerts->queueAnswer(false);
    list->performMenuAction(QStringLiteral("doMenuOpenOriginalSourceFiles:"));
    EXPECT_TRUE(opening->addresses().isEmpty()) << "the address is shown first";
    alerts->queueAnswer(true);
    list->performMenuAction(QStringLiteral("doMenuOpenOriginalSourceFiles:"));
    EXPECT_EQ(opening->addresses(), QList<QUrl>{QUrl(QStringLiteral("https://shop.example/invoice/7"))});
}

// A title taken from an imported file's name ends in ".pdf" already; the
// copy opened from the list's menu keeps that one name.
TEST_F(DocumentListTest, OpenFromTheMenuNamesTheCopyWithoutADoubledExtension)
{
    const QStringList uids = addDocuments(2, true);
    const auto moc = library().moc();
    // The file was stored while the title was still "Rechnung 1001", so a copy named "doc-06.pdf"
    // shows that the name comes from the current title and not from the stored asset.
    model::DocumentSchema::qzGetRecord(moc.get(), uids[1])->setTitle(QStringLiteral("doc-06.pdf"));
    ASSERT_TRUE(moc->qzSaveAndHandleError());
    open();
    select({QStringLiteral("doc-06.pdf")});
    const int row = rowOf(QStringLiteral("doc-06.pdf"));
    ASSERT_GE(row, 0);
    std::unique_ptr<QMenu> menu = menuOnRow(row);
    ASSERT_TRUE(menu);
    QAction *openFile = menu->findChild<QAction *>(QStringLiteral("doMenuOpenFiles:"));
    ASSERT_TRUE(openFile);
    ASSERT_TRUE(openFile->isEnabled());
    openFile->trigger();
    ASSERT_EQ(opening->files().size(), 1);
    EXPECT_EQ(QFileInfo(opening->files()[0]).fileName(), QStringLiteral("doc-06.pdf"));
    EXPECT_TRUE(QFileInfo(opening->files()[0]).isFile());
}

// Shared as one PDF: by mail with the file attached, or copied as a file.
TEST_F(DocumentListTest, SharesTheSelectionAsOnePdf)
{
    // Two of three documents are joined. The mail is recorded and not sent, and its attachment is
    // an ordinary file that pdftotext can read.
    addDocuments(3, true);
    open();
    select({QStringLiteral("Rechnung 1000"), QStringLiteral("Rechnung 1001")});
    ASSERT_TRUE(list->shareDocuments(KVDocumentListViewController::ShareWay::mail));
    ASSERT_EQ(opening->mailed().size(), 1);
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {opening->mailed().first(), QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString out = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(out.contains(QStringLiteral("Page of Rechnung 1000")) && out.contains(QStringLiteral("Page of Rechnung 1001")))
        << out.toStdString();
    ASSERT_TRUE(list->shareDocuments(KVDocumentListViewController::ShareWay::copy));
    // The copy arrives on the clipboard as the address of a file, so the file itself has to exist
    // still after the command has returned.
    const QList<QUrl> copied = QGuiApplication::clipboard()->mimeData()->urls();
    ASSERT_EQ(copied.size(), 1);
    EXPECT_TRUE(QFileInfo::exists(copied.first().toLocalFile()));
    EXPECT_NE(copied.first().toLocalFile(), opening->mailed().first()) << "a fresh file each time";
}

// Copy puts the selected documents on the clipboard in place of what it held.
TEST_F(DocumentListTest, CopyPutsTheSelectionOnTheClipboard)
{
    addDocuments(2, true);
    open();
    EXPECT_FALSE(list->validateMenuAction(QStringLiteral("copy:")).enabled);
    // The clipboard may hold something from an earlier test, so a known text goes on it first. Its
    // disappearance shows that the old content was replaced and not added to.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    select({QStringLiteral("Rechnung 1000")});
    list->performMenuAction(QStringLiteral("copy:"));
    EXPECT_NE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->formats().isEmpty());
}

// The search field's arrow keys move through the list; an import from an
// observed folder never moves the selection, a user's batch selects its
// first document.
TEST_F(DocumentListTest, ArrowKeysAndImportsMoveTheSelection)
{
    // With nothing selected the first step down selects row 0, the next goes to row 1 and the step
    // up returns to row 0. The second step up stays there, so the movement stops at the first row
    // and does not wrap or clear the selection.
    const QStringList uids = addDocuments(5);
    open();
    list->doMoveDown();
    ASSERT_EQ(list->arrayController()->selectionIndexes(), QList<int>{0});
    list->doMoveDown();
    list->doMoveUp();
    list->doMoveUp();
    EXPECT_EQ(list->arrayController()->selectionIndexes(), QList<int>{0});

    // Both announcements name the same document, "Rechnung 1003", which stands in row 1. The
    // sessions differ in their sourceID: with one set, as for an observed folder, row 0 stays
    // selected; without one the new document is selected.
    auto watched = std::make_shared<tavrel::import::KVImportSession>(noModifierKeys());
    watched->sourceID = QStringLiteral("folder-source");
    tavrel::foundation::QzNotificationCenter &center = tavrel::foundation::QzNotificationCenter::defaultCenter();
    center.post(tavrel::foundation::qz_didImportItem, QVariant(),
                {{QStringLiteral("docUID"), uids[3]}, {QStringLiteral("session"), QVariant::fromValue(watched)}});
    QCoreApplication::processEvents();
    EXPECT_EQ(list->arrayController()->selectionIndexes(), QList<int>{0});
    auto batch = std::make_shared<tavrel::import::KVImportSession>(noModifierKeys());
    center.post(tavrel::foundation::qz_didImportItem, QVariant(),
                {{QStringLiteral("docUID"), uids[3]}, {QStringLiteral("session"), QVariant::fromValue(batch)}});
    ASSERT_TRUE(testsupport::spinUntil([&] { return list->arrayController()->selectedObjects().size() == 1
                                                    && list->arrayController()->selectedObjects().first()->uid() == uids[3]; }, 5000));
}

namespace {

// One document of a period row: its title, its date as days and months
// from today (at noon, or at midnight starting that day), and its payment
// date likewise (none when paidMonths is absent).
struct Dated
{
    const char *title;
    int days = 0;
    int months = 0;
    bool midnight = false;
    // Counts only together with paidMonths. A row that sets the days alone describes an unpaid
    // document.
    std::optional<int> paidDays = std::nullopt;
    std::optional<int> paidMonths = std::nullopt;
};

// The day that far from today; a month step lands on the same day of the
// month, or on the 15th when the row asks for the month's middle (days 99).
QDate dayFrom(const QDate &today, int days, int months)
{
    // 99 and the values from -1000 downwards are markers and not distances. With 99 the day is the
    // 15th, which exists in every month, so stepping by months cannot be cut short at a month's
    // end: in March 2026 two months back is 15 January 2026. Days of -1001 give 1 January of last
    // year, because -1000 + 1001 = 1 year is taken off.
    if (days == 99)
        return QDate(today.year(), today.month(), 15).addMonths(months);
    // The first of the year that many years back (days -1000 - n).
    if (days <= -1000)
        return QDate(today.year() - (-1000 - days), 1, 1);
    // Months are added before days. Rows that use plain days leave the months at 0, so -29 is
    // simply 29 days ago.
    return today.addMonths(months).addDays(days);
}

// An item of the Period menu (by its place among the items: 0 All, 1
// Today, 2 Yesterday, 3 "30 days", 4 "90 days", 5 "12 months", 6 to 9 the
// months newest first, 10 to 13 the quarters, 14 to 16 the years) chosen
// over these documents: the ones the list then shows.
struct PeriodRow
{
    const char *name;
    int item;
    // The library's setting that lets the months, quarters and years go by the payment date; the
    // test writes it before the list is opened.
    bool paymentDateSignificant;
    QList<Dated> documents;
    QStringList listed;
};
std::ostream &operator<<(std::ostream &os, const PeriodRow &row) { return os << row.name; }

class PeriodFilter : public DocumentListTest, public ::testing::WithParamInterface<PeriodRow>
{
};

// As the user chooses: the button pressed, the item clicked in its menu.
void choose(KVFilterButton *button, QAction *item)
{
    // The click is queued before the button is pressed, because a press that opens a menu with an
    // event loop of its own does not return until the menu is closed. The timer then fires inside
    // that loop, with the menu on screen and its items laid out. The button as context drops the
    // click should the button be gone.
    QTimer::singleShot(0, button, [button, item] {
        QMenu *menu = button->filterMenu();
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    });
    QTest::mousePress(button, Qt::LeftButton);
    QTest::mouseRelease(button, Qt::LeftButton);
    QCoreApplication::processEvents();
}

} // namespace

TEST_P(PeriodFilter, ListsTheDocumentsOfThePeriod)
{
    const PeriodRow &row = GetParam();
    const QDate today = QDate::currentDate();
    const auto moc = library().moc();
    library().settingsShare()->setSPaymentDateSignificant(row.paymentDateSignificant);
    // The times are local, because the menu's periods are days and months of the user's calendar.
    // Noon keeps a document well away from the edges of its day, and midnight tests whether the
    // start of the day belongs to it.
    const auto at = [&](int days, int months, bool midnight) {
        return QDateTime(dayFrom(today, days, months), midnight ? QTime(0, 0) : QTime(12, 0));
    };
    for (const Dated &dated : row.documents) {
        auto *doc = model::DocumentSchema::qzInsert(moc.get(), QString(), QString::fromLatin1(dated.title));
        doc->setDate(at(dated.days, dated.months, dated.midnight));
        if (dated.paidMonths)
            doc->setPaymentDate(at(dated.paidDays.value_or(0), *dated.paidMonths, false));
    }
    ASSERT_TRUE(moc->qzSaveAndHandleError());
    open();
    KVFilterButton *period = list->filterViewController()->buttonPeriod();
    const QList<QAction *> items = period->items();
    // One "All", five periods counted by days and months, four months, four quarters and three
    // years make 17. The rows address the items by position, so adding or moving an item shifts
    // the meaning of their numbers.
    ASSERT_EQ(items.size(), 17);
    for (int back = 0; back < 3; ++back)
        EXPECT_EQ(items[14 + back]->text(), QString::number(today.year() - back));
    // The list's order is not at issue here, so both sides are sorted before they are compared.
    choose(period, items[row.item]);
    QStringList shown = listedTitles();
    shown.sort();
    QStringList expected = row.listed;
    expected.sort();
    EXPECT_EQ(shown, expected) << items[row.item]->text().toStdString();
    EXPECT_TRUE(period->isChecked());
}

// The quarter rows reckon from the month within the quarter. In May (5 - 1) % 3 is 1, so
// "quarterBefore" goes back 2 months to March, the last month of the quarter before, and
// "fourBack" goes 4 months to January, its first. In January the steps are 1 and 3 and lead to
// December and October. Both documents therefore fall in the previous quarter whatever the day of
// the run.
INSTANTIATE_TEST_SUITE_P(
    Items, PeriodFilter,
    ::testing::Values(
        PeriodRow{"today", 1, false, {{"today", 0}, {"yesterday", -1}, {"tomorrow", 1}}, {"today"}},
        PeriodRow{"todayFromMidnight", 1, false, {{"today", 0, 0, true}, {"yesterday", -1, 0, false}}, {"today"}},
        PeriodRow{"yesterday", 2, false, {{"today", 0}, {"yesterday", -1}, {"twoDaysAgo", -2}}, {"yesterday"}},
        PeriodRow{"thirtyDaysWithoutAnEnd", 3, false, {{"days29", -29}, {"days31", -31}, {"nextMonth", 40}}, {"days29", "nextMonth"}},
        PeriodRow{"ninetyDays", 4, false, {{"days89", -89}, {"days91", -91}}, {"days89"}},
        PeriodRow{"twelveMonths", 5, false, {{"days360", -360}, {"days370", -370}}, {"days360"}},
        PeriodRow{"thisMonth", 6, false, {{"thisMonth", 99, 0}, {"lastMonth", 99, -1}, {"nextMonth", 99, 1}}, {"thisMonth"}},
        PeriodRow{"fourthMonthBack", 9, false, {{"threeBack", 99, -3}, {"fourBack", 99, -4}, {"twoBack", 99, -2}}, {"threeBack"}},
        PeriodRow{"thisQuarter", 10, false,
                  {{"thisMonth", 99, 0}, {"fourBack", 99, -((QDate::currentDate().month() - 1) % 3) - 3}}, {"thisMonth"}},
        PeriodRow{"quarterBefore", 11, false,
                  {{"thisMonth", 99, 0}, {"quarterBefore", 99, -((QDate::currentDate().month() - 1) % 3) - 1}},
                  {"quarterBefore"}},
        PeriodRow{"yearStartsAtItsMidnight", 15, false, {{"newYear", -1000, 0, true}, {"lastYear", -1001, 0, false}}, {"lastYear"}},
        PeriodRow{"thisYear", 14, false, {{"newYear", -1000, 0, true}, {"lastYear", -1001, 0, false}}, {"newYear"}},
        // Paid in the month: the months, quarters and years go by the
        // payment date when it is significant; an unpaid document is in none.
        PeriodRow{"monthByPaymentDate", 6, true,
                  {{"datedNowPaidBefore", 99, 0, false, 99, -2}, {"datedBeforePaidNow", 99, -2, false, 99, 0}, {"unpaid", 99, 0}},
                  {"datedBeforePaidNow"}},
        PeriodRow{"todayStillByDate", 1, true, {{"datedToday", 0}, {"paidToday", -3, 0, false, 0, 0}}, {"datedToday"}}),
    [](const auto &info) { return std::string(info.param.name); });

// The record menus: every live category, contact and tag with a title, in
// case-insensitive order, archived ones too; choosing one lists its documents.
TEST_F(DocumentListTest, TheRecordMenusListLiveRecordsAndFilterByThem)
{
    const auto moc = library().moc();
    // The five records cover a mixed-case pair, an archived one, a deleted one and one without a
    // title. The last two must not appear in the menu.
    for (const auto &[title, archived, deleted] : {std::tuple{"b-office", false, false}, std::tuple{"A-travel", false, false},
                                                   std::tuple{"Zold", true, false}, std::tuple{"Gone", false, true},
                                                   std::tuple{"", false, false}}) {
        auto *category = model::CategorySchema::qzInsert(moc.get(), QString(), QString::fromLatin1(title));
        category->setArchived(archived);
        category->setDeleted_(deleted);
    }
    auto *office = model::DocumentSchema::qzInsert(moc.get(), QString(), QStringLiteral("Chairs"));
    tavrel::model::qzAssignCategoryWithTitle(*office, QStringLiteral("b-office"));
    tavrel::model::qzSetTags(*office, {QStringLiteral("furniture")});
    auto *travel = model::DocumentSchema::qzInsert(moc.get(), QString(), QStringLiteral("Train"));
    tavrel::model::qzAssignCategoryWithTitle(*travel, QStringLiteral("A-travel"));
    // The tag once set and then taken back: its uid stays in the text, as false.
    tavrel::model::qzSetTags(*travel, {QStringLiteral("furniture")});
    const QString tagUid = tavrel::model::qzTags(*travel).value(0)->uid();
    // The text written is {"<uid>":false}, so the document still mentions the tag. A filter that
    // merely looked for the uid in the text would list "Train" as well.
    travel->setTagsJson(QStringLiteral("{\"%1\":false}").arg(tagUid));
    model::DocumentSchema::qzInsert(moc.get(), QString(), QStringLiteral("Loose"));
    ASSERT_TRUE(moc->qzSaveAndHandleError());
    open();

    KVFilterButton *category = list->filterViewController()->buttonCategory();
    QStringList titles;
    for (QAction *item : category->items())
        titles << item->text();
    // Ordered without regard to case, "b-office" comes before "Zold". An order by character codes
    // would put it last, since lower-case letters follow the upper-case ones.
    EXPECT_EQ(titles, (QStringList{QStringLiteral("All"), QStringLiteral("A-travel"), QStringLiteral("b-office"), QStringLiteral("Zold")}));
    choose(category, category->items().value(2));
    EXPECT_EQ(listedTitles(), QStringList{QStringLiteral("Chairs")});
    // Item 0 takes the filter away again. All three documents are back, among them "Loose", which
    // has no category.
    choose(category, category->items().value(0));
    EXPECT_EQ(listedTitles().size(), 3);

    KVFilterButton *tag = list->filterViewController()->buttonTag();
    // "All" and one tag: giving both documents the title "furniture" led to one shared record and
    // not to two.
    ASSERT_EQ(tag->items().size(), 2);
    choose(tag, tag->items().value(1));
    EXPECT_EQ(listedTitles(), QStringList{QStringLiteral("Chairs")}) << "a tag taken back is no match";
}

// Any part may choose a filter by its predicate, also in a hidden button.
TEST_F(DocumentListTest, AFilterIsChosenByItsPredicate)
{
    addDocuments(10);
    open();
    const model::Predicate starred = model::Predicate::format(QStringLiteral("star == TRUE"));
    tavrel::foundation::QzNotificationCenter::defaultCenter().post(tavrel::foundation::qz_shouldSelectFilter,
                                                                  QVariant::fromValue(starred));
    // The announcement names no button or item. The filter bar has to find the item whose
    // predicate equals the one posted, and it does so after the post has returned.
    ASSERT_TRUE(testsupport::spinUntil([&] { return list->filterViewController()->predicate().has_value(); }, 5000));
    QStringList shown = listedTitles();
    shown.sort();
    EXPECT_EQ(shown, storeTitles(starred));
    // Something that is not a predicate chooses nothing.
    tavrel::foundation::QzNotificationCenter::defaultCenter().post(tavrel::foundation::qz_shouldSelectFilter, QStringLiteral("star"));
    QCoreApplication::processEvents();
    // The earlier filter is still in force, so an unusable value neither chooses a filter nor
    // clears the one chosen before.
    EXPECT_TRUE(list->filterViewController()->predicate().has_value());
}

// The table keeps its columns and its order under its own keys, and comes
// back with them.
TEST_F(DocumentListTest, TheTableKeepsItsColumnsAndOrderAcrossOpenings)
{
    addDocuments(6);
    // A stored configuration with flaws in it: the id "gone" belongs to no column, and the width
    // of the date column is a word. The unknown entry is passed over and the date column still
    // takes its place and its hidden state.
    defaults->setValue(KVDocumentTableViewController::columnConfigKey,
                       QVariantList{QVariantMap{{QStringLiteral("id"), QStringLiteral("title")}, {QStringLiteral("width"), 300.0}},
                                    QVariantMap{{QStringLiteral("id"), QStringLiteral("gone")}},
                                    QVariantMap{{QStringLiteral("id"), QStringLiteral("date")}, {QStringLiteral("width"), QStringLiteral("wide")},
                                                {QStringLiteral("hidden"), true}}});
    defaults->setValue(KVDocumentTableViewController::sortConfigKey,
                       QVariantList{QVariantMap{{QStringLiteral("key"), QStringLiteral("title")}, {QStringLiteral("ascending"), true}}});
    open(true);
    auto *table = static_cast<QTableView *>(list->itemView());
    QHeaderView *header = table->horizontalHeader();
    EXPECT_EQ(header->logicalIndex(0), 2);  // title first
    EXPECT_EQ(header->sectionSize(2), 300);
    EXPECT_EQ(header->logicalIndex(2), 0);  // date kept its place after the missing column
    EXPECT_TRUE(header->isSectionHidden(0));
    // Rising titles put "Rechnung 1000" first. With the newest first it would be "Rechnung 1005",
    // so the stored order was applied when the table opened.
    EXPECT_EQ(listedTitles().first(), QStringLiteral("Rechnung 1000"));
    EXPECT_EQ(list->arrayController()->sortDescriptors().first().key, QStringLiteral("title"));
    // The user sorts by the amount: stored for the next time.
    header->setSortIndicator(4, Qt::DescendingOrder);
    // Read straight from the defaults after the change in the header, since the next opening
    // starts from there. The new entry replaces the one by title, so the list still has a single
    // element.
    const QVariantList sort = defaults->object(KVDocumentTableViewController::sortConfigKey).toList();
    ASSERT_EQ(sort.size(), 1);
    EXPECT_EQ(sort.first().toMap().value(QStringLiteral("key")).toString(), QStringLiteral("gross"));
    EXPECT_FALSE(sort.first().toMap().value(QStringLiteral("ascending")).toBool());
}

// The table's amount columns are titled with the library's currency and
// show each document's amounts in it: a foreign document's converted with
// its rate, none for one without a rate. A click on a column's header sorts
// in the store by the document's own stored amount, as before: an order by
// the converted figure would read every listed document on the main thread,
// at each arrangement of a large library.
TEST_F(DocumentListTest, TheTablesAmountColumnsShowTheLibrarysCurrency)
{
    const auto moc = library().moc();
    const QString home = library().currency();
    ASSERT_FALSE(home.isEmpty());
    // Picks a currency that differs from the library's, whatever that is. Otherwise the "foreign"
    // documents could be in the home currency and need no conversion.
    const QString foreign = home == QLatin1String("CHF") ? QStringLiteral("GBP") : QStringLiteral("CHF");
    using tavrel::foundation::Decimal;
    struct Row
    {
        const char *title;
        bool inHome;
        const char *gross;
        const char *tax;
        const char *rate; // nothing: no rate
        const char *shownAmount, *shownTax, *shownNet;
    };
    // The converted row at a rate of 1.5: 100.00 becomes 150.00, the tax of 8.10 becomes 12.15,
    // and the net is 150.00 - 12.15 = 137.85. Without a rate the three cells stay empty, so an
    // amount in a foreign currency is not shown under the library's heading.
    const Row rows[] = {
        {"At home", true, "119.00", "19.00", nullptr, "119.00", "19.00", "100.00"},
        {"Converted", false, "100.00", "8.10", "1.5", "150.00", "12.15", "137.85"},
        {"Without rate", false, "500.00", "40.50", nullptr, "", "", ""},
    };
    for (const Row &row : rows) {
        auto *doc = model::DocumentSchema::qzInsert(moc.get(), QString(), QString::fromLatin1(row.title));
        doc->setCurrencyCode(row.inHome ? home : foreign);
        doc->setGross(Decimal::fromString(QString::fromLatin1(row.gross)));
        doc->setTax(Decimal::fromString(QString::fromLatin1(row.tax)));
        if (row.rate) {
            const Decimal rate = *Decimal::fromString(QString::fromLatin1(row.rate));
            doc->setExchangeRate(rate);
            // The converted amount is stored beside the gross and rounded to two digits. The gross
            // itself stays in the document's own currency, and the sorting at the end goes by
            // that.
            doc->setAmount((*Decimal::fromString(QString::fromLatin1(row.gross)) * rate).twoDigits());
        }
    }
    ASSERT_TRUE(moc->qzSaveAndHandleError());
    open(true);
    auto *table = static_cast<QTableView *>(list->itemView());
    const QAbstractItemModel *cells = table->model();
    ASSERT_TRUE(testsupport::spinUntil([&] { return cells->rowCount() == 3; }, 5000));
    const int amountColumn = 4, taxColumn = 5, netColumn = 6;
    EXPECT_EQ(cells->headerData(amountColumn, Qt::Horizontal).toString(), QStringLiteral("Amount in ") + home);
    EXPECT_EQ(cells->headerData(netColumn, Qt::Horizontal).toString(), QStringLiteral("Net in ") + home);
    // Finds the row by its title in column 2, as the order of the rows is not yet settled at this
    // point. Returns -1 when no row has that title.
    const auto shownRow = [&](const QString &title) {
        for (int r = 0; r < cells->rowCount(); ++r)
            if (cells->data(cells->index(r, 2)).toString() == title)
                return r;
        return -1;
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.title);
        const int r = shownRow(QString::fromLatin1(row.title));
        ASSERT_GE(r, 0);
        EXPECT_EQ(cells->data(cells->index(r, amountColumn)).toString(), QString::fromLatin1(row.shownAmount));
        EXPECT_EQ(cells->data(cells->index(r, taxColumn)).toString(), QString::fromLatin1(row.shownTax));
        EXPECT_EQ(cells->data(cells->index(r, netColumn)).toString(), QString::fromLatin1(row.shownNet));
    }
    grab(QStringLiteral("documentlist-table-amounts.png"));

    // A click on the amount column's header, and another for the largest first.
    QHeaderView *header = table->horizontalHeader();
    // The middle of the heading, in the coordinates of the header's viewport. Near the edge of a
    // section a press would start resizing the column and not sort.
    const QPoint amountHeader(header->sectionViewportPosition(amountColumn) + header->sectionSize(amountColumn) / 2,
                              header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, amountHeader);
    // The first click may sort in either direction, depending on the table's previous order. A
    // second follows only if the largest amount is not first yet.
    if (header->sortIndicatorOrder() != Qt::DescendingOrder)
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, amountHeader);
    ASSERT_EQ(header->sortIndicatorSection(), amountColumn);
    // By the stored gross the order is 500.00, 119.00, 100.00. By the converted amounts
    // "Converted" with 150.00 would come before "At home" with 119.00, so the two orders can be
    // told apart.
    EXPECT_EQ(listedTitles(), (QStringList{QStringLiteral("Without rate"), QStringLiteral("At home"), QStringLiteral("Converted")}));
    const QVariantList sort = defaults->object(KVDocumentTableViewController::sortConfigKey).toList();
    ASSERT_EQ(sort.size(), 1);
    EXPECT_EQ(sort.first().toMap().value(QStringLiteral("key")).toString(), QStringLiteral("gross"));
}

namespace {

// The state of one document and the cell it should lead to. The two positions matter only when the
// image or the star is there at all, and due stays without a value when the cell names no number
// of days.
struct CellRow
{
    const char *name;
    CellLayout::Mode mode;
    bool confirmed;
    bool star;
    int ageDays;
    bool paid;
    const char *image;
    int statusY;
    int starY;
    std::optional<qint64> due;
};
std::ostream &operator<<(std::ostream &os, const CellRow &row) { return os << row.name; }
class CellLayouts : public DocumentListTest, public ::testing::WithParamInterface<CellRow> {};

} // namespace

TEST_P(CellLayouts, ShowTheStatusOfTheDocument)
{
    const CellRow &row = GetParam();
    const auto moc = library().moc();
    auto *doc = model::DocumentSchema::qzInsert(moc.get(), QString(), QStringLiteral("Rechnung"));
    // A fixed time is passed in as the present, so the age of the document does not depend on the
    // day of the run.
    const QDateTime now(QDate(2026, 3, 20), QTime(12, 0));
    doc->setDate(now.addDays(-row.ageDays));
    doc->setConfirmed(row.confirmed);
    doc->setStar(row.star);
    if (row.paid)
        doc->setPaymentDate(now);
    const CellLayout cell = CellLayout::of(*doc, row.mode, true, true, now);
    EXPECT_EQ(cell.statusImage, QString::fromLatin1(row.image));
    // Without an image its position has no meaning and is not compared: the 20 in the
    // "confirmedPaid" row is just a filler.
    if (!cell.statusImage.isEmpty()) {
        EXPECT_EQ(cell.statusY, row.statusY);
    }
    if (cell.star) {
        EXPECT_EQ(cell.starY, row.starY);
    }
    // In the unpaid mode no star is drawn even on a starred document, as the "unpaidOneDay" row
    // shows.
    EXPECT_EQ(cell.star, row.star && row.mode != CellLayout::Mode::unpaid);
    EXPECT_EQ(cell.dueDays, row.due);
}

using Mode = CellLayout::Mode;
// The rows sit on both sides of the limits: the number of days appears from 2 on, the image turns
// orange from 11 and red from 15. In the normal mode a lone mark stands at 20, while a star and a
// status together move apart to 10 and 31.
INSTANTIATE_TEST_SUITE_P(Rows, CellLayouts,
                         ::testing::Values(CellRow{"unconfirmed", Mode::normal, false, false, 3, false, "ListUnconfirmed", 20, 20, {}},
                                           CellRow{"unconfirmedStarred", Mode::normal, false, true, 3, false, "ListUnconfirmed", 31, 10, {}},
                                           CellRow{"confirmedUnpaid", Mode::normal, true, false, 3, false, "ListUnpaid", 20, 20, {}},
                                           CellRow{"confirmedPaid", Mode::normal, true, true, 3, true, "", 20, 20, {}},
                                           CellRow{"unpaidOneDay", Mode::unpaid, true, true, 1, false, "ListUnpaid", 31, 0, {}},
                                           CellRow{"unpaidTwoDays", Mode::unpaid, true, false, 2, false, "ListUnpaid", 31, 0, 2},
                                           CellRow{"unpaidTenDays", Mode::unpaid, true, false, 10, false, "ListUnpaid", 31, 0, 10},
                                           CellRow{"unpaidElevenDays", Mode::unpaid, true, false, 11, false, "ListUnpaidOrange", 31, 0, 11},
                                           CellRow{"unpaidFourteenDays", Mode::unpaid, true, false, 14, false, "ListUnpaidOrange", 31, 0, 14},
                                           CellRow{"unpaidFifteenDays", Mode::unpaid, true, false, 15, false, "ListUnpaidRed", 31, 0, 15}),
                         [](const auto &info) { return std::string(info.param.name); });

namespace {

// An address and the action it should lead to. The function under test needs no library, so the
// test class does without the fixture.
struct SourceRow
{
    const char *name;
    const char *url;
    SourceAction action;
};
std::ostream &operator<<(std::ostream &os, const SourceRow &row) { return os << row.name; }
class SourceAddresses : public ::testing::TestWithParam<SourceRow> {};

} // namespace

// A document's source address comes from imports and other computers: only
// web addresses open, a file is only shown, everything else is refused.
TEST_P(SourceAddresses, OpenOnlyWebAddressesAndRevealFiles)
{
    EXPECT_EQ(sourceActionFor(QUrl(QString::fromLatin1(GetParam().url))), GetParam().action);
}

// The "hostless" row has an allowed scheme and is still refused, so the scheme alone does not
// decide. Schemes other than http, https and file are refused here even where the desktop might
// know a program for them.
INSTANTIATE_TEST_SUITE_P(Schemes, SourceAddresses,
                         ::testing::Values(SourceRow{"https", "https://shop.example/invoice/1", SourceAction::openInBrowser},
                                           SourceRow{"http", "http://shop.example/a", SourceAction::openInBrowser},
                                           SourceRow{"file", "file:///home/u/Downloads/x.pdf", SourceAction::revealFile},
                                           SourceRow{"javascript", "javascript:alert(1)", SourceAction::refuse},
                                           SourceRow{"smb", "smb://server/share/x.exe", SourceAction::refuse},
                                           SourceRow{"desktopEntry", "application://evil.desktop", SourceAction::refuse},
                                           SourceRow{"hostless", "http:///nohost", SourceAction::refuse}),
                         [](const auto &info) { return std::string(info.param.name); });

namespace {

// A document title and the file name made from it with the extension "pdf".
struct NameRow
{
    const char *name;
    const char *title;
    const char *expected;
};
std::ostream &operator<<(std::ostream &os, const NameRow &row) { return os << row.name; }
class TemporaryNames : public ::testing::TestWithParam<NameRow> {};

} // namespace

TEST_P(TemporaryNames, AreOneSafePathComponent)
{
    EXPECT_EQ(safeFileName(QString::fromUtf8(GetParam().title), QStringLiteral("pdf")), QString::fromUtf8(GetParam().expected));
}

// In the "parent" row the slashes become underscores, giving ".._.._etc_passwd"; the leading dots
// go, and with the extension the name is "_.._etc_passwd.pdf". When nothing is left, as with "..",
// the name is "Document". An extension equal to the wanted one is not doubled whatever its case,
// while a different one such as ".jpg" stays part of the name.
INSTANTIATE_TEST_SUITE_P(Titles, TemporaryNames,
                         ::testing::Values(NameRow{"plain", "Rechnung 4711", "Rechnung 4711.pdf"},
                                           NameRow{"parent", "../../etc/passwd", "_.._etc_passwd.pdf"},
                                           NameRow{"hidden", ".bashrc", "bashrc.pdf"},
                                           NameRow{"empty", "", "Document.pdf"},
                                           NameRow{"onlyDots", "..", "Document.pdf"},
                                           NameRow{"control", "a\nb\tc", "a_b_c.pdf"},
                                           NameRow{"ownExtension", "doc-06.pdf", "doc-06.pdf"},
                                           NameRow{"ownExtensionCase", "Scan 7.PDF", "Scan 7.pdf"},
                                           NameRow{"onlyExtension", ".pdf", "Document.pdf"},
                                           NameRow{"otherExtension", "photo.jpg", "photo.jpg.pdf"}),
                         [](const auto &info) { return std::string(info.param.name); });

// The name is already taken in the folder, so another path has to come back, and nothing may exist
// there yet: the function picks the path and leaves creating the file to the caller. A name that
// would lead out of the folder gives no path at all.
TEST(TemporaryFiles, AnExistingFileIsNeverUsedAsItIs)
{
    QTemporaryDir folder;
    QFile existing(folder.filePath(QStringLiteral("Rechnung.pdf")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    const std::optional<QString> fresh = freshPathInFolder(folder.path(), QStringLiteral("Rechnung.pdf"));
    ASSERT_TRUE(fresh);
    EXPECT_NE(*fresh, QFileInfo(existing).canonicalFilePath());
    EXPECT_FALSE(QFileInfo::exists(*fresh));
    EXPECT_FALSE(freshPathInFolder(folder.path(), QStringLiteral("../x.pdf")));
}

// Whatever follows the semicolon in a type is ignored, so "image/jpeg; name=x" still gives "jpg".
// Types that are no documents get "bin", which is not opened in an application; that is why the
// menu test above sees such an original revealed.
TEST(OriginalFiles, OnlyDocumentTypesKeepTheirExtension)
{
    EXPECT_EQ(originalFileExtension(QStringLiteral("application/pdf")), QStringLiteral("pdf"));
    EXPECT_EQ(originalFileExtension(QStringLiteral("image/jpeg; name=x")), QStringLiteral("jpg"));
    EXPECT_EQ(originalFileExtension(QStringLiteral("application/x-desktop")), QStringLiteral("bin"));
    EXPECT_EQ(originalFileExtension(QStringLiteral("application/x-sh")), QStringLiteral("bin"));
    EXPECT_FALSE(opensInDefaultApplication(QStringLiteral("bin")));
}

// The sidebar's main view shows the list it is handed for a node, and the
// table once the user chose that mode; the choice of node reaches the list.
TEST_F(DocumentListTest, TheMainViewShowsTheListOrTheTableItIsHanded)
{
    addDocuments(12);
    tavrel::sidebar::ui::NodeDocumentsScreens screens;
    screens.viewMode = [this] { return int(defaults->integerForKey(QStringLiteral("ViewMode"))); };
    screens.make = [this](const std::shared_ptr<tavrel::library::LibrarySession> &session, int mode)
        -> tavrel::sidebar::ui::NodeDocumentsScreen * {
        DocumentListEnvironment environment;
        environment.defaults = defaults;
        environment.keys = &noModifierKeys();
        environment.alerts = alerts;
        environment.opening = opening;
        if (mode == 1)
            return new KVDocumentTableViewController(session, std::move(environment));
        return new KVDocumentListViewController(session, std::move(environment));
    };
    window = std::make_unique<QWidget>();
    window->resize(1100, 700);
    auto *layout = new QVBoxLayout(window.get());
    auto *main = new tavrel::sidebar::ui::KVMainViewController(installation->opened.library->session(), *defaults, noModifierKeys(),
                                                               idleURLOpener());
    // The screens and the library are handed over before didFinishInit, so that the view has both
    // when it starts to fill its sidebar.
    main->setDocumentScreens(screens);
    main->setLibrary(installation->opened.library.get());
    main->didFinishInit();
    layout->addWidget(main);
    window->show();
    // The sidebar's tree is filled through the event loop. Until then there is no node with the
    // uid "all" to select.
    ASSERT_TRUE(testsupport::spinUntil([&] { return !main->treeContent().empty(); }, 20000));
    main->treeController()->selectNodeByUID(QStringLiteral("all"));
    // The table controller is a kind of list controller, so this cast finds either of them. It
    // gives null while the destination shows something else, which is why the waits test it first.
    const auto shownList = [&]() -> KVDocumentListViewController * {
        return qobject_cast<KVDocumentListViewController *>(main->destinationView()->viewController());
    };
    ASSERT_TRUE(testsupport::spinUntil([&] { return shownList() && shownList()->arrayController()->arrangedObjects().size() == 12; }, 10000));
    EXPECT_EQ(shownList()->viewMode(), 0);
    main->treeController()->selectNodeByUID(QStringLiteral("filter/starred"));
    // Of twelve documents those at indexes 0, 5 and 10 are starred. The message prints -1 when no
    // list is shown at all, to tell that apart from a wrong count.
    ASSERT_TRUE(testsupport::spinUntil([&] { return shownList() && shownList()->arrayController()->arrangedObjects().size() == 3; }, 10000))
        << (shownList() ? shownList()->arrayController()->arrangedObjects().size() : -1);
    // Switching the mode replaces the controller but keeps the chosen node, so the table has to
    // come up with the same three documents.
    main->doUpdateViewMode(1);
    ASSERT_TRUE(testsupport::spinUntil([&] { return qobject_cast<KVDocumentTableViewController *>(main->destinationView()->viewController()); }, 10000));
    EXPECT_EQ(shownList()->arrayController()->arrangedObjects().size(), 3);
    grab(QStringLiteral("documents-mainview-table.png"));
}

// ---------------------------------------------------------------- pictures

namespace {

// One combination of appearance and language. The name also goes into the file names of the
// pictures.
struct Look
{
    const char *name;
    uikit::Appearance appearance;
    QLocale::Language language;
};
std::ostream &operator<<(std::ostream &os, const Look &look) { return os << look.name; }
class Gallery : public DocumentListTest, public ::testing::WithParamInterface<Look>
{
protected:
    // The base class has to run first: it installs the English texts and would otherwise undo the
    // language chosen here. Its TearDown restores both settings.
    void SetUp() override
    {
        DocumentListTest::SetUp();
        uikit::applyAppearance(GetParam().appearance);
        uikit::installStringTables(QLocale(GetParam().language));
    }
    // Puts the subject and the look together, so "table" under "darkDe" gives
    // "documents-table-darkDe.png" and the looks do not overwrite one another.
    QString file(const char *what) const
    {
        return QStringLiteral("documents-%1-%2.png").arg(QString::fromLatin1(what), QString::fromLatin1(GetParam().name));
    }
};

} // namespace

TEST_P(Gallery, ListFilterMenuContextMenuAndSearch)
{
    addDocuments(300, false);
    const auto moc = library().moc();
    // The menus for categories and tags are built from the records in the library, so without
    // these they would have little to show. They are saved before the list is opened.
    for (const char *title : {"Energie", "Reisen", "Büro"})
        tavrel::model::CategorySchema::qzInsert(moc.get(), QString(), QString::fromUtf8(title));
    for (const char *title : {"Steuer 2026", "Privat"})
        tavrel::model::TagSchema::qzInsert(moc.get(), QString(), QString::fromUtf8(title));
    ASSERT_TRUE(moc->qzSaveAndHandleError());
    open();
    select({QStringLiteral("Rechnung 1003")});
    grab(file("list"));
    // Every menu of the filter bar, open below its button.
    for (KVFilterButton *button : list->filterViewController()->buttons()) {
        // popup() returns at once, unlike exec(), so the open menu can be drawn into the picture
        // and closed again by the same loop.
        button->filterMenu()->popup(button->mapToGlobal(QPoint(0, button->height() + 6)));
        // The file is named after the button's object name, which is the same in both languages.
        // The temporary byte array behind the pointer lives until the whole call is over, so
        // file() can read from it.
        grabWithMenu(button->filterMenu(), file(button->objectName().toLower().toLatin1().constData()));
        button->filterMenu()->close();
    }
    select({QStringLiteral("Rechnung 1003"), QStringLiteral("Rechnung 1004")});
    std::unique_ptr<QMenu> menu(list->makeContextMenu());
    menu->popup(list->itemView()->viewport()->mapToGlobal(QPoint(60, 80)));
    grabWithMenu(menu.get(), file("context-menu"));
    menu->close();
    search(QStringLiteral("zählerstand"));
    // The searched word is part of the documents and not of the interface, so it is found in the
    // German and the English run alike. An empty list would make the picture worthless.
    ASSERT_GT(list->arrayController()->arrangedObjects().size(), 0);
    grab(file("search"));
}

// The merge's question as the desktop's message box asks it, naming the
// document the others go into.
TEST_P(Gallery, MergeAlert)
{
    addDocuments(6, true);
    // Has to be set before open(), which picks the presenter. The scripted one would answer at
    // once and show no box.
    presenter = std::make_shared<uikit::QzMessageBoxAlertPresenter>();
    open();
    DocumentListQuestions &questions = *list;
    select({QStringLiteral("Rechnung 1001"), QStringLiteral("Rechnung 1002")});
    QString shown;
    // Queued before the question is asked, because the message box blocks until it is closed. The
    // code then runs inside the box's own event loop. It may use the local variables by reference,
    // as confirmMerge has not returned yet.
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(testsupport::spinUntil([&] { return QApplication::activeModalWidget() != nullptr; }, 5000));
        QWidget *box = QApplication::activeModalWidget();
        box->adjustSize();
        EXPECT_TRUE(box->grab().save(QCoreApplication::applicationDirPath() + u'/' + file("merge-alert")));
        for (QLabel *label : box->findChildren<QLabel *>())
            shown += label->text();
        // Ends the box's event loop. Without it the question below would wait for a user.
        box->close();
    });
    // Called through the interface the commands ask their questions with, so no merge is run. The
    // answer is ignored, since closing the box is merely the way out.
    questions.confirmMerge(MergeQuestion{QString(), QStringLiteral("Rechnung 1002"), 1}, [](bool) {});
    // If the box had not appeared, the text would still be empty and this check would fail, so a
    // missed box does not go unnoticed.
    EXPECT_TRUE(shown.contains(QStringLiteral("Rechnung 1002"))) << shown.toStdString();
}

TEST_P(Gallery, Table)
{
    // No files are stored, as the table draws from the records alone and 300 PDFs would cost time.
    addDocuments(300, false);
    open(true);
    select({QStringLiteral("Rechnung 1002")});
    grab(file("table"));
}

INSTANTIATE_TEST_SUITE_P(Looks, Gallery,
                         ::testing::Values(Look{"lightEn", uikit::Appearance::light, QLocale::English},
                                           Look{"darkEn", uikit::Appearance::dark, QLocale::English},
                                           Look{"lightDe", uikit::Appearance::light, QLocale::German},
                                           Look{"darkDe", uikit::Appearance::dark, QLocale::German}),
                         [](const auto &info) { return std::string(info.param.name); });

// Rows dragged out of the list or the table carry every selected document's
// file, and the first item the own format describing the whole selection.
// QDrag::exec cannot run headless, so the drag's data is what is checked.
class DocumentDrag : public DocumentListTest, public ::testing::WithParamInterface<bool> {};

// Asks for the drag's data once with nothing selected and once with two of three documents. The
// files of both have to be there, and the description may name these two and not "Rechnung 1001".
TEST_P(DocumentDrag, CarriesTheSelectedDocumentsFilesAndTheirDescription)
{
    addDocuments(3, true);
    open(GetParam());
    EXPECT_TRUE(list->itemView()->dragEnabled());
    EXPECT_FALSE(list->dragMimeData()) << "nothing selected, nothing dragged";
    select({QStringLiteral("Rechnung 1000"), QStringLiteral("Rechnung 1002")});
    const std::unique_ptr<QMimeData> data = list->dragMimeData();
    // The plain type offers the addresses but not the single items, so the data is cast to the
    // program's own class. A null result means that the drag was built from something else.
    const auto *pasteboard = dynamic_cast<const tavrel::import::PasteboardMimeData *>(data.get());
    ASSERT_NE(pasteboard, nullptr);
    ASSERT_EQ(pasteboard->items().size(), 2u);
    ASSERT_TRUE(pasteboard->items()[0].r3);
    EXPECT_FALSE(pasteboard->items()[1].r3) << "only the first item describes the selection";
    const QByteArray described = *pasteboard->items()[0].r3;
    EXPECT_TRUE(described.contains("Rechnung 1000") && described.contains("Rechnung 1002") && !described.contains("Rechnung 1001"))
        << described.toStdString();
    EXPECT_EQ(data->urls().size(), 2);
}

// The parameter goes straight to open(): true drags from the table, false from the list.
INSTANTIATE_TEST_SUITE_P(Forms, DocumentDrag, ::testing::Values(false, true),
                         [](const auto &info) { return std::string(info.param ? "table" : "list"); });

// The support command over the list attaches each selected document's file
// and, where there is one, its original: two documents, one original, three files.
TEST_F(DocumentListTest, SupportAttachesTheSelectedFilesAndOriginals)
{
    addDocuments(3, true);
    open();
    EXPECT_TRUE(list->supportDocumentFiles().isEmpty());
    // Row 0 is the newest document, "Rechnung 1002". It alone gets an original, so the two
    // selected rows lead to 2 + 1 = 3 files.
    auto *withOriginal = list->arrayController()->arrangedObjects().at(0);
    const std::optional<QString> original = testsupport::offMainThread([&] {
        return library().libraryAssets()->qzAssetStoreInLibrary(QByteArray("original bytes"), QStringLiteral("scan.pdf"),
                                                                QStringLiteral("application/pdf"), {});
    });
    ASSERT_TRUE(original);
    withOriginal->setAssetOriginal(*original);
    ASSERT_TRUE(library().moc()->qzSaveAndHandleError());
    // The titles are read from the rows after the save and then selected by name, so the selection
    // fits the arrangement of that moment.
    QStringList titles;
    for (int row : {0, 1})
        titles << list->arrayController()->arrangedObjects().at(row)->title();
    select(titles);
    const QStringList files = list->supportDocumentFiles();
    ASSERT_EQ(files.size(), 3) << files.join(QLatin1Char(' ')).toStdString();
    QStringList contents;
    for (const QString &path : files) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        // "original bytes" is 14 characters long, so the original is recognised by its whole
        // content and a PDF by its differing start.
        contents << QString::fromLatin1(file.readAll().left(14));
    }
    // The expected order is the first document's file, its original, then the second document's
    // file, so the original has to be at index 1 and not at the end.
    EXPECT_EQ(contents.indexOf(QStringLiteral("original bytes")), 1) << "the original follows its document's file";
}
