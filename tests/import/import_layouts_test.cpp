// Pages whose layout decides which of their values is the document's: each
// case of tests/data/extraction/layouts goes through the import queue into a
// library, as a dropped file does, and the values stored on its document are
// the ones the page shows.
#include "support/importfixture.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

using namespace importtest;

namespace {

// One entry of cases.json. The file name serves three ends: it locates the page, gives the test
// its name and is the title the stored document is found by.
struct LayoutCase
{
    std::string kind;
    QString file;
    QJsonObject want;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LayoutCase.
void PrintTo(const LayoutCase &c, std::ostream *os) { *os << c.kind; }

// Runs while GoogleTest registers the tests, before any of them starts. A file that cannot be
// opened or parsed gives an empty list.
std::vector<LayoutCase> layoutCases()
{
    QFile f(testsupport::dataPath(QStringLiteral("extraction/layouts/cases.json")));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    std::vector<LayoutCase> out;
    for (const QJsonValue &v : QJsonDocument::fromJson(f.readAll()).object().value(QStringLiteral("cases")).toArray()) {
        const QJsonObject c = v.toObject();
        out.push_back({c.value(QStringLiteral("kind")).toString().toStdString(), c.value(QStringLiteral("file")).toString(),
                       c.value(QStringLiteral("want")).toObject()});
    }
    return out;
}

// GoogleTest needs unique names of letters, digits and underscores. "two-totals.v2.pdf" becomes
// "two_totals", so files that differ only after the first dot would clash.
std::string testName(const ::testing::TestParamInfo<LayoutCase> &info)
{
    std::string name;
    // std::isalnum is undefined for negative values, which a plain char of a UTF-8 name can hold.
    for (const char c : info.param.file.section(QLatin1Char('.'), 0, 0).toStdString())
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

bool sameAmount(const std::optional<QString> &stored, double want)
{
    // A tax of 0 is stored as none.
    if (!stored)
        return want == 0;
    // Within half a cent: for 19.99, "19.990" matches and "20.00" does not. Text that is no number
    // reads as 0.
    return std::abs(stored->toDouble() - want) < 0.005;
}

class ImportLayouts : public ::testing::TestWithParam<LayoutCase>
{
};

TEST_P(ImportLayouts, StoredValuesAreThoseThePageShows)
{
    const LayoutCase &c = GetParam();
    // With an empty name the address below would be the folder itself.
    ASSERT_FALSE(c.file.isEmpty());
    // testName ignores the index, so 0 will do. The name keeps each case's library and input
    // folder apart.
    const QString name = QStringLiteral("layout-") + QString::fromStdString(testName({c, 0}));
    const QString root = makeImportLibrary(name + QStringLiteral("-lib"), LibraryKind::plain);
    ImportInstallation installation(name, root, LibraryKind::plain);
    ASSERT_TRUE(installation.opened.library && installation.library().isReady());
    const QString folder = folderWith(name + QStringLiteral("-in"), {QStringLiteral("extraction/layouts/") + c.file});
    ASSERT_TRUE(runBatch(installation.importer(), {QUrl::fromLocalFile(folder + QLatin1Char('/') + c.file)}));
    const auto doc = documentTitled(installation.library(), c.file);
    ASSERT_TRUE(doc) << "no document for " << c.file.toStdString();

    EXPECT_EQ(doc->date, QDate::fromString(c.want.value(QStringLiteral("date")).toString(), Qt::ISODate));
    // A key absent from the wanted values reads as 0, which expects no amount or a zero one.
    EXPECT_TRUE(sameAmount(doc->gross, c.want.value(QStringLiteral("gross")).toDouble()))
        << "gross " << doc->gross.value_or(QStringLiteral("none")).toStdString();
    EXPECT_TRUE(sameAmount(doc->tax, c.want.value(QStringLiteral("tax")).toDouble()))
        << "tax " << doc->tax.value_or(QStringLiteral("none")).toStdString();
    EXPECT_EQ(doc->currency, c.want.value(QStringLiteral("currency")).toString());
    EXPECT_EQ(doc->iban, c.want.value(QStringLiteral("iban")).toString());
}

INSTANTIATE_TEST_SUITE_P(Pages, ImportLayouts, ::testing::ValuesIn(layoutCases()), testName);

} // namespace
