// The library window of the started program on an X display of its own.
#include "appsession.h"
#include "appstore.h"
#include "xscreen.h"

#include "support/libraryfixture.h"
#include "support/pdffixtures.h"

#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QMap>

#include <algorithm>

namespace {

using appuitest::AppSession;
using appuitest::AppStore;
using appuitest::isReadyOn;
using appuitest::XScreen;

QRect geometryOf(AppSession &session, const QString &name)
{
    const QVariant answer = session.call(QStringLiteral("Geometry"), {name});
    QList<int> values;
    if (answer.userType() == qMetaTypeId<QDBusArgument>())
        answer.value<QDBusArgument>() >> values;
    else
        values = answer.value<QList<int>>();
    return values.size() == 4 ? QRect(values[0], values[1], values[2], values[3]) : QRect();
}

::testing::AssertionResult startOn(AppSession &session, const XScreen &screen, const QString &root)
{
    screen.showOn(session);
    session.env.insert(QStringLiteral("TAVREL_TEST_CONTROLS"), QStringLiteral("1"));
    session.start({root});
    if (!session.waitFor([&](const QJsonObject &s) { return isReadyOn(s, root); }))
        return ::testing::AssertionFailure() << "not ready: " << QJsonDocument(session.status()).toJson().toStdString();
    if (!testsupport::spinUntil([&] { return geometryOf(session, QStringLiteral("sidebar")).isValid(); }, 60000))
        return ::testing::AssertionFailure() << "no sidebar shown";
    if (!testsupport::spinUntil([&] { return !screen.windowsOf(session.app.processId()).isEmpty(); }, 60000))
        return ::testing::AssertionFailure() << "no X window";
    return ::testing::AssertionSuccess();
}

// The window made smaller by shrink and moved to at through the window
// manager; true once it stands there.
bool reframe(const XScreen &screen, const QString &window, const QSize &shrink, const QPoint &at)
{
    const QRect opened = screen.geometryOf(window);
    const QSize size(opened.width() - shrink.width(), opened.height() - shrink.height());
    screen.xdotool({QStringLiteral("windowsize"), window, QString::number(size.width()), QString::number(size.height())});
    screen.xdotool({QStringLiteral("windowmove"), window, QString::number(at.x()), QString::number(at.y())});
    return testsupport::spinUntil([&] {
        const QRect now = screen.geometryOf(window);
        return now.size() == size && now.topLeft() != opened.topLeft();
    }, 20000);
}

// A text invoice handed to the running program, as a second start with the
// file hands it over; false when it could not be put in place.
bool handOverInvoice(AppSession &session, const QString &folderName)
{
    const QString file = testsupport::freshDir(folderName) + QStringLiteral("/handed.pdf");
    if (!QFile::copy(testsupport::dataPath(QStringLiteral("invoices/doc-01.pdf")), file))
        return false;
    session.call(QStringLiteral("OpenFiles"), {QStringList{file}});
    return true;
}

} // namespace

// The first document of an empty library shows in the window that stood
// there: no other X window takes its place (which would jump and come to
// the front of the program's other windows).
TEST(LibraryWindowOnX, StaysTheSameWindowWhenTheFirstDocumentArrives)
{
    XScreen screen;
    ASSERT_TRUE(screen.ready()) << "Xvfb, openbox and xdotool are needed";
    const QString root = librarytest::makeLibraryFolder(QStringLiteral("xwindow-first"));
    AppSession session(QStringLiteral("xwindow-first"));
    ASSERT_TRUE(session.busRunning());
    ASSERT_TRUE(startOn(session, screen, root));
    const QStringList before = screen.windowsOf(session.app.processId());
    ASSERT_EQ(before.size(), 1);

    ASSERT_TRUE(handOverInvoice(session, QStringLiteral("xwindow-first-in")));
    // Listed, and beside the list what shows it: its page, or the overview
    // of what came.
    ASSERT_TRUE(testsupport::spinUntil([&] {
        return geometryOf(session, QStringLiteral("KVPDFController")).isValid()
               || geometryOf(session, QStringLiteral("KVDashboardVue")).isValid();
    }, 60000));
    EXPECT_EQ(screen.windowsOf(session.app.processId()), before);
    EXPECT_TRUE(session.grab(QStringLiteral("xwindow-first-document.png")));
    session.call(QStringLiteral("Quit"));
    EXPECT_TRUE(session.app.waitForFinished(60000));
}

// The user sizes and moves the window; after Quit and a new start it
// stands where it was, as large.
TEST(LibraryWindowOnX, KeepsItsFrameAcrossARestart)
{
    XScreen screen;
    ASSERT_TRUE(screen.ready()) << "Xvfb, openbox and xdotool are needed";
    const QString root = librarytest::makeLibraryFolder(QStringLiteral("xwindow-frame"));
    AppSession session(QStringLiteral("xwindow-frame"));
    ASSERT_TRUE(session.busRunning());
    ASSERT_TRUE(startOn(session, screen, root));
    QString window = screen.windowsOf(session.app.processId()).value(0);
    // Through the window manager, as the user's drag of its edge and title.
    ASSERT_TRUE(reframe(screen, window, QSize(180, 90), QPoint(140, 90)));
    const QRect frame = screen.geometryOf(window);
    EXPECT_TRUE(session.grab(QStringLiteral("xwindow-frame-before.png")));
    session.call(QStringLiteral("Quit"));
    ASSERT_TRUE(session.app.waitForFinished(60000));

    ASSERT_TRUE(startOn(session, screen, root));
    window = screen.windowsOf(session.app.processId()).value(0);
    const QRect again = screen.geometryOf(window);
    EXPECT_EQ(again.size(), frame.size()) << again.width() << "x" << again.height();
    EXPECT_EQ(again.topLeft(), frame.topLeft()) << again.x() << "," << again.y();
    EXPECT_TRUE(session.grab(QStringLiteral("xwindow-frame-after.png")));
    session.call(QStringLiteral("Quit"));
    EXPECT_TRUE(session.app.waitForFinished(60000));
}

// A value typed into the inspector and taken with Return shows in the
// document's row of the list at once, as the screen shows it; not only
// once the library saves or another row is chosen.
TEST(LibraryWindowOnX, AnAmountTypedInTheInspectorShowsInItsRowAtOnce)
{
    XScreen screen;
    ASSERT_TRUE(screen.ready()) << "Xvfb, openbox and xdotool are needed";
    const QString root = librarytest::makeLibraryFolder(QStringLiteral("xwindow-rowedit"));
    AppSession session(QStringLiteral("xwindow-rowedit"));
    ASSERT_TRUE(session.busRunning());
    ASSERT_TRUE(startOn(session, screen, root));
    ASSERT_TRUE(handOverInvoice(session, QStringLiteral("xwindow-rowedit-in")));
    ASSERT_TRUE(testsupport::spinUntil([&] { return geometryOf(session, QStringLiteral("documentListView")).isValid(); }, 60000));
    // As the user waits for the import to end (its progress gives way to the
    // archive's button): until then the import moves the selection itself.
    ASSERT_TRUE(testsupport::spinUntil([&] {
        return geometryOf(session, QStringLiteral("archivedButton")).isValid()
               && !geometryOf(session, QStringLiteral("progressIndicator")).isValid();
    }, 60000));
    const QRect list = geometryOf(session, QStringLiteral("documentListView"));
    // The first row: the list's rows are taller than 40 points.
    const QRect row(list.x() + 2, list.y() + 2, list.width() - 24, 36);
    ASSERT_TRUE(testsupport::spinUntil([&] {
        screen.click(row);
        return geometryOf(session, QStringLiteral("gross")).isValid();
    }, 60000));
    ASSERT_TRUE(screen.click(geometryOf(session, QStringLiteral("gross"))));
    ASSERT_TRUE(screen.keys({QStringLiteral("ctrl+a")}));
    ASSERT_TRUE(screen.type(QStringLiteral("77.00")));
    // The row as it stands before Return, drawn again once the focus left
    // the list.
    QImage before;
    ASSERT_TRUE(testsupport::spinUntil([&] {
        const QImage now = screen.shown(row);
        const bool settled = !now.isNull() && now == before;
        before = now;
        return settled;
    }, 20000));
    ASSERT_TRUE(screen.keys({QStringLiteral("Return")}));
    EXPECT_TRUE(testsupport::spinUntil([&] {
        const QImage now = screen.shown(row);
        return !now.isNull() && now != before;
    }, 10000)) << "the row still shows the amount before the edit";
    EXPECT_TRUE(session.grab(QStringLiteral("xwindow-row-after-edit.png")));
    session.call(QStringLiteral("Quit"));
    EXPECT_TRUE(session.app.waitForFinished(60000));
}

namespace {

// A text invoice of one supplier, whose name the search finds.
QByteArray invoiceOf(const QByteArray &supplier)
{
    pdftest::PageSpec page;
    page.content = "BT /F1 12 Tf 72 760 Td (" + supplier + ") Tj 0 -24 Td (Invoice date 2024-06-03) Tj "
                   "0 -24 Td (Goods 100.00 USD) Tj 0 -24 Td (Sales tax 7% 7.00 USD) Tj 0 -24 Td (Total 107.00 USD) Tj ET";
    return pdftest::makePdf({page});
}

// Every number a JSON text holds, at any depth.
QList<double> numbersIn(const QJsonValue &value)
{
    if (value.isDouble())
        return {value.toDouble()};
    QList<double> numbers;
    if (value.isObject())
        for (const QJsonValue &inner : value.toObject())
            numbers << numbersIn(inner);
    if (value.isArray())
        for (const QJsonValue &inner : value.toArray())
            numbers << numbersIn(inner);
    return numbers;
}

// The uid of each document in the store, by its title.
QMap<QString, QString> titlesByUid(AppStore &store)
{
    const QList<QVariant> uids = store.values(QStringLiteral("DocumentSchema"), QStringLiteral("uid"));
    const QList<QVariant> titles = store.values(QStringLiteral("DocumentSchema"), QStringLiteral("title"));
    QMap<QString, QString> found;
    for (qsizetype i = 0; i < uids.size() && i < titles.size(); ++i)
        found.insert(uids[i].toString(), titles[i].toString());
    return found;
}

// In the trash: put aside, not yet deleted.
bool trashed(AppStore &store, const QString &uid)
{
    return store.value(QStringLiteral("DocumentSchema"), QStringLiteral("archived"), uid).toLongLong() != 0
           && store.value(QStringLiteral("DocumentSchema"), QStringLiteral("deleted_"), uid).toLongLong() == 0;
}

// The largest of the program's windows: the library window, over which
// panels come and go.
QString mainWindowOf(const XScreen &screen, qint64 pid)
{
    QString largest;
    int area = 0;
    for (const QString &window : screen.windowsOf(pid)) {
        const QRect rect = screen.geometryOf(window);
        if (rect.width() * rect.height() > area) {
            area = rect.width() * rect.height();
            largest = window;
        }
    }
    return largest;
}

bool shows(AppSession &session, const QString &window)
{
    return session.status().value(QStringLiteral("windows")).toArray().contains(window);
}

} // namespace

// A new user's first day, typed and clicked on the screen: the first
// launch makes a library with two tax rates, each typed and taken with
// Return; invoices come in through File ▸ Import…; a search finds one, whose
// title is typed in the inspector and taken back with Undo; Delete moves it
// to the trash; the rest is exported; after Quit the next start opens the
// library in the frame the user gave the window.
TEST(LibraryWindowOnX, ANewUsersDayFromTheFirstLaunchToTheNextStart)
{
    XScreen screen;
    ASSERT_TRUE(screen.ready()) << "Xvfb, openbox and xdotool are needed";
    AppSession session(QStringLiteral("xjourney"));
    ASSERT_TRUE(session.busRunning());
    session.setLocale(QStringLiteral("en_US.UTF-8"));
    screen.showOn(session);
    session.env.insert(QStringLiteral("TAVREL_TEST_CONTROLS"), QStringLiteral("1"));
    const QString exported = testsupport::freshDir(QStringLiteral("xjourney-out"));
    session.env.insert(QStringLiteral("TAVREL_TEST_EXPORT_TO"), exported);
    const auto png = [](const QString &step) {
        return QString::fromUtf8(TAVREL_GRAB_DIR) + QStringLiteral("/xjourney-") + step + QStringLiteral(".png");
    };
    const auto geometry = [&](const QString &name) {
        QRect rect;
        testsupport::spinUntil([&] { return (rect = geometryOf(session, name)).isValid(); }, 30000);
        return rect;
    };

    // First launch.
    session.start({});
    ASSERT_TRUE(session.waitFor([](const QJsonObject &s) { return s.value(QStringLiteral("firstLaunch")).toBool(); }));
    ASSERT_TRUE(testsupport::spinUntil([&] { return !screen.windowsOf(session.app.processId()).isEmpty(); }, 60000));
    EXPECT_TRUE(screen.grab(mainWindowOf(screen, session.app.processId()), png(QStringLiteral("1-first-launch"))));
    ASSERT_TRUE(screen.click(geometry(QStringLiteral("createLibraryButton"))));
    ASSERT_TRUE(session.waitFor([&](const QJsonObject &) { return shows(session, QStringLiteral("libraryCreateDialog")); }, 30000));
    // Where the library goes is chosen in a folder panel, which is not
    // what this walk is about.
    const QString place = testsupport::freshDir(QStringLiteral("xjourney-place"));
    ASSERT_TRUE(session.call(QStringLiteral("SetText"), {QStringLiteral("libraryFolder"), place}).toBool());
    ASSERT_TRUE(session.call(QStringLiteral("SetText"), {QStringLiteral("libraryName"), QStringLiteral("Household.tavrelhub")}).toBool());
    const QString root = place + QStringLiteral("/Household.tavrelhub");

    // Two tax rates, each typed and taken with Return.
    const QString panel = screen.xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                          QStringLiteral("^New Library$")})
                              .out.section(QLatin1Char('\n'), 0, 0);
    ASSERT_TRUE(screen.click(geometry(QStringLiteral("taxRateInput"))));
    for (const QString &rate : {QStringLiteral("7.5"), QStringLiteral("19")}) {
        ASSERT_TRUE(screen.type(rate));
        ASSERT_TRUE(screen.keys({QStringLiteral("Return")}));
    }
    ASSERT_TRUE(testsupport::spinUntil([&] {
        const QStringList texts = session.windowTexts();
        return texts.contains(QStringLiteral("19\u2009%")) && texts.contains(QStringLiteral("7.5\u2009%"));
    }, 20000)) << session.windowTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(screen.grab(panel, png(QStringLiteral("2-create-panel-rates"))));
    EXPECT_TRUE(shows(session, QStringLiteral("libraryCreateDialog")));
    EXPECT_TRUE(QDir(place).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    ASSERT_TRUE(screen.click(geometry(QStringLiteral("createConfirm"))));
    ASSERT_TRUE(session.waitFor([&](const QJsonObject &s) { return isReadyOn(s, root); }))
        << QJsonDocument(session.status()).toJson().toStdString();
    AppStore store(session.home);
    ASSERT_TRUE(store.settingBecomes(QStringLiteral("sTaxRatesJson"), [](const QVariant &json) {
        const QList<double> rates = numbersIn(QJsonDocument::fromJson(json.toString().toUtf8()).object());
        return rates.contains(7.5) && rates.contains(19.0);
    })) << store.setting(QStringLiteral("sTaxRatesJson")).toString().toStdString();
    ASSERT_TRUE(testsupport::spinUntil([&] { return geometryOf(session, QStringLiteral("searchField")).isValid(); }, 60000));
    QString window = mainWindowOf(screen, session.app.processId());
    EXPECT_TRUE(screen.grab(window, png(QStringLiteral("3-new-library"))));

    // Two invoices from the home folder, through File ▸ Import….
    const auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile file(session.home + QLatin1Char('/') + name);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    ASSERT_TRUE(write(QStringLiteral("harbor.pdf"), invoiceOf("Harbor Office Supply Inc.")));
    ASSERT_TRUE(write(QStringLiteral("lindenhof.pdf"), invoiceOf("Lindenhof Bakery")));
    screen.xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
    ASSERT_TRUE(screen.keys({QStringLiteral("ctrl+i")}));
    ASSERT_TRUE(session.waitFor([&](const QJsonObject &) { return shows(session, QStringLiteral("importPanel")); }, 30000));
    const QString importPanel = screen.xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                                QStringLiteral("^Import$")})
                                    .out.section(QLatin1Char('\n'), 0, 0);
    // Only the names: the panel stands in the home folder.
    ASSERT_TRUE(screen.type(QStringLiteral("\"harbor.pdf\" \"lindenhof.pdf\"")));
    EXPECT_TRUE(screen.grab(importPanel, png(QStringLiteral("4-import-panel"))));
    ASSERT_TRUE(screen.keys({QStringLiteral("Return")}));
    // Both in, and read to the end.
    QMap<QString, QString> titles;
    ASSERT_TRUE(testsupport::spinUntil([&] {
        titles = titlesByUid(store);
        const QList<QVariant> busy = store.values(QStringLiteral("DocumentSchema"), QStringLiteral("busy"));
        return titles.size() == 2 && std::none_of(busy.cbegin(), busy.cend(), [](const QVariant &b) { return b.toLongLong() != 0; })
               && !shows(session, QStringLiteral("importPanel"))
               && !session.windowTexts().contains(QStringLiteral("Importing\u2026"));
    }, 180000)) << titles.size();
    titles = titlesByUid(store);
    EXPECT_TRUE(screen.grab(window, png(QStringLiteral("5-imported"))));

    // The search leaves the bakery's invoice in the list; a click on its
    // row shows it in the inspector.
    QString bakery;
    for (auto found = titles.cbegin(); found != titles.cend(); ++found)
        if (found.value().contains(QStringLiteral("lindenhof"), Qt::CaseInsensitive))
            bakery = found.key();
    ASSERT_FALSE(bakery.isEmpty()) << titles.values().join(QLatin1Char('|')).toStdString();
    const QString bakeryTitle = titles.value(bakery);
    const auto listed = [&](const QString &part) {
        const QStringList texts = session.windowTexts();
        return std::any_of(texts.cbegin(), texts.cend(), [&](const QString &t) { return t.contains(part, Qt::CaseInsensitive); });
    };
    ASSERT_TRUE(screen.keys({QStringLiteral("ctrl+f")}));
    ASSERT_TRUE(screen.type(QStringLiteral("Lindenhof")));
    ASSERT_TRUE(testsupport::spinUntil([&] { return listed(bakeryTitle) && !listed(QStringLiteral("harbor")); }, 30000))
        << session.windowTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(screen.grab(window, png(QStringLiteral("6-searched"))));
    const QRect list = geometry(QStringLiteral("documentListView"));
    const QRect firstRow(list.topLeft() + QPoint(10, 8), QSize(list.width() - 20, 16));
    ASSERT_TRUE(screen.click(firstRow));
    // The inspector shows the document picked (a new library shows no ID
    // row, so it is known by its title, the one row the search left).
    ASSERT_TRUE(testsupport::spinUntil([&] {
        return session.call(QStringLiteral("Press"), {QStringLiteral("inspector:shows:title:") + bakeryTitle}).toBool();
    }, 30000)) << session.windowTexts().join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(screen.click(geometry(QStringLiteral("documentTitle"))));
    ASSERT_TRUE(screen.keys({QStringLiteral("ctrl+a")}));
    ASSERT_TRUE(screen.type(QStringLiteral("Bread for the office")));
    ASSERT_TRUE(screen.keys({QStringLiteral("Return")}));
    // The list shows the typed title (the library stores it with its next
    // save).
    ASSERT_TRUE(testsupport::spinUntil([&] { return listed(QStringLiteral("Bread for the office")); }, 30000))
        << session.windowTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(screen.grab(window, png(QStringLiteral("7-title-typed"))));
    // Undo, with the focus still in the field, takes it back and saves; what
    // the store holds after Quit shows that no later save brought it back.
    ASSERT_TRUE(screen.keys({QStringLiteral("ctrl+z")}));
    EXPECT_TRUE(testsupport::spinUntil([&] { return listed(bakeryTitle) && !listed(QStringLiteral("Bread for the office")); }, 30000))
        << session.windowTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(titlesByUid(store).value(bakery), bakeryTitle);
    EXPECT_TRUE(screen.grab(window, png(QStringLiteral("8-undone"))));

    // Delete, with the list in hand again, moves it to the trash.
    ASSERT_TRUE(screen.click(firstRow));
    ASSERT_TRUE(screen.keys({QStringLiteral("Delete")}));
    EXPECT_TRUE(testsupport::spinUntil([&] { return trashed(store, bakery); }, 30000));
    for (const QString &uid : titles.keys()) {
        if (uid != bakery) {
            EXPECT_FALSE(trashed(store, uid)) << titles.value(uid).toStdString();
        }
    }
    EXPECT_TRUE(testsupport::spinUntil([&] { return !listed(bakeryTitle); }, 30000))
        << session.windowTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(screen.grab(window, png(QStringLiteral("9-trashed"))));

    // The search emptied, the other invoice is exported from File ▸ Export….
    ASSERT_TRUE(screen.keys({QStringLiteral("ctrl+f"), QStringLiteral("ctrl+a"), QStringLiteral("BackSpace"), QStringLiteral("Return")}));
    ASSERT_TRUE(screen.click(firstRow));
    ASSERT_TRUE(screen.keys({QStringLiteral("alt+f"), QStringLiteral("e")}));
    // Its options as they come, taken with Return.
    ASSERT_TRUE(testsupport::spinUntil([&] { return session.windowTexts().contains(QStringLiteral("Export Content")); }, 30000))
        << session.windowTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(screen.grab(window, png(QStringLiteral("10-export-options"))));
    ASSERT_TRUE(screen.keys({QStringLiteral("Return")}));
    QStringList written;
    EXPECT_TRUE(testsupport::spinUntil([&] {
        written.clear();
        QDirIterator files(exported, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext())
            written << files.next();
        return std::any_of(written.cbegin(), written.cend(), [](const QString &f) { return f.endsWith(QStringLiteral(".pdf")); });
    }, 60000)) << written.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(screen.grab(window, png(QStringLiteral("11-exported"))));

    // The user gives the window another frame, through the window manager,
    // and quits with the keys.
    ASSERT_TRUE(reframe(screen, window, QSize(160, 80), QPoint(120, 70)));
    const QRect frame = screen.geometryOf(window);
    screen.xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
    ASSERT_TRUE(screen.keys({QStringLiteral("ctrl+q")}));
    ASSERT_TRUE(session.app.waitForFinished(60000));
    EXPECT_EQ(session.app.exitCode(), 0);

    // The next start opens the library as it was left, in the same frame.
    session.start({});
    ASSERT_TRUE(session.waitFor([&](const QJsonObject &s) { return isReadyOn(s, root); }))
        << QJsonDocument(session.status()).toJson().toStdString();
    ASSERT_TRUE(testsupport::spinUntil([&] { return geometryOf(session, QStringLiteral("searchField")).isValid(); }, 60000));
    window = mainWindowOf(screen, session.app.processId());
    const QRect again = screen.geometryOf(window);
    EXPECT_EQ(again.size(), frame.size()) << again.width() << "x" << again.height();
    EXPECT_EQ(again.topLeft(), frame.topLeft()) << again.x() << "," << again.y();
    EXPECT_TRUE(trashed(store, bakery));
    for (const QString &uid : titles.keys()) {
        if (uid != bakery) {
            EXPECT_FALSE(trashed(store, uid)) << titles.value(uid).toStdString();
        }
    }
    EXPECT_EQ(titlesByUid(store).value(bakery), bakeryTitle);
    EXPECT_TRUE(screen.grab(window, png(QStringLiteral("12-next-start"))));
    ASSERT_TRUE(screen.keys({QStringLiteral("ctrl+q")}));
    EXPECT_TRUE(session.app.waitForFinished(60000));
}
