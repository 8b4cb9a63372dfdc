// Pages of one file share their fonts and images. Pages that go into
// another document one at a time (a merge, page edits, the rewrite of a
// damaged file) must still share one copy of each: the result is about the
// size of what it was made from, not a copy of the shared objects per page.

#include "pdf/smartpdfdocument.h"
#include "pdf/smartpdfdocumentmanagergeneric.h"
#include "pdf/smartpdfpage.h"

#include "externaltool.h"
#include "support/pdffixtures.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <ostream>

using namespace tavrel::pdf;

namespace {

constexpr int kPages = 12;

// Bytes that no filter makes smaller, so that every copy counts in full.
QByteArray noise(int length, quint32 seed)
{
    QByteArray out(length, Qt::Uninitialized);
    for (int i = 0; i < length; ++i) {
        seed = seed * 1664525u + 1013904223u;
        out[i] = char(seed >> 24);
    }
    return out;
}

// Objects 1..: catalog, page tree, a font with an embedded font file and an
// image, both used by every page; then per page its dictionary and content.
std::vector<QByteArray> sharedObjects()
{
    std::vector<QByteArray> objects;
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    QByteArray kids;
    for (int i = 0; i < kPages; ++i)
        kids += QByteArray::number(7 + 2 * i) + " 0 R ";
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(kPages) + " >>");
    objects.push_back("<< /Type /Font /Subtype /TrueType /BaseFont /Shared /FirstChar 32 /LastChar 126 "
                      "/FontDescriptor 4 0 R >>");
    objects.push_back("<< /Type /FontDescriptor /FontName /Shared /Flags 32 /FontBBox [0 0 1000 1000] "
                      "/ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 5 0 R >>");
    objects.push_back(pdftest::stream({}, noise(60000, 1)));
    objects.push_back(pdftest::stream("/Type /XObject /Subtype /Image /Width 100 /Height 100 /ColorSpace /DeviceRGB "
                                      "/BitsPerComponent 8",
                                      noise(30000, 2)));
    for (int i = 0; i < kPages; ++i) {
        const QByteArray content = "q 100 0 0 100 50 50 cm /Im0 Do Q BT /F1 12 Tf 50 300 Td (Page "
                                   + QByteArray::number(i + 1) + ") Tj ET";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Resources << /Font << /F1 3 0 R >> "
                          "/XObject << /Im0 6 0 R >> >> /Contents "
                          + QByteArray::number(8 + 2 * i) + " 0 R >>");
        objects.push_back(pdftest::stream({}, content));
    }
    return objects;
}

// Ends `out` with a cross-reference stream of `entries` (type, field 2,
// field 3) for objects 1.., as object `xrefNum`, which is the last entry.
void appendXrefStream(QByteArray &out, const std::vector<std::array<int, 3>> &entries, int xrefNum)
{
    const int xrefAt = int(out.size());
    QByteArray table;
    const auto entry = [&table](int type, int field2, int field3) {
        table += char(type);
        table += char((field2 >> 16) & 0xff);
        table += char((field2 >> 8) & 0xff);
        table += char(field2 & 0xff);
        table += char((field3 >> 8) & 0xff);
        table += char(field3 & 0xff);
    };
    entry(0, 0, 0xffff);
    for (const auto &[type, field2, field3] : entries)
        entry(type, field2, field3);
    entry(1, xrefAt, 0);
    out += QByteArray::number(xrefNum) + " 0 obj\n<< /Type /XRef /Size " + QByteArray::number(xrefNum + 1)
           + " /W [1 3 2] /Root 1 0 R /Length " + QByteArray::number(table.size()) + " >>\nstream\n" + table
           + "\nendstream\nendobj\nstartxref\n" + QByteArray::number(xrefAt) + "\n%%EOF\n";
}

// The same file with damage a plain write cannot take: every page shows an
// annotation whose object lies cut off in an object stream.
QByteArray damagedSharedFile()
{
    std::vector<QByteArray> objects = sharedObjects();
    const int annotNum = int(objects.size()) + 1;
    const int streamNum = annotNum + 1;
    const QByteArray annotRef = " /Annots [" + QByteArray::number(annotNum) + " 0 R] >>";
    for (int i = 0; i < kPages; ++i) {
        QByteArray &page = objects[size_t(6 + 2 * i)];
        page.chop(2);
        page += annotRef;
    }
    QByteArray out = "%PDF-1.5\n";
    std::vector<int> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(int(out.size()));
        out += QByteArray::number(qulonglong(i + 1)) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const QByteArray packed = QByteArray::number(annotNum) + " 0 << /Type /Annot /Subtype /Square /Rect [10 10 50 50] /C [1 0";
    offsets.push_back(0); // the packed object: entry of type 2 below
    offsets.push_back(int(out.size()));
    out += QByteArray::number(streamNum) + " 0 obj\n<< /Type /ObjStm /N 1 /First "
           + QByteArray::number(packed.indexOf('<')) + " /Length " + QByteArray::number(packed.size())
           + " >>\nstream\n" + packed + "\nendstream\nendobj\n";
    std::vector<std::array<int, 3>> entries;
    for (size_t i = 0; i < offsets.size(); ++i)
        entries.push_back(int(i) + 1 == annotNum ? std::array<int, 3>{2, streamNum, 0}
                                                 : std::array<int, 3>{1, offsets[i], 0});
    appendXrefStream(out, entries, streamNum + 1);
    return out;
}

// A file as current writers make it: every object that is no stream sits
// compressed in an object stream, and each page carries many small
// annotations. Writing it object by object would make it a third larger.
QByteArray packedFile()
{
    constexpr int kAnnotsPerPage = 30;
    // Numbers: 1 catalog, 2 page tree, 3 font, then per page its dictionary,
    // its content and its annotations; the object stream and the cross
    // reference stream last.
    const auto pageNum = [](int i) { return 4 + i * (2 + kAnnotsPerPage); };
    std::vector<std::pair<int, QByteArray>> packed; // number, object
    std::vector<std::pair<int, QByteArray>> loose;
    packed.emplace_back(1, "<< /Type /Catalog /Pages 2 0 R >>");
    QByteArray kids;
    for (int i = 0; i < kPages; ++i)
        kids += QByteArray::number(pageNum(i)) + " 0 R ";
    packed.emplace_back(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(kPages) + " >>");
    packed.emplace_back(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    for (int i = 0; i < kPages; ++i) {
        const int page = pageNum(i);
        QByteArray annots;
        for (int a = 0; a < kAnnotsPerPage; ++a) {
            const int num = page + 2 + a;
            annots += QByteArray::number(num) + " 0 R ";
            packed.emplace_back(num, "<< /Type /Annot /Subtype /Square /Rect [" + QByteArray::number(10 + a) + " 10 "
                                         + QByteArray::number(40 + a) + " 40] /C [0 0 1] /Border [0 0 1] /F 4 /P "
                                         + QByteArray::number(page) + " 0 R /NM (note-" + QByteArray::number(i) + "-"
                                         + QByteArray::number(a) + ") >>");
        }
        packed.emplace_back(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Resources << /Font << /F1 3 0 R >> >> "
                                  "/Contents " + QByteArray::number(page + 1) + " 0 R /Annots [" + annots + "] >>");
        loose.emplace_back(page + 1, pdftest::stream({}, "BT /F1 12 Tf 50 300 Td (Page " + QByteArray::number(i + 1) + ") Tj ET"));
    }
    const int streamNum = pageNum(kPages);
    const int xrefNum = streamNum + 1;
    QByteArray header;
    QByteArray body;
    for (const auto &[num, object] : packed) {
        header += QByteArray::number(num) + " " + QByteArray::number(body.size()) + " ";
        body += object + "\n";
    }
    // FlateDecode is zlib's format: qCompress's output without its length.
    const QByteArray deflated = qCompress(header + body, 9).mid(4);
    QByteArray out = "%PDF-1.5\n";
    std::map<int, int> offsets;
    for (const auto &[num, object] : loose) {
        offsets[num] = int(out.size());
        out += QByteArray::number(num) + " 0 obj\n" + object + "\nendobj\n";
    }
    offsets[streamNum] = int(out.size());
    out += QByteArray::number(streamNum) + " 0 obj\n<< /Type /ObjStm /N " + QByteArray::number(qulonglong(packed.size()))
           + " /First " + QByteArray::number(header.size()) + " /Filter /FlateDecode /Length "
           + QByteArray::number(deflated.size()) + " >>\nstream\n" + deflated + "\nendstream\nendobj\n";
    std::map<int, int> indexInStream;
    for (size_t k = 0; k < packed.size(); ++k)
        indexInStream[packed[k].first] = int(k);
    std::vector<std::array<int, 3>> entries;
    for (int num = 1; num < xrefNum; ++num) {
        if (const auto it = indexInStream.find(num); it != indexInStream.end())
            entries.push_back({2, streamNum, it->second});
        else
            entries.push_back({1, offsets.at(num), 0});
    }
    appendXrefStream(out, entries, xrefNum);
    return out;
}

QStringList pageTexts(const SmartPDFDocument &doc)
{
    QStringList out;
    for (const auto &page : doc.smartPages())
        out << page->string().trimmed();
    return out;
}

QStringList expectedTexts()
{
    QStringList out;
    for (int i = 1; i <= kPages; ++i)
        out << QStringLiteral("Page %1").arg(i);
    return out;
}

struct Case
{
    const char *name;
    std::function<QByteArray()> source;
    // What the user does: the bytes written in the end.
    std::function<std::optional<QByteArray>(const std::shared_ptr<SmartPDFDocument> &)> result;
};

std::optional<QByteArray> moveEveryPage(const std::shared_ptr<SmartPDFDocument> &doc)
{
    const auto target = SmartPDFDocument::create();
    while (doc->pageCount() > 0)
        if (!target->insertPage(doc->smartPage(0), target->pageCount()))
            return std::nullopt;
    return target->dataRepresentation();
}

std::optional<QByteArray> mergeThroughManager(const std::shared_ptr<SmartPDFDocument> &doc)
{
    SmartPDFDocumentManagerGeneric manager;
    if (manager.append(doc).size() != size_t(kPages))
        return std::nullopt;
    return manager.documentData();
}

// A page goes into another document and comes back, again and again.
std::optional<QByteArray> movePageOutAndBack(const std::shared_ptr<SmartPDFDocument> &doc)
{
    const auto other = SmartPDFDocument::create();
    for (int round = 0; round < 3; ++round) {
        if (!other->insertPage(doc->smartPage(0), 0) || !doc->insertPage(other->smartPage(0), 0))
            return std::nullopt;
    }
    return doc->dataRepresentation();
}

// Pages removed and put back, as an undo does.
std::optional<QByteArray> removeAndPutBack(const std::shared_ptr<SmartPDFDocument> &doc)
{
    for (int round = 0; round < 3; ++round) {
        const auto page = doc->smartPage(round);
        if (!doc->removePage(round) || !doc->insertPage(page, round))
            return std::nullopt;
    }
    return doc->dataRepresentation();
}

std::optional<QByteArray> writeAsItIs(const std::shared_ptr<SmartPDFDocument> &doc)
{
    return doc->dataRepresentation();
}

void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

class SharedResources : public ::testing::TestWithParam<Case>
{
};

} // namespace

TEST_P(SharedResources, ResultIsAboutTheSizeOfItsSource)
{
    const Case &c = GetParam();
    const QByteArray source = c.source();
    PdfError error;
    const auto doc = SmartPDFDocument::fromData(source, &error);
    ASSERT_TRUE(doc) << error.message.toStdString();
    ASSERT_EQ(doc->pageCount(), kPages);
    const auto bytes = c.result(doc);
    ASSERT_TRUE(bytes);
    // The font file and the image are 90 KB of the source; a copy of them
    // per page would make the result about twelve times as large. A file of
    // object streams written object by object grows by about a third.
    EXPECT_LT(bytes->size(), source.size() * 11 / 10) << bytes->size() << " bytes from " << source.size();
    const auto again = SmartPDFDocument::fromData(*bytes, &error);
    ASSERT_TRUE(again) << error.message.toStdString();
    EXPECT_EQ(pageTexts(*again), expectedTexts());
}

INSTANTIATE_TEST_SUITE_P(
    PDF, SharedResources,
    ::testing::Values(Case{"every_page_moved_into_a_new_document", [] { return pdftest::makePdfFromObjects(sharedObjects()); },
                           moveEveryPage},
                      Case{"document_merged_through_the_manager", [] { return pdftest::makePdfFromObjects(sharedObjects()); },
                           mergeThroughManager},
                      Case{"damaged_file_rewritten_page_by_page", damagedSharedFile, writeAsItIs},
                      Case{"damaged_file_pages_moved", damagedSharedFile, moveEveryPage},
                      Case{"page_moved_out_and_back", [] { return pdftest::makePdfFromObjects(sharedObjects()); },
                           movePageOutAndBack},
                      Case{"pages_removed_and_put_back", [] { return pdftest::makePdfFromObjects(sharedObjects()); },
                           removeAndPutBack},
                      Case{"file_of_object_streams_written_as_it_is", packedFile, writeAsItIs},
                      Case{"file_of_object_streams_pages_moved", packedFile, moveEveryPage}),
    [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

// A link to another page of the file leads to that page's copy once every
// page has moved, and brings no second copy of that page's links along.
TEST(SharedResources, LinksLeadToTheMovedPages)
{
    const auto doc = SmartPDFDocument::fromData(pdftest::makePdfFromObjects({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 5 0 R 7 0 R] /Count 3 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Contents 4 0 R /Annots [9 0 R] >>",
        pdftest::stream({}, "0 0 1 rg 10 10 50 50 re f"),
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Contents 6 0 R >>",
        pdftest::stream({}, "0 1 0 rg 10 10 50 50 re f"),
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Contents 8 0 R /Annots [10 0 R] >>",
        pdftest::stream({}, "1 0 0 rg 10 10 50 50 re f"),
        "<< /Type /Annot /Subtype /Link /Rect [10 10 60 60] /Border [0 0 0] /Dest [7 0 R /Fit] >>",
        "<< /Type /Annot /Subtype /Link /Rect [10 10 60 60] /Border [0 0 0] /Dest [3 0 R /Fit] >>",
    }));
    ASSERT_TRUE(doc);
    const auto bytes = moveEveryPage(doc);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->count("/Link"), 2);
    fz_context *ctx = fz_new_context(nullptr, nullptr, 0);
    ASSERT_TRUE(ctx);
    fz_buffer *buf = nullptr;
    fz_stream *stm = nullptr;
    pdf_document *written = nullptr;
    int target[2] = {-1, -1};
    int pages[2] = {-2, -2};
    fz_var(buf);
    fz_var(stm);
    fz_var(written);
    fz_try(ctx)
    {
        buf = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char *>(bytes->constData()),
                                             size_t(bytes->size()));
        stm = fz_open_buffer(ctx, buf);
        written = pdf_open_document_with_stream(ctx, stm);
        for (int i = 0; i < 2; ++i) {
            pdf_obj *page = pdf_lookup_page_obj(ctx, written, i == 0 ? 0 : 2);
            target[i] = pdf_to_num(ctx, pdf_array_get(ctx, pdf_dict_getp(ctx, pdf_array_get(ctx, pdf_dict_get(ctx, page, PDF_NAME(Annots)), 0), "Dest"), 0));
            pages[i] = pdf_to_num(ctx, pdf_lookup_page_obj(ctx, written, i == 0 ? 2 : 0));
        }
    }
    fz_always(ctx)
    {
        pdf_drop_document(ctx, written);
        fz_drop_stream(ctx, stm);
        fz_drop_buffer(ctx, buf);
    }
    fz_catch(ctx) {}
    fz_drop_context(ctx);
    EXPECT_EQ(target[0], pages[0]) << "page 1 links to page 3";
    EXPECT_EQ(target[1], pages[1]) << "page 3 links to page 1";
}

// A file of object streams holding what may not go into one (a font of
// generation 1, a stream whose length is an object of its own), a null
// entry and document attributes; sound, or with an object table MuPDF must
// rebuild (a write then keeps every object as it stands). Packed again
// when written, it reads and looks as it did, keeps its attributes, and
// passes qpdf's check.
class RepackedFile : public ::testing::TestWithParam<bool>
{};

TEST_P(RepackedFile, ReadsAsItDid)
{
    QFile file(QStringLiteral(TAVREL_SOURCE_DIR "/tests/pdf/data/packed_generations.pdf"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray source = file.readAll();
    if (GetParam())
        source.replace(source.lastIndexOf("startxref\n"), source.size(), "startxref\n999999\n%%EOF\n");
    PdfError error;
    const auto doc = SmartPDFDocument::fromData(source, &error);
    ASSERT_TRUE(doc) << error.message.toStdString();
    const QImage look = doc->smartPage(0)->renderImage(72);
    const auto bytes = doc->dataRepresentation(&error);
    ASSERT_TRUE(bytes) << error.message.toStdString();
    EXPECT_TRUE(bytes->contains("/ObjStm")) << "not packed";
    const auto again = SmartPDFDocument::fromData(*bytes, &error);
    ASSERT_TRUE(again) << error.message.toStdString();
    EXPECT_EQ(pageTexts(*again), QStringList{QStringLiteral("Packed again")});
    EXPECT_EQ(again->title(), QStringLiteral("Kept title"));
    EXPECT_TRUE(again->smartPage(0)->renderImage(72) == look) << "the page looks otherwise";
    QTemporaryDir dir;
    QFile written(dir.filePath(QStringLiteral("written.pdf")));
    ASSERT_TRUE(written.open(QIODevice::WriteOnly));
    written.write(*bytes);
    written.close();
    if (QStandardPaths::findExecutable(QStringLiteral("qpdf")).isEmpty())
        GTEST_SKIP() << "qpdf is not installed";
    EXPECT_TRUE(pdftest::runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), written.fileName()}))
        << "qpdf finds the packed file broken";
}

INSTANTIATE_TEST_SUITE_P(SharedResources, RepackedFile, ::testing::Bool(),
                         [](const auto &info) { return info.param ? "damaged" : "sound"; });

namespace {

// The names of every annotation object the file holds, used by a page or not.
QStringList annotationNamesIn(const QByteArray &bytes)
{
    QStringList names;
    fz_context *ctx = fz_new_context(nullptr, nullptr, 0);
    if (!ctx)
        return names;
    fz_buffer *buf = nullptr;
    fz_stream *stm = nullptr;
    pdf_document *doc = nullptr;
    fz_var(buf);
    fz_var(stm);
    fz_var(doc);
    fz_try(ctx)
    {
        buf = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char *>(bytes.constData()),
                                             size_t(bytes.size()));
        stm = fz_open_buffer(ctx, buf);
        doc = pdf_open_document_with_stream(ctx, stm);
        for (int num = 1, n = pdf_xref_len(ctx, doc); num < n; ++num) {
            pdf_obj *obj = pdf_load_object(ctx, doc, num);
            if (pdf_name_eq(ctx, pdf_dict_get(ctx, obj, PDF_NAME(Type)), PDF_NAME(Annot)))
                names << QString::fromUtf8(pdf_to_text_string(ctx, pdf_dict_gets(ctx, obj, "NM")));
            pdf_drop_obj(ctx, obj);
        }
    }
    fz_always(ctx)
    {
        pdf_drop_document(ctx, doc);
        fz_drop_stream(ctx, stm);
        fz_drop_buffer(ctx, buf);
    }
    fz_catch(ctx) names << QStringLiteral("(unreadable)");
    fz_drop_context(ctx);
    return names;
}

struct PackedEdit
{
    const char *name;
    // The pages removed, from the last down; their annotations must go too.
    std::vector<int> removed;
};

class PackedWrite : public ::testing::TestWithParam<PackedEdit>
{};

} // namespace

// A file of object streams, as it is or with pages removed, is written
// packed: the removed pages' objects are left out as a collecting write
// leaves them, the pages kept read as they did with every annotation, and
// qpdf finds the objects where the table says (an object read from an
// object stream is of generation 0).
TEST_P(PackedWrite, KeepsWhatThePagesUseAndPassesQpdf)
{
    const PackedEdit &c = GetParam();
    PdfError error;
    const auto doc = SmartPDFDocument::fromData(packedFile(), &error);
    ASSERT_TRUE(doc) << error.message.toStdString();
    QStringList texts = expectedTexts();
    for (int index : c.removed) {
        ASSERT_TRUE(doc->removePage(index));
        texts.removeAt(index);
    }
    const auto bytes = doc->dataRepresentation(&error);
    ASSERT_TRUE(bytes) << error.message.toStdString();
    EXPECT_TRUE(bytes->contains("/ObjStm")) << "not packed";
    QStringList expectedNames;
    for (int i = 0; i < kPages; ++i)
        if (std::find(c.removed.begin(), c.removed.end(), i) == c.removed.end())
            for (int a = 0; a < 30; ++a)
                expectedNames << QStringLiteral("note-%1-%2").arg(i).arg(a);
    QStringList names = annotationNamesIn(*bytes);
    names.sort();
    expectedNames.sort();
    EXPECT_EQ(names, expectedNames);
    const auto again = SmartPDFDocument::fromData(*bytes, &error);
    ASSERT_TRUE(again) << error.message.toStdString();
    EXPECT_EQ(pageTexts(*again), texts);
    if (QStandardPaths::findExecutable(QStringLiteral("qpdf")).isEmpty())
        GTEST_SKIP() << "qpdf is not installed";
    QTemporaryDir dir;
    QFile written(dir.filePath(QStringLiteral("written.pdf")));
    ASSERT_TRUE(written.open(QIODevice::WriteOnly));
    written.write(*bytes);
    written.close();
    EXPECT_TRUE(pdftest::runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), written.fileName()}))
        << "qpdf finds the packed file broken";
}

INSTANTIATE_TEST_SUITE_P(SharedResources, PackedWrite,
                         ::testing::Values(PackedEdit{"as_it_is", {}}, PackedEdit{"first_page_removed", {0}},
                                           PackedEdit{"two_pages_removed", {7, 3}}),
                         [](const auto &info) { return std::string(info.param.name); });
