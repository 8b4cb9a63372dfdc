// Rows dragged out of the document list.
#include "pastefixture.h"

#include "import/paste/pasteboarddragsource.h"

#include "foundation/pasteboardtypes.h"
#include "foundation/qzjson.h"
#include "model/records/documentschema.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

using namespace pastetest;
using tavrel::import::PasteboardDragSource;
using tavrel::model::DocumentSchema;

// Four documents whose numbers equal their rows: row 2 is "Invoice 2 «Bäckerei»". The expected
// strings can therefore be read as row numbers.
class DragSource : public OneLibraryTest
{
protected:
    void prepare() override
    {
        for (int n = 0; n < 4; ++n)
            listed.push_back(addDocument(*lib->library(), richValues(n)));
    }

    // The titles the item's version 3 text describes; "-" without texts,
    // "none" without an item.
    static QString describes(const std::optional<tavrel::import::PasteboardItem> &item)
    {
        if (!item)
            return QStringLiteral("none");
        if (!item->r3)
            return QStringLiteral("-");
        const auto root = tavrel::foundation::qzJSONParse(*item->r3);
        QStringList titles;
        // Takes the second word of the title, so "Invoice 2 «Bäckerei»" gives "2".
        for (const auto &doc : at(*root, QStringLiteral("items")).toArray())
            titles << doc[QStringLiteral("title")].toString().section(QLatin1Char(' '), 1, 1);
        return titles.join(QLatin1Char(','));
    }

    // Filled in prepare() in row order; the index in this list is the row the drag source is asked
    // about.
    PasteboardDragSource::Documents listed;
};

TEST_F(DragSource, OnlyTheFirstSelectedRowDescribesTheWholeSelection)
{
    // Out of order on purpose of the checks below: 3 is named first, yet row 1 carries the
    // description because it is the lowest selected row, and the result reads 1,2,3.
    const QList<int> selection{3, 1, 2, 9};
    const QRect row(0, 0, 300, 20);
    struct Case
    {
        int row;
        QRect rect;
        const char *describes;
    };
    // Row -1 and row 4 lie just outside the four documents, one on either side.
    const Case cases[] = {
        {1, row, "1,2,3"},          // first selected row; 9 lies outside the list
        {2, row, "-"},              // selected, not the first
        {3, row, "-"},
        {0, row, "0"},              // not selected: itself alone
        {-1, row, "none"},
        {4, row, "none"},
        {0, QRect(0, 0, 0, 20), "none"}, // no width on screen
        {1, QRect(0, 0, 300, 0), "none"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(describes(PasteboardDragSource::writerForRow(listed, c.row, selection, c.rect, lib->library())),
                  QString::fromLatin1(c.describes))
            << "row " << c.row;
}

TEST_F(DragSource, TheDragDataCarriesTheSelectionAndEveryFile)
{
    // The second argument holds the dragged rows and the third the selection. Row 2 is named
    // first, yet the first item is the one that describes 1,2,3.
    const auto data = PasteboardDragSource::mimeDataForRows(listed, {2, 1, 3}, {1, 2, 3}, lib->library());
    ASSERT_TRUE(data);
    ASSERT_EQ(data->items().size(), 3u);
    EXPECT_EQ(describes(data->items()[0]), QStringLiteral("1,2,3"));
    // The files are looked for only after dragWillBegin() and an emptied import queue, so that
    // work queued there for the drag is finished.
    PasteboardDragSource::dragWillBegin(listed, {2, 1, 3}, lib->library());
    lib->drainImports();
    for (const auto &item : data->items())
        EXPECT_TRUE(item.tmpFilePath && QFileInfo(*item.tmpFilePath).isFile());
    // Three dragged rows give three URLs, although only the first item describes them.
    EXPECT_EQ(data->urls().size(), 3);
    // A drag of rows outside the selection describes only those rows.
    const auto single = PasteboardDragSource::mimeDataForRows(listed, {0}, {1, 2, 3}, lib->library());
    ASSERT_TRUE(single);
    EXPECT_EQ(describes(single->items()[0]), QStringLiteral("0"));
    // Rows 0 to 3 exist, so row 7 leaves nothing to drag. The result is then no data at all, not
    // an object without items.
    EXPECT_FALSE(PasteboardDragSource::mimeDataForRows(listed, {7}, {}, lib->library()));
}

} // namespace
