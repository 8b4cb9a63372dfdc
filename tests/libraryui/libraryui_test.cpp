// The library window over real libraries: the loading overlay, the password
// prompt, the download sheet and the main view once the library is ready.
#include "support/libraryfixture.h"

#include "library/ui/clouddownloadview.h"
#include "library/ui/dualappearancecolorview.h"
#include "library/ui/mainplaceholder.h"
#include "library/ui/overlayview.h"
#include "library/ui/tavrelwindow.h"
#include "library/ui/unlockview.h"

#include "foundation/notificationcenter.h"
#include "foundation/notificationnames.h"
#include "uikit/appearance.h"
#include "uikit/localization.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace librarytest;
using namespace tavrel::library;
using namespace tavrel::library::ui;
namespace uikit = tavrel::uikit;

namespace {

const QString kPassword = QStringLiteral("correct horse 7");

class FixedCapsLock : public CapsLockState
{
public:
    explicit FixedCapsLock(CapsLock state) : state(state) {}
    CapsLock read() const override { return state; }
    CapsLock state;
};

// A library read into a real window; closed when it goes.
struct WindowedLibrary
{
    WindowedLibrary() = default;
    WindowedLibrary(WindowedLibrary &&) = default;
    ~WindowedLibrary()
    {
        if (library)
            library->close();
    }
    std::shared_ptr<KVTavrelLibrary> library;
    std::shared_ptr<KVTavrelWindowController> controller;
    bool readFailed = false;
};

WindowedLibrary openInWindow(Device &device, const QString &root, const std::function<void(WindowedLibrary &)> &beforeRead = {},
                             MainViewFactory mainViewFactory = {})
{
    WindowedLibrary opened;
    opened.library = KVTavrelLibrary::create(device.environment());
    opened.controller = KVTavrelWindowController::create(opened.library, nullptr, std::move(mainViewFactory));
    opened.controller->window()->show();
    if (beforeRead)
        beforeRead(opened);
    try {
        opened.library->read(QUrl::fromLocalFile(root));
    } catch (const LibraryError &) {
        opened.readFailed = true;
    }
    return opened;
}

QString buildFile(const QString &name)
{
    return QCoreApplication::applicationDirPath() + u'/' + name;
}

// How much of the picture differs from its corner (the backing): a blank
// grab has nothing drawn on it.
double drawnShare(const QImage &shot)
{
    const QColor backing = shot.pixelColor(2, shot.height() - 2);
    qint64 drawn = 0;
    for (int y = 0; y < shot.height(); y += 2)
        for (int x = 0; x < shot.width(); x += 2)
            if (shot.pixelColor(x, y) != backing)
                ++drawn;
    return double(drawn) / (double(shot.width() / 2) * (shot.height() / 2));
}

QImage grabTo(QWidget *window, const QString &file)
{
    QCoreApplication::processEvents();
    const QImage shot = window->grab().toImage();
    EXPECT_TRUE(shot.save(buildFile(file))) << file.toStdString();
    return shot;
}

QzUnlockViewController *unlockPrompt(const WindowedLibrary &opened)
{
    uikit::KVView *overlay = opened.controller->loadingOverlay();
    return overlay ? qobject_cast<QzUnlockViewController *>(overlay->viewController()) : nullptr;
}

// Every control can be reached by Tab and says what it is.
void expectReachableAndNamed(QWidget *root, const QList<QWidget *> &controls)
{
    for (QWidget *control : controls) {
        EXPECT_FALSE(control->accessibleName().isEmpty()) << control->metaObject()->className();
        EXPECT_TRUE(control->focusPolicy() & Qt::TabFocus) << control->accessibleName().toStdString();
        EXPECT_TRUE(root->isAncestorOf(control));
    }
}

class LibraryWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        uikit::installStringTables(QLocale(QLocale::English));
        const QString name = QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
        device = std::make_unique<Device>(name);
        alerts = device->scriptedAlerts;
    }

    std::shared_ptr<tavrel::foundation::QzScriptedAlertPresenter> alerts;
    std::unique_ptr<Device> device;
};

} // namespace

TEST_F(LibraryWindowTest, OverlayFollowsTheLoadPhasesThenTheMainViewShows)
{
    const QString root = makeLibraryFolder(QStringLiteral("plain-lib"));
    QStringList shown;
    QImage loadingShot;
    WindowedLibrary opened = openInWindow(*device, root, [&](WindowedLibrary &w) {
        QObject::connect(&w.library->loadingStatus(), &LoadingStatus::phaseChanged, w.controller->window(),
                         [&, window = w.controller->window()](const QString &key) {
                             const auto *screen = qobject_cast<QzOverlayViewController *>(
                                 window->loadingOverlay()->viewController());
                             ASSERT_NE(screen, nullptr);
                             shown << screen->overlayView()->message();
                             if (key == LoadingStatus::phaseDatabase)
                                 loadingShot = grabTo(window, QStringLiteral("library-loading.png"));
                         });
    });
    ASSERT_FALSE(opened.readFailed);
    KVTavrelWindow *window = opened.controller->window();
    EXPECT_TRUE(window->toolbar()->isHidden());

    ASSERT_TRUE(testsupport::spinUntil([&] { return opened.controller->didFinishLoading(); }, 20000));
    // The overlay showed every phase in the table's words.
    EXPECT_EQ(shown, (QStringList{uikit::localizedStringOrKey(LoadingStatus::phaseSync),
                                  uikit::localizedStringOrKey(LoadingStatus::phaseDatabase),
                                  uikit::localizedStringOrKey(LoadingStatus::phaseModules),
                                  uikit::localizedStringOrKey(LoadingStatus::phaseLoading)}));
    ASSERT_FALSE(loadingShot.isNull());
    EXPECT_GT(drawnShare(loadingShot), 0.002);

    EXPECT_EQ(opened.controller->loadingOverlay(), nullptr);
    EXPECT_FALSE(window->toolbar()->isHidden());
    auto *main = qobject_cast<QzMainPlaceholderViewController *>(opened.controller->mainView()->viewController());
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->text(), opened.library->displayName());
    EXPECT_EQ(window->windowTitle(), opened.library->displayName());
    EXPECT_EQ(main->library(), opened.library.get());
    EXPECT_TRUE(main->isVisible());
    const QImage ready = grabTo(window, QStringLiteral("library-ready.png"));
    EXPECT_GT(drawnShare(ready), 0.002);
}

TEST_F(LibraryWindowTest, FinishLoadingRunsOnceAndNeverForAReleasedLibrary)
{
    LogScope logs;
    const QString root = makeLibraryFolder(QStringLiteral("twice-lib"));
    WindowedLibrary opened = openInWindow(*device, root);
    ASSERT_TRUE(testsupport::spinUntil([&] { return opened.controller->didFinishLoading(); }, 20000));
    QWidget *main = opened.controller->mainView()->viewController();
    opened.controller->finishLoading();
    EXPECT_EQ(opened.controller->mainView()->viewController(), main);
    EXPECT_TRUE(logs.log->contains(QStringLiteral("#win finish loading (already loaded: true)")));

    std::shared_ptr<KVTavrelLibrary> unread = KVTavrelLibrary::create(device->environment());
    const std::shared_ptr<KVTavrelWindowController> orphan = KVTavrelWindowController::create(unread, nullptr);
    unread->setWindowController(nullptr);
    unread.reset();
    orphan->finishLoading();
    EXPECT_TRUE(logs.log->contains(QStringLiteral("#win finish loading (already loaded: false)")));
    EXPECT_NE(orphan->loadingOverlay(), nullptr);
    EXPECT_EQ(orphan->mainView()->viewController(), nullptr);
}

TEST_F(LibraryWindowTest, AnInstalledMainViewIsEmbeddedWithItsLibrary)
{
    QPointer<uikit::QzViewControllerBase> made;
    WindowedLibrary opened = openInWindow(*device, makeLibraryFolder(QStringLiteral("factory-lib")), {},
                                          [&](const std::shared_ptr<KVTavrelLibrary> &, const auto &) {
                                              made = new uikit::QzViewController;
                                              return made.data();
                                          });
    ASSERT_TRUE(testsupport::spinUntil([&] { return opened.controller->didFinishLoading(); }, 20000));
    ASSERT_TRUE(made);
    EXPECT_EQ(opened.controller->mainView()->viewController(), made.data());
    EXPECT_EQ(made->library(), opened.library.get());
}

TEST_F(LibraryWindowTest, WrongPasswordKeepsThePromptRightOneUnlocks)
{
    LogScope logs;
    LibrarySpec spec;
    spec.password = kPassword;
    WindowedLibrary opened = openInWindow(*device, makeLibraryFolder(QStringLiteral("sealed-lib"), spec));
    ASSERT_FALSE(opened.readFailed);
    ASSERT_TRUE(testsupport::spinUntil([&] { return unlockPrompt(opened) != nullptr; }));
    QzUnlockViewController *prompt = unlockPrompt(opened);
    QLineEdit *field = prompt->passwordField();

    // The prompt takes the focus shortly after it shows; every control is
    // named and reachable.
    EXPECT_TRUE(testsupport::spinUntil([&] { return field->hasFocus(); }));
    expectReachableAndNamed(opened.controller->window(), {field, prompt->cancelButton(), prompt->unlockButton()});
    EXPECT_EQ(field->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(prompt->unlockButton()->isEnabled());

    QTest::keyClicks(field, QStringLiteral("wrong guess"));
    EXPECT_TRUE(prompt->unlockButton()->isEnabled());
    QSignalSpy attempts(prompt, &QzUnlockViewController::attemptFinished);
    QTest::keyClick(field, Qt::Key_Return);
    // The field lets go of the typed text at once.
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_TRUE(prompt->isUnlocking());
    EXPECT_FALSE(field->isEnabled());
    ASSERT_TRUE(attempts.wait(20000));
    EXPECT_FALSE(attempts.takeFirst().at(0).toBool());
    EXPECT_EQ(unlockPrompt(opened), prompt);
    EXPECT_EQ(prompt->errorMessage(), uikit::localizedStringOrKey(QStringLiteral("unlock.wrongPassword")));
    EXPECT_TRUE(field->isEnabled());
    EXPECT_TRUE(field->hasFocus());
    EXPECT_FALSE(opened.library->isClosed());
    const QImage shot = grabTo(opened.controller->window(), QStringLiteral("library-unlock.png"));
    EXPECT_GT(drawnShare(shot), 0.002);

    // Typing leaves the message; the next submit removes it.
    QTest::keyClicks(field, kPassword);
    EXPECT_FALSE(prompt->errorMessage().isEmpty());
    prompt->unlockButton()->click();
    EXPECT_TRUE(prompt->errorMessage().isEmpty());
    EXPECT_TRUE(field->text().isEmpty());
    ASSERT_TRUE(attempts.wait(20000));
    EXPECT_TRUE(attempts.takeFirst().at(0).toBool());
    EXPECT_TRUE(prompt->unlockSucceeded());
    ASSERT_TRUE(testsupport::spinUntil([&] { return opened.controller->didFinishLoading(); }, 20000));
    EXPECT_TRUE(opened.library->isReady());
    EXPECT_NE(qobject_cast<QzMainPlaceholderViewController *>(opened.controller->mainView()->viewController()),
              nullptr);
    for (const QString &line : logs.log->lines()) {
        EXPECT_FALSE(line.contains(kPassword)) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("wrong guess"))) << line.toStdString();
    }
}

TEST_F(LibraryWindowTest, EmptyPasswordStartsNoAttempt)
{
    LibrarySpec spec;
    spec.password = kPassword;
    WindowedLibrary opened = openInWindow(*device, makeLibraryFolder(QStringLiteral("empty-lib"), spec));
    ASSERT_TRUE(testsupport::spinUntil([&] { return unlockPrompt(opened) != nullptr; }));
    QzUnlockViewController *prompt = unlockPrompt(opened);
    QTest::keyClick(prompt->passwordField(), Qt::Key_Return);
    prompt->submit();
    EXPECT_FALSE(prompt->isUnlocking());
    EXPECT_FALSE(prompt->unlockButton()->isEnabled());
    EXPECT_TRUE(prompt->errorMessage().isEmpty());
}

TEST_F(LibraryWindowTest, TabWalksThroughThePromptsControls)
{
    LibrarySpec spec;
    spec.password = kPassword;
    WindowedLibrary opened = openInWindow(*device, makeLibraryFolder(QStringLiteral("tab-lib"), spec));
    ASSERT_TRUE(testsupport::spinUntil([&] { return unlockPrompt(opened) != nullptr; }));
    QzUnlockViewController *prompt = unlockPrompt(opened);
    ASSERT_TRUE(testsupport::spinUntil([&] { return prompt->passwordField()->hasFocus(); }));
    QTest::keyClicks(prompt->passwordField(), QStringLiteral("x"));
    QTest::keyClick(prompt->passwordField(), Qt::Key_Tab);
    EXPECT_TRUE(prompt->cancelButton()->hasFocus());
    QTest::keyClick(prompt->cancelButton(), Qt::Key_Tab);
    EXPECT_TRUE(prompt->unlockButton()->hasFocus());
    // Return on the focused Unlock button submits.
    QSignalSpy attempts(prompt, &QzUnlockViewController::attemptFinished);
    QTest::keyClick(prompt->unlockButton(), Qt::Key_Return);
    EXPECT_TRUE(prompt->isUnlocking());
    ASSERT_TRUE(attempts.wait(20000));
}

TEST_F(LibraryWindowTest, CancelDuringAnAttemptClosesTheLibraryForGood)
{
    LibrarySpec spec;
    spec.password = kPassword;
    WindowedLibrary opened = openInWindow(*device, makeLibraryFolder(QStringLiteral("race-lib"), spec));
    ASSERT_TRUE(testsupport::spinUntil([&] { return unlockPrompt(opened) != nullptr; }));
    QzUnlockViewController *prompt = unlockPrompt(opened);
    QSignalSpy attempts(prompt, &QzUnlockViewController::attemptFinished);
    QTest::keyClicks(prompt->passwordField(), kPassword);
    prompt->submit();
    ASSERT_TRUE(prompt->cancelButton()->isEnabled());
    prompt->cancelButton()->click();
    EXPECT_TRUE(opened.library->isClosed());
    // The right password arriving after the close opens nothing.
    ASSERT_TRUE(attempts.wait(20000));
    QCoreApplication::processEvents();
    EXPECT_FALSE(opened.library->isReady());
    EXPECT_FALSE(opened.controller->didFinishLoading());
    EXPECT_FALSE(opened.controller->window()->isVisible());
}

struct CancelCase
{
    const char *name;
    std::function<void(QzUnlockViewController &)> cancel;
    bool byUser; // the prompt's own cancel, which the user log records
};

class UnlockCancel : public LibraryWindowTest, public ::testing::WithParamInterface<CancelCase>
{
};

TEST_P(UnlockCancel, ClosesTheLibraryAndItsWindow)
{
    LogScope logs;
    LibrarySpec spec;
    spec.password = kPassword;
    WindowedLibrary opened = openInWindow(*device, makeLibraryFolder(QStringLiteral("cancel-lib"), spec));
    ASSERT_TRUE(testsupport::spinUntil([&] { return unlockPrompt(opened) != nullptr; }));
    QzUnlockViewController *prompt = unlockPrompt(opened);
    ASSERT_TRUE(testsupport::spinUntil([&] { return prompt->passwordField()->hasFocus(); }));
    QTest::keyClicks(prompt->passwordField(), QStringLiteral("half typed"));
    GetParam().cancel(*prompt);
    EXPECT_TRUE(opened.library->isClosed());
    EXPECT_FALSE(opened.library->isReady());
    EXPECT_FALSE(opened.controller->window()->isVisible());
    EXPECT_EQ(logs.log->contains(QStringLiteral("Library unlock cancelled by user")), GetParam().byUser);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, UnlockCancel,
    ::testing::Values(CancelCase{"button", [](QzUnlockViewController &p) { p.cancelButton()->click(); }, true},
                      CancelCase{"escape",
                                 [](QzUnlockViewController &p) { QTest::keyClick(p.passwordField(), Qt::Key_Escape); }, true},
                      CancelCase{"windowClose", [](QzUnlockViewController &p) { p.window()->close(); }, false}),
    [](const ::testing::TestParamInfo<CancelCase> &info) { return std::string(info.param.name); });

struct CapsCase
{
    CapsLock state;
    bool warningShown;
};

class UnlockCapsLock : public ::testing::TestWithParam<CapsCase>
{
};

TEST_P(UnlockCapsLock, WarningFollowsTheStateReadAtEachKeyPress)
{
    auto caps = std::make_shared<FixedCapsLock>(CapsLock::off);
    QzUnlockViewController prompt(nullptr, nullptr, caps);
    prompt.show();
    EXPECT_FALSE(prompt.isCapsLockWarningShown());
    caps->state = GetParam().state;
    QTest::keyClick(prompt.passwordField(), Qt::Key_A);
    EXPECT_EQ(prompt.isCapsLockWarningShown(), GetParam().warningShown);
}

INSTANTIATE_TEST_SUITE_P(States, UnlockCapsLock,
                         ::testing::Values(CapsCase{CapsLock::on, true}, CapsCase{CapsLock::off, false},
                                           CapsCase{CapsLock::unknown, false}));

TEST(CapsLockState, WithoutAnX11DisplayTheStateIsUnknown)
{
    // The tests run offscreen.
    EXPECT_EQ(systemCapsLockState()->read(), CapsLock::unknown);
}

// ---------------------------------------------------------------- download sheet

struct SheetCase
{
    int downloaded;
    int total;
    bool scanning;
    int barValue;
    const char *text;
};

class DownloadSheet : public ::testing::TestWithParam<SheetCase>
{
};

TEST_P(DownloadSheet, ShowsScanningUntilTheFilesAreCounted)
{
    uikit::installStringTables(QLocale(QLocale::English));
    QzICloudDownloadViewController sheet(nullptr);
    sheet.showProgress(GetParam().downloaded, GetParam().total);
    EXPECT_EQ(sheet.isScanning(), GetParam().scanning);
    if (!GetParam().scanning) {
        EXPECT_EQ(sheet.progressBar()->maximum(), GetParam().total);
        EXPECT_EQ(sheet.progressBar()->value(), GetParam().barValue);
        EXPECT_EQ(sheet.progressText(), QString::fromUtf8(GetParam().text));
    }
}

INSTANTIATE_TEST_SUITE_P(Progress, DownloadSheet,
                         ::testing::Values(SheetCase{0, 0, true, 0, ""}, SheetCase{0, -1, true, 0, ""},
                                           SheetCase{0, 5, false, 0, "0 of 5 files downloaded"},
                                           SheetCase{3, 5, false, 3, "3 of 5 files downloaded"},
                                           SheetCase{5, 5, false, 5, "5 of 5 files downloaded"}));

class LibraryWindowDownload : public LibraryWindowTest
{
protected:
    QzICloudDownloadViewController *sheet(const WindowedLibrary &opened)
    {
        uikit::KVView *overlay = opened.controller->loadingOverlay();
        return overlay ? qobject_cast<QzICloudDownloadViewController *>(overlay->viewController()) : nullptr;
    }
    FastCloudDownloads downloads;
};

TEST_F(LibraryWindowDownload, SheetShowsTheDownloadThenTheLibraryOpens)
{
    const QString root = makeLibraryFolder(QStringLiteral("cloud-lib"));
    downloads.install();
    WindowedLibrary opened = openInWindow(*device, root);
    ASSERT_TRUE(testsupport::spinUntil([&] { return sheet(opened) != nullptr; }));
    QzICloudDownloadViewController *shown = sheet(opened);
    expectReachableAndNamed(opened.controller->window(), {shown->cancelButton()});
    const QImage shot = grabTo(opened.controller->window(), QStringLiteral("library-download.png"));
    EXPECT_GT(drawnShare(shot), 0.002);
    ASSERT_TRUE(testsupport::spinUntil([&] { return !shown->isScanning() || opened.controller->didFinishLoading(); }));
    ASSERT_TRUE(testsupport::spinUntil([&] { return opened.controller->didFinishLoading(); }, 20000));
    EXPECT_TRUE(opened.library->isReady());
}

TEST_F(LibraryWindowDownload, CancelOnTheSheetClosesTheLibrary)
{
    const QString root = makeLibraryFolder(QStringLiteral("cloudc-lib"));
    downloads.cloud->refused << QStringLiteral("info.json") << QStringLiteral(".info.json");
    downloads.install();
    WindowedLibrary opened = openInWindow(*device, root);
    ASSERT_TRUE(testsupport::spinUntil([&] { return sheet(opened) != nullptr; }));
    QPushButton *cancel = sheet(opened)->cancelButton();
    ASSERT_TRUE(testsupport::spinUntil([&] { return cancel->hasFocus(); }));
    QTest::keyClick(cancel, Qt::Key_Escape);
    EXPECT_TRUE(opened.library->isClosed());
    EXPECT_FALSE(opened.controller->window()->isVisible());
}

// ---------------------------------------------------------------- search field

TEST_F(LibraryWindowTest, SearchFieldAndClipboardSearchReachTheLibrary)
{
    WindowedLibrary opened = openInWindow(*device, makeLibraryFolder(QStringLiteral("search-lib")));
    ASSERT_TRUE(testsupport::spinUntil([&] { return opened.controller->didFinishLoading(); }, 20000));
    QLineEdit *field = opened.controller->searchField();
    expectReachableAndNamed(opened.controller->window(), {field});
    QTest::keyClicks(field, QStringLiteral("rent"));
    EXPECT_EQ(opened.controller->searchString(), QStringLiteral("rent"));

    QSignalSpy up(opened.controller.get(), &KVTavrelWindowController::moveUpRequested);
    QTest::keyClick(field, Qt::Key_Up);
    EXPECT_EQ(up.count(), 1);

    QGuiApplication::clipboard()->clear();
    opened.controller->showSearchUsingClipboard();
    EXPECT_EQ(opened.controller->searchString(), QStringLiteral("rent"));
    QGuiApplication::clipboard()->setText(QStringLiteral("invoice 42"));
    opened.controller->showSearchUsingClipboard();
    EXPECT_EQ(opened.controller->searchString(), QStringLiteral("invoice 42"));
    EXPECT_EQ(field->text(), QStringLiteral("invoice 42"));
}

// ---------------------------------------------------------------- overlay text

struct StatusCase
{
    const char *name;
    std::function<void(LoadingStatus &)> change;
    QString expected;
};

class OverlayText : public ::testing::TestWithParam<StatusCase>
{
};

TEST_P(OverlayText, FollowsTheStatusSignals)
{
    uikit::installStringTables(QLocale(QLocale::English));
    LoadingStatus status;
    QzOverlayView view(&status);
    EXPECT_EQ(view.message(), QStringLiteral("Loading…"));
    GetParam().change(status);
    EXPECT_EQ(view.message(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, OverlayText,
    ::testing::Values(
        StatusCase{"phase", [](LoadingStatus &s) { s.setPhase(LoadingStatus::phaseDatabase); },
                   QStringLiteral("Opening the database…")},
        StatusCase{"count", [](LoadingStatus &s) { s.setTransactionCount(3); }, QStringLiteral("Applied 3 transactions")},
        StatusCase{"resetAfterCount",
                   [](LoadingStatus &s) {
                       s.setTransactionCount(3);
                       s.reset(LoadingStatus::phaseLoading);
                   },
                   QStringLiteral("Loading…")},
        StatusCase{"countBackToZeroKeepsText",
                   [](LoadingStatus &s) {
                       s.setPhase(LoadingStatus::phaseModules);
                       s.setTransactionCount(2);
                       s.setTransactionCount(0);
                   },
                   QStringLiteral("Applied 2 transactions")},
        // A text without a table entry is shown as it is, the empty one too.
        StatusCase{"unknownText", [](LoadingStatus &s) { s.setPhase(QStringLiteral("Checking files")); },
                   QStringLiteral("Checking files")},
        StatusCase{"emptyText", [](LoadingStatus &s) { s.setPhase(QString()); }, QStringLiteral("Loading…")}),
    [](const ::testing::TestParamInfo<StatusCase> &info) { return std::string(info.param.name); });

TEST_F(LibraryWindowTest, ClosingTheWindowWaitsForARunningImport)
{
    FakeModules *modules = nullptr;
    device->makeModules = [&](KVTavrelLibrary &) {
        auto made = std::make_unique<FakeModules>();
        modules = made.get();
        return made;
    };
    WindowedLibrary opened = openInWindow(*device, makeLibraryFolder(QStringLiteral("import-lib")));
    ASSERT_TRUE(testsupport::spinUntil([&] { return opened.controller->didFinishLoading(); }, 20000));
    ASSERT_NE(modules, nullptr);
    modules->addHeldImport(true);
    ASSERT_TRUE(testsupport::spinUntil([&] { return modules->importOperationCount() == 1; }));
    EXPECT_FALSE(opened.controller->window()->close());
    EXPECT_TRUE(opened.controller->window()->isVisible());
    EXPECT_FALSE(opened.library->isClosed());

    modules->release();
    ASSERT_TRUE(testsupport::spinUntil([&] { return modules->importOperationCount() == 0; }));
    EXPECT_TRUE(opened.controller->window()->close());
    EXPECT_TRUE(opened.library->isClosed());
    EXPECT_EQ(opened.controller->mainView()->viewController(), nullptr);
}

TEST_F(LibraryWindowTest, ModifierKeysAskTheConfirmButtonToUpdate)
{
    WindowedLibrary opened = openInWindow(*device, makeLibraryFolder(QStringLiteral("mods-lib")));
    ASSERT_TRUE(testsupport::spinUntil([&] { return opened.controller->didFinishLoading(); }, 20000));
    QLineEdit *field = opened.controller->searchField();
    QApplication::setActiveWindow(opened.controller->window());
    field->setFocus();
    ASSERT_TRUE(testsupport::spinUntil([&] { return field->hasFocus(); }));
    int posted = 0;
    auto &center = tavrel::foundation::QzNotificationCenter::defaultCenter();
    const auto token = center.addObserver(tavrel::foundation::qz_shouldUpdateConfirmButton, tavrel::foundation::QzNotificationQueue::posting,
                                          [&](const tavrel::foundation::QzNotification &) { ++posted; });
    QTest::keyPress(field, Qt::Key_Shift);
    QTest::keyRelease(field, Qt::Key_Shift);
    QTest::keyClick(field, Qt::Key_A);
    center.removeObserver(token);
    EXPECT_EQ(posted, 2);
}

// ---------------------------------------------------------------- colour view

struct ColorCase
{
    const char *name;
    bool inForce;
    uikit::Appearance appearance;
    bool applies;
    QColor expected; // invalid: the palette's window colour
};

class DualAppearance : public ::testing::TestWithParam<ColorCase>
{
};

TEST_P(DualAppearance, PaintsTheColourOfTheAppearanceInForce)
{
    const ColorCase &c = GetParam();
    uikit::applyAppearance(c.appearance);
    KVDualAppearanceColorView::setAppearanceColorsInForce(c.inForce);
    KVDualAppearanceColorView view;
    view.setLightColor(QColor(Qt::yellow));
    view.setDarkColor(QColor(Qt::darkBlue));
    view.setAppliesBackgroundColor(c.applies);
    view.resize(20, 20);
    const QColor expected = c.expected.isValid() ? c.expected : view.palette().color(QPalette::Window);
    EXPECT_EQ(view.currentColor(), expected);
    if (expected.alpha() > 0) {
        EXPECT_EQ(view.grab().toImage().pixelColor(10, 10), expected);
    }
    KVDualAppearanceColorView::setAppearanceColorsInForce(false);
    uikit::applyAppearance(uikit::Appearance::light);
}

INSTANTIATE_TEST_SUITE_P(
    Appearances, DualAppearance,
    ::testing::Values(ColorCase{"windowColourLight", false, uikit::Appearance::light, true, QColor()},
                      ColorCase{"windowColourDark", false, uikit::Appearance::dark, true, QColor()},
                      ColorCase{"light", true, uikit::Appearance::light, true, QColor(Qt::yellow)},
                      ColorCase{"dark", true, uikit::Appearance::dark, true, QColor(Qt::darkBlue)},
                      ColorCase{"off", true, uikit::Appearance::dark, false, QColor(Qt::transparent)}),
    [](const ::testing::TestParamInfo<ColorCase> &info) { return std::string(info.param.name); });
