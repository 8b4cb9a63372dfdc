// The debug row's text of a document: the stored values as JSON, with what
// is not set as null and a missing date as the empty text.
#include "inspector/debuginfo.h"

#include "barestore.h"

#include "foundation/decimal.h"
#include "model/records/documentschema.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <ostream>

namespace {

using tavrel::model::DocumentSchema;

// One row runs as one test: fill changes a freshly inserted document, then the value under key in
// the produced JSON must equal shows, in type as well as content.
struct DebugRow
{
    const char *name;
    void (*fill)(DocumentSchema &);
    const char *key;
    QJsonValue shows;
};
// Without this operator a failing row would be printed by gtest as the raw bytes of the struct
// instead of its name.
std::ostream &operator<<(std::ostream &os, const DebugRow &row) { return os << row.name; }

class DebugText : public ::testing::TestWithParam<DebugRow>
{
};

// Leaves the document as inserted, for the rows that check how unset fields and a false flag are
// written.
void nothing(DocumentSchema &) {}
void dated(DocumentSchema &doc) { doc.setDate(QDateTime(QDate(2026, 12, 7), QTime(11, 0), Qt::UTC)); }
void paid(DocumentSchema &doc) { doc.setPaymentDate(QDateTime(QDate(2026, 12, 20), QTime(0, 0), Qt::UTC)); }
// An invalid QVariant stores no title at all, which is a different case from an empty string.
void untitled(DocumentSchema &doc) { doc.setValue(QStringLiteral("title"), QVariant()); }
void titled(DocumentSchema &doc) { doc.setTitle(QStringLiteral("Hosting December")); }
// The text breaks off in the middle of a literal, so it cannot parse, and the row expects null
// rather than the raw text.
void badTags(DocumentSchema &doc) { doc.setTagsJson(QStringLiteral("{\"a\": tr")); }
void tagged(DocumentSchema &doc) { doc.setTagsJson(QStringLiteral("{\"t1\":true}")); }
void grossed(DocumentSchema &doc) { doc.setGross(tavrel::foundation::Decimal::fromString(u"119.50")); }
void sourced(DocumentSchema &doc) { doc.setUrlString(QStringLiteral("https://example.org/a/b")); }
void credited(DocumentSchema &doc) { doc.setCredit(true); }
void recognised(DocumentSchema &doc) { doc.setContent(QStringLiteral("Rechnung 4711")); }

} // namespace

TEST_P(DebugText, ShowsTheStoredValue)
{
    inspectortest::BareStore store;
    auto *doc = DocumentSchema::qzInsert(store.moc.get());
    GetParam().fill(*doc);
    const QString text = tavrel::inspector::inspectorDebugText(*doc);
    QJsonParseError error;
    const QJsonObject info = QJsonDocument::fromJson(text.toUtf8(), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << text.toStdString();
    // The count is the same whichever field a row fills, so an unset value must keep its key.
    // Adding or dropping a key in the debug text means changing this number.
    EXPECT_EQ(info.size(), 22) << text.toStdString();
    // A missing key reads as Undefined, which does not equal Null, so the rows expecting null also
    // prove that the key is there.
    EXPECT_EQ(info.value(QString::fromLatin1(GetParam().key)), GetParam().shows) << text.toStdString();
    EXPECT_EQ(info.value(QStringLiteral("_id")).toString(), doc->uid());
    // This has to look at the raw text, because an escaped and a plain slash parse to the same
    // string. The row with the URL is the one that puts slashes into the value.
    EXPECT_FALSE(text.contains(QStringLiteral("\\/"))) << "slashes as they are";
    EXPECT_TRUE(text.contains(QStringLiteral("\n    \""))) << "indented";
}

INSTANTIATE_TEST_SUITE_P(
    Inspector, DebugText,
    ::testing::Values(DebugRow{"noDateIsEmptyText", nothing, "date", QJsonValue(QString())},
                      DebugRow{"dateAsThePlatformWritesIt", dated, "date", QJsonValue(QStringLiteral("2026-12-07 11:00:00 +0000"))},
                      DebugRow{"paymentDate", paid, "paymentDate", QJsonValue(QStringLiteral("2026-12-20 00:00:00 +0000"))},
                      DebugRow{"noTitleIsNull", untitled, "title", QJsonValue(QJsonValue::Null)},
                      DebugRow{"title", titled, "title", QJsonValue(QStringLiteral("Hosting December"))},
                      DebugRow{"unreadableTagsAreNull", badTags, "tags", QJsonValue(QJsonValue::Null)},
                      DebugRow{"tagsParsed", tagged, "tags", QJsonValue(QJsonObject{{QStringLiteral("t1"), true}})},
                      DebugRow{"gross", grossed, "gross", QJsonValue(119.5)},
                      DebugRow{"noAmountIsNull", nothing, "amount", QJsonValue(QJsonValue::Null)},
                      DebugRow{"sourceIsTheUrl", sourced, "source", QJsonValue(QStringLiteral("https://example.org/a/b"))},
                      DebugRow{"credit", credited, "credit", QJsonValue(true)},
                      DebugRow{"notCredit", nothing, "credit", QJsonValue(false)},
                      DebugRow{"recognisedText", recognised, "X2_text", QJsonValue(QStringLiteral("Rechnung 4711"))}),
    [](const auto &info) { return std::string(info.param.name); });
