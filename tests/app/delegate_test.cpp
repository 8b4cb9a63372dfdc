// The shell over real libraries: the document controller, termination, the
// export and import commands and the import link's question.
#include "app/appdefaults.h"
#include "app/appdelegate.h"
#include "app/crashreporter.h"
#include "app/scripting.h"

#include "create/newlibrary.h"
#include "create/statecreate.h"
#include "import/queue/importmodules.h"
#include "import/queue/kvimport.h"

#include "foundation/qzalert.h"
#include "foundation/userdefaults.h"
#include "model/records/documentschema.h"
#include "model/records/settingsschema.h"
#include "model/records/tagschema.h"
#include "model/context/managedobjectcontext.h"

#include "support/libraryfixture.h"
#include "support/recordingnotifier.h"
#include "common/smalldisk.h"
#include "support/appdoubles.h"

#include <gtest/gtest.h>

#include <QDirIterator>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <plist/plist.h>

using namespace tavrel::app;

namespace {

// Gives each test its own home folder, defaults file and application delegate, with doubles for
// the desktop's services. Alerts are answered from a script and recorded, and the first-launch
// window is only counted.
class ShellTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // For a parameterized test the name includes the row, as in
        // IsOpenedInsteadOfImported/libraryAfterAFile, so rows do not share a home either.
        const QString name = QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
        home = testsupport::freshDir(name + QStringLiteral("-home"));
        // The delegate is given a reference to these defaults, so they are made first and must
        // outlive it.
        defaults = std::make_unique<tavrel::foundation::QzUserDefaults>(home + QStringLiteral("/defaults.json"));
        AppPaths paths;
        paths.supportFolder = home + QStringLiteral("/support");
        paths.privateTempFolder = home + QStringLiteral("/private-tmp");
        delegate = std::make_unique<KVAppDelegate>(paths, *defaults, servicesWithDesktopDoubles(alerts));
        // Stands in for the window: the tests read how often it was asked for.
        delegate->hooks().showFirstLaunchWindow = [this] { ++firstLaunchShown; };
    }
    // Ends the delegate while the alerts, the defaults and the counter its hook writes to still
    // exist.
    void TearDown() override { delegate.reset(); }

    // Opens a library and returns it when it can be used. There are two waits because the answer
    // to the opening may come before the library is ready. The result is null when nothing was
    // opened, so callers assert it before going on.
    std::shared_ptr<tavrel::library::KVTavrelLibrary> openAndWait(const QString &root)
    {
        bool done = false;
        delegate->libraryController().openDocument(QUrl::fromLocalFile(root), true, [&](const OpenResult &) { done = true; });
        EXPECT_TRUE(testsupport::spinUntil([&] { return done; }, 20000));
        auto library = delegate->libraryController().currentDocument();
        // EXPECT and not ASSERT, since GoogleTest's ASSERT macros cannot be used in a function
        // that returns a value.
        EXPECT_TRUE(library && testsupport::spinUntil([&] { return library->isReady(); }, 20000));
        return library;
    }

    // Shared with the delegate's services: a test queues the answers before the question comes and
    // reads the records afterwards.
    std::shared_ptr<tavrel::foundation::QzScriptedAlertPresenter> alerts =
        std::make_shared<tavrel::foundation::QzScriptedAlertPresenter>();
    QString home;
    std::unique_ptr<tavrel::foundation::QzUserDefaults> defaults;
    std::unique_ptr<KVAppDelegate> delegate;
    int firstLaunchShown = 0;
};

} // namespace

TEST_F(ShellTest, ASecondOpeningWhileOneIsUnderWayWaitsAndIsAnswered)
{
    const QString first = librarytest::makeLibraryFolder(QStringLiteral("queue-first"));
    const QString second = librarytest::makeLibraryFolder(QStringLiteral("queue-second"));
    // Gets one entry for each answer, in the order they come, so a lost, doubled or swapped answer
    // shows.
    QStringList answered;
    KVLibraryController &controller = delegate->libraryController();
    controller.openDocument(QUrl::fromLocalFile(first), true, [&](const OpenResult &r) {
        answered << (r.library ? QStringLiteral("first") : QStringLiteral("first failed"));
    });
    // Counted right after the call: the opening is still under way, so the next call does meet a
    // busy controller.
    EXPECT_EQ(controller.currentlyOpening(), 1);
    controller.openDocument(QUrl::fromLocalFile(second), true, [&](const OpenResult &r) {
        answered << (r.library ? QStringLiteral("second") : QStringLiteral("second failed"));
    });
    ASSERT_TRUE(testsupport::spinUntil([&] { return answered.size() == 2; }, 20000));
    EXPECT_EQ(answered, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
    ASSERT_TRUE(controller.currentDocument());
    // The later request wins: the second library replaces the first as the current one and heads
    // the recent list.
    EXPECT_EQ(controller.currentDocument()->fileUrl()->toLocalFile(), second);
    EXPECT_EQ(controller.recentDocumentURLs().first().toLocalFile(), second);
}

TEST_F(ShellTest, WithoutALibraryTheFirstLaunchWindowShowsAndTheWorkIsDropped)
{
    bool ran = false;
    // No last library is stored in these fresh defaults, so there is nothing to open. The window
    // is asked for within this call, which is why the test does not wait.
    delegate->openDefaultDocumentAndDisplay(true, [&] { ran = true; });
    EXPECT_EQ(firstLaunchShown, 1);
    EXPECT_FALSE(ran);
}

TEST_F(ShellTest, WorkForTheDefaultLibraryRunsOnceItIsOpen)
{
    const QString root = librarytest::makeLibraryFolder(QStringLiteral("default-lib"));
    // The default library is kept as the text of a file URL, not as a plain path.
    defaults->setValue(keys::lastOpenDocumentURL, QUrl::fromLocalFile(root).toString());
    int ran = 0;
    delegate->openDefaultDocumentAndDisplay(true, [&] { ++ran; });
    // A second piece of work while the opening is under way waits for it too.
    delegate->openDefaultDocumentAndDisplay(true, [&] { ++ran; });
    // Waits for both pieces of work. A counter is used instead of a flag so that work lost because
    // an opening was already running would end in a timeout.
    ASSERT_TRUE(testsupport::spinUntil([&] { return ran == 2; }, 20000));
    EXPECT_TRUE(delegate->libraryController().hasDocument());
    EXPECT_EQ(firstLaunchShown, 0);
}

TEST_F(ShellTest, WorkWaitingForAnOpeningThatFailsIsDroppedForGood)
{
    // The URL is known but no library is there, so an opening is tried and fails, unlike in the
    // case without any stored URL.
    defaults->setValue(keys::lastOpenDocumentURL, QUrl::fromLocalFile(home + QStringLiteral("/gone.tavrelhub")).toString());
    int ran = 0;
    delegate->openDefaultDocumentAndDisplay(true, [&] { ++ran; });
    delegate->openDefaultDocumentAndDisplay(true, [&] { ++ran; });
    // Two pieces of work were waiting, yet the failed opening shows the window once.
    ASSERT_TRUE(testsupport::spinUntil([&] { return firstLaunchShown == 1; }, 20000));
    // An opening that succeeds would run whatever was still queued; the count of 0 below shows
    // that the failure emptied the queue.
    ASSERT_TRUE(openAndWait(librarytest::makeLibraryFolder(QStringLiteral("later-lib"))));
    EXPECT_EQ(ran, 0);
}

// A start of the application while it runs, with nothing to hand over,
// after the user closed the library's window (which closes the library).
struct ReopenCase
{
    const char *name;
    bool launched;      // the launch has run
    bool library;       // a default library is known
    bool windowShows;   // the widget side finds a visible window
    bool opens;         // the default library is opened again
    int firstLaunch;    // the first-launch window is shown this often by the reopen
};

// Adds a row to the shell's fixture, so each case starts with a delegate that has not been
// launched.
class ReopenTest : public ShellTest, public ::testing::WithParamInterface<ReopenCase> {};

TEST_P(ReopenTest, BringsAWindowBackOnlyWhenNoneShows)
{
    const ReopenCase &c = GetParam();
    if (c.library) {
        const QString root = librarytest::makeLibraryFolder(QStringLiteral("reopen-lib"));
        defaults->setValue(keys::lastOpenDocumentURL, QUrl::fromLocalFile(root).toString());
    }
    int raised = 0;
    // Takes the place of the widget side. The returned value tells reopen whether a window was
    // brought to the front; only a successful raise is counted.
    delegate->hooks().raiseVisibleWindow = [&] {
        raised += c.windowShows ? 1 : 0;
        return c.windowShows;
    };
    KVLibraryController &controller = delegate->libraryController();
    // Without this step the delegate is still in its launch. A reopen then must leave the opening
    // of the default library to the launch, even if that library is known.
    if (c.launched) {
        delegate->setupApplication();
        if (c.library) {
            ASSERT_TRUE(testsupport::spinUntil([&] { return controller.hasDocument() && controller.currentDocument()->isReady(); }, 20000));
            // Closing takes the library away from the controller but leaves the default known, so
            // reopen has something to open again.
            controller.currentDocument()->close();
            ASSERT_FALSE(controller.hasDocument());
        }
    }
    // The launch itself may have shown the window, as when no library is known, so only what
    // reopen adds is compared.
    const int shownBefore = firstLaunchShown;

    delegate->reopen();
    // Asked at once, before the event loop runs again, so an opening that reopen started still
    // counts as under way.
    EXPECT_EQ(controller.currentlyOpening() > 0, c.opens);
    EXPECT_EQ(raised, c.windowShows ? 1 : 0);
    EXPECT_EQ(firstLaunchShown - shownBefore, c.firstLaunch);
    // Lets the started opening finish, so that the delegate is not torn down in the middle of it.
    if (c.opens) {
        EXPECT_TRUE(testsupport::spinUntil([&] { return controller.hasDocument() && controller.currentDocument()->isReady(); }, 20000));
    }
}

// "noWindowShows" and "theWindowShows" differ in the hook's answer alone. With false the library
// is opened again; with true one window is raised and nothing is opened, although the library has
// been closed in both.
INSTANTIATE_TEST_SUITE_P(
    Reopen, ReopenTest,
    ::testing::Values(ReopenCase{"duringTheLaunch", false, true, false, false, 0},
                      ReopenCase{"noWindowShows", true, true, false, true, 0},
                      ReopenCase{"theWindowShows", true, true, true, false, 0},
                      ReopenCase{"noLibraryToOpen", true, false, false, false, 1}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ShellTest, TerminationReturnsOnceTheLibraryHasClosedAndClearsTheTemporaryFolders)
{
    const QString root = librarytest::makeLibraryFolder(QStringLiteral("terminate-lib"));
    const auto library = openAndWait(root);
    ASSERT_TRUE(library);
    // Both folders must exist beforehand, or the checks that they are gone would pass without any
    // clearing. The subfolder shows that the contents go too.
    QDir().mkpath(delegate->paths().tmpFolder() + QStringLiteral("/x"));
    QDir().mkpath(delegate->paths().privateTempFolder);
    // Added directly before the end, so that the termination has a fresh change to bring to the
    // shared folder.
    librarytest::addDocument(*library, QStringLiteral("Last words"));

    // No event loop is run between this call and the checks: everything below must be done when
    // terminate returns.
    delegate->terminate();
    EXPECT_TRUE(library->isClosed());
    EXPECT_FALSE(QFileInfo::exists(delegate->paths().tmpFolder()));
    EXPECT_FALSE(QFileInfo::exists(delegate->paths().privateTempFolder));
    // Only the temporary folders are cleared; the data folder has to survive for the next start.
    EXPECT_TRUE(QFileInfo::exists(delegate->paths().dataFolder()));
    // The change is in the shared folder when the termination answers:
    // another installation finds it.
    librarytest::Device peer(QStringLiteral("terminate-peer"));
    // Opens the same shared folder as a separate device, so the document can reach it only through
    // that folder.
    librarytest::OpenedLibrary other = librarytest::openLibrary(peer, root);
    ASSERT_TRUE(other.library && other.library->isReady());
    EXPECT_TRUE(librarytest::syncUntil(*other.library, [&] {
        for (auto *record : other.library->moc()->qzFetch(u"DocumentSchema")) {
            if (record->title() == QLatin1String("Last words"))
                return true;
        }
        return false;
    }));
}

TEST_F(ShellTest, AnImportLinkWithoutAnOpenLibraryIsDroppedUnasked)
{
    // Neither a question nor an opening follows: the link does not bring up a library to import
    // into.
    delegate->openURLs({QUrl(QStringLiteral("tavrel://import?content=JVBERi0xLjQK"))});
    EXPECT_TRUE(alerts->records().empty());
    EXPECT_EQ(delegate->libraryController().currentlyOpening(), 0);
}

TEST_F(ShellTest, AnImportLinkAsksTheUserFirst)
{
    const auto library = openAndWait(librarytest::makeLibraryFolder(QStringLiteral("link-lib")));
    ASSERT_TRUE(library);
    // Queued before the link is handed over, because the question is answered from the script when
    // it is asked; false declines it.
    alerts->queueAnswer(false);
    delegate->openURLs({QUrl(QStringLiteral("tavrel://import?content=JVBERi0xLjQK"))});
    ASSERT_EQ(alerts->records().size(), 1u);
    EXPECT_EQ(alerts->records().front().kind, tavrel::foundation::QzScriptedAlertPresenter::Kind::confirm);

    // Over the size cap nothing is even asked.
    defaults->setValue(keys::importURLMaxBytes, 4);
    // The same link as before, now over the cap of 4 bytes. The record count stays at 1, so the
    // size is checked before the user is asked.
    delegate->openURLs({QUrl(QStringLiteral("tavrel://import?content=JVBERi0xLjQK"))});
    EXPECT_EQ(alerts->records().size(), 1u);
}

// "FirstLaunchCheck" is noted on the first launch that does not follow a
// crash: a run that ended without the crash reporter's goodbye leaves it
// unset once more.
TEST_F(ShellTest, TheFirstLaunchWithoutACrashBeforeIsNoted)
{
    // The rounds build on each other through the same defaults and folder, so their order matters.
    struct Launch
    {
        const char *name;
        bool endsInOrder; // the run before this one ended in order
        bool noted;
    };
    const Launch launches[] = {
        {"after a crash", false, false},
        {"after a clean end", true, true},
        {"a crash later", false, true},
    };
    const QString folder = home + QStringLiteral("/crashes");
    QDir().mkpath(folder);
    for (const Launch &launch : launches) {
        SCOPED_TRACE(launch.name);
        // A marker file left in the folder is how the reporter recognises a run that did not end
        // in order. In the second round none is written, so the round before must have removed its
        // own when its reporter went out of scope.
        if (!launch.endsInOrder) {
            QFile marker(folder + QStringLiteral("/running"));
            ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
        }
        CrashReporter reporter(folder, *defaults);
        reporter.install();
        EXPECT_EQ(reporter.didCrashLastTime(), !launch.endsInOrder);
        // Over the three rounds the flag is false, then true, then still true: a crash delays the
        // first note but does not take back one already made.
        delegate->noteLaunchFinished(reporter.didCrashLastTime());
        EXPECT_EQ(defaults->boolForKey(keys::firstLaunchCheck), launch.noted);
    }
}

// Files dropped or pasted into a library's window, among them another
// library: that library is opened, and nothing of the batch is imported.
struct HandedLibraryCase
{
    const char *name;
    bool libraryFirst;
};

// Runs with the library before and after a file, since the rule must not depend on the place in
// the batch.
class HandedLibraryTest : public ShellTest, public ::testing::WithParamInterface<HandedLibraryCase> {};

TEST_P(HandedLibraryTest, IsOpenedInsteadOfImported)
{
    const auto library = openAndWait(librarytest::makeLibraryFolder(QStringLiteral("handing-lib")));
    ASSERT_TRUE(library);
    const QString other = librarytest::makeLibraryFolder(QStringLiteral("handed-lib"));
    tavrel::import::KVImport &import = tavrel::import::ImportModules::of(*library)->importModule();
    int imported = 0;
    QObject::connect(&import, &tavrel::import::KVImport::importFinished, [&] { ++imported; });
    import.resumeImports();
    // A real invoice that could be imported, so a count of 0 means the batch was given up and not
    // that the file was unusable.
    QList<QUrl> urls{QUrl::fromLocalFile(testsupport::dataPath(QStringLiteral("invoices/doc-01.pdf")))};
    if (GetParam().libraryFirst)
        urls.prepend(QUrl::fromLocalFile(other));
    else
        urls.append(QUrl::fromLocalFile(other));
    import.addImport(urls);
    // While one library replaces another there may be no current document or one without a URL, so
    // both are checked before the path is compared.
    ASSERT_TRUE(testsupport::spinUntil(
        [&] {
            const auto current = delegate->libraryController().currentDocument();
            return current && current->fileUrl() && current->fileUrl()->toLocalFile() == other && current->isReady();
        },
        20000));
    // Checked once the other library is ready, which leaves the invoice time to come in wrongly.
    EXPECT_EQ(imported, 0);
}

INSTANTIATE_TEST_SUITE_P(Import, HandedLibraryTest,
                         ::testing::Values(HandedLibraryCase{"libraryBeforeAFile", true},
                                           HandedLibraryCase{"libraryAfterAFile", false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ShellTest, ExportAnswersJsonAndPropertyListOfTheFilteredDocuments)
{
    const auto library = openAndWait(librarytest::makeLibraryFolder(QStringLiteral("export-lib")));
    ASSERT_TRUE(library);
    librarytest::addDocument(*library, QStringLiteral("Plain"));
    const QString starred = librarytest::addDocument(*library, QStringLiteral("Starred"));
    // The record belongs to the library's context; it is changed in place and saved before the
    // export reads it.
    auto *doc = tavrel::model::DocumentSchema::qzGetRecord(library->moc().get(), starred);
    ASSERT_TRUE(doc);
    doc->setStar(true);
    ASSERT_TRUE(library->moc()->save());

    QString error;
    // The "mark" filter keeps the starred documents: of the two in the library only "Starred" is
    // exported, hence one item.
    auto arguments = parseExportArguments({{QStringLiteral("mark"), true}}, &error);
    ASSERT_TRUE(arguments);
    const ExportAnswer json = runExport(*library->moc(), *arguments);
    ASSERT_TRUE(json.ok) << json.error.toStdString();
    const QJsonObject object = QJsonDocument::fromJson(json.bytes).object();
    EXPECT_EQ(object.value(QStringLiteral("type")).toString(), QStringLiteral("documents"));
    ASSERT_EQ(object.value(QStringLiteral("items")).toArray().size(), 1);
    EXPECT_TRUE(json.bytes.contains("Starred"));

    const QString file = home + QStringLiteral("/export.plist");
    // No filter this time, so both documents are expected. With a file given, the export writes it
    // and also returns the same bytes in its answer.
    arguments = parseExportArguments({{QStringLiteral("format"), QStringLiteral("plist")}, {QStringLiteral("file"), file}}, &error);
    ASSERT_TRUE(arguments);
    const ExportAnswer plist = runExport(*library->moc(), *arguments);
    ASSERT_TRUE(plist.ok) << plist.error.toStdString();
    // Stays null if the bytes cannot be parsed, which the assertion after the call turns into a
    // failure.
    plist_t root = nullptr;
    plist_from_memory(plist.bytes.constData(), static_cast<uint32_t>(plist.bytes.size()), &root);
    ASSERT_TRUE(root);
    // Points into the tree owned by `root`: it must not be freed separately or used after
    // plist_free.
    plist_t items = plist_dict_get_item(root, "items");
    ASSERT_TRUE(items);
    EXPECT_EQ(plist_array_get_size(items), 2u);
    plist_free(root);
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), plist.bytes);
}

TEST_F(ShellTest, TagsExportInTheirTwoKeyForm)
{
    const auto library = openAndWait(librarytest::makeLibraryFolder(QStringLiteral("export-tags")));
    ASSERT_TRUE(library);
    // An empty tag is enough: the test looks at the form of the export, not at a title.
    tavrel::model::TagSchema::qzInsert(library->moc().get());
    ASSERT_TRUE(library->moc()->save());
    QString error;
    // The argument without a name selects what is exported; the calls that leave it out get
    // documents.
    auto arguments = parseExportArguments({{QString(), QStringLiteral("TagSchema")}}, &error);
    ASSERT_TRUE(arguments);
    const ExportAnswer json = runExport(*library->moc(), *arguments);
    ASSERT_TRUE(json.ok);
    const QJsonObject object = QJsonDocument::fromJson(json.bytes).object();
    EXPECT_EQ(object.value(QStringLiteral("type")).toString(), QStringLiteral("tags"));
    ASSERT_EQ(object.value(QStringLiteral("items")).toArray().size(), 1);
    EXPECT_TRUE(object.value(QStringLiteral("items")).toArray().first().toObject().contains(QStringLiteral("id")));
}

// A scripted batch ends as every batch does once its imports are done: the
// user is told what came in, or shown what failed.
struct ScriptedImportCase
{
    const char *name;
    // The bytes written to the file that is imported.
    QByteArray content; // empty: a real invoice
    std::int64_t imported;
    // What the user is told of a success and what is shown of a failure are counted apart, so a
    // batch that reports both is caught.
    std::size_t notifications;
    std::size_t alerts;
};

class ScriptedImportTest : public ShellTest, public ::testing::WithParamInterface<ScriptedImportCase> {};

TEST_P(ScriptedImportTest, ClosesItsBatchWhenTheImportsAreDone)
{
    const ScriptedImportCase &c = GetParam();
    const auto library = openAndWait(librarytest::makeLibraryFolder(QStringLiteral("script-import")));
    ASSERT_TRUE(library);
    tavrel::import::KVImport &import = tavrel::import::ImportModules::of(*library)->importModule();
    // Records what would be shown on the desktop, so that the test can count it.
    auto notifier = std::make_shared<importtest::RecordingNotifier>();
    import.setNotifier(notifier);
    QString file = testsupport::dataPath(QStringLiteral("invoices/doc-01.pdf"));
    if (!c.content.isEmpty()) {
        file = home + QStringLiteral("/broken.pdf");
        QFile out(file);
        // `out` is closed at the end of this block, so the whole content is on disk before the
        // import reads the file.
        ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write(c.content) == c.content.size());
    }
    QString error;
    const auto arguments = parseImportArguments({{QString(), file}, {QStringLiteral("type"), QStringLiteral("path")}}, &error);
    ASSERT_TRUE(arguments) << error.toStdString();

    // Empty until the import answers, which keeps an answer of 0 imported apart from no answer
    // yet.
    std::optional<ImportOutcome> outcome;
    runImport(import, *arguments, [&](const ImportOutcome &answer) { outcome = answer; });
    ASSERT_TRUE(testsupport::spinUntil([&] { return outcome.has_value(); }, 120000));
    EXPECT_EQ(outcome->imported, c.imported) << outcome->toText().toStdString();
    // Asserted, not just expected, because front() below must not be called on an empty list.
    ASSERT_EQ(notifier->delivered().size(), c.notifications);
    ASSERT_EQ(alerts->records().size(), c.alerts);
    if (c.notifications > 0) {
        EXPECT_TRUE(notifier->delivered().front().userInfo.contains(QStringLiteral("uid")));
    }
    if (c.alerts > 0) {
        // The count in the message is that of the batch, which held the one broken file.
        EXPECT_EQ(alerts->records().front().message, QStringLiteral("1 entries failed to import."));
    }
}

INSTANTIATE_TEST_SUITE_P(Scripting, ScriptedImportTest,
                         ::testing::Values(ScriptedImportCase{"anInvoice", {}, 1, 1, 0},
                                           ScriptedImportCase{"aBrokenFile", "%PDF-1.4\nnot a document\n", 0, 0, 1}),
                         [](const auto &info) { return std::string(info.param.name); });

// The device's data disk (the record store and status files) is full while
// an import runs: the import's answer says its document was not saved and
// the user is told; the library then lists no such document, and the file
// the import had stored for it is gone from the shared folder. An edit the
// store refuses in turn is not dropped: quitting asks first and, when kept
// open, the library saves it once there is room again. The library then
// verifies: no stored asset is an orphan.
TEST_F(ShellTest, AFullDataDiskFailsTheImportVisiblyAndQuittingKeepsTheUnsavedEdit)
{
    // 16 << 20 is 16777216 bytes, or 16 MiB. The disk is mounted on the data folder before a
    // library is opened, so that the library's files there land on it.
    testsupport::SmallDisk disk(delegate->paths().dataFolder(), 16 << 20);
    // Mounting may not be possible on every machine; the test is then skipped and not failed.
    if (!disk.mounted())
        GTEST_SKIP() << "no small file system can be mounted here";
    const QString root = librarytest::makeLibraryFolder(QStringLiteral("fulldisk-lib"));
    const auto library = openAndWait(root);
    ASSERT_TRUE(library);
    // Filled only after the library is open and ready, since opening needs room of its own.
    ASSERT_TRUE(disk.fill());

    tavrel::import::KVImport &import = tavrel::import::ImportModules::of(*library)->importModule();
    QString error;
    const auto arguments = parseImportArguments(
        {{QString(), testsupport::dataPath(QStringLiteral("invoices/doc-01.pdf"))}, {QStringLiteral("type"), QStringLiteral("path")}},
        &error);
    ASSERT_TRUE(arguments) << error.toStdString();
    std::optional<ImportOutcome> outcome;
    runImport(import, *arguments, [&](const ImportOutcome &answer) { outcome = answer; });
    ASSERT_TRUE(testsupport::spinUntil([&] { return outcome.has_value(); }, 120000));
    EXPECT_EQ(outcome->imported, 0) << outcome->toText().toStdString();
    // A count of 0 would fit other failures too; the text shows that the saving was what failed.
    EXPECT_TRUE(outcome->toText().contains(QStringLiteral("could not be saved"))) << outcome->toText().toStdString();
    // Counts error alerts alone, so a question to the user is not taken for a report of the
    // failure.
    const auto errorsShown = [&] {
        int shown = 0;
        for (const auto &record : alerts->records())
            shown += record.kind == tavrel::foundation::QzScriptedAlertPresenter::Kind::error ? 1 : 0;
        return shown;
    };
    EXPECT_TRUE(testsupport::spinUntil([&] { return errorsShown() > 0; }));
    // The refused document must also leave the context in memory, or a later save would bring it
    // back without its file.
    EXPECT_TRUE(library->moc()->qzFetch(u"DocumentSchema").empty());
    int assetFiles = 0;
    // The body runs before next() moves on, so each round counts the file that is about to be
    // visited: no files give 0, two give 2. Hidden files are included, so a leftover with a
    // leading dot would be found as well.
    for (QDirIterator it(root + QStringLiteral("/assets"), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext(); it.next())
        ++assetFiles;
    EXPECT_EQ(assetFiles, 0);

    // This edit is made while the disk is still full. Unlike the failed import it stays in memory
    // as an unsaved change.
    librarytest::addDocument(*library, QStringLiteral("Written on a full disk"));
    EXPECT_TRUE(library->hasUnsavedChanges());

    // Asked, the user keeps the library open: nothing is closed or cleared.
    alerts->queueAnswer(false);
    // False means the application goes on running. The library must still be open, since closing
    // it now would lose the edit.
    EXPECT_FALSE(delegate->terminate());
    EXPECT_FALSE(library->isClosed());
    // The newest record is the question; the error from the import comes earlier in the list.
    EXPECT_EQ(alerts->records().back().kind, tavrel::foundation::QzScriptedAlertPresenter::Kind::confirm);

    // Room has to be back before the second attempt, which saves the waiting edit and then closes.
    disk.free();
    EXPECT_TRUE(delegate->terminate());
    EXPECT_TRUE(library->isClosed());

    librarytest::Device peer(QStringLiteral("fulldisk-peer"));
    librarytest::OpenedLibrary other = librarytest::openLibrary(peer, root);
    ASSERT_TRUE(other.library && other.library->isReady());
    // Exactly one document reaches the other device: the edit made on the full disk. Two would
    // mean that the failed import had come back, none that the edit was lost.
    EXPECT_TRUE(librarytest::syncUntil(*other.library, [&] { return other.library->moc()->qzFetch(u"DocumentSchema").size() == 1; }));
    const auto result = librarytest::verifyLibrary(*other.library);
    EXPECT_TRUE(result.passed());
    // Confirms from the other device's side that the failed import left no file without a record.
    EXPECT_TRUE(result.orphanedAssets.isEmpty());
    other.library->close();
}

namespace {

// A library made as the create panel makes it has the default reference
// template, a counter of 0 and no documents: the program must render its
// next number from that template, as a confirmation gives it.
TEST_F(ShellTest, ANewLibraryOffersItsNextReferenceNumberFromTheDefaultTemplate)
{
    const QString path = testsupport::freshDir(QStringLiteral("reference-new")) + QStringLiteral("/Books.tavrelhub");
    tavrel::create::StateCreate state;
    // nullopt means that the library was made without an error; the default StateCreate leaves the
    // reference settings as the panel proposes them.
    ASSERT_EQ(tavrel::create::createNewLibrary(path, state, {}, *alerts), std::nullopt);
    const auto library = openAndWait(path);
    ASSERT_TRUE(library);
    // The number shown is the counter's own value and not one more: 0 gives "0", and 41 set below
    // gives "41".
    EXPECT_EQ(library->nextReferenceNumber(), QStringLiteral("0"));
    // Changes the shared setting in the open library, so the next call must read the counter anew
    // and not repeat the first answer.
    library->settingsShare()->setSReferenceCounter(41);
    EXPECT_EQ(library->nextReferenceNumber(), QStringLiteral("41"));
}

} // namespace
