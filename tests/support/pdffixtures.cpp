#include "support/pdffixtures.h"

namespace pdftest {

namespace {

QByteArray num(double v)
{
    return QByteArray::number(v, 'f', 2);
}

} // namespace

QByteArray makePdf(const std::vector<PageSpec> &pages)
{
    std::vector<QByteArray> objects; // object i+1
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    objects.push_back(QByteArray()); // pages, filled below
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    QByteArray kids;
    QByteArray inherited;
    for (const PageSpec &p : pages) {
        const QByteArray box = "[" + num(p.mediaBox.left()) + " " + num(p.mediaBox.top()) + " "
                               + num(p.mediaBox.right()) + " " + num(p.mediaBox.bottom()) + "]";
        const int contentNum = int(objects.size()) + 2;
        QByteArray page = "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 3 0 R >> >> /Contents "
                          + QByteArray::number(contentNum) + " 0 R";
        if (p.inheritedBoxes)
            inherited = " /MediaBox " + box + " /Rotate " + QByteArray::number(p.rotate);
        else
            page += " /MediaBox " + box + " /Rotate " + QByteArray::number(p.rotate);
        page += " >>";
        objects.push_back(page);
        kids += QByteArray::number(objects.size()) + " 0 R ";
        objects.push_back("<< /Length " + QByteArray::number(p.content.size()) + " >>\nstream\n" + p.content
                          + "\nendstream");
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages.size()) + inherited + " >>";
    return makePdfFromObjects(objects);
}

QByteArray stream(const QByteArray &dictEntries, const QByteArray &data)
{
    return "<< " + dictEntries + " /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data
           + "\nendstream";
}

QByteArray makePdfFromObjects(const std::vector<QByteArray> &objects)
{
    QByteArray out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    std::vector<qsizetype> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(out.size());
        out += QByteArray::number(qulonglong(i + 1)) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(qulonglong(objects.size() + 1)) + "\n0000000000 65535 f \n";
    for (qsizetype off : offsets)
        out += QByteArray::number(off).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(qulonglong(objects.size() + 1)) + " /Root 1 0 R >>\nstartxref\n"
           + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

PageSpec textPage(const QByteArray &text, double x, double y, double size)
{
    PageSpec p;
    p.content = "BT /F1 " + num(size) + " Tf " + num(x) + " " + num(y) + " Td (" + text + ") Tj ET";
    return p;
}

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
