// The web-application window over a library it opens: the library window's
// please-wait overlay (and a sealed library's password prompt in it) until
// the first sync, then the application's start page over the library, anew
// after each later first sync; closing the window closes the library.
#include "webuitestsupport.h"

#include "web/ui/vueappwindowcontroller.h"

#include "library/kvtavrellibrary.h"
#include "model/context/managedobjectcontext.h"
#include "model/records/documentschema.h"
#include "library/ui/unlockview.h"
#include "support/libraryfixture.h"
#include "support/recordingurlopener.h"

#include "common/testsupport.h"

#include "foundation/notificationcenter.h"
#include "foundation/notificationnames.h"
#include "uikit/views.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolBar>

using namespace tavrel::web::ui;

namespace {

// Set only on the sealed library; the plain one is made and opened without a password.
const QString kPassword = QStringLiteral("correct horse battery");

// One library the window opens. The name also ends up in the device, folder, library and test
// names, so it must be unique among the cases and keep to letters, digits and underscores, which
// is all gtest takes in a test name.
struct AppWindowCase
{
    const char *name;
    // True seals the library with kPassword, so the window has to ask for it before a page can
    // appear.
    bool sealed;
};

class VueAppWindow : public ::testing::TestWithParam<AppWindowCase>
{
};

TEST_P(VueAppWindow, WaitsForTheLibraryThenShowsTheStartPage)
{
    const AppWindowCase row = GetParam();
    const QString name = QStringLiteral("webui-appwindow-") + QString::fromLatin1(row.name);
    librarytest::Device device(name);
    librarytest::LibrarySpec spec;
    if (row.sealed)
        spec.password = kPassword;
    const QString root = librarytest::makeLibraryFolder(name + QStringLiteral("-lib"), spec);
    {
        // This first opening lasts only for the block. The window further down reads the folder
        // through a library object of its own, so a sealed library has to be unlocked again there.
        librarytest::OpenedLibrary made = librarytest::openLibrary(device, root, row.sealed ? QStringList{kPassword} : QStringList{});
        ASSERT_TRUE(made.library && made.library->isReady());
        for (const char *title : {"Invoice 4001", "Invoice 4002"}) {
            const QString uid = librarytest::addDocument(*made.library, QString::fromLatin1(title));
            // Summed on the page as receipts with an amount.
            tavrel::model::DocumentSchema::qzGetRecord(made.library->moc().get(), uid)->setGross(tavrel::foundation::Decimal(119));
        }
        ASSERT_TRUE(made.library->moc()->qzSaveAndHandleError());
        ASSERT_TRUE(made.library->saveDocument());
    }

    // Created but not yet read: the window has to be in place as the library's controller before
    // read() is called, or the overlay could not be checked from the start of the reading.
    auto library = tavrel::library::KVTavrelLibrary::create(device.environment());
    tavrel::web::WebAppServices services;
    services.library = library;
    services.urlOpener = std::make_shared<RecordingURLOpener>();
    const auto window = VueAppWindowController::create(library, nullptr, services);
    ASSERT_EQ(library->windowController(), window.get());
    window->window()->resize(1000, 700);
    window->window()->show();
    // Shared with the observer's copy of the pointer, so the counter stays valid if a failed
    // ASSERT leaves the test before removeObserver() is reached.
    const auto startupSyncs = std::make_shared<int>(0);
    const auto counting = tavrel::foundation::QzNotificationCenter::defaultCenter().addObserver(
        tavrel::foundation::qz_didFinishStartupSync, tavrel::foundation::QzNotificationQueue::main,
        [startupSyncs](const tavrel::foundation::QzNotification &) { ++*startupSyncs; });
    library->read(QUrl::fromLocalFile(root));
    // Checked without running the event loop in between: the overlay has to be up by the time
    // read() returns.
    EXPECT_TRUE(window->pleaseWait() && window->pleaseWait()->isVisible());
    EXPECT_FALSE(window->screen());

    if (row.sealed) {
        // The library window's own prompt, in the overlay, until unlocked.
        const auto prompt = [&]() -> tavrel::library::ui::QzUnlockViewController * {
            // Looked up afresh on each call, and null while there is no overlay or it shows
            // another controller, so the wait below can simply poll it.
            auto *overlay = window->loadingOverlay();
            return overlay ? qobject_cast<tavrel::library::ui::QzUnlockViewController *>(overlay->viewController()) : nullptr;
        };
        ASSERT_TRUE(testsupport::spinUntil([&] { return prompt() != nullptr; }, 20000)) << "no password prompt";
        EXPECT_FALSE(window->screen());
        EXPECT_FALSE(webuitest::grabTo(window->window(), QStringLiteral("webui-appwindow-unlock.png")).isNull());
        prompt()->passwordField()->setText(kPassword);
        prompt()->unlockButton()->click();
    }

    // A ready library is not enough here, as the lines below dereference screen(). Its page is
    // waited for separately, since a screen can exist before its page does.
    ASSERT_TRUE(testsupport::spinUntil([&] { return library->isReady() && window->screen() != nullptr; }, 30000));
    EXPECT_FALSE(window->pleaseWait());
    // The list the search field searches is not shown here.
    EXPECT_FALSE(window->window()->toolbar()->isVisible());
    ASSERT_TRUE(testsupport::spinUntil([&] { return window->screen()->page() != nullptr; }, 10000));
    // The fallbacks to {} and '' turn an element that is not rendered yet into an empty text, so
    // the script gives false instead of throwing while the page is still loading.
    EXPECT_TRUE(webuitest::waitFor(window->screen()->page(),
                                   QStringLiteral("((document.querySelector('[data-test=\"count\"]') || {}).textContent || '').includes('2 documents')"),
                                   30000))
        << webuitest::evaluate(window->screen()->page(), QStringLiteral("document.body.innerText")).toString().toStdString();
    if (!row.sealed) {
        EXPECT_FALSE(webuitest::grabTo(window->window(), QStringLiteral("webui-appwindow.png")).isNull());
    }

    // The library's own first sync does not replace what it just showed;
    // a later one (a download finished) shows the page anew.
    const QPointer<VueViewController> first = window->screen();
    // Waited for before the comparison: the notification may come after the screen is up, and
    // comparing too early would miss a replacement it causes.
    ASSERT_TRUE(testsupport::spinUntil([&] { return *startupSyncs >= 1; }, 10000));
    EXPECT_EQ(window->screen(), first.data());
    tavrel::foundation::QzNotificationCenter::defaultCenter().post(tavrel::foundation::qz_didFinishStartupSync, QVariant());
    // If the old screen is already deleted, first.data() is null, and the wait then holds out
    // until a new screen exists.
    ASSERT_TRUE(testsupport::spinUntil([&] { return window->screen() != first.data(); }, 10000));
    EXPECT_TRUE(testsupport::spinUntil(
        [&] {
            // QCoreApplication::processEvents() does not carry out deleteLater(), so pending
            // deletions are delivered by hand. Otherwise a screen released that way could outlast
            // the wait.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return first.isNull();
        },
        10000))
        << "the replaced screen stayed";

    // The default center outlives this test, and the other case runs in the same process, so the
    // observer must not be left behind.
    tavrel::foundation::QzNotificationCenter::defaultCenter().removeObserver(counting);

    // Closing the window closes its library, as the classic one does.
    window->window()->close();
    EXPECT_TRUE(testsupport::spinUntil([&] { return library->isClosed(); }, 20000));
}

// The generator makes the row's name the last part of the test's name, as in
// Libraries/VueAppWindow.WaitsForTheLibraryThenShowsTheStartPage/sealed.
INSTANTIATE_TEST_SUITE_P(Libraries, VueAppWindow, ::testing::Values(AppWindowCase{"plain", false}, AppWindowCase{"sealed", true}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
