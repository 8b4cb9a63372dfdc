// The dashboard where the user meets it: the started program on a library
// another installation made, beside the list while no document or several
// are selected; a record the other installation changes reaches the open
// dashboard through the page's announcement and its fetch of the updates.
#include "appsession.h"

#include "inspector/documentunlock.h"
#include "library/kvtavrellibrary.h"
#include "model/context/managedobjectcontext.h"
#include "model/records/documentcontacts.h"
#include "model/records/documentschema.h"
#include "model/records/localschema.h"
#include "model/records/settingsrecords.h"
#include "model/records/settingsschema.h"
#include "support/libraryfixture.h"

#include "foundation/userdefaults.h"
#include "storage/qzstoragefilecoordinator.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace {

using appuitest::AppSession;
using appuitest::isReadyOn;
using tavrel::model::DocumentSchema;

struct Receipt
{
    const char *title;
    int gross;
    int tax;
    bool income;
    bool paid;
};

const Receipt kReceipts[] = {
    {"Invoice 2001", 1190, 190, true, false}, {"Invoice 2002", 119, 19, true, true}, {"Office rent", 238, 38, false, false}};

// With trashed, one more receipt lies in the trash, which no total counts.
QString makeLibrary(const QString &name, librarytest::Device &device, const std::optional<QString> &password = std::nullopt,
                    bool trashed = false)
{
    librarytest::LibrarySpec spec;
    spec.password = password;
    const QString root = librarytest::makeLibraryFolder(name, spec);
    librarytest::OpenedLibrary opened = librarytest::openLibrary(device, root, password ? QStringList{*password} : QStringList{});
    if (!opened.library || !opened.library->isReady())
        return {};
    const auto moc = opened.library->moc();
    tavrel::model::qzSettingsSingleton(moc.get())->setSCurrency(QStringLiteral("EUR"));
    // The sidebar shows its Not Paid node.
    tavrel::model::qzSettingsSingleton(moc.get())->setSShowPayment(true);
    int day = 3;
    for (const Receipt &receipt : kReceipts) {
        auto *doc = DocumentSchema::qzInsert(moc.get(), QString(), QString::fromUtf8(receipt.title));
        doc->setDate(QDateTime(QDate(2026, 2, day++), QTime(9, 0), Qt::UTC));
        doc->setCredit(receipt.income);
        doc->setGross(tavrel::foundation::Decimal(receipt.gross));
        doc->setTax(tavrel::foundation::Decimal(receipt.tax));
        doc->setCurrencyCode(QStringLiteral("EUR"));
        if (receipt.paid)
            doc->setPaymentDate(QDateTime(QDate(2026, 2, 20), QTime(9, 0), Qt::UTC));
    }
    if (trashed) {
        auto *doc = DocumentSchema::qzInsert(moc.get(), QString(), QStringLiteral("Invoice 1999"));
        doc->setDate(QDateTime(QDate(2026, 2, 1), QTime(9, 0), Qt::UTC));
        doc->setCredit(true);
        doc->setGross(tavrel::foundation::Decimal(500));
        doc->setCurrencyCode(QStringLiteral("EUR"));
        doc->setQzIsArchived(true);
    }
    // A plain document, without amounts: listed and counted, never summed.
    auto *contract = DocumentSchema::qzInsert(moc.get(), QString(), QStringLiteral("Lease contract"));
    contract->setDate(QDateTime(QDate(2026, 2, 10), QTime(9, 0), Qt::UTC));
    contract->setDoctype(QStringLiteral("contracts"));
    if (!moc->qzSaveAndHandleError() || !opened.library->saveDocument())
        return {};
    opened.library->close();
    return root;
}

// What a command-line tool prints; empty when it could not run.
QString runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

struct Session
{
    explicit Session(const QString &name) : session(name)
    {
        session.env.insert(QStringLiteral("TAVREL_TEST_CONTROLS"), QStringLiteral("1"));
        session.env.insert(QStringLiteral("TAVREL_TEST_EXPORT_TO"), session.home);
        session.setLocale(QStringLiteral("en_US.UTF-8"));
    }
    // Started on the library, true once it is ready.
    bool open(const QString &root)
    {
        EXPECT_TRUE(session.busRunning()) << "dbus-daemon is needed (package dbus)";
        if (!session.busRunning())
            return false;
        session.start({root});
        return session.waitFor([&](const QJsonObject &st) { return isReadyOn(st, root); });
    }
    // Quits the program, which ends as it should.
    void quit()
    {
        session.call(QStringLiteral("Quit"));
        ASSERT_TRUE(session.app.waitForFinished(60000));
        EXPECT_EQ(session.app.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(session.app.exitCode(), 0);
    }
    bool press(const QString &control) { return session.call(QStringLiteral("Press"), {control}).toBool(); }
    bool holds(const QString &control, int timeoutMs = 30000)
    {
        return testsupport::spinUntil([&] { return press(control); }, timeoutMs);
    }
    // The browser engine hands its frames over on its own time: the window is
    // grabbed until two grabs in a row agree.
    bool grabSettled(const QString &name)
    {
        QByteArray previous;
        return testsupport::spinUntil([&] {
            if (!session.grab(name))
                return false;
            QFile file(QStringLiteral(TAVREL_GRAB_DIR "/") + name);
            const QByteArray shot = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
            const bool settled = !shot.isEmpty() && shot == previous;
            previous = shot;
            return settled;
        }, 20000);
    }
    AppSession session;
};

} // namespace

TEST(WebUIApp, TheDashboardSummarisesTheListAndFollowsAnotherInstallation)
{
    librarytest::Device maker(QStringLiteral("webuiapp-maker"));
    const QString root = makeLibrary(QStringLiteral("webuiapp"), maker);
    ASSERT_FALSE(root.isEmpty());
    Session s(QStringLiteral("webuiapp"));
    ASSERT_TRUE(s.open(root));

    // Nothing selected: every listed document, the plain one too.
    ASSERT_TRUE(s.holds(QStringLiteral("dashboard:shows:4 documents"), 90000)) << "the dashboard did not show the list";
    EXPECT_TRUE(s.holds(QStringLiteral("dashboard:shows:1,309.00")));
    EXPECT_TRUE(s.holds(QStringLiteral("dashboard:shows:238.00")));
    EXPECT_TRUE(s.grabSettled(QStringLiteral("webuiapp-dashboard-all.png")));

    // The page's not-paid documents: with the Option key held the list's
    // filter, the node staying; without it the sidebar's node.
    ASSERT_TRUE(s.holds(QStringLiteral("dashboard:shows:2 not paid")));
    ASSERT_TRUE(s.press(QStringLiteral("keys:hold:option")));
    ASSERT_TRUE(s.press(QStringLiteral("dashboard:click:notpaid")));
    EXPECT_TRUE(s.holds(QStringLiteral("dashboard:shows:2 documents"))) << "the list was not filtered";
    EXPECT_FALSE(s.press(QStringLiteral("dashboard:shows:Not Paid"))) << "the node changed";
    EXPECT_TRUE(s.grabSettled(QStringLiteral("webuiapp-dashboard-filtered.png")));
    ASSERT_TRUE(s.press(QStringLiteral("keys:release")));
    ASSERT_TRUE(s.press(QStringLiteral("filter:filterFeatures:All")));
    ASSERT_TRUE(s.holds(QStringLiteral("dashboard:shows:4 documents")));
    ASSERT_TRUE(s.press(QStringLiteral("dashboard:click:notpaid")));
    EXPECT_TRUE(s.holds(QStringLiteral("dashboard:shows:Not Paid"))) << "the sidebar's node was not chosen";
    EXPECT_TRUE(s.holds(QStringLiteral("dashboard:shows:2 documents")));
    ASSERT_TRUE(s.press(QStringLiteral("tree:all")));
    ASSERT_TRUE(s.holds(QStringLiteral("dashboard:shows:4 documents")));

    // Two selected: those two.
    ASSERT_TRUE(s.press(QStringLiteral("list:select:Invoice 2001|Office rent")));
    EXPECT_TRUE(s.holds(QStringLiteral("dashboard:shows:2 documents selected")));
    EXPECT_TRUE(s.holds(QStringLiteral("dashboard:shows:1,190.00")));
    EXPECT_TRUE(s.grabSettled(QStringLiteral("webuiapp-dashboard-selection.png")));

    // A search nothing matches: the empty state stands beside the empty list.
    ASSERT_TRUE(s.session.call(QStringLiteral("SetText"), {QStringLiteral("searchField"), QStringLiteral("nothing-has-this")}).toBool());
    EXPECT_TRUE(s.holds(QStringLiteral("place:empty")));
    EXPECT_TRUE(s.session.grab(QStringLiteral("webuiapp-empty-list.png")));
    ASSERT_TRUE(s.session.call(QStringLiteral("SetText"), {QStringLiteral("searchField"), QString()}).toBool());
    EXPECT_TRUE(s.holds(QStringLiteral("place:dashboard")));
    ASSERT_TRUE(s.press(QStringLiteral("list:select:Invoice 2001|Office rent")));
    EXPECT_TRUE(s.holds(QStringLiteral("dashboard:shows:2 documents selected")));

    // Saved as PDF into the folder the test named: the page as shown, on A4.
    const QString pdf = s.session.home + QStringLiteral("/Dashboard.pdf");
    ASSERT_TRUE(s.press(QStringLiteral("dashboard:save")));
    ASSERT_TRUE(testsupport::spinUntil([&] { return QFile(pdf).size() > 0; }, 30000));
    const QString text = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    EXPECT_TRUE(text.contains(QStringLiteral("2 documents selected"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("1,190.00"))) << text.toStdString();
    const QString info = runTool(QStringLiteral("pdfinfo"), {pdf});
    EXPECT_TRUE(info.contains(QStringLiteral("(A4)"))) << info.toStdString();

    // The other installation raises an invoice; the open dashboard follows.
    {
        librarytest::OpenedLibrary other = librarytest::openLibrary(maker, root);
        ASSERT_TRUE(other.library && other.library->isReady());
        for (DocumentSchema *doc : other.library->moc()->qzFetchRecords<DocumentSchema>(
                 tavrel::model::Predicate::format(QStringLiteral("title == %@"), {QStringLiteral("Invoice 2001")})))
            doc->setGross(tavrel::foundation::Decimal(2380));
        ASSERT_TRUE(other.library->moc()->qzSaveAndHandleError());
        ASSERT_TRUE(other.library->saveDocument());
        other.library->close();
    }
    EXPECT_TRUE(s.holds(QStringLiteral("dashboard:shows:2,380.00"), 120000));
    EXPECT_TRUE(s.grabSettled(QStringLiteral("webuiapp-dashboard-changed.png")));
    s.quit();
}


namespace {

class WebUIAppPaid : public ::testing::TestWithParam<const char *>
{
};

} // namespace

// A bill marked paid in the inspector's calendar leaves the dashboard's
// not-paid count at once, as it leaves the sidebar's Not Paid: the page does
// not wait for the library's next save.
TEST_P(WebUIAppPaid, TheNotPaidCountFollowsTheInspectorBeforeASave)
{
    const QString button = QString::fromLatin1(GetParam());
    librarytest::Device maker(QStringLiteral("webuiapp-paid-maker-") + button);
    const QString root = makeLibrary(QStringLiteral("webuiapp-paid-") + button, maker);
    ASSERT_FALSE(root.isEmpty());
    Session s(QStringLiteral("webuiapp-paid-") + button);
    ASSERT_TRUE(s.open(root));
    ASSERT_TRUE(s.holds(QStringLiteral("dashboard:shows:2 not paid"), 90000)) << "the dashboard did not show the list";

    ASSERT_TRUE(s.press(QStringLiteral("list:select:Office rent")));
    ASSERT_TRUE(s.holds(QStringLiteral("inspector:shows:title:Office rent")));
    ASSERT_TRUE(s.press(QStringLiteral("inspector:click:paid")));
    ASSERT_TRUE(s.holds(QStringLiteral("inspector:popover:paid")));
    ASSERT_TRUE(s.press(QStringLiteral("inspector:popover:paid:") + button));

    ASSERT_TRUE(s.press(QStringLiteral("list:select:Invoice 2001|Office rent")));
    EXPECT_TRUE(s.holds(QStringLiteral("dashboard:shows:1 not paid"), 20000)) << "the count stayed as saved";
    EXPECT_TRUE(s.grabSettled(QStringLiteral("webuiapp-dashboard-paid-%1.png").arg(button)));
    s.quit();
}

INSTANTIATE_TEST_SUITE_P(Buttons, WebUIAppPaid, ::testing::Values("today", "document"),
                         [](const auto &info) { return std::string(info.param); });

namespace {

// Incomes of three months, of two categories: the comparison of February is
// January's, of which the Travel documents make 700.00 and the Office ones
// 300.00; December's never count.
QString makePeriods(const QString &name, librarytest::Device &device)
{
    const QString root = librarytest::makeLibraryFolder(name);
    librarytest::OpenedLibrary opened = librarytest::openLibrary(device, root);
    if (!opened.library || !opened.library->isReady())
        return {};
    const auto moc = opened.library->moc();
    tavrel::model::qzSettingsSingleton(moc.get())->setSCurrency(QStringLiteral("EUR"));
    struct Income
    {
        const char *title;
        QDate date;
        int gross;
        const char *category;
    };
    const Income incomes[] = {{"Feb travel", QDate(2026, 2, 4), 400, "Travel"}, {"Feb office", QDate(2026, 2, 5), 200, "Office"},
                              {"Jan travel", QDate(2026, 1, 14), 700, "Travel"}, {"Jan office", QDate(2026, 1, 15), 300, "Office"},
                              {"Dec travel", QDate(2025, 12, 10), 9000, "Travel"}};
    for (const Income &income : incomes) {
        auto *doc = DocumentSchema::qzInsert(moc.get(), QString(), QString::fromUtf8(income.title));
        doc->setDate(QDateTime(income.date, QTime(9, 0), Qt::UTC));
        doc->setCredit(true);
        doc->setGross(tavrel::foundation::Decimal(income.gross));
        doc->setCurrencyCode(QStringLiteral("EUR"));
        tavrel::model::qzAssignCategoryWithTitle(*doc, QString::fromUtf8(income.category));
    }
    if (!moc->qzSaveAndHandleError() || !opened.library->saveDocument())
        return {};
    opened.library->close();
    return root;
}

struct PreviousRow
{
    const char *name;
    const char *filter; // the category chosen in the filter bar, or none
    const char *search; // typed into the search field, or none
    const char *listed; // what the page counts of the month
    const char *previous;
    const char *notPrevious;
    friend void PrintTo(const PreviousRow &row, std::ostream *os) { *os << row.name; }
};

class WebUIAppPreviousPeriod : public ::testing::TestWithParam<PreviousRow>
{
};

} // namespace

// A month of the journal compares with the month before it: the filter bar
// narrows both, the search text only the month shown.
TEST_P(WebUIAppPreviousPeriod, TheMonthBeforeIsNarrowedByTheFilterBarOnly)
{
    const PreviousRow &row = GetParam();
    librarytest::Device maker(QStringLiteral("webuiapp-previous-maker-") + QString::fromLatin1(row.name));
    const QString root = makePeriods(QStringLiteral("webuiapp-previous-") + QString::fromLatin1(row.name), maker);
    ASSERT_FALSE(root.isEmpty());
    Session s(QStringLiteral("webuiapp-previous-") + QString::fromLatin1(row.name));
    ASSERT_TRUE(s.open(root));
    ASSERT_TRUE(s.holds(QStringLiteral("dashboard:shows:5 documents"), 90000)) << "the dashboard did not show the list";
    ASSERT_TRUE(s.press(QStringLiteral("tree:journal/2026/2")));
    ASSERT_TRUE(s.holds(QStringLiteral("dashboard:shows:February 2026"))) << "the month's node was not shown";
    ASSERT_TRUE(s.holds(QStringLiteral("dashboard:shows:1,000.00"))) << "no comparison with January";
    if (*row.filter) {
        ASSERT_TRUE(s.press(QStringLiteral("filter:filterCategory:") + QString::fromUtf8(row.filter)));
    }
    if (*row.search) {
        ASSERT_TRUE(s.session.call(QStringLiteral("SetText"), {QStringLiteral("searchField"), QString::fromUtf8(row.search)}).toBool());
    }
    EXPECT_TRUE(s.holds(QStringLiteral("dashboard:shows:") + QString::fromUtf8(row.listed))) << "the month's list";
    EXPECT_TRUE(s.holds(QStringLiteral("dashboard:shows:Previous period: €") + QString::fromUtf8(row.previous)))
        << "January, " << row.previous;
    EXPECT_FALSE(s.press(QStringLiteral("dashboard:shows:") + QString::fromUtf8(row.notPrevious)));
    EXPECT_FALSE(s.press(QStringLiteral("dashboard:shows:9,000.00"))) << "December counted";
    EXPECT_TRUE(s.grabSettled(QStringLiteral("webuiapp-previous-%1.png").arg(QString::fromLatin1(row.name))));
    s.quit();
}

INSTANTIATE_TEST_SUITE_P(Rows, WebUIAppPreviousPeriod,
                         ::testing::Values(PreviousRow{"unfiltered", "", "", "2 documents", "1,000.00", "700.00"},
                                           PreviousRow{"category_filter", "Travel", "", "1 document", "700.00", "1,000.00"},
                                           PreviousRow{"search_text", "", "Feb travel", "1 document", "1,000.00",
                                                       "No previous period"},
                                           PreviousRow{"filter_and_search", "Office", "Feb office", "1 document", "300.00",
                                                       "1,000.00"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(WebUIApp, TheInspectorShowsTheHistoryOfADocumentChangedOnTwoInstallations)
{
    librarytest::Device laptop(QStringLiteral("webuiapp-history-laptop"));
    librarytest::Device office(QStringLiteral("webuiapp-history-office"));
    const QString root = librarytest::makeLibraryFolder(QStringLiteral("webuiapp-history"));
    QString uid;
    {
        librarytest::OpenedLibrary made = librarytest::openLibrary(laptop, root);
        ASSERT_TRUE(made.library && made.library->isReady());
        uid = librarytest::addDocument(*made.library, QStringLiteral("Invoice 3001"));
        ASSERT_TRUE(made.library->moc()->qzSaveAndHandleError());
        ASSERT_TRUE(made.library->saveDocument());
        made.library->close();
    }
    {
        librarytest::OpenedLibrary changed = librarytest::openLibrary(office, root);
        ASSERT_TRUE(changed.library && changed.library->isReady());
        ASSERT_TRUE(librarytest::syncUntil(*changed.library,
                                           [&] { return DocumentSchema::qzGetRecord(changed.library->moc().get(), uid) != nullptr; }));
        DocumentSchema *doc = DocumentSchema::qzGetRecord(changed.library->moc().get(), uid);
        doc->setTitle(QStringLiteral("Invoice 3001 (corrected)"));
        doc->setDate(QDateTime(QDate(2024, 11, 5), QTime(9, 0), Qt::UTC));
        ASSERT_TRUE(changed.library->moc()->qzSaveAndHandleError());
        ASSERT_TRUE(changed.library->saveDocument());
        changed.library->close();
    }
    Session s(QStringLiteral("webuiapp-history"));
    ASSERT_TRUE(s.open(root));
    ASSERT_TRUE(testsupport::spinUntil([&] { return s.press(QStringLiteral("list:select:Invoice 3001 (corrected)")); }, 60000));
    ASSERT_TRUE(s.holds(QStringLiteral("inspector:title:Invoice 3001 (corrected)"), 60000));
    EXPECT_FALSE(s.press(QStringLiteral("inspector:history:shows:Invoice 3001"))) << "no history before the switch";
    ASSERT_TRUE(s.press(QStringLiteral("inspector:history")));
    // Both installations' lines: the one that made it and the one that corrected its title.
    EXPECT_TRUE(s.holds(QStringLiteral("inspector:history:shows:Invoice 3001 (corrected)"), 90000));
    EXPECT_TRUE(s.holds(QStringLiteral("inspector:history:shows:Created")));
    EXPECT_TRUE(s.holds(QStringLiteral("inspector:history:shows:Changed")));
    // The corrected date as the user set it.
    EXPECT_TRUE(s.holds(QStringLiteral("inspector:history:shows:Nov 5, 2024")));
    EXPECT_TRUE(s.grabSettled(QStringLiteral("webuiapp-history.png")));
    s.quit();
}

// A document imported on this computer and unlocked on another, read in
// the history as the user says it: the computer by the name its library
// settings give it, the file by its name, the recognised text by its
// beginning, the unlock by its reason; none of the program's own keys,
// addresses or ids.
TEST(WebUIApp, TheHistoryTellsAnImportAndAnUnlockInTheUsersWords)
{
    const QString root = librarytest::makeLibraryFolder(QStringLiteral("webuiapp-history-words"));
    Session s(QStringLiteral("webuiapp-history-words"));
    ASSERT_TRUE(s.open(root));
    ASSERT_TRUE(s.press(QStringLiteral("tree:settings")));
    ASSERT_TRUE(testsupport::spinUntil(
        [&] { return s.session.call(QStringLiteral("SetText"), {QStringLiteral("deviceTitle"), QStringLiteral("Office desk")}).toBool(); },
        30000));
    const QString pdf = s.session.home + QStringLiteral("/Rechnung Juni.pdf");
    ASSERT_TRUE(QFile::copy(testsupport::dataPath(QStringLiteral("invoices/doc-01.pdf")), pdf));
    ASSERT_EQ(s.session.run({pdf}, 60000).first, 0);
    ASSERT_TRUE(s.press(QStringLiteral("tree:all")));
    ASSERT_TRUE(s.holds(QStringLiteral("list:select:Rechnung Juni.pdf"), 90000)) << "the file was not imported";
    s.quit();

    // Another computer locks it by revision safety and unlocks it with a reason.
    librarytest::Device laptop(QStringLiteral("webuiapp-history-words-laptop"));
    {
        librarytest::OpenedLibrary other = librarytest::openLibrary(laptop, root);
        ASSERT_TRUE(other.library && other.library->isReady());
        DocumentSchema *doc = nullptr;
        ASSERT_TRUE(librarytest::syncUntil(*other.library, [&] {
            const auto docs = other.library->moc()->qzFetchRecords<DocumentSchema>(tavrel::model::Predicate::format(QStringLiteral("title == %@"), {QStringLiteral("Rechnung Juni.pdf")}));
            doc = docs.isEmpty() ? nullptr : docs.first();
            return doc != nullptr;
        }));
        // The laptop's own settings, with the name its user gave it.
        tavrel::model::LocalSchema::qzInsert(other.library->moc().get(), laptop.deviceId, QStringLiteral("Laptop"));
        tavrel::model::qzSettingsSingleton(other.library->moc().get())->setSRevisionSafetyMode(1);
        doc->setConfirmed(true);
        ASSERT_TRUE(other.library->moc()->qzSaveAndHandleError());
        ASSERT_EQ(tavrel::inspector::qzUnlockDocument(*doc, QStringLiteral("Wrong amount"), laptop.deviceId),
                  tavrel::inspector::UnlockResult::unlocked);
        ASSERT_TRUE(other.library->moc()->qzSaveAndHandleError());
        ASSERT_TRUE(other.library->saveDocument());
        other.library->close();
    }

    ASSERT_TRUE(s.open(root));
    ASSERT_TRUE(s.holds(QStringLiteral("list:select:Rechnung Juni.pdf"), 60000));
    ASSERT_TRUE(s.press(QStringLiteral("inspector:history")));
    const auto shows = [&](const QString &text, int timeoutMs = 30000) {
        return s.holds(QStringLiteral("inspector:history:shows:") + text, timeoutMs);
    };
    ASSERT_TRUE(shows(QStringLiteral("Wrong amount"), 90000)) << "the unlock is not in the history";
    EXPECT_TRUE(shows(QStringLiteral("by Office desk")));
    EXPECT_TRUE(shows(QStringLiteral("by Laptop")));
    EXPECT_TRUE(shows(QStringLiteral("on Laptop: Wrong amount")));
    EXPECT_TRUE(shows(QStringLiteral("Rechnung Juni.pdf")));
    EXPECT_TRUE(shows(QStringLiteral("Recognised text")));
    EXPECT_TRUE(shows(QStringLiteral("Unlocked")));
    EXPECT_TRUE(s.grabSettled(QStringLiteral("webuiapp-history-words.png")));
    // The page's text was read above; what it holds is asked of that text.
    for (const QString &internal : {QStringLiteral("asset:"), QStringLiteral("unlockLog"), QStringLiteral("deviceTitle"),
                                    QStringLiteral("content"), QStringLiteral("metaData"), laptop.deviceId.left(8)})
        EXPECT_FALSE(s.press(QStringLiteral("inspector:history:shows:") + internal)) << internal.toStdString() << " shown";
    s.quit();
}

TEST(WebUIApp, TheWebAppWindowStandsInForTheClassicWindowWhenChosen)
{
    librarytest::Device maker(QStringLiteral("webuiapp-window-maker"));
    const QString root = makeLibrary(QStringLiteral("webuiapp-window"), maker, std::nullopt, true);
    ASSERT_FALSE(root.isEmpty());
    Session s(QStringLiteral("webuiapp-window"));
    tavrel::foundation::QzUserDefaults(s.session.home + QStringLiteral("/xdg_config_home/Tavrel/userdefaults.json"))
        .setValue(QStringLiteral("ReplaceClassic"), true);
    ASSERT_TRUE(s.open(root));

    // The start page over every document of the library but the one in the
    // trash; no list beside it.
    ASSERT_TRUE(s.holds(QStringLiteral("webapp:shows:All documents"), 90000)) << "the web-app window did not show";
    EXPECT_TRUE(s.holds(QStringLiteral("webapp:shows:4 documents")));
    EXPECT_TRUE(s.holds(QStringLiteral("webapp:shows:1,309.00")));
    EXPECT_FALSE(s.press(QStringLiteral("place:dashboard"))) << "the classic window is shown";
    EXPECT_TRUE(s.grabSettled(QStringLiteral("webuiapp-webapp-window.png")));
    // The library window's menus are there as in the classic window.
    EXPECT_TRUE(s.press(QStringLiteral("menu:File:Settings…")));
    s.quit();
}

namespace {

// How many documents of that title the running program's library holds.
int documentsTitled(AppSession &session, const QString &title)
{
    const auto [code, json] = session.run({QStringLiteral("export")});
    if (code != 0)
        return -1;
    int count = 0;
    for (const QJsonValue &item : QJsonDocument::fromJson(json).object().value(QStringLiteral("items")).toArray())
        count += item.toObject().value(QStringLiteral("title")).toString() == title ? 1 : 0;
    return count;
}

} // namespace

// A file handed to the program while the library window still loads its
// library waits in the import until the first sync after opening has
// finished, then becomes a document once; the web-app window, when chosen,
// holds it as the classic one does. The library is sealed: its password
// prompt keeps it loading while the file is handed over; once it is
// unlocked, the first sync is kept from finishing by the coordination locks
// another installation writing its transaction files holds, until the sync
// has waited them out, so an import that ran ahead of it would show.
struct HandedCase
{
    const char *name;
    bool replaceClassic;
    const char *shows; // the control that holds once the window shows the document
};

class WebUIAppHanded : public ::testing::TestWithParam<HandedCase>
{
};

TEST_P(WebUIAppHanded, AFileHandedWhileTheWindowLoadsIsImportedAfterTheFirstSync)
{
    const HandedCase row = GetParam();
    const QString name = QStringLiteral("webuiapp-handed-") + QString::fromLatin1(row.name);
    const QString password = QStringLiteral("correct horse battery staple");
    librarytest::Device maker(name + QStringLiteral("-maker"));
    const QString root = makeLibrary(name, maker, password);
    ASSERT_FALSE(root.isEmpty());
    Session s(name);
    tavrel::foundation::QzUserDefaults(s.session.home + QStringLiteral("/xdg_config_home/Tavrel/userdefaults.json"))
        .setValue(QStringLiteral("ReplaceClassic"), row.replaceClassic);
    ASSERT_TRUE(s.session.busRunning()) << "dbus-daemon is needed (package dbus)";
    s.session.start({root});
    ASSERT_TRUE(testsupport::spinUntil([&] { return s.session.windowTexts().contains(QStringLiteral("Unlock")); }, 60000))
        << "no password prompt";

    const QString title = QStringLiteral("Handed while loading.pdf");
    const QString pdf = s.session.home + QLatin1Char('/') + title;
    ASSERT_TRUE(QFile::copy(testsupport::dataPath(QStringLiteral("invoices/doc-01.pdf")), pdf));
    ASSERT_EQ(s.session.run({pdf}, 60000).first, 0);
    EXPECT_FALSE(s.session.status().value(QStringLiteral("ready")).toBool());

    // Every transaction file the first sync reads is held, as a writer holds it.
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    std::vector<std::unique_ptr<tavrel::storage::QzCoordinationLock>> held;
    QDirIterator files(canonicalRoot + QStringLiteral("/transactions"), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        held.push_back(std::make_unique<tavrel::storage::QzCoordinationLock>(canonicalRoot, files.next()));
        ASSERT_TRUE(held.back()->acquire(true, std::nullopt));
    }
    ASSERT_FALSE(held.empty());

    ASSERT_TRUE(s.session.call(QStringLiteral("SetText"), {QStringLiteral("Password"), password}).toBool());
    ASSERT_TRUE(s.press(QStringLiteral("Unlock")));
    // The first sync has waited for a held file: the file was handed to the
    // import well before the sync could finish.
    ASSERT_TRUE(testsupport::spinUntil(
        [&] { return s.session.logText().contains(QStringLiteral("File coordination timeout")); }, 60000))
        << s.session.logText().toStdString();
    held.clear();

    ASSERT_TRUE(s.session.waitFor([&](const QJsonObject &st) { return isReadyOn(st, root); }, 120000));
    ASSERT_TRUE(testsupport::spinUntil([&] { return documentsTitled(s.session, title) > 0; }, 120000))
        << "the handed file was not imported";

    // The start page counts it with the library's four; the classic window
    // selects it, as it does a handed file.
    EXPECT_TRUE(s.holds(QString::fromLatin1(row.shows), 90000));
    EXPECT_TRUE(s.grabSettled(name + QStringLiteral(".png")));
    EXPECT_EQ(documentsTitled(s.session, title), 1) << "imported more than once";
    s.quit();

    // The log, whole once the program has ended, gives the order.
    const QString log = s.session.logText();
    const qsizetype queued = log.indexOf(QStringLiteral("Progress: 0 of"));
    const qsizetype synced = log.indexOf(QStringLiteral("Library initial setup complete"));
    const QString process = QStringLiteral("#import Process ") + title;
    const qsizetype started = log.indexOf(process);
    ASSERT_GE(queued, 0) << log.toStdString();
    ASSERT_GE(synced, 0) << log.toStdString();
    ASSERT_GE(started, 0) << log.toStdString();
    EXPECT_LT(queued, synced) << "the file reached the import only after the first sync";
    EXPECT_LT(synced, started) << "the import ran before the first sync had finished";
    EXPECT_EQ(log.count(process), 1);
}

INSTANTIATE_TEST_SUITE_P(Windows, WebUIAppHanded,
                         ::testing::Values(HandedCase{"webapp", true, "webapp:shows:5 documents"},
                                           HandedCase{"classic", false, "inspector:title:Handed while loading.pdf"}),
                         [](const auto &info) { return std::string(info.param.name); });
