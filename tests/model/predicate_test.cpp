/*
 * Checks that a predicate means the same wherever it is judged: translated to SQL, evaluated on
 * loaded records, or applied to a mix of saved and unsaved ones. One set of documents and one
 * table of predicates with expected uids serve the store and unsaved-record tests; after further
 * edits, counts are compared with fetches instead. The remaining tests cover predicates that must
 * fail a fetch cleanly, and the parser itself: precedence, rendering, refused texts, deep nesting
 * and random input.
 */
#include <gtest/gtest.h>

#include <QDate>
#include <QSet>

#include <sqlite3.h>

#include "model/predicates/corepredicates.h"
#include "model/records/documentschema.h"
#include "model/context/kvprivatemanagedobjectcontext.h"
#include "model/predicates/predicate.h"
#include "storetestsupport.h"
#include "common/logcapture.h"
#include "common/testsupport.h"

using testsupport::LogCapture;

using namespace tavrel::model;
using tavrel::foundation::Decimal;

using testsupport::dec;

namespace {

// Noon by default keeps dates away from the midnight limits of periods. Only a caller that wants
// to sit near a limit passes an hour.
QDateTime local(int y, int m, int d, int h = 12)
{
    return QDateTime(QDate(y, m, d), QTime(h, 0));
}

// Five documents whose values sit on the edges the predicates probe: nil
// flags and amounts, case and accents, JSON texts that differ by a blank,
// quotes and SQL in titles.
void fillDocuments(ManagedObjectContext &moc)
{
    auto *d1 = DocumentSchema::qzInsert(&moc, QStringLiteral("d1"), QStringLiteral("Äpfel Rechnung"));
    d1->setGross(dec("10.50"));
    d1->setDate(local(2024, 5, 15));
    // Two tags that share the prefix "ab", so a search for the tag "ab" must find nothing although
    // the letters occur in the text.
    d1->setTagsJson(QStringLiteral("{\"abc\":true,\"abd\":true}"));
    d1->setStar(true);
    d1->setStatusCode(333);

    auto *d2 = DocumentSchema::qzInsert(&moc, QStringLiteral("d2"), QStringLiteral("apfel"));
    // As text "9.99" sorts after "10", so this amount exposes a comparison that is not numeric.
    d2->setGross(dec("9.99"));
    d2->setDate(local(2024, 1, 31));
    d2->setPaymentDate(local(2024, 2, 1));
    d2->setQzIsDeleted(true);
    d2->setTagsJson(QStringLiteral("{}"));
    d2->setCurrencyCode(QStringLiteral("EUR"));

    auto *d3 = DocumentSchema::qzInsert(&moc, QStringLiteral("d3"), QStringLiteral("Birne"));
    // Both flags are set to nil explicitly, since a new document already has a value in them: the
    // row "archived == nil" expects this document alone. Its gross is never set, which makes it
    // the one document with a nil amount.
    d3->setDeleted_(std::nullopt);
    d3->setArchived(std::nullopt);
    d3->setCurrencyCode(QStringLiteral("usd"));

    auto *d4 = DocumentSchema::qzInsert(&moc, QStringLiteral("d4"), QStringLiteral("zebra 100%"));
    d4->setGross(dec("-3"));
    // One hour before 2024 begins, so the period of that year must leave it out.
    d4->setDate(local(2023, 12, 31, 23));
    d4->setArchived(true);
    // Means the same as "{}" in JSON but is a different text. The predicate for no tags compares
    // text exactly, so this document is not selected.
    d4->setTagsJson(QStringLiteral("{ }"));
    d4->setNotes(QStringLiteral("it's \"quoted\""));

    auto *d5 = DocumentSchema::qzInsert(&moc, QStringLiteral("d5"), QStringLiteral("O'Brien; DROP TABLE records; --"));
    d5->setGross(dec("100"));
    d5->setContent(QStringLiteral("Line1\nLine2"));
    d5->setConfirmed(true);
}

// Sets make the comparison independent of the order in which records are returned.
QSet<QString> uids(const QList<BaseSchema *> &records)
{
    QSet<QString> out;
    for (const BaseSchema *r : records)
        out.insert(r->uid());
    return out;
}

QSet<QString> set(std::initializer_list<const char *> items)
{
    QSet<QString> out;
    for (const char *i : items)
        out.insert(QString::fromLatin1(i));
    return out;
}

// One predicate with the uids it must select from the documents of fillDocuments. Changing a value
// there means going through the expected sets here.
struct Case
{
    const char *name;
    Predicate predicate;
    QSet<QString> expected;
};

// Several rows fix the rule for nil. An ordering against nil is false, so NOT (gross > 10) is true
// for d3, whose gross is nil. Plain SQL would give NULL there and drop the row, so the translation
// to SQL has to handle nil itself. In the same way a nil deleted_ counts as not deleted.
std::vector<Case> cases()
{
    // The start of 2024 is included and the start of 2025 is not. d1 and d2 lie between them;
    // documents without a date match neither comparison.
    const QDateTime y2024 = QDate(2024, 1, 1).startOfDay();
    const QDateTime y2025 = QDate(2025, 1, 1).startOfDay();
    // Text operators are exact unless [c] or [cd] is given. "ÄPFEL" with [cd] equals "apfel" but
    // not "Äpfel Rechnung", which only begins with it. IN without [c] misses "usd". Amounts
    // compare by value: BETWEEN {9.99, 10.5} takes in both ends, 9.99 of d2 and 10.50 of d1. A
    // format passed to qzPredicateExcludingDeleted that already names deleted_ gets no further
    // test, otherwise "deleted_ == TRUE" could never find d2.
    return {
        {"not deleted, nil counts as not", qzPredicateNotDeleted(), set({"d1", "d3", "d4", "d5"})},
        {"active", qzPredicateActive(), set({"d1", "d3", "d5"})},
        {"archived", qzPredicateArchived(), set({"d4"})},
        {"equal ignoring case and accents", Predicate::format("title ==[cd] %@", {QStringLiteral("ÄPFEL")}), set({"d2"})},
        {"begins with ignoring accents", Predicate::format("title BEGINSWITH[cd] %@", {QStringLiteral("apf")}), set({"d1", "d2"})},
        {"begins with exact", Predicate::format("title BEGINSWITH %@", {QStringLiteral("apf")}), set({"d2"})},
        {"contains ignoring case", Predicate::format("title CONTAINS[c] 'RECHNUNG'"), set({"d1"})},
        {"decimal greater, numeric not textual", Predicate::format("gross > 10"), set({"d1", "d5"})},
        {"decimal argument", Predicate::format("gross > %@", {QVariant::fromValue(dec("9.99"))}), set({"d1", "d5"})},
        {"decimal equal across trailing zeros", Predicate::format("gross == %@", {QStringLiteral("10.50")}), set({"d1"})},
        {"negative decimal", Predicate::format("gross < 0"), set({"d4"})},
        {"between is inclusive", Predicate::format("gross BETWEEN {9.99, 10.5}"), set({"d1", "d2"})},
        {"nil amount", Predicate::format("gross == nil"), set({"d3"})},
        {"set and not zero", Predicate::format("gross != nil AND gross != 0"), set({"d1", "d2", "d4", "d5"})},
        {"NOT of an ordering includes nil", Predicate::format("NOT (gross > 10)"), set({"d2", "d3", "d4"})},
        {"date period", Predicate::format("date >= %@ AND date < %@", {y2024, y2025}), set({"d1", "d2"})},
        {"tag", qzTagContains(QStringLiteral("abc")), set({"d1"})},
        {"tag prefix is no tag", qzTagContains(QStringLiteral("ab")), set({})},
        {"no tags: nil or exactly {}", qzNoTagsPredicate(), set({"d2", "d3", "d5"})},
        {"IN is exact", Predicate::format("currencyCode IN {'EUR', 'USD'}"), set({"d2"})},
        {"IN ignoring case", Predicate::format("currencyCode IN[c] %@", {QStringList{"EUR", "USD"}}), set({"d2", "d3"})},
        {"LIKE wildcards", Predicate::format("title LIKE[c] 'b*e'"), set({"d3"})},
        {"MATCHES is anchored", Predicate::format("title MATCHES %@", {QStringLiteral("z.*%")}), set({"d4"})},
        {"number equal", Predicate::format("statusCode == 333"), set({"d1"})},
        {"number not equal includes nil", Predicate::format("statusCode != 333"), set({"d2", "d3", "d4", "d5"})},
        {"bools with OR", Predicate::format("star == YES OR confirmed == TRUE"), set({"d1", "d5"})},
        {"SQL in an argument stays text", Predicate::format("title == %@", {QStringLiteral("O'Brien; DROP TABLE records; --")}), set({"d5"})},
        {"quotes in a literal", Predicate::format("notes == \"it's \\\"quoted\\\"\""), set({"d4"})},
        {"key argument", Predicate::format("%K == %@", {QStringLiteral("title"), QStringLiteral("Birne")}), set({"d3"})},
        {"constant on the left", Predicate::format("10 < gross"), set({"d1", "d5"})},
        {"true", Predicate::format("TRUEPREDICATE"), set({"d1", "d2", "d3", "d4", "d5"})},
        {"false", Predicate::format("FALSEPREDICATE"), set({})},
        {"ends with", Predicate::format("title ENDSWITH 'ne'"), set({"d3"})},
        {"text across lines", Predicate::format("content CONTAINS 'Line2'"), set({"d5"})},
        {"nil flag", Predicate::format("archived == nil"), set({"d3"})},
        {"excluding deleted adds the test", qzPredicateExcludingDeleted("gross > 9"), set({"d1", "d5"})},
        {"excluding deleted leaves a format that names it", qzPredicateExcludingDeleted("deleted_ == TRUE"), set({"d2"})},
    };
}

class PredicateAgreement : public ::testing::Test
{
protected:
    void SetUp() override
    {
        path = storetest::storePath(QStringLiteral("predicates"));
        // The writer is a context of its own and is gone after SetUp. The tests work on a second
        // context opened on the same path, so its records come from the saved store and not from
        // objects still in memory.
        auto writer = storetest::openMain(path);
        ASSERT_TRUE(writer);
        fillDocuments(*writer);
        ASSERT_TRUE(writer->save());
        moc = storetest::openMain(path);
        ASSERT_TRUE(moc);
        // These are plain pointers to records of moc, so they are to be used only while moc is
        // alive.
        all = moc->qzFetch(u"DocumentSchema");
        // Stops before any test can run on an incomplete fixture; otherwise an empty fetch would
        // let the loops over all pass over nothing.
        ASSERT_EQ(all.size(), 5);
    }
    QString path;
    std::shared_ptr<ManagedObjectContext> moc;
    QList<BaseSchema *> all;
};

} // namespace

// The same predicate selects the same records in the store (SQL) and in memory.
TEST_F(PredicateAgreement, StoreAndMemoryAgree)
{
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.predicate.isValid()) << c.predicate.errorString().toStdString();
        FetchRequest request(QStringLiteral("DocumentSchema"));
        request.predicate = c.predicate;
        QString error;
        // First of three independent answers to the same question: the fetch, evaluate on each
        // loaded record, and the count. The first two are compared with the expected set and not
        // just with each other, so a mistake common to both is noticed as well.
        const QSet<QString> fromStore = uids(moc->execute(request, &error));
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        QSet<QString> inMemory;
        for (const BaseSchema *r : all)
            if (c.predicate.evaluate(*r))
                inMemory.insert(r->uid());
        EXPECT_EQ(fromStore, c.expected);
        EXPECT_EQ(inMemory, c.expected);
        // The count is asked for separately because it need not load records and may go wrong
        // where the fetch does not.
        const qint64 n = moc->count(request, &error);
        EXPECT_EQ(n, c.expected.size());
    }
}

// Unsaved records are judged in memory by the fetch; the result must be the
// same as for the saved ones.
TEST_F(PredicateAgreement, UnsavedRecordsAreFetchedAlike)
{
    auto scratch = storetest::openMain(storetest::storePath(QStringLiteral("predicates-unsaved")));
    ASSERT_TRUE(scratch);
    // Nothing is saved in this test, so the store file holds no documents and whatever the fetch
    // returns comes from the inserted objects.
    fillDocuments(*scratch);
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        FetchRequest request(QStringLiteral("DocumentSchema"));
        request.predicate = c.predicate;
        QString error;
        EXPECT_EQ(uids(scratch->execute(request, &error)), c.expected);
        EXPECT_EQ(scratch->count(request, &error), c.expected.size());
    }
}

// A count while saved records have unsaved changes, here and in the parent,
// must give what the fetch gives: changed values that now match or no longer
// do, deleted records and new ones.
TEST_F(PredicateAgreement, CountsWithUnsavedChangesAgreeWithTheFetch)
{
    // Returns nullptr for an unknown uid, while the calls below use the result directly. They rely
    // on SetUp having found all five documents. The cast holds because the list was fetched for
    // DocumentSchema only.
    auto byUid = [&](const char *uid) -> DocumentSchema * {
        for (BaseSchema *r : all)
            if (r->uid() == QLatin1String(uid))
                return static_cast<DocumentSchema *>(r);
        return nullptr;
    };
    // Moves a saved record across predicates in both directions: with -1 instead of 10.50, d1
    // drops out of "gross > 10" and enters "gross < 0". The store still has the old value, so a
    // count taken from SQL alone would be wrong both times.
    byUid("d1")->setGross(dec("-1"));
    byUid("d1")->setTitle(QStringLiteral("Birne 2"));
    byUid("d4")->setArchived(false);
    // The row is still in the store until a save, so the count has to take it off.
    moc->deleteObject(byUid("d5"));
    auto *d6 = DocumentSchema::qzInsert(moc.get(), QStringLiteral("d6"), QStringLiteral("apfel"));
    d6->setGross(dec("20"));
    d6->setStar(true);
    // A child context sees the changes of its parent as well as its own, which adds a second layer
    // of unsaved values. It is not saved, so its edits to d3 and the new d7 stay with it.
    const auto child = moc->qzNewPrivateContext();
    // Objects of the child are touched only inside its own block. The call returns after the block
    // has run, which keeps the captures by reference valid.
    child->performAndWait([&] {
        for (BaseSchema *r : child->qzFetch(u"DocumentSchema"))
            if (r->uid() == QLatin1String("d3")) {
                auto *d3 = static_cast<DocumentSchema *>(r);
                d3->setGross(dec("10.5"));
                d3->setTagsJson(QStringLiteral("{\"abc\":true}"));
            }
        DocumentSchema::qzInsert(child.get(), QStringLiteral("d7"), QStringLiteral("zebra"))->setArchived(true);
    });
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        FetchRequest request(QStringLiteral("DocumentSchema"));
        request.predicate = c.predicate;
        QString error;
        // The expected sets in the table no longer apply after the edits, so only agreement
        // between count and fetch is required here.
        EXPECT_EQ(moc->count(request, &error), moc->execute(request, &error).size());
        child->performAndWait([&] { EXPECT_EQ(child->count(request, &error), child->execute(request, &error).size()); });
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    }
}

TEST_F(PredicateAgreement, BadKeysAndValuesFailTheFetchAndLeaveTheStoreIntact)
{
    // Most of these parse and can fail only when the key and value meet the entity; the last one
    // fails in the parser. The key with SQL contains a double quote, which would end a quoted
    // column name if it were pasted into the statement.
    const struct
    {
        const char *name;
        Predicate predicate;
    } bad[] = {
        {"unknown key", Predicate::format("nosuchkey == 1")},
        {"key of another kind", Predicate::format("dueDays > 0")},
        {"key argument with SQL", Predicate::format("%K == 1", {QStringLiteral("uid\" = uid; DROP TABLE records; --")})},
        {"value that is no decimal", Predicate::format("gross == 'abc'")},
        {"text operator on a date", Predicate::format("date CONTAINS '2024'")},
        {"does not parse", Predicate::format("title ==")},
    };
    for (const auto &b : bad) {
        SCOPED_TRACE(b.name);
        // Created anew in each pass, so messages from an earlier row are not counted.
        LogCapture log;
        EXPECT_TRUE(moc->qzFetch(u"DocumentSchema", b.predicate).isEmpty());
        // Checked before qzCount runs, so that just the message of the fetch is counted.
        EXPECT_EQ(log.countStartingWith(QStringLiteral("CoreData Error during qzFetch(predicate): ")), 1);
        // A count that fails gives 0, the same as one that finds nothing.
        EXPECT_EQ(moc->qzCount(u"DocumentSchema", b.predicate), 0);
    }
    // All five documents are still there, so neither the failed fetches nor the DROP TABLE text
    // changed the store.
    EXPECT_EQ(moc->qzCount(u"DocumentSchema"), 5);
}

TEST(PredicateParsing, PrecedenceAndRendering)
{
    // Rendering gives one normal form: && becomes AND, =< becomes <=, <> becomes !=, and keywords
    // are in capitals. AND binds more tightly than OR, and the rendered text shows this with
    // parentheses, so the first row becomes "(a == 1 AND b == 2) OR c == 3". NOT covers only the
    // comparison after it, and parentheses that add nothing are dropped.
    const struct
    {
        const char *format;
        // Arguments fill the placeholders from left to right and must come out even: one too few
        // or one left over makes the predicate invalid.
        QVariantList args;
        const char *rendered;  // nullptr: must not parse
    } rows[] = {
        {"a == 1 AND b == 2 OR c == 3", {}, "(a == 1 AND b == 2) OR c == 3"},
        {"a == 1 OR b == 2 AND c == 3", {}, "a == 1 OR (b == 2 AND c == 3)"},
        {"NOT a == 1 AND b == 2", {}, "NOT a == 1 AND b == 2"},
        {"(deleted_ <> TRUE)", {}, "deleted_ != TRUE"},
        {"x =< 1 && y => 2 || !(z < 3)", {}, "(x <= 1 AND y >= 2) OR NOT z < 3"},
        {"title ==[cd] %@", {QStringLiteral("a\"b")}, "title ==[cd] \"a\\\"b\""},
        {"n IN %@", {QVariantList{1, 2}}, "n IN {1, 2}"},
        {"n between {1, 2}", {}, "n BETWEEN {1, 2}"},
        {"v > -2.5", {}, "v > -2.5"},
        {"title == nil", {}, "title == nil"},
        {"title ==", {}, nullptr},
        {"title == %@", {}, nullptr},                         // missing argument
        {"title == %@", {1, 2}, nullptr},                     // argument left over
        {"a == 1 AND", {}, nullptr},
        {"(a == 1", {}, nullptr},
        {"a == 'open", {}, nullptr},
        {"a == b", {}, nullptr},                              // two keys
        {"n BETWEEN {1}", {}, nullptr},
        {"n IN 3", {}, nullptr},
        {"title ==[x] 'a'", {}, nullptr},
        {"%K == 1", {42}, nullptr},                           // %K needs a name
        {"a ; b", {}, nullptr},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.format);
        const Predicate p = Predicate::format(QString::fromUtf8(r.format), r.args);
        // A refused text must also explain itself through errorString. The continue is needed
        // because rendered is null here and must not reach the comparison below.
        if (!r.rendered) {
            EXPECT_FALSE(p.isValid());
            EXPECT_FALSE(p.errorString().isEmpty());
            continue;
        }
        ASSERT_TRUE(p.isValid()) << p.errorString().toStdString();
        EXPECT_EQ(p.predicateFormat().toStdString(), r.rendered);
    }
}

TEST(PredicateParsing, DeepNestingIsRefusedNotOverflowed)
{
    // The parentheses are balanced and the comparison inside is valid, so the depth of 5000 is the
    // only reason to refuse this text. Without a limit, a parser that calls itself for each level
    // could exhaust the stack.
    const QString deep = QString(5000, u'(') + QStringLiteral("a == 1") + QString(5000, u')');
    EXPECT_FALSE(Predicate::format(deep).isValid());
}

// Predicate texts also come from search fields: any text must give a
// predicate or an error, never a crash, and a fetch with it must stay safe.
TEST(PredicateParsing, ArbitraryTextNeverCrashesParserOrFetch)
{
    auto moc = storetest::openMain(storetest::storePath(QStringLiteral("predicate-noise")));
    ASSERT_TRUE(moc);
    DocumentSchema::qzInsert(moc.get(), QStringLiteral("only"), QStringLiteral("x"));
    ASSERT_TRUE(moc->save());
    // Valid words mixed with broken ones: a string that is never closed, a pattern that is no
    // valid regular expression for MATCHES, and a quote followed by SQL.
    const QStringList pieces = {"title", "gross", "date", "==", "!=", "<", ">=", "AND", "OR", "NOT", "(", ")",
                                "{", "}", ",", "'a'", "\"b", "%@", "%K", "%d", "[cd]", "IN", "BETWEEN",
                                "CONTAINS", "LIKE", "MATCHES", "'(['", "nil", "TRUE", "-", "1.5", "'; DROP TABLE records; --"};
    // A fixed seed and unsigned arithmetic, which wraps at 32 bits by definition, give the same
    // 2000 texts in every run, so a failure can be repeated.
    std::uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    for (int i = 0; i < 2000; ++i) {
        QStringList words;
        // The remainder is 0 to 8, so a text has 1 to 9 pieces and is never empty.
        const int n = 1 + int(next() % 9);
        for (int w = 0; w < n; ++w)
            words.append(pieces[int(next() % pieces.size())]);
        const Predicate p = Predicate::format(words.join(u' '), {QStringLiteral("v"), QStringLiteral("title"), 3});
        FetchRequest request(QStringLiteral("DocumentSchema"));
        request.predicate = p;
        QString error;
        moc->execute(request, &error);
        // Only this direction is checked. A predicate that parses may still fail the fetch, for
        // instance through a key the entity does not have, so an error is allowed there too.
        if (!p.isValid()) {
            EXPECT_FALSE(error.isEmpty());
        }
    }
    // The single saved record must survive all the fetches, including those whose text contained
    // DROP TABLE.
    EXPECT_EQ(moc->qzCount(u"DocumentSchema"), 1);
}
