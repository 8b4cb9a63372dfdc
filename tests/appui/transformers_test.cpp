/*
 * Checks the value transformers that the program registers by name for its bindings: tags,
 * template tokens and dates. One test asks the started program itself whether they are set; the
 * others register them in the test process and fetch them through registered(). Forward
 * conversions without a library run as table rows, while the tag conversions need the open library
 * of a fixture. Input of the wrong kind is expected to give an invalid value, or an empty list for
 * tags in reverse.
 */
#include "app/ui/apptransformers.h"

#include "model/context/managedobjectcontext.h"
#include "model/records/tagschema.h"
#include "settings/defaulttemplates.h"
#include "uikit/valuetransformer.h"

#include "appsession.h"
#include "support/libraryfixture.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QLocale>

namespace {

using tavrel::model::TagSchema;
using tavrel::settings::QzTemplate;
using tavrel::settings::QzTemplateToken;
using tavrel::uikit::ValueTransformer;

// Registers on every call, so a test works alone or in any order; registration therefore has to
// bear being repeated within one process.
std::shared_ptr<ValueTransformer> registered(const char *name)
{
    tavrel::app::ui::registerAppTransformers();
    return ValueTransformer::named(QString::fromLatin1(name));
}

// The other tests register the transformers themselves and would pass even if the program never
// did so at start. Here the evidence is the program's own output, one "<name> set" line for each.
TEST(AppTransformers, TheStartedProgramRegistersThemAtStart)
{
    appuitest::AppSession session(QStringLiteral("transformers-selfcheck"));
    const auto [code, out] = session.run({QStringLiteral("--self-check")});
    for (const char *name : {"QzTagsTransformer", "QzTemplateTokenTransformer", "QzDateTimeTransformer"})
        EXPECT_TRUE(out.contains(QByteArray(name) + " set\n")) << name << "\n" << out.toStdString();
}

// Mixes plain text with a token, so that storing and reading back covers both kinds of part.
const QzTemplate kTemplate{QStringLiteral("Invoice "), QzTemplateToken{QStringLiteral("KVTokenDate"), QStringLiteral("Date"),
                                                                      QStringLiteral("docDate"), QStringLiteral("yyyy")}};

struct ForwardRow
{
    // Becomes the suffix of the test's name, so it must be unique among the rows and use only
    // letters, digits and underscores.
    const char *name;
    const char *transformer;
    QVariant value;
    QVariant expected;  // invalid: no value
};

class AppTransformerForward : public ::testing::TestWithParam<ForwardRow> {};

TEST_P(AppTransformerForward, TransformsAsBindingsExpect)
{
    const ForwardRow &row = GetParam();
    const std::shared_ptr<ValueTransformer> transformer = registered(row.transformer);
    ASSERT_NE(transformer, nullptr);
    const QVariant shown = transformer->transformedValue(row.value);
    // Validity is compared first, so a row expecting no value fails if anything comes back, and
    // the failure names the type that did.
    EXPECT_EQ(shown.isValid(), row.expected.isValid()) << shown.typeName();
    if (row.expected.isValid()) {
        EXPECT_EQ(shown, row.expected);
    }
}

// Built without a time zone, so it is local time. The expected text is formatted with the default
// locale when the tests run, which keeps its row independent of the machine's language.
const QDateTime kDate(QDate(2026, 3, 14), QTime(9, 26));

// Several rows feed a value of the wrong type. QVariant could itself convert the text "2026-03-14"
// to a date, yet the transformer has to give no value for it.
INSTANTIATE_TEST_SUITE_P(
    Rows, AppTransformerForward,
    ::testing::Values(
        ForwardRow{"template_text_to_its_list", "QzTemplateTokenTransformer", tavrel::settings::qzTemplateSerialize(kTemplate),
                   QVariant::fromValue(kTemplate)},
        ForwardRow{"template_of_no_text", "QzTemplateTokenTransformer", 42, QVariant()},
        ForwardRow{"template_text_that_is_no_archive", "QzTemplateTokenTransformer", QStringLiteral("no archive"), QVariant()},
        ForwardRow{"date_to_short_text", "QzDateTimeTransformer", kDate,
                   QLocale().toString(kDate.toLocalTime(), QLocale::ShortFormat)},
        ForwardRow{"text_is_no_date", "QzDateTimeTransformer", QStringLiteral("2026-03-14"), QVariant()},
        ForwardRow{"tags_of_no_list", "QzTagsTransformer", QStringLiteral("Tax"), QVariant()}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(AppTransformers, ATemplateListIsStoredAsItsTextAndNoneAsTheEmptyText)
{
    const std::shared_ptr<ValueTransformer> transformer = registered("QzTemplateTokenTransformer");
    ASSERT_TRUE(transformer->allowsReverseTransformation());
    EXPECT_EQ(transformer->reverseTransformedValue(QVariant::fromValue(kTemplate)),
              QVariant(tavrel::settings::qzTemplateSerialize(kTemplate)));
    // An invalid QVariant does not equal one holding an empty string, so this tells stored empty
    // text from nothing stored.
    EXPECT_EQ(transformer->reverseTransformedValue(QVariant()), QVariant(QString(QLatin1String(""))));
}

class TagsTransformerTest : public librarytest::FreshLibraryTest {};

// The transformer is fetched by name and handed no context, so turning titles into tags depends on
// the library the fixture has open.
TEST_F(TagsTransformerTest, ShowsSortedTitlesAndTurnsTitlesIntoTheOpenLibrarysTags)
{
    const std::shared_ptr<ValueTransformer> transformer = registered("QzTagsTransformer");
    ASSERT_TRUE(transformer->allowsReverseTransformation());
    tavrel::model::ManagedObjectContext *moc = library().moc().get();
    TagSchema *b = TagSchema::qzInsert(moc, QStringLiteral("TAGB"), QStringLiteral("b"));
    TagSchema *a = TagSchema::qzInsert(moc, QStringLiteral("TAGA"), QStringLiteral("A"));
    // A tag without a title is left out of the shown list: b, A and this one give just "A", "b".
    TagSchema *untitled = TagSchema::qzInsert(moc, QStringLiteral("TAGU"), QString());
    EXPECT_EQ(transformer->transformedValue(QVariant::fromValue(QList<TagSchema *>{b, a, untitled})),
              QVariant(QStringList{QStringLiteral("A"), QStringLiteral("b")}));

    TagSchema *archived = TagSchema::qzInsert(moc, QStringLiteral("TAGTAX"), QStringLiteral("Tax"));
    archived->setArchived(true);
    TagSchema *deleted = TagSchema::qzInsert(moc, QStringLiteral("TAGOLD"), QStringLiteral("Old"));
    deleted->setDeleted_(true);
    // The result keeps the order and the length of the titles. "Tax", "Old", "Tax" gives three
    // entries, the first and last being the same archived tag and the middle one a new tag titled
    // "Old".
    const std::optional<QVariant> tags =
        transformer->reverseTransformedValue(QStringList{QStringLiteral("Tax"), QStringLiteral("Old"), QStringLiteral("Tax")});
    ASSERT_TRUE(tags);
    const QList<TagSchema *> list = tags->value<QList<TagSchema *>>();
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0], archived) << "an archived tag is reused";
    EXPECT_NE(list[1], deleted) << "a deleted tag makes way for a new one";
    EXPECT_EQ(list[1]->title(), QStringLiteral("Old"));
    EXPECT_EQ(list[2], archived);
    // A number is no list of titles, but the result still holds a value, an empty list of tags,
    // and so can be dereferenced.
    EXPECT_TRUE(transformer->reverseTransformedValue(42)->value<QList<TagSchema *>>().isEmpty());
}

} // namespace
