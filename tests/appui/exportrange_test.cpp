// The date range of `tavrel export` as a script gives it on the command
// line: a bound written as a day takes in the documents of that whole day.
#include "support/libraryfixture.h"
#include "appsession.h"
#include "common/testsupport.h"

#include "foundation/qzdates.h"
#include "library/kvtavrellibrary.h"
#include "model/context/managedobjectcontext.h"
#include "model/records/documentschema.h"
#include "sync/qzsyncmanager.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

using appuitest::AppSession;
using appuitest::startAndUnlock;

// Documents dated as the inspector stores a day, one a day from
// 30 October to 2 November 2024, and one paid on 1 November.
QString libraryOfFourDays(const QString &name)
{
    const QString root = librarytest::makeLibraryFolder(name, {});
    librarytest::Device device(name + QStringLiteral("-maker"));
    // This device is separate from the session the test later starts; it only fills the folder. A
    // library that doesn't open or isn't ready gives an empty path, which the test checks before
    // it starts the session.
    librarytest::OpenedLibrary opened = librarytest::openLibrary(device, root, {});
    if (!opened.library || !opened.library->isReady())
        return {};
    // An empty paid date is an invalid QDate, so only November 1 gets a payment date in the loop
    // below.
    const struct
    {
        const char *title;
        QDate date;
        QDate paid;
    } docs[] = {{"October 30", QDate(2024, 10, 30), {}},
                {"October 31", QDate(2024, 10, 31), {}},
                {"November 1", QDate(2024, 11, 1), QDate(2024, 11, 1)},
                {"November 2", QDate(2024, 11, 2), {}}};
    for (const auto &entry : docs) {
        const QString uid = librarytest::addDocument(*opened.library, QString::fromLatin1(entry.title));
        auto *doc = tavrel::model::DocumentSchema::qzGetRecord(opened.library->moc().get(), uid);
        // The stored value is an instant at noon, not a bare day. An upper bound of 2024-10-31
        // taken as that day's midnight would therefore lose the October 31 document.
        doc->setDate(tavrel::foundation::qzDayAtNoon(entry.date));
        if (entry.paid.isValid())
            doc->setPaymentDate(tavrel::foundation::qzDayAtNoon(entry.paid));
    }
    // Save, wait for the writes, then close: the session opens this folder afterwards by its path
    // alone, so the documents must have reached it by then.
    opened.library->moc()->qzSaveAndHandleError();
    opened.library->sync()->waitForWrites();
    opened.library->close();
    return root;
}

struct RangeCase
{
    // Goes into the session's and the library folder's names and is the suffix of the test's name,
    // so it must be unique among the rows and hold only letters, digits or underscores.
    const char *name;
    QStringList arguments;
    QStringList titles; // sorted
};

class AppUiExportRange : public ::testing::TestWithParam<RangeCase>
{
};

TEST_P(AppUiExportRange, ADayAsBoundTakesInTheWholeDay)
{
    const RangeCase &c = GetParam();
    const QString name = QStringLiteral("appui-exportrange-") + QString::fromLatin1(c.name);
    AppSession session(name);
    ASSERT_TRUE(session.busRunning()) << "no session bus";
    const QString root = libraryOfFourDays(name + QStringLiteral("-lib"));
    ASSERT_FALSE(root.isEmpty());
    ASSERT_TRUE(startAndUnlock(session, root, {}));

    const auto [code, json] = session.run(QStringList{QStringLiteral("export")} + c.arguments);
    // Must stop the test here: output that isn't JSON parses to an empty object and so to no
    // titles, which would pass for the row that expects none.
    ASSERT_EQ(code, 0) << json.toStdString();
    QStringList titles;
    for (const QJsonValue &item : QJsonDocument::fromJson(json).object().value(QStringLiteral("items")).toArray())
        titles << item.toObject().value(QStringLiteral("title")).toString();
    // The lists are compared element by element; sorting keeps the order in which the export lists
    // its items out of the result.
    titles.sort();
    EXPECT_EQ(titles, c.titles) << json.left(400).toStdString();
}

// The paidOnADay row picks by payment date, which one document has. In instantBeforeNoon the
// document of November 1 lies at 12:00, after the bound of 06:00, so nothing is exported; widening
// that bound to the whole day would bring it in.
INSTANTIATE_TEST_SUITE_P(
    Scripting, AppUiExportRange,
    ::testing::Values(
        RangeCase{"oneDay", {QStringLiteral("--from"), QStringLiteral("2024-11-01"), QStringLiteral("--to"), QStringLiteral("2024-11-01")},
                  {QStringLiteral("November 1")}},
        RangeCase{"lastDayOfTheMonth",
                  {QStringLiteral("--from"), QStringLiteral("2024-10-01"), QStringLiteral("--to"), QStringLiteral("2024-10-31")},
                  {QStringLiteral("October 30"), QStringLiteral("October 31")}},
        RangeCase{"upToADay", {QStringLiteral("--to"), QStringLiteral("2024-10-31")},
                  {QStringLiteral("October 30"), QStringLiteral("October 31")}},
        RangeCase{"fromADay", {QStringLiteral("--from"), QStringLiteral("2024-11-01")},
                  {QStringLiteral("November 1"), QStringLiteral("November 2")}},
        RangeCase{"paidOnADay",
                  {QStringLiteral("--date-type"), QStringLiteral("paymentDate"), QStringLiteral("--from"), QStringLiteral("2024-11-01"),
                   QStringLiteral("--to"), QStringLiteral("2024-11-01")},
                  {QStringLiteral("November 1")}},
        // A bound with a time of day stays that instant.
        RangeCase{"instantBeforeNoon",
                  {QStringLiteral("--from"), QStringLiteral("2024-11-01T00:00:00"), QStringLiteral("--to"),
                   QStringLiteral("2024-11-01T06:00:00")},
                  {}}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
