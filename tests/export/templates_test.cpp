/*
 * Renders export name templates, lists of literal strings and tokens, and compares the resulting
 * text with expected names. The first tests feed values through a MapTokenSubject and need no
 * library, so each case shows exactly which keys a token reads. The fixture tests store a
 * serialized template in the shared settings, add real records and render those through
 * DocumentTokenSubject or the object from makeTemplateExportNames. One of them goes on to a full
 * PDF export and inspects the files on disk. Expected texts depend on the default QLocale, which
 * the fixtures set to US English.
 */
#include "exportfixture.h"

#include "export/exportrun.h"
#include "export/kvexport.h"
#include "settings/defaulttemplates.h"
#include "settings/templateexportnames.h"
#include "settings/templatetokens.h"

#include "foundation/qzstrings.h"
#include "library/kvtavrellibrary.h"
#include "model/context/managedobjectcontext.h"
#include "model/records/documentschema.h"
#include "model/records/settingsschema.h"

#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

using namespace tavrel::settings;
using exporttest::DocSpec;
using tavrel::foundation::Decimal;

namespace {

// The key doubles as the token's title, so tests that compare display strings see the key itself,
// as in "uid (Short: d4027e)". Without an option the token is left to its class's default form.
QzTemplateToken token(const char *cls, const char *key, std::optional<QString> option = std::nullopt)
{
    return QzTemplateToken{QString::fromLatin1(cls), QString::fromLatin1(key), QString::fromLatin1(key), std::move(option)};
}

// One row: a template, the values its subject offers and the expected line. A nullopt line means
// that nothing renders, which is distinct from an empty string.
struct RenderCase
{
    const char *name;
    QzTemplate items;
    QVariantMap values;
    std::optional<QString> line; // qzStringForObject
};

// The default locale is process-wide, so it is pinned for each case and put back to the C locale
// afterwards. Otherwise dates and decimals could follow the machine's settings.
class TemplateRender : public ::testing::TestWithParam<RenderCase>
{
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

TEST_P(TemplateRender, RendersOneLine)
{
    EXPECT_EQ(qzStringForObject(MapTokenSubject(GetParam().values), GetParam().items), GetParam().line);
}

// A fixed day with single-digit month and day, so the ISO form has to pad both: 2024-03-07. Noon
// keeps the time well away from a change of date.
const QDateTime kDay(QDate(2024, 3, 7), QTime(12, 0));

// Value keys can differ from token keys: gross is read from qzGross, net from qzNetNormalized.
// Decimal(11999, -2) is 119.99, so originalFloor gives 119, while the same option on net keeps the
// cents of 100.83. A counter option is the minimum number of digits: with 3, 7 becomes 007 and
// 1234 stays whole; with 5, -3 becomes -00003, the sign not counted. Option 11 is refused and 7
// comes out unpadded. The short uid is the last six characters, and the blanks on both sides of a
// missing contact shrink to one.
INSTANTIATE_TEST_SUITE_P(
    Templates, TemplateRender,
    ::testing::Values(
        RenderCase{"empty", {}, {}, std::nullopt},
        RenderCase{"blank_literals_only", {QStringLiteral("  "), token("KVToken", "qzContactTitle")}, {}, std::nullopt},
        RenderCase{"missing_contact_collapses_blanks",
                   {token("KVTokenDate", "date", QStringLiteral("iso")), QStringLiteral(" "), token("KVToken", "contact"),
                    QStringLiteral(" "), token("KVTokenUID", "uid", QStringLiteral("short"))},
                   {{"date", kDay}, {"uid", QStringLiteral("0123456789abcdefghjkmnpqrt")}},
                   QStringLiteral("2024-03-07 mnpqrt")},
        RenderCase{"counter_padded", {token("KVTokenCounter", "counter", QStringLiteral("3"))}, {{"counter", 7}}, QStringLiteral("007")},
        RenderCase{"counter_wider_than_padding", {token("KVTokenCounter", "counter", QStringLiteral("3"))}, {{"counter", 1234}},
                   QStringLiteral("1234")},
        // A counter typed below zero: the sign comes before the padding.
        RenderCase{"counter_negative_padded", {token("KVTokenCounter", "counter", QStringLiteral("5"))}, {{"counter", -3}},
                   QStringLiteral("-00003")},
        RenderCase{"counter_option_out_of_range", {token("KVTokenCounter", "counter", QStringLiteral("11"))}, {{"counter", 7}},
                   QStringLiteral("7")},
        RenderCase{"unknown_date_option_is_iso", {token("KVTokenDate", "date", QStringLiteral("nonsense"))}, {{"date", kDay}},
                   QStringLiteral("2024-03-07")},
        RenderCase{"amount_floor", {token("KVTokenAmount", "gross", QStringLiteral("originalFloor"))},
                   {{"qzGross", QVariant::fromValue(Decimal(11999, -2))}}, QStringLiteral("119")},
        RenderCase{"net_floor_is_normalized_with_cents", {token("KVTokenNet", "net", QStringLiteral("originalFloor"))},
                   {{"qzNetNormalized", QVariant::fromValue(Decimal(10083, -2))}}, QStringLiteral("100.83")},
        RenderCase{"tags_sorted", {token("KVTokenTags", "tags")}, {{"qzTags", QStringList{"b", "A", "c"}}}, QStringLiteral("A b c")},
        // Templates come from other installations and the pasteboard: only
        // the listed keys are read.
        RenderCase{"key_outside_the_allow_list", {token("KVToken", "managedObjectContext.persistentStoreCoordinator")},
                   {{"managedObjectContext.persistentStoreCoordinator", QStringLiteral("secret")}}, std::nullopt},
        RenderCase{"iban_is_not_a_token_key", {QStringLiteral("IBAN "), token("KVToken", "iban")},
                   {{"iban", QStringLiteral("DE89370400440532013000")}}, QStringLiteral("IBAN")}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(TemplateRenderStored, ATextThatDoesNotDecodeRendersNothing)
{
    // A stored text that cannot be read as a template gives nullopt, not the raw text, so a caller
    // can tell it from a rendered name.
    EXPECT_EQ(qzStringForObject(MapTokenSubject({}), QStringLiteral("bm90IGEgcGxpc3Q")), std::nullopt);
    // The default reference template needs nothing but a counter, and without padding 5 stays "5".
    EXPECT_EQ(qzStringForObject(MapTokenSubject({{"counter", 5}}), qzDefaultTemplateReference()), QStringLiteral("5"));
}

TEST(TemplateRenderDate, ARelativeDateStillRendersThoughNoMenuOffersIt)
{
    const auto text = qzStringForObject(MapTokenSubject({{"date", kDay}}), QzTemplate{token("KVTokenDate", "date", QStringLiteral("relative"))});
    ASSERT_TRUE(text);
    // Only the year's last digits are checked, because they occur in both a two-digit and a
    // four-digit year. The exact wording of a relative date is left open.
    EXPECT_TRUE(text->contains(QStringLiteral("24"))) << text->toStdString();
}

// A slash that comes from a value must not create a folder. The contact "A/B" turns into "A-B",
// while the literal slash between the tokens stays a separator, giving "A-B/2024-03-07". The date
// token has no option and falls back to the ISO form.
TEST(TemplateFilePath, OnlyTheTemplatesOwnSlashMakesAFolder)
{
    const QzTemplate items{token("KVToken", "contact"), QStringLiteral("/"), token("KVTokenDate", "date")};
    EXPECT_EQ(qzFilePathForObject(MapTokenSubject({{"qzContactTitle", QStringLiteral("A/B")}, {"date", kDay}}), items),
              QStringLiteral("A-B/2024-03-07"));
}

TEST(TokenOptions, MenusOfTheTokenClasses)
{
    EXPECT_EQ(qzTokenOptions(QStringLiteral("KVTokenCurrency")).size(), 3);
    EXPECT_EQ(qzTokenOptions(QStringLiteral("KVTokenUID")).size(), 2);
    EXPECT_TRUE(qzTokenOptions(QStringLiteral("KVTokenTags")).isEmpty());
    // The second and third arguments are the currency and counter used for the sample titles. With
    // counter 7 the entry at index 2 pads to three digits, so its title reads 007.
    EXPECT_EQ(qzTokenOptions(QStringLiteral("KVTokenCounter"), QStringLiteral("EUR"), 7).at(2).title, QStringLiteral("007"));
    // A short uid shows its option and a sample after the title, whereas the long form below is
    // shown by the title alone.
    EXPECT_EQ(qzTokenDisplayString(token("KVTokenUID", "uid", QStringLiteral("short"))),
              QStringLiteral("uid (Short: d4027e)"));
    EXPECT_EQ(qzTokenDisplayString(token("KVTokenUID", "uid", QStringLiteral("long"))), QStringLiteral("uid"));
}

// A library whose export template uses every token class, rendered for
// the real records, and a contact whose name would climb out of the folder.
class TemplateExportNamesTest : public exporttest::ExportLibraryTest
{
protected:
    // Replaces the base set-up instead of extending it, because the device must carry its export
    // names before the library is opened on it. The running test's name goes into the device and
    // the folder, which keeps the tests' libraries apart. A failed assertion here makes GoogleTest
    // skip the test body.
    void SetUp() override
    {
        const QString name = QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
        device = std::make_unique<librarytest::Device>(name);
        alertPresenter = device->scriptedAlerts;
        device->exportNames = makeTemplateExportNames();
        root = librarytest::makeLibraryFolder(name + QStringLiteral("-lib"));
        opened = librarytest::openLibrary(*device, root);
        ASSERT_TRUE(opened.library && opened.library->isReady());
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
};

TEST_F(TemplateExportNamesTest, EveryTokenRendersAndNoNameLeavesTheExportFolder)
{
    const QzTemplate every{token("KVToken", "contact"), QStringLiteral("/"), token("KVTokenDate", "date", QStringLiteral("year")),
                           QStringLiteral(" "), token("KVToken", "title"), QStringLiteral(" "), token("KVToken", "name"),
                           QStringLiteral(" "), token("KVTokenCurrency", "currencyCode"), QStringLiteral(" "),
                           token("KVTokenAmount", "gross", QStringLiteral("original")), QStringLiteral(" "),
                           token("KVTokenNet", "net", QStringLiteral("original")), QStringLiteral(" "),
                           token("KVTokenTax", "tax", QStringLiteral("original")), QStringLiteral(" "),
                           token("KVTokenUID", "uid", QStringLiteral("short")), QStringLiteral(" "), token("KVTokenTags", "tags"),
                           QStringLiteral(" "), token("KVToken", "category"), QStringLiteral(" "),
                           token("KVTokenCounter", "counter")};
    // The template goes into the shared settings as serialized text and is saved before the export
    // runs, which takes its names from there.
    library().settingsShare()->setSTemplateExport(qzTemplateSerialize(every));
    save();
    // Gross 119.00 less 19.00 tax gives the net of 100.00 that the expected name contains. No tags
    // are set.
    tavrel::model::DocumentSchema *doc = add({.title = QStringLiteral("Chair"), .reference = QStringLiteral("R1"),
                                              .date = QDate(2024, 1, 5), .gross = QStringLiteral("119.00"),
                                              .taxes = {{19, QStringLiteral("19.00")}}, .contact = QStringLiteral("Smith"),
                                              .category = QStringLiteral("Office"), .currency = QStringLiteral("EUR"),
                                              .pdf = exporttest::pdfSaying(QStringLiteral("chair"))});
    const auto rendered = qzFilePathForObject(DocumentTokenSubject(*doc), every);
    ASSERT_TRUE(rendered);
    // The name token yields the reference R1. Tags and counter have no value here, so the blanks
    // around them collapse: a single blank stands between the uid and "Office", and none trails at
    // the end.
    EXPECT_EQ(*rendered, QStringLiteral("Smith/2024 Chair R1 EUR 119.00 100.00 19.00 %1 Office").arg(doc->uid().right(6)));
    // As a folder name this contact would mean the parent directory, so a name used unchecked
    // would put the file above the export target.
    add({.title = QStringLiteral("Escape"), .date = QDate(2024, 1, 6), .gross = QStringLiteral("1.00"), .contact = QStringLiteral(".."),
         .pdf = exporttest::pdfSaying(QStringLiteral("escape"))});
    tavrel::exports::ExportOptions options;
    options.pdf = true;
    const QString dir = testsupport::freshDir(QStringLiteral("every-token"));
    // The target sits one level below the fresh folder. A file that climbed out by one step would
    // still lie inside dir, where the recursive listing can find it.
    QDir().mkpath(dir + QStringLiteral("/out"));
    std::atomic<bool> cancel{false};
    const auto result = tavrel::exports::ExportRun::runNow(
        tavrel::exports::gatherExportJob(tavrel::exports::KVExport(opened.library), docs, dir + QStringLiteral("/out/Books"), options),
        cancel);
    ASSERT_TRUE(result.ok) << result.errors.join(QLatin1Char('\n')).toStdString();
    QStringList files;
    QDirIterator it(dir, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(dir).relativeFilePath(it.next());
    files.sort();
    // One PDF per document. Together with the prefix check below, this shows that the ".."
    // document was exported inside out, not dropped.
    EXPECT_EQ(files.size(), 2);
    for (const QString &file : files)
        EXPECT_TRUE(file.startsWith(QLatin1String("out/"))) << file.toStdString();
    // The rendered path already begins with "Smith/". Both layouts are accepted: the path directly
    // under out, or under a further contact folder.
    EXPECT_TRUE(files.contains(QStringLiteral("out/Smith/") + *rendered + QStringLiteral(".pdf"))
                || files.contains(QStringLiteral("out/") + *rendered + QStringLiteral(".pdf")))
        << files.join(QLatin1Char(',')).toStdString();
}

TEST_F(TemplateExportNamesTest, AnOldStoredTemplateWithTheSenderKeyNamesTheContact)
{
    // A template stored by an older version, when contacts were senders.
    QFile fixture(testsupport::dataPath(QStringLiteral("templates/sender-title-export.txt")));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    // Trimmed so that a line break at the end of the fixture file does not become part of the
    // stored text.
    const QString stored = QString::fromLatin1(fixture.readAll()).trimmed();
    const auto decoded = qzTemplateUnserialize(stored);
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->size(), 3);
    const auto *sender = std::get_if<QzTemplateToken>(&decoded->first());
    ASSERT_TRUE(sender);
    // Decoding translates the old key to contact.title but leaves the stored title "Sender" alone,
    // so the label stays as the user saved it.
    EXPECT_EQ(sender->key, QStringLiteral("contact.title"));
    EXPECT_EQ(sender->title, QStringLiteral("Sender"));
    // Stored again, the old key is gone.
    const auto again = qzTemplateUnserialize(qzTemplateSerialize(*decoded));
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *decoded);

    // The old text itself is stored, not the re-serialized one, so the rendering below has to
    // translate the key on its own.
    library().settingsShare()->setSTemplateExport(stored);
    save();
    tavrel::model::DocumentSchema *doc = add({.title = QStringLiteral("Chair"), .date = QDate(2024, 1, 5), .gross = QStringLiteral("119.00"),
                                              .contact = QStringLiteral("Smith"), .pdf = exporttest::pdfSaying(QStringLiteral("chair"))});
    const auto name = makeTemplateExportNames()->render(*doc);
    ASSERT_TRUE(name);
    // The three decoded items show up here as the contact, the literal " - " and the ISO date.
    EXPECT_EQ(*name, QStringLiteral("Smith - 2024-01-05"));
}

} // namespace
