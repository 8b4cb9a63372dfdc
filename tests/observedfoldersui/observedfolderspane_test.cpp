/*
 * Drives the pane that lists a library's observed folders against real folders on disk and real
 * records. Records are added beside the pane, which shows them only after reload() or a posted
 * notification while it is visible. The add and remove buttons go through the pane itself, and
 * their effect is read back both from the list and from the folder observer. Choosing a folder and
 * opening a URL are replaced by callbacks, so no dialog or browser takes part.
 */
#include "common/testsupport.h"
#include "support/sourcesfixture.h"

#include "import/queue/kvimport.h"
#include "import/folders/directoryobserver.h"
#include "import/folders/kvsources.h"
#include "import/ui/observedfolderspane.h"

#include "foundation/notificationcenter.h"
#include "foundation/notificationnames.h"
#include "model/context/deviceidentity.h"
#include "model/context/managedobjectcontext.h"
#include "model/records/sourceschema.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QToolButton>

#include <gtest/gtest.h>

using tavrel::import::ObservedFoldersPane;
using tavrel::model::SourceSchema;

namespace {

// The pane over the observed folders of an opened library.
class ObservedFoldersPaneTest : public sourcestest::SourcesTest
{
protected:
    void SetUp() override
    {
        SourcesTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function. Without this check
        // the next line would use a library that may not have opened.
        if (HasFatalFailure())
            return;
        // The pane gets a callable instead of a pointer, so it reads whatever sources holds at the
        // moment it asks.
        pane = std::make_unique<ObservedFoldersPane>(opened.library->session(), [this] { return sources.get(); });
        pane->setUrlOpener([this](const QUrl &url) { opened_.append(url); });
        pane->resize(520, 360);
    }
    void TearDown() override
    {
        // The pane was built on the library's session and its callbacks capture this fixture, so
        // it goes before the base class takes the library down.
        pane.reset();
        SourcesTest::TearDown();
    }
    // Makes the folder, puts present.pdf into it when asked, and records it as a source. The pane
    // is not told, so a test has to reload it or post the notification.
    SourceSchema *addSource(const QString &name, bool withFile)
    {
        QDir().mkpath(at(name));
        if (withFile)
            sourcestest::writeFile(at(name + QStringLiteral("/present.pdf")));
        SourceSchema *source = sourcestest::addSource(library(), at(name));
        source->setMode(7);
        return source;
    }
    // Reads the rows from top to bottom, so comparing the result checks the order as well as the
    // names.
    QStringList titles() const
    {
        QStringList out;
        for (int i = 0; i < pane->list()->count(); ++i)
            out.append(pane->list()->item(i)->data(Qt::AccessibleTextRole).toString());
        return out;
    }
    // The row must exist: neither the item nor its widget is checked before it is used.
    QCheckBox *deleteOption(int row) const
    {
        return pane->list()->itemWidget(pane->list()->item(row))->findChild<QCheckBox *>();
    }

    std::unique_ptr<ObservedFoldersPane> pane;
    QList<QUrl> opened_;
};

TEST_F(ObservedFoldersPaneTest, ListsThisDevicesFoldersAndOffersMovingFilesOnlyForEmptyOnes)
{
    addSource(QStringLiteral("Scans"), false);
    addSource(QStringLiteral("Archive"), true);
    pane->reload();
    pane->show();
    // Scans was added first but Archive is expected first, so the rows do not follow the order of
    // adding.
    ASSERT_EQ(titles(), QStringList({QStringLiteral("Archive"), QStringLiteral("Scans")}));
    // Row 0 is Archive, which holds present.pdf, so its option is disabled. Row 1 is the empty
    // Scans.
    EXPECT_FALSE(deleteOption(0)->isEnabled());
    EXPECT_TRUE(deleteOption(1)->isEnabled());
    deleteOption(1)->setChecked(true);
    SourceSchema *scans = nullptr;
    // Looks the record up again through the library, so the check reads what the pane changed
    // there and not the pane's own state.
    for (SourceSchema *source : SourceSchema::qzAllActiveWithMoc(library().moc()))
        if (source->title() == QStringLiteral("Scans"))
            scans = source;
    ASSERT_NE(scans, nullptr);
    EXPECT_EQ(scans->deleteAfterImport(), true);
    // The value alone could still be a pending change. Once the key has left changedKeys, ticking
    // the box has also saved it.
    EXPECT_FALSE(scans->changedKeys().contains(QStringLiteral("deleteAfterImport"))) << "saved";

    // Lets pending layout and paint events run before the pane is grabbed. Only the writing of the
    // image is checked, not its pixels.
    QApplication::processEvents();
    const QImage shot = pane->grab().toImage();
    EXPECT_TRUE(shot.save(QCoreApplication::applicationDirPath() + QStringLiteral("/observed-folders-pane.png")));
}

TEST_F(ObservedFoldersPaneTest, AddingAFolderRecordsAndObservesIt)
{
    const QString chosen = at(QStringLiteral("Inbox"));
    QDir().mkpath(chosen);
    int asked = 0;
    // The first call answers as a cancelled dialog and the second with the folder, so one chooser
    // serves both clicks.
    pane->setFolderChooser([&](QWidget *) -> std::optional<QUrl> {
        ++asked;
        return asked == 1 ? std::nullopt : std::optional<QUrl>(QUrl::fromLocalFile(chosen));
    });
    pane->show();
    pane->addButton()->click();
    EXPECT_TRUE(titles().isEmpty()) << "cancelled";
    pane->addButton()->click();
    EXPECT_EQ(titles(), QStringList({QStringLiteral("Inbox")}));
    // Checked with ASSERT because the next line dereferences the observer.
    ASSERT_NE(sources->folderObserver(), nullptr);
    EXPECT_EQ(sources->folderObserver()->observedDirectories(), QStringList({chosen}));
}

TEST_F(ObservedFoldersPaneTest, RemovingTheSelectedFoldersEndsTheirObservation)
{
    addSource(QStringLiteral("Keep"), false);
    addSource(QStringLiteral("Drop"), false);
    // Both folders have to be under observation first, or the removal would have nothing to end.
    ASSERT_TRUE(sources->startAll());
    ASSERT_EQ(sources->folderObserver()->observedDirectories().size(), 2);
    pane->reload();
    pane->show();
    // Nothing is selected yet, so there is nothing to remove.
    EXPECT_FALSE(pane->removeButton()->isEnabled());
    pane->list()->item(0)->setSelected(true); // "Drop"
    pane->removeButton()->click();
    EXPECT_EQ(titles(), QStringList({QStringLiteral("Keep")}));
    EXPECT_EQ(sources->folderObserver()->observedDirectories(), QStringList({at(QStringLiteral("Keep"))}));
}

TEST_F(ObservedFoldersPaneTest, DoubleClickOpensTheFirstSelectedFolderAndHelpItsPage)
{
    const testsupport::ProductSite site;
    addSource(QStringLiteral("A"), false);
    addSource(QStringLiteral("B"), false);
    pane->reload();
    pane->doDoubleClick();
    EXPECT_TRUE(opened_.isEmpty());
    // Row 1 is selected before row 0, so a pane that went by the order of selecting would open B
    // instead of A.
    pane->list()->item(1)->setSelected(true);
    pane->list()->item(0)->setSelected(true);
    pane->doDoubleClick();
    ASSERT_EQ(opened_.size(), 1);
    EXPECT_EQ(opened_[0], QUrl::fromLocalFile(at(QStringLiteral("A"))));
    pane->helpButton()->click();
    ASSERT_EQ(opened_.size(), 2);
    // Only the end of the address is compared, which leaves the site's host out of the check.
    EXPECT_TRUE(opened_[1].toString().endsWith(QStringLiteral("/help?ref=tavrelhub#observe")));
}

TEST_F(ObservedFoldersPaneTest, RefetchesOnFolderReportsOnlyWhileVisible)
{
    pane->show();
    // Added without reload(), so the list stays empty unless something makes the pane fetch again.
    addSource(QStringLiteral("Late"), false);
    auto &center = tavrel::foundation::QzNotificationCenter::defaultCenter();
    pane->hide();
    center.post(tavrel::foundation::qz_willUpdateWatchedFoldersList);
    // A refetch might be queued and not run inside post(). Without this pass the empty list would
    // prove little.
    QApplication::processEvents();
    EXPECT_TRUE(titles().isEmpty());
    pane->show();
    addSource(QStringLiteral("Later"), false);
    // Posted again now that the pane is visible. The expected list also holds Late, whose own
    // notification went by while the pane was hidden.
    center.post(tavrel::foundation::qz_willUpdateWatchedFoldersList);
    QApplication::processEvents();
    EXPECT_EQ(titles(), QStringList({QStringLiteral("Late"), QStringLiteral("Later")}));
}

} // namespace
