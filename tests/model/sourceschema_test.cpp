/*
 * Checks source records: how their folder is resolved and cached, when deleting after import is
 * offered, what they show in a list, and which of them a fetch returns. The folder comes from the
 * bookmark held in pattern or else from folderPath, and is then kept by uid, so a later change of
 * the path is not seen until the entry is removed. The fixture opens a store and a folder area
 * named after the running test, and source() inserts records that belong to this device.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "foundation/qzfiles.h"
#include "model/context/deviceidentity.h"
#include "model/records/documentschema.h"
#include "model/store/sortdescriptor.h"
#include "model/records/sourceschema.h"
#include "storetestsupport.h"

using namespace tavrel::model;

namespace {

// Gives the bookmark of a folder as base64, the form in which pattern holds it. When no bookmark
// can be made the result is null, and a source given it is like one without a pattern.
QString bookmarkText(const QString &folder)
{
    const auto data = tavrel::foundation::qzFileSecureBookmark(QUrl::fromLocalFile(folder));
    return data ? QString::fromLatin1(data->toBase64()) : QString();
}

class SourceRecordTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // For a parameterised test this name contains the parameter's name too, so each case gets
        // paths of its own. A fatal failure in here keeps the test's body from running, so the
        // tests may use moc unchecked.
        const QString name = QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
        moc = storetest::openMain(storetest::storePath(name));
        ASSERT_TRUE(moc);
        folders = testsupport::freshDir(name + QStringLiteral("-folders"));
    }
    // Inserts a source without saving it. The device id makes it one of this device's; a test
    // about foreign sources overwrites it.
    SourceSchema *source(const QString &folderPath, const QString &pattern = QString())
    {
        auto *s = SourceSchema::qzInsert(moc.get());
        s->setDid(qzDeviceId());
        s->setFolderPath(folderPath);
        s->setPattern(pattern);
        return s;
    }
    QString folder(const QString &name) const
    {
        const QString path = folders + QLatin1Char('/') + name;
        // Succeeds as well when the folder is already there.
        QDir().mkpath(path);
        return path;
    }

    std::shared_ptr<ManagedObjectContext> moc;
    QString folders;
};

TEST_F(SourceRecordTest, TheBookmarkWinsOverThePathAndTextThatIsNoBase64FallsBackToIt)
{
    const QString a = folder(QStringLiteral("a"));
    const QString b = folder(QStringLiteral("b"));
    // The two folders differ, so the result tells which attribute was used. Each call inserts a
    // new record with a uid of its own, so no cached folder of an earlier line can answer.
    EXPECT_EQ(source(b, bookmarkText(a))->folderURL(), QUrl::fromLocalFile(a));
    EXPECT_EQ(source(b, QStringLiteral("not base64!"))->folderURL(), QUrl::fromLocalFile(b));
    // A single trailing newline already makes the text invalid as base64: the decoding is strict,
    // and the path answers.
    EXPECT_EQ(source(b, bookmarkText(a) + QStringLiteral("\n"))->folderURL(), QUrl::fromLocalFile(b));
    // Base64 that is no bookmark resolves to nothing; the path is not tried.
    EXPECT_EQ(source(b, QStringLiteral("AAAA"))->folderURL(), std::nullopt);
    EXPECT_EQ(source(QString())->folderURL(), std::nullopt);
}

TEST_F(SourceRecordTest, TheResolvedFolderStaysUntilItsCacheEntryGoes)
{
    const QString a = folder(QStringLiteral("a"));
    const QString b = folder(QStringLiteral("b"));
    SourceSchema *s = source(a);
    ASSERT_EQ(s->folderURL(), QUrl::fromLocalFile(a));
    s->setFolderPath(b);
    // Setting the path leaves the cache alone, so the old folder still comes back; whoever changes
    // the path has to remove the entry.
    EXPECT_EQ(s->folderURL(), QUrl::fromLocalFile(a));
    SourceSchema::removeCachedFolderURL(s->uid());
    EXPECT_EQ(s->folderURL(), QUrl::fromLocalFile(b));

    // Removal from the context drops the entry too, so a record revived
    // by undo, or one given the same uid, resolves anew.
    SourceSchema *gone = source(a);
    const QString uid = gone->uid();
    ASSERT_EQ(gone->folderURL(), QUrl::fromLocalFile(a));
    // Changed while folder a is still cached: if deleting did not drop the entry, the last line
    // would get a instead of b.
    gone->setFolderPath(b);
    moc->deleteObject(gone);
    EXPECT_EQ(gone->folderURL(), QUrl::fromLocalFile(b));
}

TEST_F(SourceRecordTest, ARecordWithoutUidIsNeverCached)
{
    const QString a = folder(QStringLiteral("a"));
    const QString b = folder(QStringLiteral("b"));
    SourceSchema *s = source(a);
    // The cache is keyed by uid. If a folder were kept under a null uid, all records without one
    // would share it.
    s->setUid(QString());
    ASSERT_EQ(s->folderURL(), QUrl::fromLocalFile(a));
    s->setFolderPath(b);
    EXPECT_EQ(s->folderURL(), QUrl::fromLocalFile(b));
}

// One folder state and the offer it should lead to. The name ends up in the test's name, where
// GoogleTest allows letters, digits and underscores only.
struct DeleteOfferCase
{
    const char *name;
    QStringList entries; // files made in the folder; "-" for no folder at all
    bool optionOn;
    bool offered;
};

class DeleteOfferTest : public SourceRecordTest, public ::testing::WithParamInterface<DeleteOfferCase>
{
};

TEST_P(DeleteOfferTest, OfferedForFoldersWithoutVisibleEntriesOrWhenAlreadyOn)
{
    const DeleteOfferCase &c = GetParam();
    QString path = folders + QStringLiteral("/missing");
    // An empty list still makes the folder and leaves it empty; only "-" keeps the path pointing
    // at a folder that does not exist.
    if (c.entries != QStringList{QStringLiteral("-")}) {
        path = folder(QStringLiteral("f"));
        for (const QString &entry : c.entries) {
            QFile file(path + QLatin1Char('/') + entry);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
    }
    SourceSchema *s = source(path);
    s->setDeleteAfterImport(c.optionOn);
    // With the option off, the folder must exist and hold nothing but hidden entries. With it on,
    // the offer stands even for a missing folder.
    EXPECT_EQ(s->canDeleteAfterImport(), c.offered);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, DeleteOfferTest,
    ::testing::Values(DeleteOfferCase{"Empty", {}, false, true},
                      DeleteOfferCase{"OnlyHidden", {QStringLiteral(".DS_Store")}, false, true},
                      DeleteOfferCase{"OneVisible", {QStringLiteral(".DS_Store"), QStringLiteral("a.pdf")}, false, false},
                      DeleteOfferCase{"MissingFolder", {QStringLiteral("-")}, false, false},
                      DeleteOfferCase{"AlreadyOnForMissingFolder", {QStringLiteral("-")}, true, true}),
    [](const ::testing::TestParamInfo<DeleteOfferCase> &info) { return std::string(info.param.name); });

TEST_F(SourceRecordTest, SubtitleAbbreviatesTheHomeFolderAndIsEmptyWithoutFolder)
{
    SourceSchema *home = source(QDir::homePath() + QStringLiteral("/Scans"));
    EXPECT_EQ(home->subTitle(), QStringLiteral("~/Scans"));
    EXPECT_EQ(source(QStringLiteral("/srv/scans"))->subTitle(), QStringLiteral("/srv/scans"));
    // QString treats null and empty as equal, so this line accepts either.
    EXPECT_EQ(source(QString())->subTitle(), QString());
}

TEST_F(SourceRecordTest, ImageByMode)
{
    SourceSchema *s = source(QStringLiteral("/x"));
    // Before a mode is set there is no image name at all, which is not the same as mode 0 with
    // "Files".
    EXPECT_EQ(s->imageName(), std::nullopt);
    const std::pair<qint64, const char *> cases[] = {{0, "Files"}, {1, "Mail"}, {7, "Folder"}};
    for (const auto &[mode, image] : cases) {
        s->setMode(mode);
        EXPECT_EQ(s->imageName(), QString::fromLatin1(image)) << mode;
    }
}

TEST_F(SourceRecordTest, ThisDevicesSourcesIncludeInactiveButNotDeletedOrForeignOnes)
{
    SourceSchema *inactive = source(QStringLiteral("/inactive"));
    // Despite the function's name, the active flag does not decide: of the three sources only this
    // one comes back, as the others are soft-deleted or carry another device's id.
    inactive->setActive(false);
    source(QStringLiteral("/deleted"))->setQzIsDeleted(true);
    source(QStringLiteral("/foreign"))->setDid(QStringLiteral("another-device"));
    ASSERT_TRUE(moc->qzSaveAndHandleError());
    const QList<SourceSchema *> mine = SourceSchema::qzAllActiveWithMoc(moc);
    ASSERT_EQ(mine.size(), 1);
    EXPECT_EQ(mine[0]->folderPath(), QStringLiteral("/inactive"));

    // A context that has no store gives an empty list instead of failing.
    ManagedObjectContext storeless(ConcurrencyType::mainQueue);
    EXPECT_TRUE(SourceSchema::qzAllActiveWithMoc(storeless).isEmpty());
}

// The fetch helper every part of the system uses never fails towards its caller.
TEST_F(SourceRecordTest, FetchRecordsGivesAnEmptyListForEveryFailure)
{
    source(QStringLiteral("/b"));
    source(QStringLiteral("/a"))->setQzIsDeleted(true);
    ASSERT_TRUE(moc->qzSaveAndHandleError());
    // An empty predicate filters nothing, so a caller who wants only live records has to say so.
    EXPECT_EQ(moc->qzFetchRecords<SourceSchema>(Predicate()).size(), 2) << "soft-deleted ones too";
    const auto sorted = moc->qzFetchRecords<SourceSchema>(Predicate(), SortDescriptor{QStringLiteral("folderPath"), true, SortDescriptor::Comparison::standard});
    ASSERT_EQ(sorted.size(), 2);
    EXPECT_EQ(sorted[0]->folderPath(), QStringLiteral("/a"));

    // A key the entity lacks, and below it a text that does not parse, both end in an empty list;
    // formatting the broken text does not throw either.
    EXPECT_TRUE(moc->qzFetchRecords<SourceSchema>(Predicate::format(QStringLiteral("noSuchKey == 1"))).isEmpty());
    EXPECT_TRUE(moc->qzFetchRecords<DocumentSchema>(Predicate::format(QStringLiteral("(((")))
                    .isEmpty());
}

} // namespace
