/*
 * Checks the document search from the typed text to the documents it lists. SearchToken::tokenize
 * cuts the text into tokens, parseAmount reads numbers out of them, and SearchPredicateBuilder
 * turns the whole text into an optional Predicate, where no value means the list is not narrowed.
 * The first two are tested on plain tables of rows. The predicates run against a small library
 * that is set up anew before each test using it; there the store's answer must agree both with a
 * one by one evaluation in memory and with a list written by hand. The last test takes the path of
 * callers that have no context to look up titles with.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>

#include "documents/searchpredicatebuilder.h"
#include "documents/searchtoken.h"
#include "model/context/appworkspace.h"
#include "model/records/categoryschema.h"
#include "model/records/contactschema.h"
#include "model/records/documentschema.h"
#include "model/records/recordextensions.h"
#include "model/context/managedobjectcontext.h"
#include "model/store/qzcoredatamanager.h"
#include "model/store/recordstore.h"
#include "model/records/tagschema.h"
#include "common/testsupport.h"

using namespace tavrel::documents;
using namespace tavrel::model;
using testsupport::dec;

// gtest finds PrintTo through the namespace of the argument's type, so the overload has to stand
// where Qt declares its own types. Put in the anonymous namespace below it would not be found for
// a QStringList.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QStringList &list, std::ostream *os) { *os << '[' << list.join(QStringLiteral(" | ")).toStdString() << ']'; }
QT_END_NAMESPACE

namespace {

// Spells a token as one line, so that a row can state all its parts in a string. The parts come in
// a fixed order: value, domain, neg, phrase, comparison, sign. A part that is not set leaves no
// trace, and a plain word renders as itself. Changing the order or a label here means changing the
// rows of kTokenRows too.
QString render(const SearchToken &t)
{
    QString out = t.value;
    if (t.domain)
        out += QStringLiteral(" dom:") + *t.domain;
    // Negation and sign are rendered apart because they are separate fields: a leading minus sets
    // both ("late fee neg phrase sign:-"), a leading plus sets the sign alone ("foo2 sign:+").
    if (t.isNegated)
        out += QStringLiteral(" neg");
    if (t.isPhrase)
        out += QStringLiteral(" phrase");
    if (t.comparison)
        out += QStringLiteral(" cmp:") + SearchToken::rawValue(*t.comparison);
    if (t.sign)
        out += t.sign == SearchToken::Sign::plus ? QStringLiteral(" sign:+") : QStringLiteral(" sign:-");
    return out;
}

struct TokenRow
{
    // Becomes the last part of the test's name, so it has to be unique among the rows and made of
    // letters, digits and underscores.
    const char *name;
    const char *text;
    // The rendered tokens in the order they were cut; the lists are compared place by place. An
    // empty list means that the text yields no token.
    QStringList tokens;
};

class SearchTokens : public ::testing::TestWithParam<TokenRow>
{
};

TEST_P(SearchTokens, CutAndReadAsTheGrammarSays)
{
    QStringList rendered;
    // Read as UTF-8 because a row's text may hold characters outside ASCII, such as the § prefix.
    for (const SearchToken &t : SearchToken::tokenize(QString::fromUtf8(GetParam().text)))
        rendered.append(render(t));
    EXPECT_EQ(rendered, GetParam().tokens) << GetParam().text;
}

// Several rows come in pairs, as the same characters read differently at the start of the text and
// after whitespace. "2024-01" alone stays one token, while in "x 2024-01" the number ends at the
// minus and "01" follows as a negated token. Likewise ">= 100" loses its operator at the start,
// but after "a" the operator is kept and the value carries the space before it, " 100".
const TokenRow kTokenRows[] = {
    {"word", "acme", {"acme"}},
    {"word_and_number", "acme 100", {"acme", "100"}},
    {"operator_with_grouped_decimal", ">=1.000,50", {"1.000,50 cmp:>="}},
    {"plus_sign", "+250", {"250 sign:+"}},
    {"decimal_comma", "12,50", {"12,50"}},
    {"colon_domain", "p:Acme", {"Acme dom:p"}},
    {"tag_prefix", "#travel", {"travel dom:tag"}},
    {"negated_phrase", "-\"late fee\"", {"late fee neg phrase sign:-"}},
    {"id_domain", "id:01h", {"01h dom:id"}},
    {"unknown_domain", "x:foo", {"foo dom:x"}},
    {"spaces_only", "   ", {}},
    {"operator_alone", ">=", {}},
    {"sign_alone", "-", {}},
    {"empty_phrase", "\"\"", {}},
    {"slash", "/foo", {}},
    {"slash_after_operator_and_sign", ">=-/foo", {}},
    {"operator_apart_at_the_start", ">= 100", {"100"}},
    {"operator_apart_after_a_word", "a >= 100", {"a", " 100 cmp:>="}},
    {"number_cut_after_whitespace", "x 100abc", {"x", "100", "abc"}},
    {"date_after_whitespace", "x 2024-01", {"x", "2024", "01 neg sign:-"}},
    {"date_at_the_start", "2024-01", {"2024-01"}},
    {"operator_glued", ">=100", {"100 cmp:>="}},
    {"double_equals", "==100", {"100 cmp:=="}},
    {"single_equals_is_no_operator", "=100", {"=100"}},
    {"signed_word", "+foo2", {"foo2 sign:+"}},
    {"quoted_number", "\"100\"", {"100 phrase"}},
    // Without its closing quote the phrase is cut at the space like words.
    {"unclosed_phrase", "\"late fee", {"late phrase", "fee"}},
    {"colon_domain_with_quotes", "p:\"Acme Corp\"", {"Acme Corp dom:p"}},
    {"colon_domain_closing_quote_alone", "p:Acme\"", {"Acme\" dom:p"}},
    {"title_domain", "title:x", {"x dom:title"}},
    {"prefix_inside_phrase", "\"@Acme Corp\"", {"Acme Corp dom:contact phrase"}},
    {"prefix_before_phrase", "@\"Acme Corp\"", {"\"Acme dom:contact", "Corp\""}},
    {"uid_prefix", "§01h", {"01h dom:uid"}},
    {"category_prefix", "$Reise", {"Reise dom:category"}},
    {"domain_lowered", "P:Acme", {"Acme dom:p"}},
    {"empty_piece_before_colon", ":a:b", {"b dom:a"}},
    {"tabs_trimmed", "\tacme\t", {"acme"}},
};

// Names the tests after their rows; without the function gtest would number them.
INSTANTIATE_TEST_SUITE_P(Grammar, SearchTokens, ::testing::ValuesIn(kTokenRows),
                         [](const ::testing::TestParamInfo<TokenRow> &info) { return std::string(info.param.name); });

TEST(SearchAmounts, ReadTheLastPointAsTheDecimalPoint)
{
    // Of several points and commas the last one parts the decimals and those before it are
    // dropped, so "1.234,56" and "1,234.56" both give 1234.56. Apostrophes and spaces between
    // digits are dropped as well. Letters around digits do not prevent a number: "01h" reads as 1.
    const struct
    {
        const char *value;
        const char *number;  // nullptr: none
    } rows[] = {
        {"1.234,56", "1234.56"}, {"1,234.56", "1234.56"}, {"1'000", "1000"}, {"12,50", "12.5"},
        {"abc2", "2"},           {"abc", nullptr},        {".", nullptr},     {"12.", "12"},
        {"-5", "-5"},            {"1 000,5", "1000.5"},   {"01h", "1"},
    };
    for (const auto &row : rows) {
        const std::optional<tavrel::foundation::Decimal> n = parseAmount(QString::fromUtf8(row.value));
        // Handled first, as there is no expected number to hand to dec() in these rows.
        if (!row.number) {
            EXPECT_FALSE(n) << row.value;
            continue;
        }
        // Has to be fatal: the next check dereferences the optional.
        ASSERT_TRUE(n) << row.value;
        EXPECT_EQ(*n, dec(row.number)) << row.value;
    }
}

// A small library in German and English: contacts, categories and tags to
// look up by title, amounts around the edges of the ranges, credits.
class SearchLibrary : public ::testing::Test
{
protected:
    // Runs before each test, so no test sees another's changes. A failed ASSERT ends SetUp, and
    // gtest then leaves out the test's body.
    void SetUp() override
    {
        // The computed keys (the contact's title…) the predicates and orders name.
        tavrel::model::qzInstallRecordExtensions();
        auto workspace = std::make_shared<AppWorkspace>(nullptr);
        workspace->setDefaultCurrency(QStringLiteral("EUR"));
        const auto setup = QzCoreDataManager::qzSetupCoreDataStack(
            testsupport::freshDir(QStringLiteral("search-library")) + QStringLiteral("/store/records.sqlite"), workspace);
        ASSERT_TRUE(setup.context) << setup.errorString.toStdString();
        moc = setup.context;
        // Two titles share "Acme" in different case, so a lookup by that word meets more than one
        // contact. Of the two, documents refer to c-acme1 alone.
        ContactSchema::qzInsert(moc.get(), QStringLiteral("c-acme1"), QStringLiteral("Acme Corp"));
        ContactSchema::qzInsert(moc.get(), QStringLiteral("c-acme2"), QStringLiteral("ACME Logistics"));
        ContactSchema::qzInsert(moc.get(), QStringLiteral("c-mueller"), QStringLiteral("Müller GmbH"));
        CategorySchema::qzInsert(moc.get(), QStringLiteral("cat-reise"), QStringLiteral("Reisekosten"));
        CategorySchema::qzInsert(moc.get(), QStringLiteral("cat-travel"), QStringLiteral("Travel expenses"));
        TagSchema::qzInsert(moc.get(), QStringLiteral("tag-travel"), QStringLiteral("travel"));
        TagSchema::qzInsert(moc.get(), QStringLiteral("tag-travel24"), QStringLiteral("Travel 2024"));
        TagSchema::qzInsert(moc.get(), QStringLiteral("tag-steuer"), QStringLiteral("Steuer"));
        // A deleted contact is never looked up.
        ContactSchema::qzInsert(moc.get(), QStringLiteral("c-gone"), QStringLiteral("Acme Gone"))->setQzIsDeleted(true);

        // The uids of d1 and d2 begin with "01h" for the searches by id; the other documents use
        // their short name as uid. In these calls {} passes a null pointer, which leaves the field
        // unset.
        doc("d1", "01h7a0000000000000000000d1", "Invoice from Acme Corp. Consulting services", {}, {}, "100.00", "100.00",
            false, "c-acme1", {}, {}, "USD");
        doc("d2", "01h7b0000000000000000000d2", "Rechnung Müller GmbH Büromaterial", {}, {}, "1000.50", "1000.50", false,
            "c-mueller", "cat-reise", {}, "EUR");
        // A credit keeps a positive amount and is told apart by its flag. "+250" finds this one at
        // 250.40: a whole number also covers the cents above it.
        doc("d3", "d3", "Gutschrift Erstattung", {}, {}, "250.40", "250.40", true, {}, "cat-reise", {}, "EUR");
        doc("d4", "d4", "Late fee charged for overdue invoice", "late fee", {}, "12.50", "12.50", false, {}, {},
            "{\"tag-travel\":true}", "EUR");
        doc("d5", "d5", "Hotel Zürich Übernachtung travel", {}, {}, "2024.00", "2024.00", false, {}, "cat-travel",
            "{\"tag-travel24\":true,\"tag-steuer\":false}", "CHF");
        // With d7 this makes a pair around 5: a debit of 5.00 and a credit of 5.50. "5" takes
        // both, "+5" only d7, and "-5" leaves out only d6.
        doc("d6", "d6", "Parking receipt 5.00", {}, {}, "5.00", "5.00", false, {}, {}, {}, "EUR");
        doc("d7", "d7", "Refund parking", {}, {}, "5.50", "5.50", true, {}, {}, {}, "EUR");
        // Has "acme" in its text and title but no contact, so "acme" lists it and "p:Acme" does
        // not. Its gross is 0 and its amount unset, and "0.00" does not find it.
        doc("d8", "d8", "acme mentioned in the text only", {}, "Acme note", "0", {}, false, {}, {}, {}, "EUR");
        // Gross and amount differ on purpose around 100: "a >= 100" lists it by its amount, though
        // the gross lies below. The "100" in its text is what the quoted "100" finds, where d1
        // with its amount of 100.00 stays out.
        doc("d9", "d9", "Quittung 100 Euro bar", {}, {}, "99.99", "100.00", false, {}, {}, {}, "CHF");
        ASSERT_TRUE(moc->save());
    }

    // Inserts one document and notes its short name under its uid. A null notes, title, gross,
    // amount, contact, category or tags is not set at all, which differs from setting an empty
    // text or a zero.
    void doc(const char *key, const char *uid, const char *content, const char *notes, const char *title,
             const char *gross, const char *amount, bool credit, const char *contact, const char *category,
             const char *tags, const char *currency)
    {
        DocumentSchema *d = DocumentSchema::qzInsert(moc.get(), QString::fromLatin1(uid));
        keys.insert(QString::fromLatin1(uid), QString::fromLatin1(key));
        d->setContent(QString::fromUtf8(content));
        if (notes)
            d->setNotes(QString::fromUtf8(notes));
        if (title)
            d->setTitle(QString::fromUtf8(title));
        if (gross)
            d->setGross(dec(gross));
        if (amount)
            d->setAmount(dec(amount));
        d->setCredit(credit);
        if (contact)
            d->setContact(QString::fromLatin1(contact));
        if (category)
            d->setCategory(QString::fromLatin1(category));
        if (tags)
            d->setTagsJson(QString::fromLatin1(tags));
        d->setCurrencyCode(QString::fromLatin1(currency));
    }

    // The short names of documents, sorted.
    QStringList named(const QList<BaseSchema *> &records) const
    {
        QStringList out;
        // A uid that doc() did not note gives an empty name, so an unexpected record still shows
        // up in the comparison.
        for (const BaseSchema *r : records)
            out.append(keys.value(r->uid()));
        // The fetches ask for no order, so the names are sorted before they are compared; the rows
        // must list theirs sorted too.
        out.sort();
        return out;
    }

    QStringList fetched(const Predicate &p) const
    {
        return named(moc->qzFetch(DocumentSchema::staticEntityName(), p));
    }

    // Every document read and tested one by one: what the index must agree with.
    QStringList scanned(const Predicate &p) const
    {
        QList<BaseSchema *> all = moc->qzFetch(DocumentSchema::staticEntityName());
        // Takes pointers out of the local list; the records themselves are left as they are.
        all.erase(std::remove_if(all.begin(), all.end(), [&](BaseSchema *r) { return !p.evaluate(*r); }), all.end());
        return named(all);
    }

    std::shared_ptr<ManagedObjectContext> moc;
    // Short names by uid, filled by doc() and read by named().
    QHash<QString, QString> keys;
};

struct SearchRow
{
    const char *text;
    // An empty list is something else than "*": a predicate is built and no document matches it.
    QStringList expected;  // "*": no predicate, the list is not narrowed
};

const QStringList kAll{"d1", "d2", "d3", "d4", "d5", "d6", "d7", "d8", "d9"};

TEST_F(SearchLibrary, FindsWhatThePlainScanFinds)
{
    // Words narrow together: "acme 100" leaves d1, since d8 lacks the 100 and d9 the acme. A word
    // that yields no condition drops out, so "p:Nobody" alone does not narrow and "p:Nobody 5"
    // narrows by the 5. Case and diacritics do not count ("MULLER" finds Müller), but "ue" does
    // not stand for "ü". The characters % and _ mean themselves: "parking_receipt" misses d6,
    // whose text has a space there.
    const SearchRow rows[] = {
        // The worked examples.
        {"acme", {"d1", "d8"}},
        {"acme 100", {"d1"}},
        {">=1.000,50", {"d2", "d5"}},
        {"+250", {"d3"}},
        {"12,50", {"d4"}},
        {"p:Acme", {"d1"}},
        {"#travel", {"d4", "d5"}},
        {"-\"late fee\"", {"d1", "d2", "d3", "d5", "d6", "d7", "d8", "d9"}},
        {"id:01h", {"d1", "d2"}},
        {"x:foo", {"*"}},
        // Edges.
        {"   ", {"*"}},
        {">=", {"*"}},
        {">= 100", {"d1", "d9"}},
        {"a >= 100", {"d1", "d2", "d3", "d5", "d9"}},
        {"+5", {"d7"}},
        {"-5", {"d1", "d2", "d3", "d4", "d5", "d7", "d8", "d9"}},
        {"0", {"d5", "d6", "d9"}},  // d5 by its tag "Travel 2024"
        {"0.00", {}},
        {"\"100\"", {"d9"}},
        {"100", {"d1", "d9"}},
        {"12.50", {"d4"}},
        {"müller", {"d2"}},
        {"MULLER", {"d2"}},
        {"büro", {"d2"}},
        {"zurich uebernachtung", {}},
        {"zurich übernachtung", {"d5"}},
        {"travel", {"d4", "d5"}},
        {"$Reise", {"d2", "d3"}},
        {"§01h", {"d1", "d2"}},
        {"t:steu", {}},  // the tag is in the JSON object but not selected
        {"title:travel", {"d4", "d5"}},
        {"p:Nobody", {"*"}},
        {"p:Nobody 5", {"d6", "d7"}},
        {"chf", {"d5", "d9"}},
        {"\"@Acme Corp\"", {"d1"}},
        {"x 2024-01", {"d5"}},  // x in its category's title, 2024 its gross, and not a debit of 1
        {"2024-01", {"d5"}},
        {"2024", {"d5"}},
        {"Late -invoice", {}},
        {"Late -Corp", {"d4"}},
        {"%", {}},
        {"_", {}},
        {"' OR 1=1 --", {}},
        // Several words answered from the text index at once.
        {"acme acme", {"d1", "d8"}},
        {"rechnung rech", {"d2"}},
        {"zü hotel", {"d5"}},
        {"übernachtung ZURICH hotel", {"d5"}},
        {"parking receipt", {"d6"}},
        {"receipt%", {}},
        {"parking_receipt", {}},
        {"\"rechnung muller gmbh buromaterial\"", {"d2"}},
        {"\"rechnung muller gmbh buromaterjal\"", {}},
    };
    for (const SearchRow &row : rows) {
        SCOPED_TRACE(row.text);
        const std::optional<Predicate> p = SearchPredicateBuilder(moc).predicateFrom(QString::fromUtf8(row.text));
        if (row.expected == QStringList{QStringLiteral("*")}) {
            // The streamed text is evaluated only when the check fails, that is when p holds a
            // predicate, so the dereference never meets an empty optional.
            EXPECT_FALSE(p) << p->predicateFormat().toStdString();
            continue;
        }
        // Fatal, because the lines below dereference p; the rows after a failing one are then not
        // run.
        ASSERT_TRUE(p);
        // Checked before the store sees the predicate, so that a format that does not parse is
        // reported with its own message and not as a wrong list.
        ASSERT_TRUE(p->isValid()) << p->errorString().toStdString();
        const QStringList inStore = fetched(*p);
        // Compares the two ways of evaluating the same predicate. The next check is still needed:
        // a predicate built wrongly could give the same wrong list both ways.
        EXPECT_EQ(inStore, scanned(*p)) << p->predicateFormat().toStdString();
        EXPECT_EQ(inStore, row.expected) << p->predicateFormat().toStdString();
    }
}

// Callers without a context compare the documents' own cached titles, and
// tag words find nothing.
TEST_F(SearchLibrary, WithoutAContextTitlesAreComparedOnTheDocuments)
{
    // "#travel" gives no predicate here, though it finds d4 and d5 with a context: the documents
    // hold the uids of their tags, and the titles need a lookup.
    const SearchRow rows[] = {
        {"p:acme", {"d1"}},
        {"$reise", {"d2", "d3"}},
        {"#travel", {"*"}},
        {"müller", {"d2"}},
    };
    for (const SearchRow &row : rows) {
        SCOPED_TRACE(row.text);
        const std::optional<Predicate> p = KVDataSearchPredicate().predicateFromSearch(QString::fromUtf8(row.text));
        if (row.expected == QStringList{QStringLiteral("*")}) {
            EXPECT_FALSE(p);
            continue;
        }
        ASSERT_TRUE(p);
        // Evaluated in memory alone; the store is not asked with these predicates.
        EXPECT_EQ(scanned(*p), row.expected) << p->predicateFormat().toStdString();
    }
    // Without a text there is no predicate, whether or not a context is passed.
    EXPECT_FALSE(KVDataSearchPredicate().predicateFromSearch(std::nullopt));
    EXPECT_FALSE(KVDataSearchPredicate().predicateFromSearch(QString(), moc));
}

} // namespace
