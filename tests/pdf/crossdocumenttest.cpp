// Two open documents share MuPDF's resource cache. A page moved from one
// into the other keeps resources of the same content in both; reading either
// must leave the other document's objects alone, and either may close first.

#include "pdf/doccore_p.h"
#include "pdf/smartpdfdocument.h"
#include "pdf/smartpdfpage.h"

#include "support/pdffixtures.h"

#include <gtest/gtest.h>

using namespace tavrel::pdf;

namespace {

// Two pages whose fonts are written into their resources directly (no
// object of their own), so that the copy of a moved page carries a font
// dictionary of exactly the same content. Filler objects put the pages at
// object numbers far past the end of a small document's object table.
QByteArray twoPagesWithInlineFonts()
{
    const QByteArray font = "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>";
    std::vector<QByteArray> objects;
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    objects.push_back("<< /Type /Pages /Kids [43 0 R 45 0 R] /Count 2 >>");
    while (objects.size() < 42)
        objects.push_back("<< /Filler true >>");
    for (const QByteArray &word : {QByteArray("one"), QByteArray("two")}) {
        const int contents = int(objects.size()) + 2;
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Resources " + font
                          + " /Contents " + QByteArray::number(contents) + " 0 R >>");
        objects.push_back(pdftest::stream({}, "BT /F1 12 Tf 20 100 Td (" + word + ") Tj ET"));
    }
    return pdftest::makePdfFromObjects(objects);
}

int objectCount(const SmartPDFDocument &doc)
{
    const auto core = detail::PageAccess::core(doc);
    std::lock_guard lock(core->mutex);
    return pdf_xref_len(detail::threadContext(), core->doc);
}

void readPage(const std::shared_ptr<SmartPDFPage> &page, const QString &text)
{
    SmartPDFPageError error = SmartPDFPageError::none;
    EXPECT_FALSE(page->renderImage(72, &error).isNull());
    EXPECT_EQ(page->string(), text);
}

} // namespace

class MovedPageAcrossDocuments : public testing::TestWithParam<bool>
{
};

TEST_P(MovedPageAcrossDocuments, ReadingOneDocumentLeavesTheOtherAsItIs)
{
    const bool movedToClosesFirst = GetParam();
    auto from = SmartPDFDocument::fromData(twoPagesWithInlineFonts());
    ASSERT_TRUE(from);
    ASSERT_EQ(from->pageCount(), 2);
    auto to = SmartPDFDocument::create();
    ASSERT_TRUE(to->insertPage(from->smartPage(1), 0));
    ASSERT_EQ(from->pageCount(), 1);

    // The small document's font goes into the cache first; the same font of
    // the larger one is then looked up against it.
    readPage(to->smartPage(0), QStringLiteral("two"));
    const int toObjects = objectCount(*to);
    const int fromObjects = objectCount(*from);
    readPage(from->smartPage(0), QStringLiteral("one"));
    EXPECT_EQ(objectCount(*to), toObjects);
    readPage(to->smartPage(0), QStringLiteral("two"));
    EXPECT_EQ(objectCount(*from), fromObjects);

    // The page goes back, then one document closes while the other is read.
    ASSERT_TRUE(from->insertPage(to->smartPage(0), 1));
    ASSERT_TRUE(to->insertPage(from->smartPage(0), 0));
    auto &first = movedToClosesFirst ? to : from;
    auto &second = movedToClosesFirst ? from : to;
    const QString left = second->smartPage(0)->string();
    first.reset();
    readPage(second->smartPage(0), left);
    second.reset();
}

INSTANTIATE_TEST_SUITE_P(CloseOrder, MovedPageAcrossDocuments, testing::Bool(),
                         [](const testing::TestParamInfo<bool> &info) {
                             return info.param ? std::string("TargetClosesFirst") : std::string("SourceClosesFirst");
                         });
