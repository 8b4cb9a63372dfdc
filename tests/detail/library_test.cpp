// The detail's core on a real library, plain and sealed: the found values of
// a stored invoice, the value actions written into the store, and the page
// edits stored through their queue and read back from the library.
#include "detailfixture.h"

#include "detail/foundvalueworker.h"
#include "detail/kvpageedits.h"
#include "detail/kvvalueactions.h"
#include "detail/pageeditqueue.h"

#include "common/testsupport.h"
#include "foundation/notificationcenter.h"
#include "foundation/notificationnames.h"
#include "foundation/qzdates.h"
#include "model/context/kvundomanager.h"
#include "model/context/managedobjectcontext.h"
#include "model/records/contactschema.h"
#include "model/records/documentcontacts.h"
#include "model/records/documentschema.h"
#include "model/records/documenttags.h"
#include "model/records/documenttaxdetails.h"
#include "model/records/settingsrecords.h"
#include "pdf/smartpdfdocument.h"
#include "pdf/smartpdfpage.h"
#include "recognition/recordglue.h"
#include "storage/assetinfo.h"
#include "storage/qzlibraryassets.h"
#include "sync/qzsyncmanager.h"

#include <QBuffer>
#include <QImage>
#include <QSignalSpy>

using namespace tavrel::detail;
using tavrel::model::DocumentSchema;
using testsupport::dec;

namespace detailtest {
namespace {

// Every TEST_P here runs once for each library kind given at the end, on a fixture object of its
// own, so a lock, a changed answer or a recorded question cannot reach the next test.
class DetailLibrary : public DetailLibraryTest
{
protected:
    QString stored(const QString &uid, const QString &key)
    {
        for (const auto &doc : importtest::storedDocuments(library()))
            if (doc.uid == uid) {
                if (key == QLatin1String("gross"))
                    return doc.gross.value_or(QString());
                if (key == QLatin1String("tax"))
                    return doc.tax.value_or(QString());
                if (key == QLatin1String("iban"))
                    return doc.iban;
                if (key == QLatin1String("title"))
                    return doc.title;
                if (key == QLatin1String("date"))
                    return doc.date.toString(Qt::ISODate);
                if (key == QLatin1String("asset"))
                    return doc.asset;
            }
        return QStringLiteral("<none>");
    }

    // The found values of the document's stored file, looked for as the
    // pane looks for them.
    std::vector<FoundValue> foundIn(const QByteArray &file)
    {
        // The worker answers through a callback, so the result starts as an empty optional and the
        // test spins until it is filled, for 30 seconds at most. An answer with no values still
        // counts as an answer; a timeout fails the expectation and yields an empty list.
        FoundValueWorker worker;
        std::optional<std::vector<FoundValue>> answer;
        const auto pdf = tavrel::pdf::SmartPDFDocument::fromData(file);
        EXPECT_TRUE(pdf);
        worker.request(pdf, {0, 1, 2}, tavrel::recognition::RecordGlue::featureLibrary(QStringLiteral("EUR"), nullptr),
                       [&](std::vector<FoundValue> v) { answer = std::move(v); });
        EXPECT_TRUE(testsupport::spinUntil([&] { return answer.has_value(); }, 30000));
        return answer.value_or(std::vector<FoundValue>());
    }

    // Picks by dynamic type, in the order the worker reported the values, and gives null when none
    // is a T. Callers assert on the pointer before they cast or read it.
    template <class T>
    std::shared_ptr<const KVFoundElement> firstOf(const std::vector<FoundValue> &values)
    {
        for (const FoundValue &v : values)
            if (dynamic_cast<const T *>(v.element.get()))
                return v.element;
        return nullptr;
    }

    // Built on the fixture's own questions object, so setting questions->answer in a test decides
    // how these actions are answered, and what they ask is recorded there.
    KVValueActions actions{questions};

    // The page edits of a document, stored through a queue of their own,
    // made on the PDF the pane shows (read from `file`).
    struct Editing
    {
        // Takes the test as a DetailLibrary because a nested struct may reach the protected
        // members first and questions through that type.
        Editing(DetailLibrary &test, const QByteArray &file)
            : queue(test.first->opened.library, test.questions), edits(test.questions, queue),
              shown(tavrel::pdf::SmartPDFDocument::fromData(file))
        {
        }
        // Declared before edits, which is constructed with a reference to it. Members are built in
        // this order and destroyed in reverse, so the queue outlives its user.
        PageEditQueue queue;
        KVPageEdits edits;
        std::shared_ptr<tavrel::pdf::SmartPDFDocument> shown;
    };
};

TEST_P(DetailLibrary, FindsTheValuesOfAStoredInvoiceOnItsPage)
{
    const std::vector<FoundValue> values = foundIn(textInvoice());
    // The page also holds the amounts 100.00 and 19.00, so the search is by decimal value and not
    // for the first number found.
    const auto gross = std::find_if(values.begin(), values.end(), [](const FoundValue &v) {
        const auto *n = dynamic_cast<const KVFoundNumber *>(v.element.get());
        return n && n->decimalNumber() == dec("119.00");
    });
    ASSERT_NE(gross, values.end());
    // "Total 119.00 EUR" is the sixth line, its baseline at 760 - 5 * 16 = 680.
    EXPECT_GT(gross->pageBox.top(), 670.0);
    EXPECT_LT(gross->pageBox.top(), 700.0);
    // The line starts at x = 72 with the word "Total", so a box that begins further right belongs
    // to the amount and not to the whole line.
    EXPECT_GT(gross->pageBox.left(), 72.0);
    const auto date = firstOf<KVFoundDate>(values);
    ASSERT_TRUE(date);
    // The page says 12.03.2024, which must be read day first: 12 March, not 3 December. The static
    // cast holds because firstOf already chose the element by this type.
    EXPECT_EQ(*static_cast<const KVFoundDate &>(*date).date(), QDate(2024, 3, 12));
    const auto iban = firstOf<KVFoundIBAN>(values);
    ASSERT_TRUE(iban);
    // Printed in groups of four with blanks, yet expected without them.
    EXPECT_EQ(*iban->string(), QLatin1String(kInvoiceIban));
    ASSERT_TRUE(firstOf<KVFoundVatId>(values));
    ASSERT_TRUE(firstOf<KVFoundIdentifier>(values));
}

// Without modifiers each kind of value goes to a field of its own: the number to the gross, the
// identifier to the title. The test does not save after the clicks, so what it reads back must
// have been written by the clicks themselves.
TEST_P(DetailLibrary, ClicksOnFoundValuesAreStored)
{
    DocumentSchema *doc = document(QStringLiteral("Invoice"), textInvoice());
    const QString uid = doc->uid();
    EXPECT_EQ(actions.click(*doc, KVFoundNumber(dec("119.00")), {}, {}), ActionOutcome::changed);
    EXPECT_EQ(actions.click(*doc, KVFoundDate(QDate(2024, 3, 12)), {}, {}), ActionOutcome::changed);
    EXPECT_EQ(actions.click(*doc, KVFoundIBAN(QLatin1String(kInvoiceIban)), {}, {}), ActionOutcome::changed);
    EXPECT_EQ(actions.click(*doc, KVFoundIdentifier(QStringLiteral("RE-2024-17")), {}, {}), ActionOutcome::changed);
    // 119.00 is stored without its trailing zeros.
    EXPECT_EQ(stored(uid, QStringLiteral("gross")), QStringLiteral("119"));
    EXPECT_EQ(stored(uid, QStringLiteral("date")), QStringLiteral("2024-03-12"));
    EXPECT_EQ(stored(uid, QStringLiteral("iban")), QLatin1String(kInvoiceIban));
    EXPECT_EQ(stored(uid, QStringLiteral("title")), QStringLiteral("RE-2024-17"));
}

TEST_P(DetailLibrary, TaxClicksRecordTheConfiguredRate)
{
    DocumentSchema *doc = document(QStringLiteral("Taxed"), textInvoice());
    // The gross is needed before the clicks, because a rate follows from tax and gross together:
    // 19 of 119 leaves 100 net, which makes 19 %.
    doc->setGross(dec("119"));
    // The second flag sends the number to the tax instead of the gross; the first adds it to the
    // tax already there instead of replacing it.
    const ValueModifiers tax{false, true};
    const ValueModifiers addTax{true, true};
    // 7 + 12 added make 19, the tax of the configured 19 % of 119.
    EXPECT_EQ(actions.click(*doc, KVFoundNumber(dec("7.00")), addTax, {7.0, 19.0}), ActionOutcome::changed);
    EXPECT_EQ(actions.click(*doc, KVFoundNumber(dec("12.00")), addTax, {7.0, 19.0}), ActionOutcome::changed);
    EXPECT_EQ(doc->tax(), dec("19"));
    const auto details = tavrel::model::qzTaxDetailsList(*doc);
    // After the first click the tax is 7 of 119, that is 7 / 112 = 6.25 %, which matches neither
    // rate. Exactly one entry must exist once the sum has reached 19.
    ASSERT_EQ(details.size(), 1u);
    EXPECT_EQ(details.front().percent(), 19.0);
    // Without the add flag the 5 replaces the 19 and does not make 24. 5 / 114 is about 4.4 %, so
    // no configured rate fits and the earlier detail has to go.
    EXPECT_EQ(actions.click(*doc, KVFoundNumber(dec("5.00")), tax, {7.0, 19.0}), ActionOutcome::changed);
    EXPECT_EQ(doc->tax(), dec("5"));
    EXPECT_TRUE(tavrel::model::qzTaxDetailsList(*doc).empty()) << "a rate not configured is no tax detail";
    EXPECT_EQ(stored(doc->uid(), QStringLiteral("tax")), QStringLiteral("5"));
}

// Every value action honours the lock, the IBAN ones included.
TEST_P(DetailLibrary, ALockedDocumentRefusesEveryValueAction)
{
    DocumentSchema *doc = document(QStringLiteral("Locked"), textInvoice());
    // The document gets a contact so that the contact actions have a target. Otherwise their
    // refusal could come from the missing contact and not from the lock.
    auto *contact = tavrel::model::ContactSchema::qzInsert(library().moc().get(), QString(), QStringLiteral("Muster GmbH"));
    doc->setContact(contact->uid());
    lock(*doc);
    const KVFoundIBAN iban{QLatin1String(kInvoiceIban)};
    const KVFoundVatId vat{QLatin1String(kInvoiceVatId)};
    const KVFoundIdentifier ident{QStringLiteral("RE-2024-17")};
    const KVFoundNumber number{dec("119.00")};
    const KVFoundDate date{QDate(2024, 3, 12)};
    // Each action is wrapped in a lambda, so it runs inside the loop below and a failure is
    // reported under its name. They can share one document because a refused action leaves it as
    // it was.
    const std::vector<std::pair<const char *, std::function<ActionOutcome()>>> rows = {
        {"click amount", [&] { return actions.click(*doc, number, {}, {}); }},
        {"click date", [&] { return actions.click(*doc, date, {}, {}); }},
        {"click iban", [&] { return actions.click(*doc, iban, {}, {}); }},
        {"click vat id", [&] { return actions.click(*doc, vat, {}, {}); }},
        {"click text", [&] { return actions.clickText(*doc, QLatin1String(kInvoiceIban)); }},
        {"set iban", [&] { return actions.setIban(*doc, iban); }},
        {"set iban for contact", [&] { return actions.setIbanForContact(*doc, iban); }},
        {"set vat id for contact", [&] { return actions.setVatIdForContact(*doc, vat); }},
        {"set tax", [&] { return actions.setTax(*doc, number, 19.0); }},
        {"set payment date", [&] { return actions.setPaymentDate(*doc, date); }},
        {"set reference", [&] { return actions.setReference(*doc, ident); }},
        {"selection as title", [&] { return actions.createTitle(*doc, QStringLiteral("Other")); }},
        {"selection as tag", [&] { return actions.createTag(*doc, QStringLiteral("Other")); }},
        {"selection to note", [&] { return actions.createNote(*doc, QStringLiteral("Other")); }},
    };
    for (const auto &[name, action] : rows)
        EXPECT_EQ(action(), ActionOutcome::locked) << name;
    // The outcome alone would not show a write made before the refusal, so the fields the actions
    // aim at are checked as well, on the document and on its contact.
    EXPECT_TRUE(doc->iban().isEmpty());
    EXPECT_TRUE(contact->iban().isEmpty());
    EXPECT_TRUE(contact->vatId().isEmpty());
    EXPECT_TRUE(doc->notes().isEmpty());
    EXPECT_EQ(doc->title(), QStringLiteral("Locked"));
    EXPECT_FALSE(doc->gross());
}

// A plain click took any text as the IBAN; only one that passes the check is.
TEST_P(DetailLibrary, AClickedTextBecomesTheIbanOnlyWhenItIsOne)
{
    DocumentSchema *doc = document(QStringLiteral("Text"), textInvoice());
    EXPECT_EQ(actions.clickText(*doc, QStringLiteral("Muster GmbH")), ActionOutcome::invalid);
    // Has the length and form of an IBAN, but check digits 88 where the account needs 89, so it
    // fails the modulo 97 check.
    EXPECT_EQ(actions.clickText(*doc, QStringLiteral("DE88 3704 0044 0532 0130 00")), ActionOutcome::invalid);
    // The same wrong number handed over as a found element: setIban must check for itself and not
    // rely on the element's type.
    EXPECT_EQ(actions.setIban(*doc, KVFoundIBAN(QStringLiteral("DE88370400440532013000"))), ActionOutcome::invalid);
    EXPECT_TRUE(doc->iban().isEmpty());
    // The blanks are accepted on input and gone from the stored value.
    EXPECT_EQ(actions.clickText(*doc, QStringLiteral("DE89 3704 0044 0532 0130 00")), ActionOutcome::changed);
    EXPECT_EQ(stored(doc->uid(), QStringLiteral("iban")), QLatin1String(kInvoiceIban));
}

// "Paid" and "by card" ran into "Paidby card".
TEST_P(DetailLibrary, ASelectionAddedToTheNotesStaysAWordOfItsOwn)
{
    struct Row
    {
        QString notes;
        QString selection;
        QString expected;
    };
    // The first row needs a blank between the two texts. The second shows that a line break and
    // blank inside the selection shrink to one blank, and that empty notes get no leading one. In
    // the third the notes already end in a line break, which separates the words, so nothing is
    // added.
    const std::vector<Row> rows = {{"Paid", "by card", "Paid by card"},
                                   {"", "by\n card", "by card"},
                                   {"Paid\n", "by card", "Paid\nby card"}};
    for (const Row &row : rows) {
        // Empty bytes give a document without a file; the notes do not need one. Every row gets a
        // new document, so notes from one row cannot run into the next.
        DocumentSchema *doc = document(QStringLiteral("Notes"), {});
        doc->setNotes(row.notes);
        EXPECT_EQ(actions.createNote(*doc, row.selection), ActionOutcome::changed);
        EXPECT_EQ(doc->notes(), row.expected);
    }
}

// Runs of white space become one blank before the text is used: "Invoice\n2024-17" turns into
// "Invoice 2024-17", and the two blanks in the contact's name become one.
TEST_P(DetailLibrary, SelectionActionsWriteTheCollapsedText)
{
    DocumentSchema *doc = document(QStringLiteral("Selection"), textInvoice());
    EXPECT_EQ(actions.createTitle(*doc, QStringLiteral("Invoice\n2024-17")), ActionOutcome::changed);
    // Nothing is left of this selection once it is collapsed, so the title set just before must
    // survive; the stored title is compared below.
    EXPECT_EQ(actions.createTitle(*doc, QStringLiteral(" \n ")), ActionOutcome::unchanged);
    EXPECT_EQ(actions.createReference(*doc, QStringLiteral("R 17")), ActionOutcome::changed);
    EXPECT_EQ(actions.createTag(*doc, QStringLiteral("Travel")), ActionOutcome::changed);
    EXPECT_EQ(actions.createContact(*doc, QStringLiteral("Muster  GmbH")), ActionOutcome::changed);
    EXPECT_EQ(stored(doc->uid(), QStringLiteral("title")), QStringLiteral("Invoice 2024-17"));
    // The reference is kept in the record's name, a field apart from its title.
    EXPECT_EQ(doc->name(), QStringLiteral("R 17"));
    EXPECT_EQ(tavrel::model::qzTagsAsCommaSeparatedString(*doc), QStringLiteral("Travel"));
    EXPECT_EQ(tavrel::model::qzContactTitle(*doc), QStringLiteral("Muster GmbH"));
}

// A found IBAN or VAT ID goes into the contact only checked, and replaces a
// different one only when the user confirms.
TEST_P(DetailLibrary, AContactsDifferentIbanOrVatIdIsReplacedOnlyWhenConfirmed)
{
    struct Row
    {
        const char *name;
        bool vat;
        QString before;
        QString found;
        bool answer;
        ActionOutcome outcome;
        QString after;
        int questions;
    };
    const QString otherIban = QStringLiteral("DE42391011389955515618");
    // The outcome is "asked" whether the user agrees or declines, because the decision arrives
    // through the reply; the value afterwards tells the two apart. A wrong number is refused with
    // no question at all, so the check comes before the question. The "same iban" row differs from
    // the contact's value in blanks alone and must count as equal, otherwise it would ask about
    // nothing.
    const std::vector<Row> rows = {
        {"empty iban filled", false, "", kInvoiceIban, true, ActionOutcome::changed, kInvoiceIban, 0},
        {"same iban", false, kInvoiceIban, "DE89 3704 0044 0532 0130 00", true, ActionOutcome::unchanged, kInvoiceIban, 0},
        {"other iban declined", false, otherIban, kInvoiceIban, false, ActionOutcome::asked, otherIban, 1},
        {"other iban confirmed", false, otherIban, kInvoiceIban, true, ActionOutcome::asked, kInvoiceIban, 1},
        {"wrong iban refused", false, otherIban, "DE88370400440532013000", true, ActionOutcome::invalid, otherIban, 0},
        {"empty vat filled", true, "", kInvoiceVatId, true, ActionOutcome::changed, kInvoiceVatId, 0},
        {"other vat declined", true, "ATU12345678", kInvoiceVatId, false, ActionOutcome::asked, "ATU12345678", 1},
        {"wrong vat refused", true, "", "DE136695977", true, ActionOutcome::invalid, "", 0},
    };
    for (const Row &row : rows) {
        // The recorder is shared by all rows, so what the previous row asked must be cleared or
        // the count below would add up.
        questions->replacements.clear();
        questions->answer = row.answer;
        DocumentSchema *doc = document(QString::fromLatin1(row.name), textInvoice());
        auto *contact = tavrel::model::ContactSchema::qzInsert(library().moc().get(), QString(), QString::fromLatin1(row.name));
        row.vat ? contact->setVatId(row.before) : contact->setIban(row.before);
        doc->setContact(contact->uid());
        ASSERT_TRUE(library().moc()->qzSaveAndHandleError());
        const ActionOutcome outcome = row.vat ? actions.setVatIdForContact(*doc, KVFoundVatId(row.found))
                                              : actions.setIbanForContact(*doc, KVFoundIBAN(row.found));
        EXPECT_EQ(outcome, row.outcome) << row.name;
        // Can be read straight after the call, since RecordingQuestions calls the reply before it
        // returns.
        EXPECT_EQ(row.vat ? contact->vatId() : contact->iban(), row.after) << row.name;
        EXPECT_EQ(int(questions->replacements.size()), row.questions) << row.name;
        if (!questions->replacements.empty()) {
            // The question must carry the value about to be lost, so that the user can see what is
            // being replaced.
            EXPECT_EQ(questions->replacements.front().current, row.before) << row.name;
        }
    }
}

// The rows run on one document and one shown PDF, so each edit starts from the result of the row
// before it. The order of the rows therefore matters, and inserting one changes what the later
// ones must expect.
TEST_P(DetailLibrary, PageEditsAreStoredAndReadBack)
{
    DocumentSchema *doc = document(QStringLiteral("Pages"), numberedPages(3));
    PageEditQueue queue(first->opened.library, questions);
    KVPageEdits edits(questions, queue);
    auto shown = tavrel::pdf::SmartPDFDocument::fromData(numberedPages(3));
    ASSERT_TRUE(shown);

    struct Row
    {
        const char *name;
        PageEdit edit;
        int index;
        ActionOutcome outcome;
        QStringList pages; // the stored file's page texts after the edit
        QList<int> rotations;
    };
    // An index counts in the current order. Page 2 is turned to 90, and moving the first page down
    // brings it to the front with its rotation: 2, 1, 3. Moving the last up gives 2, 3, 1,
    // removing index 1 drops Page 3, and the left turn takes Page 2 from 90 back to 0.
    const std::vector<Row> rows = {
        {"rotate the second right", PageEdit::rotateRight, 1, ActionOutcome::changed, {"Page 1", "Page 2", "Page 3"}, {0, 90, 0}},
        {"move the first up: nothing", PageEdit::moveUp, 0, ActionOutcome::unchanged, {"Page 1", "Page 2", "Page 3"}, {0, 90, 0}},
        {"move the first down", PageEdit::moveDown, 0, ActionOutcome::changed, {"Page 2", "Page 1", "Page 3"}, {90, 0, 0}},
        {"move the last up", PageEdit::moveUp, 2, ActionOutcome::changed, {"Page 2", "Page 3", "Page 1"}, {90, 0, 0}},
        {"remove the middle", PageEdit::remove, 1, ActionOutcome::changed, {"Page 2", "Page 1"}, {90, 0}},
        {"rotate the first left", PageEdit::rotateLeft, 0, ActionOutcome::changed, {"Page 2", "Page 1"}, {0, 0}},
    };
    for (const Row &row : rows) {
        // Created before the edit so that a store finishing early is not missed, and anew for each
        // row so that it counts that row's signal alone.
        QSignalSpy storedSpy(&queue, &PageEditQueue::stored);
        EXPECT_EQ(edits.apply(*doc, *shown, row.edit, row.index), row.outcome) << row.name;
        // An edit that changes nothing queues no store, and waiting for one would run into the
        // timeout. The file is read back all the same, to show it is still the previous one.
        if (row.outcome == ActionOutcome::changed) {
            ASSERT_TRUE(storedSpy.wait(20000)) << row.name;
        }
        const auto stored = storedPdf(doc->uid());
        ASSERT_TRUE(stored) << row.name;
        QStringList pages;
        QList<int> rotations;
        for (const auto &page : stored->smartPages()) {
            pages << page->string().trimmed();
            rotations << page->rotation();
        }
        EXPECT_EQ(pages, row.pages) << row.name;
        EXPECT_EQ(rotations, row.rotations) << row.name;
    }
    EXPECT_TRUE(questions->notStored.empty());
}

TEST_P(DetailLibrary, AppendedPdfPagesAndPicturesAreStored)
{
    DocumentSchema *doc = document(QStringLiteral("Append"), numberedPages(1));
    PageEditQueue queue(first->opened.library, questions);
    KVPageEdits edits(questions, queue);
    auto shown = tavrel::pdf::SmartPDFDocument::fromData(numberedPages(1));
    QImage picture(200, 100, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    struct Row
    {
        const char *name;
        QByteArray file;
        int pages;
    };
    // The counts add up over the rows: 1 page and 2 appended make 3, the picture becomes a page of
    // its own for 4, and the unreadable bytes add none. That last append still reports a change
    // and still stores a file, so the loop waits for it like the others.
    const std::vector<Row> rows = {{"a PDF of two pages", numberedPages(2), 3},
                                   {"a picture", png, 4},
                                   {"a file that reads as neither: stored unchanged", QByteArray("nonsense"), 4}};
    for (const Row &row : rows) {
        QSignalSpy stored(&queue, &PageEditQueue::stored);
        ASSERT_EQ(edits.apply(*doc, *shown, PageEdit::append, 0, row.file), ActionOutcome::changed) << row.name;
        ASSERT_TRUE(stored.wait(20000)) << row.name;
        const auto pdf = storedPdf(doc->uid());
        ASSERT_TRUE(pdf) << row.name;
        EXPECT_EQ(pdf->pageCount(), row.pages) << row.name;
    }
    EXPECT_TRUE(shown->smartPage(0)) << "the shown PDF keeps its pages";
}

// Each edit's file is stored under the edit's name as a PDF file name, as
// every other file a document is given: the name other installations and
// the library's storage read ends in ".pdf".
TEST_P(DetailLibrary, AnEditedFileIsStoredUnderItsEditsPdfName)
{
    DocumentSchema *doc = document(QStringLiteral("Named"), numberedPages(3));
    Editing editing(*this, numberedPages(3));
    ASSERT_TRUE(editing.shown);
    struct Row
    {
        PageEdit edit;
        int index;
        QByteArray appended;
        const char *name;
    };
    // The order matters here too. The page moved down from 0 is moved up again from 1, as index 0
    // cannot go higher. Index 3 exists only after the append has made a fourth page, so the
    // removal has to come last.
    const std::vector<Row> rows = {{PageEdit::rotateLeft, 0, {}, "rotated-left.pdf"},
                                   {PageEdit::rotateRight, 0, {}, "rotated-right.pdf"},
                                   {PageEdit::moveDown, 0, {}, "moved-page-down.pdf"},
                                   {PageEdit::moveUp, 1, {}, "moved-page-up.pdf"},
                                   {PageEdit::append, 0, numberedPages(1), "added-page.pdf"},
                                   {PageEdit::remove, 3, {}, "removed-page.pdf"}};
    for (const Row &row : rows) {
        QSignalSpy storedSpy(&editing.queue, &PageEditQueue::stored);
        ASSERT_EQ(editing.edits.apply(*doc, *editing.shown, row.edit, row.index, row.appended), ActionOutcome::changed)
            << row.name;
        ASSERT_TRUE(storedSpy.wait(20000)) << row.name;
        // The name and type are read from the asset URL the stored record holds, so each row sees
        // the file of its own edit, provided the store has been waited for.
        const auto info = tavrel::storage::assetInfoFromAssetUrl(stored(doc->uid(), QStringLiteral("asset")));
        ASSERT_TRUE(info) << row.name;
        EXPECT_EQ(info->name.toStdString(), std::string(row.name));
        EXPECT_EQ(info->type, QStringLiteral("application/pdf")) << row.name;
    }
}

// Stores of one document run one after the other: the newest edit is what
// remains, however quickly the edits come.
TEST_P(DetailLibrary, TheNewestOfQuickEditsIsTheStoredFile)
{
    DocumentSchema *doc = document(QStringLiteral("Quick"), numberedPages(2));
    PageEditQueue queue(first->opened.library, questions);
    KVPageEdits edits(questions, queue);
    auto shown = tavrel::pdf::SmartPDFDocument::fromData(numberedPages(2));
    // No wait between the turns, so later edits are made while earlier stores may still be
    // pending.
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(edits.apply(*doc, *shown, PageEdit::rotateRight, 0), ActionOutcome::changed);
    EXPECT_TRUE(queue.finish(std::chrono::seconds(30)));
    EXPECT_EQ(queue.pendingCount(), 0);
    const auto stored = storedPdf(doc->uid());
    ASSERT_TRUE(stored);
    // 5 * 90 = 450, which is 90 after a full turn. The second, third and fourth turn leave 180,
    // 270 and 0, so a store of one of these landing last would show.
    EXPECT_EQ(stored->smartPage(0)->rotation(), 90) << "five quarter turns";
}

// Edits made while the library closes were shown but never stored: the close
// now waits for them, and an edit it cannot store is reported.
TEST_P(DetailLibrary, ClosingWaitsForPageEditsAndReportsWhatItCannotStore)
{
    DocumentSchema *doc = document(QStringLiteral("Closing"), numberedPages(2));
    // Copied while the library is open, so the store attempted after the close needs nothing from
    // the record.
    const QString uid = doc->uid();
    auto queue = std::make_unique<PageEditQueue>(first->opened.library, questions);
    KVPageEdits edits(questions, *queue);
    auto shown = tavrel::pdf::SmartPDFDocument::fromData(numberedPages(2));
    ASSERT_EQ(edits.apply(*doc, *shown, PageEdit::remove, 0), ActionOutcome::changed);
    // finish() has to come before the close: it returns true once the pending store is through,
    // and the one page left is read back while the library can still be read.
    EXPECT_TRUE(queue->finish(std::chrono::seconds(30))) << "the close waits for the store";
    const auto stored = storedPdf(uid);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->pageCount(), 1);

    first->library().close();
    QSignalSpy failed(queue.get(), &PageEditQueue::storeFailed);
    // Goes to the queue directly, since an edit through KVPageEdits would need the document of the
    // closed library. The failure must arrive twice, as the queue's signal and as one recorded
    // question.
    queue->store(uid, QStringLiteral("Closing"), numberedPages(1), QStringLiteral("removed-page"));
    EXPECT_TRUE(failed.wait(10000)) << "a store into a closed library is reported";
    ASSERT_EQ(questions->notStored.size(), 1u);
}

// "Remove PDF document" asked nothing and could not be undone.
TEST_P(DetailLibrary, RemovingTheFileAsksFirstAndCanBeUndone)
{
    DocumentSchema *doc = document(QStringLiteral("Remove"), textInvoice());
    const QString asset = doc->asset();
    PageEditQueue queue(first->opened.library, questions);
    KVPageEdits edits(questions, queue);

    questions->answer = false;
    // As with the contact, the outcome is "asked" for either answer, so the asset shows what was
    // decided.
    EXPECT_EQ(edits.removeDocumentFile(*doc), ActionOutcome::asked);
    EXPECT_EQ(questions->removeQuestions, 1);
    EXPECT_EQ(doc->asset(), asset) << "declined: the file stays";

    questions->answer = true;
    EXPECT_EQ(edits.removeDocumentFile(*doc), ActionOutcome::asked);
    EXPECT_TRUE(doc->asset().isEmpty());
    EXPECT_EQ(stored(doc->uid(), QStringLiteral("asset")), QString());
    tavrel::model::KVUndoManager *undo = library().moc()->undoManager();
    ASSERT_TRUE(undo && undo->canUndo());
    EXPECT_EQ(undo->undoActionName(), KVPageEdits::removeActionName());
    undo->undo();
    // The undo changes the record in the context; it has to be saved before the store can show the
    // old asset again.
    ASSERT_TRUE(library().moc()->qzSaveAndHandleError());
    EXPECT_EQ(stored(doc->uid(), QStringLiteral("asset")), asset);
    EXPECT_TRUE(storedPdf(doc->uid())) << "the stored file was never deleted";
}

TEST_P(DetailLibrary, AnotherInstallationReceivesTheEditedFile)
{
    DocumentSchema *doc = document(QStringLiteral("Shared"), numberedPages(3));
    const QString uid = doc->uid();
    PageEditQueue queue(first->opened.library, questions);
    KVPageEdits edits(questions, queue);
    auto shown = tavrel::pdf::SmartPDFDocument::fromData(numberedPages(3));
    ASSERT_EQ(edits.apply(*doc, *shown, PageEdit::remove, 2), ActionOutcome::changed);
    ASSERT_TRUE(queue.finish(std::chrono::seconds(30)));
    // Read after finish(), because the edit gives the document a new asset URL once its file is
    // stored. Taken earlier it could still name the file of three pages.
    const QString edited = doc->asset();
    // The first installation writes its transaction file before the second opens.
    int rounds = 0;
    // The condition is false twice and true on its third call, which keeps the sync going for some
    // rounds instead of ending at once.
    ASSERT_TRUE(librarytest::syncUntil(first->library(), [&] { return ++rounds > 2; }));

    // Same root and library kind as the first but another name, so the two are separate
    // installations of one library.
    importtest::ImportInstallation second(name + QStringLiteral("-b"), root, GetParam());
    ASSERT_TRUE(second.opened.library && second.library().isReady());
    // The uid alone would not do: the document may arrive first with its original file. Waiting
    // for the edited URL as well makes sure the edit itself has come across.
    ASSERT_TRUE(librarytest::syncUntil(second.library(), [&] {
        const auto docs = importtest::storedDocuments(second.library());
        return std::any_of(docs.begin(), docs.end(), [&](const auto &d) { return d.uid == uid && d.asset == edited; });
    }));
    // The URL was made by the first installation and is resolved by the second, so the file must
    // have travelled and not just the record.
    const auto bytes = testsupport::offMainThread([&] { return second.library().libraryAssets()->qzAssetDataForUrl(edited); });
    ASSERT_TRUE(bytes);
    const auto pdf = tavrel::pdf::SmartPDFDocument::fromData(*bytes);
    ASSERT_TRUE(pdf);
    EXPECT_EQ(pdf->pageCount(), 2);
}

// The last argument names the runs, so a failure reads "plain" or "sealed" instead of a bare
// index. A further library kind needs a name of its own here, as all but plain are called "sealed"
// and test names must be unique.
INSTANTIATE_TEST_SUITE_P(Kinds, DetailLibrary,
                         ::testing::Values(importtest::LibraryKind::plain, importtest::LibraryKind::sealed),
                         [](const auto &info) {
                             return info.param == importtest::LibraryKind::plain ? "plain" : "sealed";
                         });

} // namespace
} // namespace detailtest
