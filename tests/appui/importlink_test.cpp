// The import link's question as the user meets it: a message box over the
// open library, answered with a click.
#include "app/appdelegate.h"
#include "app/apppaths.h"
#include "import/queue/importmodules.h"
#include "import/queue/kvimport.h"
#include "library/kvtavrellibrary.h"
#include "uikit/alertpresenter.h"

#include "foundation/userdefaults.h"

#include "support/appdoubles.h"
#include "support/libraryfixture.h"

#include "common/testsupport.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace {

using tavrel::app::KVAppDelegate;
using tavrel::app::OpenResult;

// The question waits for the user while the program goes on: a second start
// hands over another library, which opens in place of the one the link was
// for. Agreeing afterwards imports nothing, into neither.
TEST(ImportLinkQuestion, AgreedToAfterAnotherLibraryOpenedImportsNothing)
{
    const QString home = testsupport::freshDir(QStringLiteral("importlink-home"));
    tavrel::foundation::QzUserDefaults defaults(home + QStringLiteral("/defaults.json"));
    tavrel::app::AppPaths paths;
    paths.supportFolder = home + QStringLiteral("/support");
    paths.privateTempFolder = home + QStringLiteral("/private-tmp");
    KVAppDelegate delegate(paths, defaults,
                           servicesWithDesktopDoubles(std::make_shared<tavrel::uikit::QzMessageBoxAlertPresenter>()));
    const QString first = librarytest::makeLibraryFolder(QStringLiteral("importlink-first"));
    const QString second = librarytest::makeLibraryFolder(QStringLiteral("importlink-second"));
    bool done = false;
    delegate.libraryController().openDocument(QUrl::fromLocalFile(first), true, [&](const OpenResult &) { done = true; });
    ASSERT_TRUE(testsupport::spinUntil([&] { return done; }, 20000));
    const auto asked = delegate.libraryController().currentDocument();
    ASSERT_TRUE(asked && testsupport::spinUntil([&] { return asked->isReady(); }, 20000));

    std::shared_ptr<tavrel::library::KVTavrelLibrary> opened;
    bool agreed = false;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || agreed)
            return;
        agreed = true;
        delegate.openFiles({second});
        EXPECT_TRUE(testsupport::spinUntil(
            [&] {
                opened = delegate.libraryController().currentDocument();
                return opened && opened != asked && opened->isReady();
            },
            20000));
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
    answer.start(20);
    delegate.openURLs({QUrl(QStringLiteral("tavrel://import?content=JVBERi0xLjQK"))});
    answer.stop();
    ASSERT_TRUE(agreed);
    ASSERT_TRUE(opened);
    EXPECT_TRUE(asked->isClosed());
    auto *modules = tavrel::import::ImportModules::of(*opened);
    ASSERT_TRUE(modules);
    EXPECT_EQ(modules->importModule().progressMax(), 0);
}

} // namespace
