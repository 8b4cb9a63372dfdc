/*
 * Drives SmartPDFDocumentManagerGeneric over small PDFs built in memory and checks that pages,
 * metas, notifications and undo steps stay in agreement. Many tests give each page its own letter,
 * so the texts read back in page order show what an edit did. Where undo is tested after a load,
 * the undo manager is attached once the load is done, so the load is not a step on its stack.
 */
#include "pdf/pdfundomanager.h"
#include "pdf/smartpdfdocument.h"
#include "pdf/smartpdfdocumentmanagergeneric.h"
#include "pdf/smartpdfpage.h"

#include "common/logcapture.h"
#include "support/pdffixtures.h"

#include "foundation/notificationcenter.h"

#include <gtest/gtest.h>

using testsupport::LogCapture;

using namespace tavrel::pdf;
using pdftest::makePdf;
using pdftest::textPage;

namespace {

// Counts the two document notifications from construction to destruction. The observers capture
// this, so the object must stay where it was made, and the destructor has to remove both or a
// later post would write into a dead object.
struct NotificationCount
{
    int content = 0;
    int bytes = 0;
    tavrel::foundation::QzNotificationCenter::Token a, b;
    NotificationCount()
    {
        auto &c = tavrel::foundation::QzNotificationCenter::defaultCenter();
        a = c.addObserver(QStringLiteral("SmartPDFDocumentContentChanged"), tavrel::foundation::QzNotificationQueue::posting,
                          [this](const auto &) { ++content; });
        b = c.addObserver(QStringLiteral("SmartPDFDocumentBytesChanged"), tavrel::foundation::QzNotificationQueue::posting,
                          [this](const auto &) { ++bytes; });
    }
    ~NotificationCount()
    {
        tavrel::foundation::QzNotificationCenter::defaultCenter().removeObserver(a);
        tavrel::foundation::QzNotificationCenter::defaultCenter().removeObserver(b);
    }
};

// Builds a PDF with one page per text, in the order given.
QByteArray letters(const QList<QByteArray> &texts)
{
    std::vector<pdftest::PageSpec> pages;
    for (const auto &t : texts)
        pages.push_back(textPage(t));
    return makePdf(pages);
}

// Reads the texts from the document's pages, not from the metas, so a wrong order in the metas
// alone does not show here.
QStringList pageTexts(const SmartPDFDocumentManagerGeneric &m)
{
    QStringList out;
    for (const auto &p : m.pdfDoc()->smartPages())
        out << p->string().trimmed();
    return out;
}

// Compares the counts and nothing else. A failing ASSERT in a helper leaves the helper, not the
// test that called it.
void expectMetasInStep(const SmartPDFDocumentManagerGeneric &m)
{
    const auto metas = m.pagesMeta();
    const auto pages = m.pdfDoc()->smartPages();
    ASSERT_EQ(metas.size(), pages.size());
}

} // namespace

TEST(Manager, LoadMakesOneMetaPerPageAndRecordsTheSize)
{
    NotificationCount n;
    SmartPDFDocumentManagerGeneric m;
    const QByteArray data = letters({"A", "B", "C"});
    ASSERT_TRUE(m.load(data));
    const auto metas = m.pagesMeta();
    ASSERT_EQ(metas.size(), 3u);
    EXPECT_NE(metas[0].id, metas[1].id);
    // 36 characters is the length of a UUID with its hyphens and no braces: 32 digits and 4
    // hyphens.
    EXPECT_EQ(metas[0].id.size(), 36);
    EXPECT_FALSE(metas[0].fresh);
    EXPECT_TRUE(metas[0].originalPageHasText);
    EXPECT_EQ(m.originalBytes(), data.size());
    EXPECT_EQ(m.documentBytes(), data.size());
    // A load announces the bytes once and no change of content.
    EXPECT_EQ(n.bytes, 1);
    EXPECT_EQ(n.content, 0);
    EXPECT_EQ(m.pdfDoc()->producer(), m.pdfProducer());

    // A refused load must leave the three pages in place and post nothing, hence the same counts
    // as before.
    EXPECT_FALSE(m.load(QByteArray("no pdf")));
    EXPECT_EQ(m.pagesMeta().size(), 3u);
    EXPECT_EQ(n.bytes, 1);
    // With three pages the valid indexes are 0 to 2; both sides of that range give an empty result
    // instead of a crash.
    EXPECT_FALSE(m.page(-1));
    EXPECT_FALSE(m.page(3));
    EXPECT_FALSE(m.meta(3));
    EXPECT_EQ(m.index(QStringLiteral("nope")), SmartPDFDocumentManagerGeneric::notFound);
}

TEST(Manager, InsertRemoveAndUndoKeepPagesAndMetasTogether)
{
    SmartPDFDocumentManagerGeneric m;
    auto undo = std::make_shared<PdfUndoManager>();
    ASSERT_TRUE(m.load(letters({"A", "B", "C"})));
    m.setUndoManager(undo);
    LogCapture log;

    // The document handle is a temporary that ends with this statement, so the page has to remain
    // usable without it.
    auto extra = SmartPDFDocument::fromData(letters({"X"}))->smartPage(0);
    // -1 appends, so X lands at index 3 behind C.
    const QString id = m.insert(extra, -1, SmartPDFPageMeta());
    EXPECT_EQ(pageTexts(m), QStringList({"A", "B", "C", "X"}));
    EXPECT_EQ(m.index(id), 3);
    EXPECT_FALSE(m.meta(3)->fresh);
    EXPECT_TRUE(m.meta(3)->originalPageHasText);

    // Four pages allow inserting at 0 to 4, and removing at 0 to 3. Both calls are out of range
    // and have to be logged; the page list checked after the next removal shows that neither
    // changed the document.
    m._insert(SmartPDFDocument::fromData(letters({"Y"}))->smartPage(0), 6, SmartPDFPageMeta());
    EXPECT_TRUE(log.contains(QStringLiteral("Tried to insert a page out of index: 6")));
    m._remove(4);
    EXPECT_TRUE(log.contains(QStringLiteral("Tried to remove a page out of index: 4")));

    // The page object and its id are kept from before the removal, so that undo can be checked for
    // bringing back this very page and not an equal copy.
    const auto removed = m.page(1);
    const QString removedId = m.meta(1)->id;
    m.remove(1);
    EXPECT_EQ(pageTexts(m), QStringList({"A", "C", "X"}));
    expectMetasInStep(m);
    undo->undo();
    EXPECT_EQ(pageTexts(m), QStringList({"A", "B", "C", "X"}));
    EXPECT_EQ(m.page(1), removed); // the very page object is back
    EXPECT_EQ(m.meta(1)->id, removedId);
    undo->redo();
    EXPECT_EQ(pageTexts(m), QStringList({"A", "C", "X"}));
    // Steps come off in reverse: this one brings B back, the next takes X out.
    undo->undo();
    undo->undo(); // the insert of X
    EXPECT_EQ(pageTexts(m), QStringList({"A", "B", "C"}));
    expectMetasInStep(m);
}

TEST(Manager, InsertDocumentIsOneNotificationAndOneUndoStep)
{
    SmartPDFDocumentManagerGeneric m;
    ASSERT_TRUE(m.load(letters({"A", "B", "C"})));
    auto undo = std::make_shared<PdfUndoManager>();
    m.setUndoManager(undo);
    NotificationCount n;
    // X goes to index 1 and Y follows at 2, pushing B and C back. Two pages inserted one by one
    // would post twice and need two undos.
    const auto ids = m.insert(SmartPDFDocument::fromData(letters({"X", "Y"})), 1);
    EXPECT_EQ(ids.size(), 2u);
    EXPECT_EQ(pageTexts(m), QStringList({"A", "X", "Y", "B", "C"}));
    EXPECT_EQ(n.content, 1);
    EXPECT_EQ(undo->undoCount(), 1);
    undo->undo();
    EXPECT_EQ(pageTexts(m), QStringList({"A", "B", "C"}));
    expectMetasInStep(m);

    LogCapture log;
    // Three pages are left after the undo, so position 5 is too far and no ids come back.
    EXPECT_TRUE(m.insert(SmartPDFDocument::fromData(letters({"Z"})), 5).empty());
    EXPECT_TRUE(log.contains(QStringLiteral("Tried to insert a page out of index: 5")));
    // The refused insert must also leave the silence count balanced at zero.
    EXPECT_EQ(m.silent(), 0);
}

TEST(Manager, ReplaceRefusesTheSamePageAndUndoes)
{
    SmartPDFDocumentManagerGeneric m;
    ASSERT_TRUE(m.load(letters({"A", "B"})));
    auto undo = std::make_shared<PdfUndoManager>();
    m.setUndoManager(undo);
    LogCapture log;
    // Passing the page already at that index is refused with a log line and leaves no undo step
    // behind.
    m.replace(0, m.page(0), *m.meta(0), false);
    EXPECT_TRUE(log.contains(QStringLiteral("Replacing pages only allowed with different page object")));
    EXPECT_FALSE(undo->canUndo());

    auto other = SmartPDFDocument::fromData(letters({"N"}))->smartPage(0);
    SmartPDFPageMeta meta;
    meta.watermarkText = QStringLiteral("new");
    m.replace(1, other, meta, false);
    EXPECT_EQ(pageTexts(m), QStringList({"A", "N"}));
    EXPECT_EQ(m.meta(1)->watermarkText, QStringLiteral("new"));
    undo->undo();
    EXPECT_EQ(pageTexts(m), QStringList({"A", "B"}));
    // Undo has to restore the meta along with the page, or the old page would carry the new
    // watermark text.
    EXPECT_FALSE(m.meta(1)->watermarkText);
}

TEST(Manager, ReplaceWithForceWritesTheTextLayerIntoThePage)
{
    SmartPDFDocumentManagerGeneric m;
    QImage scan(300, 400, QImage::Format_RGB32);
    // QImage leaves new pixels uninitialised, so the scan is filled before use.
    scan.fill(Qt::white);
    // No load comes first: inserting into an empty manager has to work as well.
    m.insert(SmartImage(scan, QSizeF(300, 400)), -1, SmartPDFPageMeta());
    auto meta = *m.meta(0);
    // The layer is as large as the page, 300 x 400, so its word box applies without scaling.
    meta.foundPage = pdftest::oneWordLayer(300, 400, QStringLiteral("Recognised"), TextLayerBox{10, 10, 120, 20});
    m.rebuildPage(meta, true);
    ASSERT_EQ(m.pdfDoc()->pageCount(), 1);
    const auto page = m.page(0);
    EXPECT_FALSE(page->foundPage()); // now part of the page content
    EXPECT_EQ(page->string().trimmed(), QStringLiteral("Recognised"));
    const auto bytes = m.documentData();
    ASSERT_TRUE(bytes);
    auto reread = SmartPDFDocument::fromData(*bytes);
    // Exactly one hit in the written file: the word must neither get lost nor be written twice.
    EXPECT_EQ(reread->smartPage(0)->string().count(QStringLiteral("Recognised")), 1);
    EXPECT_EQ(reread->creator(), m.pdfProducer());
}

// A rebuild starts from the original page: turning twice gives the sum of
// the turns on the original, never turns piled on a page already turned.
TEST(Manager, RotationsDoNotPileUp)
{
    struct Case
    {
        int pageRotate;
        std::vector<bool> turns; // counterclockwise?
        int expected;
    };
    const Case cases[] = {
        {0, {false}, 90},
        {0, {false, false}, 180},
        {0, {true, true}, 180}, // -180 on a page of 0
        {90, {true}, 0},
        {90, {false, false, false}, 0},
    };
    // The last case traced: a page at 90 turned clockwise three times is 90 + 270 = 360, which the
    // page reports as 0, while the meta keeps 270.
    for (const Case &c : cases) {
        auto spec = textPage("R");
        spec.rotate = c.pageRotate;
        SmartPDFDocumentManagerGeneric m;
        ASSERT_TRUE(m.load(makePdf({spec})));
        // Held from before the turns, to show that they are applied to other page objects and not
        // to this one.
        const auto original = m.meta(0)->originalPage;
        for (bool ccw : c.turns)
            m.rotatePage(0, ccw);
        EXPECT_EQ(m.page(0)->rotation(), c.expected) << c.pageRotate;
        EXPECT_EQ(original->rotation(), c.pageRotate) << "the original page stays as it came";
        int sum = 0;
        for (bool ccw : c.turns)
            sum += ccw ? -90 : 90;
        // The meta holds the plain sum without wrapping: two counterclockwise turns give -180
        // here, though the page reports 180.
        EXPECT_EQ(m.meta(0)->rotation, sum);
    }
}

TEST(Manager, NewDocumentDataBringsMetasForItsPages)
{
    SmartPDFDocumentManagerGeneric m;
    ASSERT_TRUE(m.load(letters({"A", "B", "C"})));
    auto undo = std::make_shared<PdfUndoManager>();
    m.setUndoManager(undo);
    m.setDocumentData(letters({"P", "Q"}));
    EXPECT_EQ(pageTexts(m), QStringList({"P", "Q"}));
    expectMetasInStep(m);
    // A rebuild of a meta now builds from the new page, not an old one.
    auto meta = *m.meta(1);
    meta.watermarkText = QStringLiteral("W");
    m.rebuildPage(meta, false);
    // Compares just the start, which leaves room for text the watermark adds.
    EXPECT_TRUE(pageTexts(m)[1].startsWith(QStringLiteral("Q")));
    // Two steps to take back: first the rebuild, then the new document data.
    undo->undo();
    undo->undo();
    EXPECT_EQ(pageTexts(m), QStringList({"A", "B", "C"}));
    expectMetasInStep(m);

    // Data that cannot be read as a PDF leaves the current pages alone.
    m.setDocumentData(QByteArray("no pdf"));
    EXPECT_EQ(pageTexts(m), QStringList({"A", "B", "C"}));
}

TEST(Manager, MovePages)
{
    struct Case
    {
        std::vector<std::int64_t> indexes;
        std::int64_t to;
        QStringList expected;
    };
    // The target counts positions before the move. For {2, 0} to 4, C and A are taken out in the
    // order given, leaving B and D; both came from before position 4, so the target becomes 4 - 2
    // = 2 and the result is B, D, C, A. Index 7 does not exist and moves nothing.
    const Case cases[] = {
        {{0, 1}, 3, {"C", "A", "B", "D"}},
        {{3}, 0, {"D", "A", "B", "C"}},
        {{2, 0}, 4, {"B", "D", "C", "A"}},
        {{1, 1}, 4, {"A", "C", "D", "B"}}, // an index given twice moves its page once
        {{7}, 0, {"A", "B", "C", "D"}},
    };
    for (const Case &c : cases) {
        SmartPDFDocumentManagerGeneric m;
        ASSERT_TRUE(m.load(letters({"A", "B", "C", "D"})));
        auto undo = std::make_shared<PdfUndoManager>();
        m.setUndoManager(undo);
        NotificationCount n;
        m.movePages(c.indexes, c.to);
        EXPECT_EQ(pageTexts(m), c.expected);
        expectMetasInStep(m);
        // One post for a whole move, however many pages it takes, and one also for the case where
        // nothing moves.
        EXPECT_EQ(n.content, 1);
        undo->undo();
        EXPECT_EQ(pageTexts(m), QStringList({"A", "B", "C", "D"}));
    }
}

TEST(Manager, BuildPageFromMeta)
{
    SmartPDFDocumentManagerGeneric m;
    // A default meta has no original page to build from, so there is no result, and rebuilding
    // with it leaves the document as it was.
    EXPECT_FALSE(m.buildPage(SmartPDFPageMeta()));
    const auto before = pageTexts(m);
    m.rebuildPage(SmartPDFPageMeta(), true);
    EXPECT_EQ(pageTexts(m), before);

    ASSERT_TRUE(m.load(letters({"A"})));
    auto meta = *m.meta(0);
    meta.rotation = 90;
    meta.textRotation = 90;
    meta.watermarkText = QStringLiteral("Paid");
    auto built = m.buildPage(meta);
    ASSERT_TRUE(built);
    // The build must yield a new page; changing the original would make later rebuilds start from
    // an altered one.
    EXPECT_NE(built, meta.originalPage);
    EXPECT_EQ(built->rotation(), 90);
    EXPECT_EQ(built->textRotation(), 90);
    EXPECT_EQ(built->watermarkText(), QStringLiteral("Paid"));
}

TEST(Manager, SummaryAndBytes)
{
    SmartPDFDocumentManagerGeneric m;
    const auto empty = m.pagesSummary();
    EXPECT_EQ(empty.value(QStringLiteral("count")).toInt(), 0);
    EXPECT_TRUE(empty.value(QStringLiteral("pages")).toList().isEmpty());

    ASSERT_TRUE(m.load(letters({"AB", "C"})));
    const auto summary = m.pagesSummary();
    EXPECT_EQ(summary.value(QStringLiteral("count")).toInt(), 2);
    const auto first = summary.value(QStringLiteral("pages")).toList().at(0).toMap();
    // Page one holds "AB", so its count is 2, the number of characters.
    EXPECT_EQ(first.value(QStringLiteral("page")).toMap().value(QStringLiteral("stringCount")).toInt(), 2);

    m.updateDocumentBytesIfNeeded();
    EXPECT_FALSE(m.needsUpdateDocumentBytes());
    // An edit makes the recorded size stale until the next update, after which it equals the
    // length of the data written out.
    m.remove(1);
    EXPECT_TRUE(m.needsUpdateDocumentBytes());
    m.updateDocumentBytesIfNeeded();
    EXPECT_FALSE(m.needsUpdateDocumentBytes());
    EXPECT_EQ(m.documentBytes(), m.documentData()->size());
}

TEST(Manager, AnnotationsComeAlongWhenAPageIsRebuilt)
{
    // Objects are numbered by their place in this list, starting at 1, so the references inside
    // the strings depend on the order; the annotation is object 5.
    std::vector<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [5 0 R] /Contents 4 0 R >>",
        pdftest::stream("", " "),
        "<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /Contents (Checked) /P 3 0 R >>"};
    SmartPDFDocumentManagerGeneric m;
    ASSERT_TRUE(m.load(pdftest::makePdfFromObjects(objects)));
    ASSERT_EQ(m.meta(0)->originalAnnotations->size(), 1u);
    auto meta = *m.meta(0);
    meta.rotation = 90;
    m.rebuildPage(meta, false);
    const auto annotations = m.page(0)->annotations();
    ASSERT_EQ(annotations.size(), 1u); // kept by the copy, not added twice
    EXPECT_EQ(annotations[0].subtype(), QStringLiteral("Text"));
    EXPECT_EQ(annotations[0].contents(), QStringLiteral("Checked"));

    // A page made from an image gets the original's annotations added.
    meta.squeeze = SmartPDFSqueezeMode::preset(QStringLiteral("strong"));
    // A text layer without items: it stands for a page on which recognition found no words.
    meta.foundPage = TextLayer{100.0, 100.0, std::vector<TextLayerItem>{}, std::nullopt};
    meta.originalPageHasText = true; // so the image is taken whatever its size
    m.rebuildPage(meta, false);
    ASSERT_EQ(m.page(0)->annotations().size(), 1u);
    EXPECT_EQ(m.page(0)->annotations()[0].contents(), QStringLiteral("Checked"));
    const auto bytes = m.documentData();
    ASSERT_TRUE(bytes);
    // Read back from the written bytes, since an annotation held in memory alone would pass the
    // checks above.
    auto reread = SmartPDFDocument::fromData(*bytes);
    ASSERT_EQ(reread->smartPage(0)->annotations().size(), 1u);
}

TEST(Manager, SidecarDocumentsInsertTheirScansAsImagePages)
{
    // A row of 3000 one-bit pixels takes 375 bytes, hence 375 * 1500 of data. The second page
    // shares the content stream but has no resources, so /Im names nothing there.
    std::vector<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /XObject << /Im 5 0 R >> >> "
        "/Contents 4 0 R >>",
        pdftest::stream("", "q 200 0 0 200 0 0 cm /Im Do Q"),
        pdftest::stream("/Subtype /Image /Width 3000 /Height 1500 /ColorSpace /DeviceGray /BitsPerComponent 1",
                        QByteArray(375 * 1500, '\x55')),
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R >>"};
    auto other = SmartPDFDocument::fromData(pdftest::makePdfFromObjects(objects));
    ASSERT_TRUE(other);
    // The value is false and the scan is still expected as an image page, so a test of the value
    // for true would not do.
    other->userInfo().insert(QStringLiteral("sidecar"), false);
    SmartPDFDocumentManagerGeneric m;
    const auto ids = m.insert(other, -1);
    ASSERT_EQ(ids.size(), 2u);
    // 3000 / 300 * 72 = 720 and 1500 / 300 * 72 = 360 points; the original page of 200 x 200 plays
    // no part in the size.
    EXPECT_EQ(m.page(0)->boundsForBox().size(), QSizeF(720, 360)); // the scan at 300 dpi
    EXPECT_TRUE(m.meta(0)->originalImage.has_value());
    EXPECT_EQ(m.page(1)->boundsForBox().size(), QSizeF(100, 100)); // no image: the page itself
    expectMetasInStep(m);
}
