// Recent Imports on a real library: the window before the newest import
// batch, and the moment of the last "Reset List" kept to the second.

#include "sidebarlibrary.h"

#include "sidebar/filternodes.h"
#include "sidebar/recentimportsreset.h"

#include "model/context/kvprivatemanagedobjectcontext.h"
#include "model/context/managedobjectcontext.h"
#include "model/records/settingsschema.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace tavrel::sidebar;

namespace {

qint64 listed(tavrel::library::KVTavrelLibrary &library)
{
    const auto moc = library.moc()->qzNewPrivateContext();
    const TreeNodePtr node = recentImportsNode(moc.get());
    return library.moc()->qzCount(tavrel::model::DocumentSchema::staticEntityName(), *node->predicate());
}

} // namespace

struct ThresholdCase
{
    const char *name;
    QDateTime newest;
    double reset;
    QDateTime expected;
};

class RecentThreshold : public ::testing::TestWithParam<ThresholdCase>
{
};

TEST_P(RecentThreshold, TakesTheLaterOfBatchWindowAndReset)
{
    const QDateTime now(QDate(2026, 12, 28), QTime(15, 0), QTimeZone::utc());
    EXPECT_EQ(recentImportsThreshold(GetParam().newest, GetParam().reset, now).toUTC(), GetParam().expected.toUTC());
}

namespace {
QDateTime utc(int h, int m, int s = 0, int day = 28)
{
    return QDateTime(QDate(2026, 12, day), QTime(h, m, s), QTimeZone::utc());
}
} // namespace

INSTANTIATE_TEST_SUITE_P(
    Moments, RecentThreshold,
    ::testing::Values(
        ThresholdCase{"batchWindow", utc(10, 0), 0, utc(10, 0, 0, 27)},
        ThresholdCase{"laterReset", utc(10, 0), double(utc(8, 0, 17).toSecsSinceEpoch()), utc(8, 0, 17)},
        ThresholdCase{"olderResetLoses", utc(10, 0), double(utc(9, 0, 0, 26).toSecsSinceEpoch()), utc(10, 0, 0, 27)},
        ThresholdCase{"resetBelowASecond", utc(10, 0), 0.5, utc(10, 0, 0, 27)},
        ThresholdCase{"resetNotFinite", utc(10, 0), std::numeric_limits<double>::infinity(), utc(10, 0, 0, 27)},
        ThresholdCase{"resetOnly", QDateTime(), double(utc(8, 0, 17).toSecsSinceEpoch()), utc(8, 0, 17)}),
    [](const auto &info) { return std::string(info.param.name); });

class RecentImports : public librarytest::FreshLibraryTest
{
};

// A reset moment is kept to the second, as the menu wrote it: a batch ten
// seconds after the reset is listed, one ten seconds before is not. Held
// as a 32-bit float it moved up to a minute either way, which hid or showed
// those batches.
TEST_F(RecentImports, ResetMomentHoldsTheSecond)
{
    // 100 s past a multiple of 128 s: a float rounds this up by 28 s.
    const qint64 grid = QDateTime::currentSecsSinceEpoch() / 128 * 128 - 3 * 128;
    const QDateTime reset = QDateTime::fromSecsSinceEpoch(grid + 100, QTimeZone::utc());
    sidebartest::addDocument(library(), {.title = "before", .importGroupDate = reset.addSecs(-10)});
    sidebartest::addDocument(library(), {.title = "after", .importGroupDate = reset.addSecs(10)});
    sidebartest::changeSettings(library(), [&](tavrel::model::SettingsSchema &s) { storeRecentImportsReset(s, reset); });

    const auto moc = library().moc()->qzNewPrivateContext();
    EXPECT_EQ(moc->performAndWaitResult([&] { return storedRecentImportsReset(*moc); }),
              std::optional<double>(double(reset.toSecsSinceEpoch())));
    EXPECT_EQ(listed(library()), 1);
}

TEST_F(RecentImports, EmptyLibraryListsFromTheStartOfToday)
{
    EXPECT_EQ(listed(library()), 0);
    sidebartest::addDocument(library(), {.title = "now", .importGroupDate = QDateTime::currentDateTime()});
    sidebartest::addDocument(library(), {.title = "older", .importGroupDate = QDateTime::currentDateTime().addDays(-3)});
    EXPECT_EQ(listed(library()), 1);
}

// While the main context holds unsaved changes (an import between its
// saves) the window is the one the saved library gives: the unsaved
// documents as they stand, the stored ones the changes leave alone.
struct UnsavedCase
{
    const char *name;
    // Applied to the stored newest document, unsaved; or a new one added.
    std::function<void(tavrel::model::ManagedObjectContext &, tavrel::model::DocumentSchema &newest)> change;
};

class RecentImportsUnsaved : public librarytest::FreshLibraryTest, public ::testing::WithParamInterface<UnsavedCase>
{
};

TEST_P(RecentImportsUnsaved, TheWindowIsTheSavedOnes)
{
    const QDateTime day = QDateTime::currentDateTimeUtc().addDays(-20);
    sidebartest::addDocument(library(), {.title = "older", .importGroupDate = day});
    const QString newestUid = sidebartest::addDocument(library(), {.title = "newest", .importGroupDate = day.addDays(5)});
    const auto main = library().moc();
    auto *newest = tavrel::model::DocumentSchema::qzGetRecord(main.get(), newestUid);
    ASSERT_TRUE(newest);
    GetParam().change(*main, *newest);
    ASSERT_TRUE(main->hasChanges());

    const auto threshold = [&] {
        const auto moc = main->qzNewPrivateContext();
        return recentImportsNode(moc.get())->predicate()->predicateFormat();
    };
    const QString unsaved = threshold();
    ASSERT_TRUE(main->qzSaveAndHandleError());
    EXPECT_EQ(unsaved, threshold());
}

INSTANTIATE_TEST_SUITE_P(
    Changes, RecentImportsUnsaved,
    ::testing::Values(
        UnsavedCase{"aNewerImport",
                    [](tavrel::model::ManagedObjectContext &moc, tavrel::model::DocumentSchema &newest) {
                        auto *doc = tavrel::model::DocumentSchema::qzInsert(&moc, QString(), QStringLiteral("new"));
                        doc->setImportGroupDate(newest.importGroupDate().addDays(3));
                    }},
        UnsavedCase{"theNewestTrashed",
                    [](tavrel::model::ManagedObjectContext &, tavrel::model::DocumentSchema &newest) { newest.setDeleted_(true); }},
        UnsavedCase{"theNewestMovedBack",
                    [](tavrel::model::ManagedObjectContext &, tavrel::model::DocumentSchema &newest) {
                        newest.setImportGroupDate(newest.importGroupDate().addDays(-30));
                    }},
        UnsavedCase{"anOlderOneMovedPastIt",
                    [](tavrel::model::ManagedObjectContext &moc, tavrel::model::DocumentSchema &newest) {
                        for (auto *record : moc.qzFetch(QStringLiteral("DocumentSchema"), tavrel::model::Predicate::format(QStringLiteral("title == 'older'"))))
                            static_cast<tavrel::model::DocumentSchema *>(record)->setImportGroupDate(newest.importGroupDate().addDays(1));
                    }}),
    [](const auto &info) { return std::string(info.param.name); });
