/*
 * Builds PDF files as byte strings, from page specifications or from object bodies written out in
 * full. The other PDF builders end in makePdfFromObjects, which numbers the objects by their
 * position and works out the cross-reference table. References such as "5 0 R" inside the bodies
 * are plain text, so whoever adds, removes or moves an object must renumber them by hand. textPage
 * makes a specification for makePdf, and oneWordLayer builds a text layer without any PDF.
 */
#include "support/pdffixtures.h"

namespace pdftest {

namespace {

// Fixed notation, because PDF numbers have no exponent form; 12 becomes "12.00".
QByteArray num(double v)
{
    return QByteArray::number(v, 'f', 2);
}

} // namespace

QByteArray makePdf(const std::vector<PageSpec> &pages)
{
    std::vector<QByteArray> objects; // object i+1
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    // Holds the place of object 2, which the pages name as their parent; its body needs the kids,
    // known only after the loop.
    objects.push_back(QByteArray()); // pages, filled below
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    QByteArray kids;
    QByteArray inherited;
    for (const PageSpec &p : pages) {
        // PDF's y axis points up, so the rectangle's top(), its smaller y, is the lower edge of
        // the page: the default box gives [0.00 0.00 595.00 842.00].
        const QByteArray box = "[" + num(p.mediaBox.left()) + " " + num(p.mediaBox.top()) + " "
                               + num(p.mediaBox.right()) + " " + num(p.mediaBox.bottom()) + "]";
        // The page is pushed next and its content right after it, hence two past the current
        // count. With the three fixed objects in place, the first page is object 4 and its content
        // 5; the second pair is 6 and 7.
        const int contentNum = int(objects.size()) + 2;
        QByteArray page = "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 3 0 R >> >> /Contents "
                          + QByteArray::number(contentNum) + " 0 R";
        // The tree node carries a single box and rotation: if several pages ask for inheritance,
        // the last one's values serve them all. Pages with their own entries override the node's.
        if (p.inheritedBoxes)
            inherited = " /MediaBox " + box + " /Rotate " + QByteArray::number(p.rotate);
        else
            page += " /MediaBox " + box + " /Rotate " + QByteArray::number(p.rotate);
        page += " >>";
        objects.push_back(page);
        // The page has just been added, so the size is its object number.
        kids += QByteArray::number(objects.size()) + " 0 R ";
        objects.push_back("<< /Length " + QByteArray::number(p.content.size()) + " >>\nstream\n" + p.content
                          + "\nendstream");
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages.size()) + inherited + " >>";
    return makePdfFromObjects(objects);
}

// /Length counts the data alone; the line break before endstream is not part of it.
QByteArray stream(const QByteArray &dictEntries, const QByteArray &data)
{
    return "<< " + dictEntries + " /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data
           + "\nendstream";
}

QByteArray makePdfFromObjects(const std::vector<QByteArray> &objects)
{
    // The comment line of bytes above 127 tells tools that the file is binary. The two lines take
    // 15 bytes, so object 1 starts at offset 15.
    QByteArray out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    std::vector<qsizetype> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, since the table must point at the first byte of "N
        // 0 obj".
        offsets.push_back(out.size());
        out += QByteArray::number(qulonglong(i + 1)) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    // Entry 0 is the head of the free list, so the table and /Size count one more than the objects
    // given.
    out += "xref\n0 " + QByteArray::number(qulonglong(objects.size() + 1)) + "\n0000000000 65535 f \n";
    // Each entry must be exactly 20 bytes, which is why the offset is padded to ten digits and a
    // space stands before the line break: 15 becomes "0000000015 00000 n".
    for (qsizetype off : offsets)
        out += QByteArray::number(off).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(qulonglong(objects.size() + 1)) + " /Root 1 0 R >>\nstartxref\n"
           + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

// The text goes between the parentheses as it is, so a backslash or an unbalanced parenthesis must
// arrive already escaped. Box and rotation keep their defaults.
PageSpec textPage(const QByteArray &text, double x, double y, double size)
{
    PageSpec p;
    p.content = "BT /F1 " + num(size) + " Tf " + num(x) + " " + num(y) + " Td (" + text + ") Tj ET";
    return p;
}

QByteArray patternFillsPdf()
{
    // The order of painting matters: the two rectangles set with rg come before the text that lies
    // on them, so their colour should show through the gaps of the tiles. P2 is an uncoloured
    // pattern, so the colour stands before its name in scn, through the /CsP colour space.
    const QByteArray content = "0 0 0 rg BT /F1 20 Tf 50 780 Td (Invoice with pattern fills) Tj ET\n"
                               "/Pattern cs /P1 scn 50 600 200 150 re f\n"
                               "/CsP cs 0 0.6 0 /P2 scn 300 600 200 150 re f\n"
                               "/Pattern cs /P3 scn 50 420 200 150 re f\n"
                               "/Pattern cs /P4 scn 300 420 200 150 re f\n"
                               "BT /F1 72 Tf /Pattern cs /P1 scn 50 300 Td (Total) Tj ET\n"
                               "1 0.9 0.6 rg 40 190 330 80 re f\n"
                               "BT /F1 72 Tf /CsP cs 0.8 0 0 /P2 scn 50 200 Td (42,00) Tj ET\n"
                               "0.9 0.95 1 rg 290 290 220 80 re f\n"
                               "BT /F1 72 Tf /Pattern cs /P3 scn 300 300 Td (EUR) Tj ET\n";
    // P1 to P4 are objects 6 to 9. P1 paints two of the four quarters of its cell, P2 one quarter,
    // and P3 half of a cell turned by 45 degrees. P4 is a shading whose axis the matrix moves to x
    // = 150 to 450; its rectangle reaches 500, so /Extend colours the last 50 points.
    return makePdfFromObjects({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >>"
        " /Pattern << /P1 6 0 R /P2 7 0 R /P3 8 0 R /P4 9 0 R >> /ColorSpace << /CsP [/Pattern /DeviceRGB] >> >> >>",
        stream("", content),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >>",
        stream("/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10"
               " /Resources << >>",
               "1 0 0 rg 0 0 5 5 re f 0 0 1 rg 5 5 5 5 re f"),
        stream("/Type /Pattern /PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 8 8] /XStep 8 /YStep 8"
               " /Resources << >>",
               "0 0 4 4 re f"),
        stream("/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 2 /BBox [0 0 4 8] /XStep 4 /YStep 8"
               " /Matrix [0.7 0.7 -0.7 0.7 0 0] /Resources << >>",
               "0 0 0 rg 0 0 2 8 re f"),
        "<< /Type /Pattern /PatternType 2 /Matrix [1 0 0 1 150 0] /Shading << /ShadingType 2 /ColorSpace /DeviceRGB"
        " /Coords [0 0 300 0] /Function << /FunctionType 2 /Domain [0 1] /C0 [1 1 0] /C1 [0 0.5 1] /N 1 >>"
        " /Extend [true true] >> >>",
    });
}

// Code 97 is "a", drawn by the glyph /box. At size 200 its 1000 units become 200 points, and its
// clip from 100 to 900 units leaves a square of 160 points. The d0 operator lets the glyph set its
// own colours, and the pattern is found in the font's resources, not the page's.
QByteArray type3PatternGlyphsPdf()
{
    const QByteArray content = "1 0.9 0.6 rg 40 500 500 250 re f\n"
                               "BT /T3 200 Tf 60 560 Td (aa) Tj ET\n";
    return makePdfFromObjects({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /Font << /T3 5 0 R >> >> >>",
        stream("", content),
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0]"
        " /FirstChar 97 /LastChar 97 /Widths [1000] /Encoding << /Type /Encoding /Differences [97 /box] >>"
        " /CharProcs << /box 6 0 R >> /Resources << /Pattern << /P1 7 0 R >> >> >>",
        stream("", "1000 0 d0 100 100 800 800 re W n /Pattern cs /P1 scn 0 0 1000 1000 re f"),
        stream("/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 100 100] /XStep 100 /YStep 100"
               " /Resources << >>",
               "1 0 0 rg 0 0 50 50 re f 0 0 1 rg 50 50 50 50 re f"),
    });
}

// The box is stored as given and is not checked against the width and height.
tavrel::pdf::TextLayer oneWordLayer(double width, double height, const QString &text, tavrel::pdf::TextLayerBox box)
{
    tavrel::pdf::TextLayer layer;
    layer.width = width;
    layer.height = height;
    tavrel::pdf::TextLayerItem item;
    item.text = text;
    item.box = box;
    layer.items = std::vector<tavrel::pdf::TextLayerItem>{item};
    return layer;
}

} // namespace pdftest
