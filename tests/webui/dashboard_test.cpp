// The dashboard screen over a real library and the list's array
// controller: what the page is told to summarise, the device's net/gross
// choice the page switches, and a PDF that cannot be written told to the
// user rather than dropped.
#include "webuitestsupport.h"

#include "web/ui/kvdashboardvue.h"

#include "web/bridgepayloads.h"
#include "web/qzmessagebridge.h"

#include "support/libraryfixture.h"
#include "support/recordingurlopener.h"

#include "common/testsupport.h"
#include "../web/restcall.h"

#include "documents/kvdocumentarraycontroller.h"
#include "foundation/decimal.h"
#include "foundation/qzalert.h"
#include "library/kvtavrellibrary.h"
#include "model/context/managedobjectcontext.h"
#include "model/records/documentschema.h"
#include "model/records/documentvalues.h"
#include "model/records/localschema.h"
#include "sidebar/kvstate.h"
#include "sidebar/kvtreeobject.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <algorithm>

#include <gtest/gtest.h>

using namespace tavrel::web::ui;
using tavrel::model::DocumentSchema;

namespace {

// Keeps the shown screen's announcements to its page of what to summarise,
// as they are sent; true once the page is ready and was told.
bool toldOnceReady(KVDashboardVue &screen, QList<QJsonObject> &events)
{
    // The bridge has to exist by now, so callers show the screen first. Connecting before any
    // events are spun keeps the announcement the screen makes when it appears.
    QObject::connect(screen.core().bridge(), &tavrel::web::QzMessageBridge::eventForPage, &screen,
                     [&events](const QString &name, const QString &value) {
                         // The signal carries other events by name too. Those kept are in order of
                         // arrival, so events.back() is what the page was told last.
                         if (name == QLatin1String("dashboardSelectionChanged"))
                             events << QJsonDocument::fromJson(value.toUtf8()).object();
                     });
    // Both are needed, as the announcement and the page's readiness may come in either order.
    // False means that 20 seconds went by without both.
    return testsupport::spinUntil([&] { return screen.core().bridge()->isReady() && !events.isEmpty(); }, 20000);
}

// A library with three March documents in the list, and a previous period holding one live
// February document and one in the trash. The counts the tests expect, such as 3 for the whole
// list, come from this setup, so a document added here changes them.
class DashboardScreen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        opened = librarytest::openLibrary(device, librarytest::makeLibraryFolder(QStringLiteral("webui-dashboard-lib")));
        ASSERT_TRUE(opened.library && opened.library->isReady());
        auto &library = *opened.library;
        const auto moc = library.moc();
        // The title, not the date, decides which period a document falls in: both predicates below
        // match on BEGINSWITH. "March A" is listed, "February kept" belongs to the previous
        // period, and a title starting with "January" is in neither.
        const auto add = [&](const char *title, int month, bool deleted = false) {
            auto *doc = DocumentSchema::qzInsert(moc.get(), QString(), QString::fromUtf8(title));
            doc->setDate(QDateTime(QDate(2026, month, 10), QTime(9, 0), Qt::UTC));
            doc->setDeleted_(deleted);
            return doc->uid();
        };
        march = {add("March A", 3), add("March B", 3), add("March C", 3)};
        february = add("February kept", 2);
        // It matches the previous period's predicate as well, so only its deleted flag can keep it
        // out. Its uid is not kept, because the tests compare the previous period with february
        // alone.
        add("February trashed", 2, true);
        ASSERT_TRUE(moc->qzSaveAndHandleError());

        node = std::make_shared<tavrel::sidebar::KVJournalTreeObject>(QStringLiteral("March 2026"));
        node->privateTitleDashboard = QStringLiteral("March 2026 dashboard");
        node->predicatePreviousPeriod = tavrel::model::Predicate::format(QStringLiteral("title BEGINSWITH %@"), {QStringLiteral("February")});
        // Made current before the screen exists, so the screen finds this node's dashboard title
        // and previous-period predicate from its first announcement on.
        tavrel::sidebar::KVState::of(library).setCurrentTreeObject(node);

        controller.setManagedObjectContext(moc);
        controller.fetch(tavrel::model::Predicate::format(QStringLiteral("title BEGINSWITH %@"), {QStringLiteral("March")}));

        tavrel::web::WebAppServices services;
        services.library = opened.library;
        services.urlOpener = std::make_shared<RecordingURLOpener>();
        // Shared with the fixture, so a test can read which alerts the screen raised.
        services.alerts = alerts;
        DashboardActions actions;
        // Stands in for the file dialog. pdfPath is read at each call, so a test sets it just
        // before a save and may change it between two saves. The answer always holds a value, so
        // cancelling is not covered.
        actions.choosePdfPath = [this](QWidget *, const QString &) -> std::optional<QString> { return pdfPath; };
        screen = std::make_unique<KVDashboardVue>(services, actions);
        // Passed as a plain pointer, so controller must outlive the screen. TearDown and the order
        // of the members both see to that.
        screen->setArrayController(&controller);
        screen->resize(800, 600);
    }
    void TearDown() override
    {
        // The screen goes first, as it shows the library and points at controller. The library is
        // then let go while device, declared before it, still exists.
        screen.reset();
        opened = {};
    }

    // Turns uids into rows of the list, in ascending order whatever the order of uids. Tests go
    // through it because the list's own order need not be the order of insertion. A uid that is
    // not listed is left out without notice.
    QList<int> rowsOf(const QStringList &uids) const
    {
        QList<int> rows;
        const auto &listed = controller.arrangedObjects();
        for (int i = 0; i < listed.size(); ++i)
            if (uids.contains(listed[i]->uid()))
                rows << i;
        return rows;
    }

    // Declared before the library opened on it, so it is destroyed after it.
    librarytest::Device device{QStringLiteral("webui-dashboard")};
    librarytest::OpenedLibrary opened;
    // The uids in order of insertion, which is what SelectionCase::selected counts in; rowsOf()
    // maps them to rows.
    QStringList march;
    QString february;
    std::shared_ptr<tavrel::sidebar::KVJournalTreeObject> node;
    tavrel::documents::KVDocumentArrayController controller;
    std::shared_ptr<tavrel::foundation::QzScriptedAlertPresenter> alerts = std::make_shared<tavrel::foundation::QzScriptedAlertPresenter>();
    QString pdfPath;
    std::unique_ptr<KVDashboardVue> screen;
};

// A selection in the list and what the screen should make of it. Selecting nothing and selecting
// everything both mean the whole list.
struct SelectionCase
{
    const char *name;
    QList<int> selected;  // positions in march
    // How many documents are summarised: 3 when nothing is selected, since the whole list then
    // counts, and 2 for positions {0, 2}.
    int items;
    // True when the whole list is shown, which carries the node's dashboard title; a part of the
    // list has no title.
    bool titled;
};

// WithParamInterface rather than TestWithParam, because DashboardScreen already derives from
// ::testing::Test and a second Test base would be ambiguous.
class DashboardSelection : public DashboardScreen, public ::testing::WithParamInterface<SelectionCase>
{
};

// Asks the screen directly with selectionInfo(). It is never shown here, so neither the page nor
// the bridge takes part.
TEST_P(DashboardSelection, TellsThePageWhatToSummarise)
{
    QStringList chosen;
    for (int i : GetParam().selected)
        chosen << march[i];
    controller.setSelectionIndexes(rowsOf(chosen));
    const auto info = screen->selectionInfo();
    EXPECT_EQ(info.items.size(), GetParam().items);
    // With nothing selected this loop has nothing to check, and the count of 3 above carries the
    // case.
    for (const QString &uid : chosen)
        EXPECT_TRUE(info.items.contains(uid));
    // The previous month's live documents; the trashed one never.
    EXPECT_EQ(info.itemsPrevious, QStringList{february});
    EXPECT_EQ(info.title, GetParam().titled ? std::optional<QString>(QStringLiteral("March 2026 dashboard")) : std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Rows, DashboardSelection,
                         ::testing::Values(SelectionCase{"noneSelected", {}, 3, true}, SelectionCase{"twoOfThree", {0, 2}, 2, false},
                                           SelectionCase{"allThree", {0, 1, 2}, 3, true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(DashboardScreen, ABurstOfSelectionChangesIsOneEvent)
{
    screen->show();
    ASSERT_TRUE(screen->core().bridge());
    QStringList events;
    QObject::connect(screen->core().bridge(), &tavrel::web::QzMessageBridge::eventForPage, screen.get(),
                     [&](const QString &name, const QString &value) {
                         if (name == QLatin1String("dashboardSelectionChanged"))
                             events << value;
                     });
    // The screen tells the page what it shows once it appears; held until
    // the page speaks, that event may come after the page is ready.
    ASSERT_TRUE(testsupport::spinUntil([&] { return screen->core().bridge()->isReady() && !events.isEmpty(); }, 20000))
        << "the page never spoke";
    // Drops the announcement made on appearing, so that only what the burst causes is counted.
    events.clear();
    // The event loop does not run between these calls. The row goes 0, 1, 2, 0 and so on up to 9 %
    // 3 = 0, so each call really changes the selection and the last leaves one row selected.
    for (int i = 0; i < 10; ++i)
        controller.setSelectionIndexes({i % 3});
    ASSERT_TRUE(testsupport::spinUntil([&] { return !events.isEmpty(); }, 5000));
    // The condition never holds, so this just runs the event loop for 400 ms. A second event that
    // came late would then be in the list before it is counted.
    testsupport::spinUntil([] { return false; }, 400);
    ASSERT_EQ(events.size(), 1);
    const QJsonObject payload = QJsonDocument::fromJson(events.front().toUtf8()).object();
    // One row of three is a part of the list, so its uid is sent along and there is no title.
    EXPECT_EQ(payload.value(QStringLiteral("items")).toArray().size(), 1);
    EXPECT_FALSE(payload.contains(QStringLiteral("title")));
}

// A bill of the previous month imported while March is shown changes
// neither the listed documents nor the selection, yet the previous period's
// figures count it: the page is told the previous period anew.
TEST_F(DashboardScreen, ADocumentAddedToThePreviousPeriodReachesThePage)
{
    screen->show();
    QList<QJsonObject> events;
    ASSERT_TRUE(toldOnceReady(*screen, events)) << "the page never spoke";
    const auto previousOf = [](const QJsonObject &event) {
        QStringList uids;
        for (const QJsonValue &uid : event.value(QStringLiteral("itemsPrevious")).toArray())
            uids << uid.toString();
        return uids;
    };
    // The starting point: without it, a late document found further down would not prove that
    // anything changed.
    ASSERT_EQ(previousOf(events.back()), QStringList{february});
    events.clear();

    const auto moc = opened.library->moc();
    // The title starts with "February", so the previous period's predicate takes the document in
    // while the March list's does not.
    auto *late = DocumentSchema::qzInsert(moc.get(), QString(), QStringLiteral("February, filed late"));
    late->setDate(QDateTime(QDate(2026, 2, 20), QTime(9, 0), Qt::UTC));
    tavrel::model::qzSetGross(*late, tavrel::foundation::Decimal(50));
    const QString lateUid = late->uid();
    ASSERT_TRUE(moc->qzSaveAndHandleError());

    // One save may lead to several events, so the wait goes on until the latest one names the
    // document. The isEmpty() test comes first because back() must not be called on an empty list.
    ASSERT_TRUE(testsupport::spinUntil([&] { return !events.isEmpty() && previousOf(events.back()).contains(lateUid); }, 10000))
        << (events.isEmpty() ? std::string("no event") : QJsonDocument(events.back()).toJson().toStdString());
    // Both sides are sorted, as only the membership of the period is checked here and not its
    // order.
    QStringList previous = previousOf(events.back());
    previous.sort();
    QStringList expected{february, lateUid};
    expected.sort();
    EXPECT_EQ(previous, expected);
    // The March list itself is what it was.
    EXPECT_EQ(events.back().value(QStringLiteral("count")).toInt(events.back().value(QStringLiteral("items")).toArray().size()), 3);
    // The page counts it in the previous period's expenses.
    const QString before = QStringLiteral("document.querySelector('[data-test=\"card-expense\"] [data-test=\"previous\"]')?.textContent ?? ''");
    EXPECT_TRUE(webuitest::waitFor(screen->page(), before + QStringLiteral(".includes('50.00')")))
        << webuitest::evaluate(screen->page(), before).toString().toStdString();
    EXPECT_FALSE(webuitest::grabTo(screen.get(), QStringLiteral("webui-dashboard-previous-period.png")).isNull());

    // A change outside both periods tells the page nothing new.
    events.clear();
    // The title starts with neither "March" nor "February", so neither the list nor the previous
    // period takes it in.
    auto *other = DocumentSchema::qzInsert(moc.get(), QString(), QStringLiteral("January, elsewhere"));
    other->setDate(QDateTime(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC));
    ASSERT_TRUE(moc->qzSaveAndHandleError());
    // That nothing is sent can only be seen by giving it time: this wait always runs its full
    // second.
    testsupport::spinUntil([] { return false; }, 1000);
    EXPECT_TRUE(events.isEmpty());
}

// February's bill in francs has no rate yet: the previous period's figures
// leave it out, and the page says so as it does for the shown period.
TEST_F(DashboardScreen, SaysWhenThePreviousPeriodLeavesAForeignDocumentOut)
{
    const auto moc = opened.library->moc();
    // The previous period's only live document, changed and saved before the screen is shown, so
    // that the first figures the page works out already meet it.
    auto *bill = DocumentSchema::qzGetRecord(moc.get(), february);
    bill->setCurrencyCode(QStringLiteral("CHF"));
    tavrel::model::qzSetGross(*bill, tavrel::foundation::Decimal(80));
    ASSERT_TRUE(moc->qzSaveAndHandleError());
    screen->show();
    QList<QJsonObject> events;
    ASSERT_TRUE(toldOnceReady(*screen, events)) << "the page never spoke";
    const QString notice = QStringLiteral("document.querySelector('[data-test=\"unconverted-previous\"]')?.textContent ?? ''");
    EXPECT_TRUE(webuitest::waitFor(screen->page(), notice + QStringLiteral(".includes('1')")))
        << webuitest::evaluate(screen->page(), QStringLiteral("document.body.innerText")).toString().toStdString();
    EXPECT_FALSE(webuitest::grabTo(screen.get(), QStringLiteral("webui-dashboard-previous-unconverted.png")).isNull());
    // The shown period has none.
    EXPECT_EQ(webuitest::evaluate(screen->page(), QStringLiteral("!!document.querySelector('[data-test=\"unconverted\"]')")).toBool(), false);
}

// Follows the switch from the page to the device's setting and back. Going both ways matters: a
// switch that could only turn net on would pass the first half.
TEST_F(DashboardScreen, ThePagesNetSwitchIsTheDevicesSetting)
{
    screen->show();
    ASSERT_TRUE(testsupport::spinUntil([&] { return screen->core().bridge() && screen->core().bridge()->isReady(); }, 20000));
    // The click on "net" proves something only if the setting starts as gross.
    ASSERT_FALSE(screen->dashboardAmountsNet());
    // The trailing 1 gives the script a number as its result instead of the undefined that click()
    // returns. The setting is then polled, as the click takes place in the page.
    webuitest::evaluate(screen->page(), QStringLiteral("document.querySelector('[data-test=\"net\"]').click(); 1"));
    ASSERT_TRUE(testsupport::spinUntil([&] { return screen->dashboardAmountsNet(); }, 10000));
    webuitest::evaluate(screen->page(), QStringLiteral("document.querySelector('[data-test=\"gross\"]').click(); 1"));
    EXPECT_TRUE(testsupport::spinUntil([&] { return !screen->dashboardAmountsNet(); }, 10000));
}

TEST_F(DashboardScreen, SavesItselfAsPdfOrSaysItCouldNot)
{
    screen->show();
    ASSERT_TRUE(testsupport::spinUntil([&] { return screen->core().bridge() && screen->core().bridge()->isReady(); }, 20000));
    const QString folder = testsupport::freshDir(QStringLiteral("webui-dashboard-pdf"));
    // Set up before the first save and used for both; takeFirst() removes each signal as it is
    // checked, so the next one is at the front again.
    QSignalSpy saved(screen.get(), &KVDashboardVue::pdfSaved);

    pdfPath = folder + QStringLiteral("/Dashboard.pdf");
    screen->doSaveDashboardAsPDF();
    // QSignalSpy::wait() counts only signals that arrive while it waits. pdfSaved therefore has to
    // come after doSaveDashboardAsPDF() has returned, and the same holds for the failing save
    // below; a signal sent from within the call would time out here.
    ASSERT_TRUE(saved.wait(20000));
    EXPECT_TRUE(saved.takeFirst().at(1).toBool());
    QFile pdf(pdfPath);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    // The five bytes every PDF header starts with, which tells a written document from an empty or
    // foreign file.
    EXPECT_TRUE(pdf.read(5) == "%PDF-");
    EXPECT_TRUE(alerts->records().empty());

    // A folder that is not there: the user is told, nothing is claimed.
    pdfPath = folder + QStringLiteral("/missing/Dashboard.pdf");
    screen->doSaveDashboardAsPDF();
    ASSERT_TRUE(saved.wait(20000));
    EXPECT_FALSE(saved.takeFirst().at(1).toBool());
    // The records add up over the test. As there were none after the first save, exactly one here
    // belongs to the failed one.
    ASSERT_EQ(alerts->records().size(), 1u);
    EXPECT_EQ(alerts->records().front().kind, tavrel::foundation::QzScriptedAlertPresenter::Kind::alert);
}

// A whole list goes to the page as its count and a name; the page asks for
// the uids in pages and sums them as it would the uids themselves.
TEST_F(DashboardScreen, AWholeListIsAnnouncedByItsCountAndAskedForInPages)
{
    screen->show();
    ASSERT_TRUE(screen->core().bridge());
    QList<QJsonObject> events;
    ASSERT_TRUE(toldOnceReady(*screen, events)) << "the page never spoke";
    const QJsonObject whole = events.back();
    EXPECT_EQ(whole.value(QStringLiteral("count")).toInt(), 3);
    // The uids are left out of the event itself: the page gets the count and the name in
    // "selection", and fetches them with that name.
    EXPECT_TRUE(whole.value(QStringLiteral("items")).toArray().isEmpty());
    EXPECT_EQ(whole.value(QStringLiteral("title")).toString(), QStringLiteral("March 2026 dashboard"));
    const QString name = whole.value(QStringLiteral("selection")).toString();
    ASSERT_FALSE(name.isEmpty());
    // The page asked for the uids and counts every listed document.
    EXPECT_TRUE(testsupport::spinUntil(
        [&] {
            return webuitest::evaluate(screen->page(), QStringLiteral("document.querySelector('[data-test=\"count\"]')?.textContent"))
                       .toString()
                   == QStringLiteral("3 documents");
        },
        20000));

    // Calls the screen's REST handler directly, so status and body can be checked without going
    // through the page.
    const auto ask = [&](const QString &query) {
        return webtest::call(screen->core().rest(), QStringLiteral("GET"), QStringLiteral("app-rest://localhost/selection?") + query);
    };
    // The pages are compared in this order, so they have to follow the list's arrangement and not
    // just hold the same uids.
    QStringList listed;
    for (const auto *doc : controller.arrangedObjects())
        listed << doc->uid();
    struct PageCase
    {
        const char *query;
        int status;
        // Compared only for status 200; the refused queries leave it empty.
        QStringList items;
    };
    const QString named = QStringLiteral("selection=") + name;
    // With three uids listed, offset 0 and limit 2 give the first two, and offset 2 with limit 2
    // gives the one that is left. Offset 3 is just past the end and gives an empty page, not an
    // error. Without offset and limit the whole list comes. A limit of 0, a negative offset and
    // one that is not a number are refused with 400.
    const PageCase pages[] = {
        {"&offset=0&limit=2", 200, listed.mid(0, 2)},
        {"&offset=2&limit=2", 200, listed.mid(2)},
        {"&offset=3", 200, {}},
        {"", 200, listed},
        {"&limit=0", 400, {}},
        {"&offset=-1", 400, {}},
        {"&offset=x", 400, {}},
    };
    for (const PageCase &page : pages) {
        SCOPED_TRACE(page.query);
        const auto reply = ask(named + QString::fromLatin1(page.query));
        ASSERT_TRUE(reply);
        ASSERT_EQ(reply->status, page.status);
        if (page.status != 200)
            continue;
        const QJsonObject answer = QJsonDocument::fromJson(reply->body).object();
        // The count is that of the whole list on every page, even on the empty one at offset 3.
        EXPECT_EQ(answer.value(QStringLiteral("count")).toInt(), 3);
        EXPECT_EQ(answer.value(QStringLiteral("items")).toVariant().toStringList(), page.items);
    }

    // A part of the list comes with its uids; the whole list's name is gone.
    events.clear();
    controller.setSelectionIndexes(rowsOf({march[0], march[2]}));
    ASSERT_TRUE(testsupport::spinUntil([&] { return !events.isEmpty(); }, 5000));
    EXPECT_FALSE(events.back().contains(QStringLiteral("selection")));
    EXPECT_EQ(events.back().value(QStringLiteral("items")).toArray().size(), 2);
    // named still holds the whole list's name from before the selection changed. The answer must
    // be 410, Gone, so that an old name is never served with the uids of another selection.
    const auto stale = ask(named);
    ASSERT_TRUE(stale);
    EXPECT_EQ(stale->status, 410);
    EXPECT_TRUE(testsupport::spinUntil(
        [&] {
            return webuitest::evaluate(screen->page(), QStringLiteral("document.querySelector('[data-test=\"count\"]')?.textContent"))
                       .toString()
                   == QStringLiteral("2 documents");
        },
        20000));
}

// A library opened again lists its documents as faults that have not read
// their uids. The page's pages of the whole list are read from the store by
// the rows' keys, in the list's order; the faults keep their uids unread,
// which a whole library's list would otherwise hold for the session.
TEST(DashboardOfStoredDocuments, TheWholeListsPagesComeFromTheStoreAndLeaveTheFaultsUnread)
{
    librarytest::Device device{QStringLiteral("webui-dashboard-stored")};
    const QString root = librarytest::makeLibraryFolder(QStringLiteral("webui-dashboard-stored-lib"));
    // Not a multiple of the page size of 5 used below, so the last page is a short one.
    constexpr int kDocuments = 12;
    {
        // Inserting happens in an opening that ends with this block. Records inserted by this
        // context would know their uids already; the second opening has to fetch them from the
        // store, which is what makes them faults.
        librarytest::OpenedLibrary made = librarytest::openLibrary(device, root);
        ASSERT_TRUE(made.library && made.library->isReady());
        const auto moc = made.library->moc();
        for (int i = 0; i < kDocuments; ++i) {
            auto *doc = DocumentSchema::qzInsert(moc.get(), QString(), QStringLiteral("Stored %1").arg(i));
            // Gives every document a date of its own: i = 0 is 1 January, i = 3 is 4 April and i =
            // 11 is 12 December.
            doc->setDate(QDateTime(QDate(2026, 1 + i % 12, 1 + i), QTime(9, 0), Qt::UTC));
        }
        ASSERT_TRUE(moc->qzSaveAndHandleError());
    }
    librarytest::OpenedLibrary opened = librarytest::openLibrary(device, root);
    ASSERT_TRUE(opened.library && opened.library->isReady());
    tavrel::documents::KVDocumentArrayController controller;
    controller.setManagedObjectContext(opened.library->moc());
    controller.fetch(tavrel::model::Predicate::format(QStringLiteral("title BEGINSWITH %@"), {QStringLiteral("Stored")}));
    // The list is copied but its pointers lead to the controller's own records, so unread() sees
    // any uid that serving the pages reads into them.
    const QList<DocumentSchema *> listed = controller.arrangedObjects();
    ASSERT_EQ(listed.size(), kDocuments);
    // Counts with knowsUidWithoutReading() because uid() would load the very value whose absence
    // is being measured.
    const auto unread = [&] {
        return int(std::count_if(listed.cbegin(), listed.cend(), [](const DocumentSchema *doc) { return !doc->knowsUidWithoutReading(); }));
    };
    // The precondition for the whole test: if the uids were known from the start, the same check
    // after the pages are served would say nothing about where they came from.
    ASSERT_EQ(unread(), kDocuments) << "the list's records are not faults with their uids unread";

    tavrel::web::WebAppServices services;
    services.library = opened.library;
    services.urlOpener = std::make_shared<RecordingURLOpener>();
    services.alerts = std::make_shared<tavrel::foundation::QzScriptedAlertPresenter>();
    // Declared after the library and the controller, so it is destroyed before both.
    const auto screen = std::make_unique<KVDashboardVue>(services, DashboardActions{});
    screen->setArrayController(&controller);
    screen->resize(800, 600);
    screen->show();
    ASSERT_TRUE(screen->core().bridge());
    QList<QJsonObject> events;
    ASSERT_TRUE(toldOnceReady(*screen, events)) << "the page never spoke";
    const QString name = events.back().value(QStringLiteral("selection")).toString();
    ASSERT_FALSE(name.isEmpty());
    // The page asked for the pages itself and counts every listed document.
    EXPECT_TRUE(testsupport::spinUntil(
        [&] {
            return webuitest::evaluate(screen->page(), QStringLiteral("document.querySelector('[data-test=\"count\"]')?.textContent"))
                       .toString()
                   == QStringLiteral("%1 documents").arg(kDocuments);
        },
        20000));

    // Asked in pages of 5, and all at once after the last page let the list go.
    QStringList paged;
    // Offsets 0, 5 and 10 give pages of 5, 5 and 2 uids, which together make up the 12.
    for (int offset = 0; offset < kDocuments; offset += 5) {
        const auto reply = webtest::call(screen->core().rest(), QStringLiteral("GET"),
                                         QStringLiteral("app-rest://localhost/selection?selection=%1&offset=%2&limit=5").arg(name).arg(offset));
        ASSERT_TRUE(reply);
        ASSERT_EQ(reply->status, 200);
        const QJsonObject answer = QJsonDocument::fromJson(reply->body).object();
        EXPECT_EQ(answer.value(QStringLiteral("count")).toInt(), kDocuments);
        paged << answer.value(QStringLiteral("items")).toVariant().toStringList();
    }
    // Without offset and limit the answer is the whole list. The name must still be good although
    // its last page has already been served.
    const auto whole = webtest::call(screen->core().rest(), QStringLiteral("GET"),
                                     QStringLiteral("app-rest://localhost/selection?selection=%1").arg(name));
    ASSERT_TRUE(whole);
    ASSERT_EQ(whole->status, 200);
    const QStringList atOnce = QJsonDocument::fromJson(whole->body).object().value(QStringLiteral("items")).toVariant().toStringList();
    // Has to stand before the loop below, whose calls to uid() read the uids into these records.
    EXPECT_EQ(unread(), kDocuments) << "serving the pages read the list's uids into its records";

    QStringList expected;
    for (const DocumentSchema *doc : listed)
        expected << doc->uid();
    EXPECT_EQ(paged, expected);
    EXPECT_EQ(atOnce, expected);
}

} // namespace
