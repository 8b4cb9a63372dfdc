// The inspector of the started program follows the document it shows while
// the document changes without a new selection: a command of the list's
// menu, a drop of the document on a sidebar node, and changes another installation of the library makes and the
// program's own sync reads from the shared folder.
#include "appsession.h"
#include "documentsappfixture.h"

#include "foundation/qzdates.h"
#include "foundation/userdefaults.h"
#include "library/kvtavrellibrary.h"
#include "model/context/managedobjectcontext.h"
#include "model/records/categoryschema.h"
#include "model/records/contactschema.h"
#include "model/records/documentcontacts.h"
#include "model/records/documentschema.h"
#include "model/records/settingsrecords.h"
#include "model/records/settingsschema.h"
#include "support/libraryfixture.h"
#include "support/pdffixtures.h"

#include <QDate>
#include <QLocale>

#include <ostream>

#include <gtest/gtest.h>

namespace {

using appuitest::AppSession;
using appuitest::isReadyOn;
using tavrel::model::DocumentSchema;

// The title is how the tests find the document everywhere: in the list, in the inspector and in
// the fetch of shownDocument. The debug row test and the PDF page repeat it as literal text, so a
// new title has to be changed there too.
const QString kShown = QStringLiteral("Hosting December");
// A category of the library, with no documents yet.
const QString kCategoryUid = QStringLiteral("0categoryservers0000000000");

// One unpaid invoice of "Hosting GmbH" with notes, in a library that shows payments.
QString makeLibrary(const QString &name, librarytest::Device &device)
{
    // Returns the library's folder, or an empty string when opening, storing the PDF or saving
    // fails; the tests assert on that before they start the program. The library is closed again
    // by then, so the program starts on finished files.
    const QString root = librarytest::makeLibraryFolder(name);
    librarytest::OpenedLibrary opened = librarytest::openLibrary(device, root);
    if (!opened.library || !opened.library->isReady())
        return {};
    tavrel::library::KVTavrelLibrary &library = *opened.library;
    const auto moc = library.moc();
    tavrel::model::SettingsSchema *settings = tavrel::model::qzSettingsSingleton(moc.get());
    settings->setSShowPayment(true);
    settings->setSShowCategory(true);
    auto *doc = DocumentSchema::qzInsert(moc.get(), QString(), kShown);
    // Nine in the morning UTC falls on 7 December in time zones from UTC-9 to UTC+14, so the day
    // the tests expect, 12/7/26, does not hang on the machine's zone.
    doc->setDate(QDateTime(QDate(2026, 12, 7), QTime(9, 0), Qt::UTC));
    doc->setNotes(QStringLiteral("Monthly hosting"));
    tavrel::model::qzAssignContactWithTitle(*doc, QStringLiteral("Hosting GmbH"));
    // The fixed uid lets droppedOnCategory name this node in its control; a generated one would be
    // unknown to the test. The document starts without a category.
    tavrel::model::CategorySchema::qzInsert(moc.get(), kCategoryUid, QStringLiteral("Servers"));
    if (!documentsapptest::storeFile(library, *doc, pdftest::makePdf({pdftest::textPage("Page of Hosting December")})))
        return {};
    return documentsapptest::saveAndClose(library) ? root : QString();
}

// Bundles what a change needs: the running program, the device that made the library and the
// library's folder. It holds references only, so all three must outlive it, and it is filled by
// position in the order session, maker, root.
struct Follow
{
    AppSession &session;
    librarytest::Device &maker;
    const QString &root;
    bool press(const QString &control) { return session.call(QStringLiteral("Press"), {control}).toBool(); }
    // The other installation opens the library beside the running program,
    // changes it and saves, which writes its next transaction file.
    bool elsewhere(const std::function<void(tavrel::model::ManagedObjectContext &)> &change)
    {
        // Opens the library with the maker's device, in the test's own process, while the started
        // program has the same folder open. True means the save went through, not that the change
        // found its record: a change that matches nothing still saves, and the test then fails
        // later, in its wait for the inspector.
        librarytest::OpenedLibrary other = librarytest::openLibrary(maker, root);
        if (!other.library || !other.library->isReady())
            return false;
        change(*other.library->moc());
        // The document is saved only if the context saved first. The library is closed in either
        // case, and the result is returned after that.
        const bool saved = other.library->moc()->qzSaveAndHandleError() && other.library->saveDocument();
        other.library->close();
        return saved;
    }
};

// Prepares the session as the tests of the started program do, in English.
void prepare(AppSession &session)
{
    // Has to run before startShowing, which starts the program. The locale decides how dates read
    // in the inspector: the expected texts, such as 12/7/26, are US short dates.
    session.env.insert(QStringLiteral("TAVREL_TEST_CONTROLS"), QStringLiteral("1"));
    session.setLocale(QStringLiteral("en_US.UTF-8"));
}

// Starts the program on the library and selects the one document there.
bool startShowing(AppSession &session, const QString &root)
{
    // The steps build on each other and the first failure ends the chain: the program is ready on
    // the library, the title stands in its window, then the document is selected. The selection is
    // sent once and not repeated, hence the wait for the title. True does not yet mean that the
    // inspector shows the document; the callers wait for that themselves.
    session.start({root});
    return session.waitFor([&](const QJsonObject &st) { return isReadyOn(st, root); })
           && testsupport::spinUntil([&] { return session.windowTexts().join(u'|').contains(kShown); }, 60000)
           && session.call(QStringLiteral("Press"), {QStringLiteral("list:select:") + kShown}).toBool();
}

// Gives null when no undeleted document has the title. The record comes from the context passed
// in, so use it only while that library is open.
DocumentSchema *shownDocument(tavrel::model::ManagedObjectContext &moc)
{
    const auto docs = moc.qzFetchRecords<DocumentSchema>(
        tavrel::model::Predicate::format(QStringLiteral("title == %@ AND deleted_ <> TRUE"), {kShown}));
    return docs.isEmpty() ? nullptr : docs.first();
}

// What changes the shown document, and the inspector control that holds
// once the inspector shows the change.
struct FollowRow
{
    // Goes into the test's name, the library's name and the screenshot's file name, so it must be
    // unique among the rows and made of letters and digits.
    const char *name;
    bool (*change)(Follow &);
    // A function, so the text is built when the test asks: todayShown takes the date of that
    // moment, not of the time the rows were set up.
    QString (*shows)();
};

bool paidToday(Follow &f) { return f.press(QStringLiteral("mainmenu:doMenuPaidToday")); }
QString todayShown()
{
    // The US locale is named outright because the test process may run under another one than the
    // program. 7 December 2026 gives "12/7/26".
    return QStringLiteral("inspector:shows:paid:") + QLocale(QLocale::English, QLocale::UnitedStates).toString(QDate::currentDate(), QLocale::ShortFormat);
}

bool notesElsewhere(Follow &f)
{
    return f.elsewhere([](tavrel::model::ManagedObjectContext &moc) {
        if (DocumentSchema *doc = shownDocument(moc))
            doc->setNotes(QStringLiteral("Moved to the larger server"));
    });
}
QString notesShown() { return QStringLiteral("inspector:shows:notes:Moved to the larger server"); }

bool contactRenamedElsewhere(Follow &f)
{
    // Touches the contact only and leaves the document's own record alone: the inspector has to
    // notice a change in a record the document refers to.
    return f.elsewhere([](tavrel::model::ManagedObjectContext &moc) {
        for (auto *contact : moc.qzFetchRecords<tavrel::model::ContactSchema>(
                 tavrel::model::Predicate::format(QStringLiteral("title == %@"), {QStringLiteral("Hosting GmbH")})))
            contact->setTitle(QStringLiteral("Hosting AG"));
    });
}
QString contactShown() { return QStringLiteral("inspector:shows:contact:Hosting AG"); }

bool referenceElsewhere(Follow &f)
{
    // The record's name is what the inspector shows as the reference. The title stays, so the
    // check for the same document still holds afterwards.
    return f.elsewhere([](tavrel::model::ManagedObjectContext &moc) {
        if (DocumentSchema *doc = shownDocument(moc))
            doc->setName(QStringLiteral("RE-2026-1207"));
    });
}
QString referenceShown() { return QStringLiteral("inspector:shows:reference:RE-2026-1207"); }

// GoogleTest prints a row through this operator; without it, a failure would list the bytes of the
// struct.
std::ostream &operator<<(std::ostream &os, const FollowRow &row) { return os << row.name; }

// Drops whatever is selected in the list, so it relies on the selection made by startShowing.
bool droppedOnCategory(Follow &f) { return f.press(QStringLiteral("tree:dropSelected:") + kCategoryUid); }
QString categoryShown() { return QStringLiteral("inspector:shows:category:Servers"); }

class InspectorFollows : public ::testing::TestWithParam<FollowRow>
{
};

} // namespace

// Runs once for each row, with a library, maker and session of its own. After the selection in
// startShowing no other one is made, so whatever the inspector shows later has reached it by
// following the document.
TEST_P(InspectorFollows, TheShownDocumentsChangeWithoutANewSelection)
{
    const FollowRow &row = GetParam();
    const QString name = QStringLiteral("inspfollow-") + QString::fromLatin1(row.name);
    librarytest::Device maker(name + QStringLiteral("-maker"));
    const QString root = makeLibrary(name, maker);
    ASSERT_FALSE(root.isEmpty());
    AppSession session(name);
    ASSERT_TRUE(session.busRunning()) << "dbus-daemon is needed (package dbus)";
    prepare(session);
    ASSERT_TRUE(startShowing(session, root));
    Follow follow{session, maker, root};
    ASSERT_TRUE(testsupport::spinUntil([&] { return follow.press(QStringLiteral("inspector:title:") + kShown); }, 20000));
    // The new value must not show yet; otherwise the wait after the change would pass even if the
    // inspector never followed.
    ASSERT_FALSE(follow.press(row.shows()));

    ASSERT_TRUE(row.change(follow));
    // The long limit covers the rows that change the library elsewhere: the program first has to
    // read the new transaction file in its own sync.
    EXPECT_TRUE(testsupport::spinUntil([&] { return follow.press(row.shows()); }, 90000)) << row.shows().toStdString();
    EXPECT_TRUE(follow.press(QStringLiteral("inspector:title:") + kShown)) << "still the same document";
    EXPECT_TRUE(session.grab(QStringLiteral("inspectorfollows-%1.png").arg(QString::fromLatin1(row.name))));
    session.call(QStringLiteral("Quit"));
    EXPECT_TRUE(session.app.waitForFinished(60000));
}

// The first two rows change the document inside the program, the other three through the maker's
// installation.
INSTANTIATE_TEST_SUITE_P(Changes, InspectorFollows,
                         ::testing::Values(FollowRow{"paidToday", paidToday, todayShown},
                                           FollowRow{"droppedOnACategory", droppedOnCategory, categoryShown},
                                           FollowRow{"notesSynced", notesElsewhere, notesShown},
                                           FollowRow{"referenceSynced", referenceElsewhere, referenceShown},
                                           FollowRow{"contactRenamedSynced", contactRenamedElsewhere, contactShown}),
                         [](const auto &info) { return std::string(info.param.name); });

// Started with the user default "Debug", the inspector ends with the debug
// row: the shown document's stored values as indented JSON, following its
// changes.
TEST(InspectorDebugRow, ShowsTheStoredValuesOfTheShownDocument)
{
    librarytest::Device maker(QStringLiteral("inspdebug-maker"));
    const QString root = makeLibrary(QStringLiteral("inspdebug"), maker);
    ASSERT_FALSE(root.isEmpty());
    AppSession session(QStringLiteral("inspdebug"));
    ASSERT_TRUE(session.busRunning()) << "dbus-daemon is needed (package dbus)";
    prepare(session);
    {
        tavrel::foundation::QzUserDefaults defaults(session.env.value(QStringLiteral("XDG_CONFIG_HOME")) +
                                                    QStringLiteral("/Tavrel/userdefaults.json"));
        // Written before the program starts, since the debug row depends on the default at the
        // start. The block ends the life of the defaults object before then.
        defaults.setValue(QStringLiteral("Debug"), true);
    }
    ASSERT_TRUE(startShowing(session, root));
    Follow follow{session, maker, root};
    for (const char *shown : {"\"notes\": \"Monthly hosting\"", "\"title\": \"Hosting December\"", "\"paymentDate\": \"\"",
                              "\"X2_text\": "})
        EXPECT_TRUE(testsupport::spinUntil([&] { return follow.press(QStringLiteral("inspector:shows:debug:") + QString::fromLatin1(shown)); },
                                           20000))
            << shown;
    // Reuses the change of the notesSynced row; here the JSON, not the notes row, must show the
    // new text.
    ASSERT_TRUE(notesElsewhere(follow));
    EXPECT_TRUE(testsupport::spinUntil([&] {
        return follow.press(QStringLiteral("inspector:shows:debug:\"notes\": \"Moved to the larger server\""));
    }, 90000));
    EXPECT_TRUE(session.grab(QStringLiteral("inspectorfollows-debug.png")));
    session.call(QStringLiteral("Quit"));
    EXPECT_TRUE(session.app.waitForFinished(60000));
}

// The date fields of the started program as the user works them: the keys
// step the document date and Return takes it; the first click into the
// payment date opens its calendar, whose buttons set the document's own
// day, then today. The other installation reads back what was stored.
TEST(InspectorDates, KeysAndTheCalendarSetTheDates)
{
    librarytest::Device maker(QStringLiteral("inspdates-maker"));
    const QString root = makeLibrary(QStringLiteral("inspdates"), maker);
    ASSERT_FALSE(root.isEmpty());
    AppSession session(QStringLiteral("inspdates"));
    ASSERT_TRUE(session.busRunning()) << "dbus-daemon is needed (package dbus)";
    prepare(session);
    ASSERT_TRUE(startShowing(session, root));
    Follow follow{session, maker, root};
    ASSERT_TRUE(testsupport::spinUntil([&] { return follow.press(QStringLiteral("inspector:shows:date:12/7/26")); }, 20000));

    // Up a day, up a month, down a year, taken with Return.
    for (const char *key : {"Up", "Alt+Up", "Ctrl+Down"})
        ASSERT_TRUE(follow.press(QStringLiteral("inspector:keys:date:") + QString::fromLatin1(key))) << key;
    // From 12/7/26, Up gives 12/8/26, Alt+Up 1/8/27 and Ctrl+Down 1/8/26. The field shows this
    // before Return takes it.
    EXPECT_TRUE(follow.press(QStringLiteral("inspector:shows:date:1/8/26")));
    ASSERT_TRUE(follow.press(QStringLiteral("inspector:keys:date:Return")));

    const QString today = QLocale(QLocale::English, QLocale::UnitedStates).toString(QDate::currentDate(), QLocale::ShortFormat);
    ASSERT_TRUE(follow.press(QStringLiteral("inspector:click:paid")));
    ASSERT_TRUE(testsupport::spinUntil([&] { return follow.press(QStringLiteral("inspector:popover:paid")); }, 20000));
    // This button copies the document's date, so 1/8/26 in the payment date also shows that Return
    // took the stepped date; the old date would give 12/7/26.
    ASSERT_TRUE(follow.press(QStringLiteral("inspector:popover:paid:document")));
    EXPECT_TRUE(testsupport::spinUntil([&] { return follow.press(QStringLiteral("inspector:shows:paid:1/8/26")); }, 20000));
    EXPECT_FALSE(follow.press(QStringLiteral("inspector:popover:paid")));
    // Sends Tab to the document date between the two clicks, so the next click enters the payment
    // date afresh and opens the calendar again.
    ASSERT_TRUE(follow.press(QStringLiteral("inspector:keys:date:Tab")));
    ASSERT_TRUE(follow.press(QStringLiteral("inspector:click:paid")));
    ASSERT_TRUE(testsupport::spinUntil([&] { return follow.press(QStringLiteral("inspector:popover:paid")); }, 20000));
    ASSERT_TRUE(follow.press(QStringLiteral("inspector:popover:paid:today")));
    EXPECT_TRUE(testsupport::spinUntil([&] { return follow.press(QStringLiteral("inspector:shows:paid:") + today); }, 20000));
    session.call(QStringLiteral("Quit"));
    // The program must have ended before its stored values are read back, so a failure here stops
    // the test.
    ASSERT_TRUE(session.app.waitForFinished(60000));

    librarytest::OpenedLibrary after = librarytest::openLibrary(maker, root);
    ASSERT_TRUE(after.library && after.library->isReady());
    // makeLibrary sets no payment date, so a valid one can only come from the program. The
    // document is fetched anew on each pass, and null counts as not there yet.
    ASSERT_TRUE(librarytest::syncUntil(*after.library, [&] {
        const DocumentSchema *doc = shownDocument(*after.library->moc());
        return doc && doc->paymentDate().isValid();
    }));
    const DocumentSchema *doc = shownDocument(*after.library->moc());
    ASSERT_TRUE(doc);
    EXPECT_EQ(tavrel::foundation::qzCalendarDay(doc->date()), QDate(2026, 1, 8));
    EXPECT_EQ(tavrel::foundation::qzCalendarDay(doc->paymentDate()), QDate::currentDate());
}
