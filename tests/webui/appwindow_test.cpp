// The web-application window: a note while the library loads, then the
// application's start page over the library, anew after each first sync.
#include "webuitestsupport.h"

#include "web/ui/vueappwindowcontroller.h"

#include "support/libraryfixture.h"
#include "support/recordingurlopener.h"

#include "common/testsupport.h"

#include "foundation/notificationcenter.h"
#include "foundation/notificationnames.h"

#include <gtest/gtest.h>

#include <QPointer>

using namespace tavrel::web::ui;

TEST(VueAppWindow, WaitsForTheLibraryThenShowsTheStartPage)
{
    librarytest::Device device(QStringLiteral("webui-appwindow"));
    librarytest::OpenedLibrary opened = librarytest::openLibrary(device, librarytest::makeLibraryFolder(QStringLiteral("webui-appwindow-lib")));
    ASSERT_TRUE(opened.library && opened.library->isReady());
    librarytest::addDocument(*opened.library, QStringLiteral("Invoice 4001"));
    tavrel::web::WebAppServices services;
    services.library = opened.library;
    services.urlOpener = std::make_shared<RecordingURLOpener>();
    auto window = std::make_unique<VueAppWindowController>(services);
    window->show();
    EXPECT_TRUE(window->pleaseWait() && window->pleaseWait()->isVisible());
    EXPECT_FALSE(window->screen());

    tavrel::foundation::QzNotificationCenter::defaultCenter().post(tavrel::foundation::qz_didFinishStartupSync, QVariant());
    ASSERT_TRUE(testsupport::spinUntil([&] { return window->screen() != nullptr; }, 10000));
    ASSERT_TRUE(testsupport::spinUntil([&] { return window->screen()->page() != nullptr; }, 10000));
    EXPECT_TRUE(webuitest::waitFor(window->screen()->page(), QStringLiteral("document.querySelector('[data-test=\"title\"]') !== null")));
    EXPECT_FALSE(webuitest::grabTo(window.get(), QStringLiteral("webui-appwindow.png")).isNull());

    // A further first sync (a download finished) shows the page anew.
    const QPointer<VueViewController> first = window->screen();
    window->libraryReady();
    EXPECT_NE(window->screen(), first.data());
    window.reset();
    opened = {};
}
