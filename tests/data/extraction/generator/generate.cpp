// Renders the extraction test data of this folder's parent from its JSON
// descriptions: every case of textpdf/cases.json as a real text PDF (Qt's PDF
// writer, fonts embedded, the text layer a PDF reader extracts), and every
// receipt of photos/receipts.json as the JPEG a phone camera would give
// (tilted, rotated, blurred, noisy, shaded, low in contrast), and every case
// of layouts/cases.json as a text PDF or as a 300 dpi scan of the same page.
//
//   extraction_fixtures <tests/data/extraction>
//
// The output is committed beside the descriptions; run this again only when
// they change, and keep only the files whose description changed: a PDF
// written again differs in its creation date. The same description gives
// the same photo, as its noise comes from a generator seeded per receipt.
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLinearGradient>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPen>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <QTransform>

#include <algorithm>
#include <cstdio>

namespace {

QJsonObject readJson(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

// A line is a text at the left margin or a list of [x, text] cells; lines
// stand 14 points apart unless the case sets its leading. A grid
// ({"line", "lines", "rowLines", "columns"}) rules boxes around the cells of
// those lines: a row of boxes every rowLines lines, a box edge at each column.
// Its rules are "rule" points thick (0.6 unless set); "shade" gives the grey
// (0 to 255, white unless set) of each line of a row of boxes, as forms shade
// their labels or their fields, from the left edge "shadeLeft" on (the
// grid's own unless set).
void drawLines(QPainter &painter, const QJsonArray &lines, const QJsonObject &grid = {}, double leading = 14.0)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(9);
    painter.setFont(font);
    const QJsonArray columns = grid.value(QStringLiteral("columns")).toArray();
    const int first = grid.value(QStringLiteral("line")).toInt();
    const int count = grid.value(QStringLiteral("lines")).toInt();
    const int rowLines = std::max(1, grid.value(QStringLiteral("rowLines")).toInt(1));
    const double top = 40.0 + leading * first - 2.0, bottom = top + leading * count;
    const QJsonArray shades = grid.value(QStringLiteral("shade")).toArray();
    for (int line = 0; columns.size() >= 2 && line < count; ++line) {
        const int shade = shades.at(line % rowLines).toInt(255);
        if (shade < 255)
            painter.fillRect(QRectF(QPointF(grid.value(QStringLiteral("shadeLeft")).toDouble(columns.first().toDouble()), top + leading * line),
                                    QPointF(columns.last().toDouble(), top + leading * (line + 1))),
                             QColor(shade, shade, shade));
    }
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const double baseline = 40.0 + leading * double(i) + 9.0;
        const QJsonArray cells = lines.at(i).isString() ? QJsonArray{QJsonArray{40, lines.at(i)}} : lines.at(i).toArray();
        for (const QJsonValue &cell : cells)
            painter.drawText(QPointF(cell.toArray().at(0).toDouble(), baseline), cell.toArray().at(1).toString());
    }
    if (columns.size() < 2)
        return;
    painter.save();
    painter.setPen(QPen(Qt::black, grid.value(QStringLiteral("rule")).toDouble(0.6)));
    for (int row = 0; row <= count; row += rowLines)
        painter.drawLine(QPointF(columns.first().toDouble(), top + leading * row), QPointF(columns.last().toDouble(), top + leading * row));
    for (const QJsonValue &x : columns)
        painter.drawLine(QPointF(x.toDouble(), top), QPointF(x.toDouble(), bottom));
    painter.restore();
}

bool renderTextPdf(const QJsonArray &lines, const QString &path, const QJsonObject &grid = {})
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(72); // one unit per point
    writer.setCreator(QStringLiteral("Tavrel extraction test data"));
    QPainter painter;
    if (!painter.begin(&writer))
        return false;
    drawLines(painter, lines, grid);
    return painter.end();
}

// The same page as a flatbed scanner gives it at 300 dpi: the sheet laid a
// little askew (angle in degrees), grey paper grain and a few specks of dust.
// The page ends below its last line, which keeps the file small; its width
// is the sheet's (595 points for A4, less for a till receipt).
QImage scanPage(const QJsonArray &lines, const QJsonObject &grid, const QJsonObject &look, quint32 seed)
{
    constexpr double dpi = 300.0, scale = dpi / 72.0;
    const double widthPt = look.value(QStringLiteral("width")).toDouble(595.0);
    const double leading = look.value(QStringLiteral("leading")).toDouble(14.0);
    const double heightPt = 40.0 + leading * double(lines.size()) + 40.0;
    QImage page(int(widthPt * scale), int(heightPt * scale), QImage::Format_Grayscale8);
    page.fill(255);
    {
        QPainter p(&page);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.translate(page.width() / 2.0, page.height() / 2.0);
        p.rotate(look.value(QStringLiteral("angle")).toDouble());
        p.translate(-page.width() / 2.0, -page.height() / 2.0);
        p.scale(scale, scale);
        drawLines(p, lines, grid, leading);
    }
    QRandomGenerator random(seed);
    const int noise = look.value(QStringLiteral("noise")).toInt();
    for (int y = 0; y < page.height(); ++y) {
        uchar *line = page.scanLine(y);
        for (int x = 0; x < page.width(); ++x) {
            const int grain = noise ? int(random.bounded(2 * noise + 1)) - noise : 0;
            line[x] = uchar(std::clamp(int(line[x]) - noise / 2 + grain, 0, 255));
        }
    }
    QPainter dust(&page);
    dust.setPen(Qt::NoPen);
    dust.setBrush(QColor(60, 60, 60));
    for (int k = 0; k < look.value(QStringLiteral("specks")).toInt(); ++k)
        dust.drawEllipse(QPointF(random.bounded(page.width()), random.bounded(page.height())), 1.5 + random.bounded(2.0),
                         1.5 + random.bounded(2.0));
    dust.end();
    page.setDotsPerMeterX(int(dpi / 0.0254 + 0.5));
    page.setDotsPerMeterY(int(dpi / 0.0254 + 0.5));
    return page;
}

// The receipt as printed: a narrow strip of paper, a condensed till font,
// amounts flush right.
QImage printReceipt(const QJsonArray &lines)
{
    constexpr int width = 900, lineHeight = 52, margin = 60;
    QImage paper(width, 2 * margin + lineHeight * int(lines.size()), QImage::Format_RGB32);
    paper.fill(QColor(246, 243, 235));
    QPainter p(&paper);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStretch(QFont::Condensed);
    font.setPixelSize(36);
    p.setFont(font);
    p.setPen(QColor(35, 35, 40));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QRect row(margin / 2, margin + lineHeight * int(i), width - margin, lineHeight);
        if (lines.at(i).isArray()) {
            p.drawText(row, Qt::AlignLeft | Qt::AlignVCenter, lines.at(i).toArray().at(0).toString());
            p.drawText(row, Qt::AlignRight | Qt::AlignVCenter, lines.at(i).toArray().at(1).toString());
        } else {
            p.drawText(row, Qt::AlignLeft | Qt::AlignVCenter, lines.at(i).toString());
        }
    }
    return paper;
}

// One pass of a box blur along rows (transpose for columns).
QImage boxBlurRows(const QImage &in, int radius)
{
    QImage out(in.size(), QImage::Format_RGB32);
    for (int y = 0; y < in.height(); ++y) {
        const auto *src = reinterpret_cast<const QRgb *>(in.constScanLine(y));
        auto *dst = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < in.width(); ++x) {
            int r = 0, g = 0, b = 0, n = 0;
            for (int k = std::max(0, x - radius); k <= std::min(in.width() - 1, x + radius); ++k, ++n) {
                r += qRed(src[k]);
                g += qGreen(src[k]);
                b += qBlue(src[k]);
            }
            dst[x] = qRgb(r / n, g / n, b / n);
        }
    }
    return out;
}

QImage blur(const QImage &in, int radius)
{
    if (radius <= 0)
        return in;
    const QTransform flip(0, 1, 1, 0, 0, 0);
    return boxBlurRows(boxBlurRows(in, radius).transformed(flip), radius).transformed(flip);
}

QImage photograph(const QImage &paper, const QJsonObject &look, quint32 seed)
{
    QRandomGenerator random(seed);
    const double tilt = look.value(QStringLiteral("tilt")).toDouble();
    const double angle = look.value(QStringLiteral("angle")).toDouble();
    const double contrast = look.value(QStringLiteral("contrast")).toDouble(1.0);
    const double shadow = look.value(QStringLiteral("shadow")).toDouble();
    const int noise = look.value(QStringLiteral("noise")).toInt();

    // The camera looks at the strip from below: the far end shrinks and the
    // sides converge.
    const double w = paper.width(), h = paper.height();
    const QPolygonF from{QPointF(0, 0), QPointF(w, 0), QPointF(w, h), QPointF(0, h)};
    const double inset = w * tilt;
    const QPolygonF to{QPointF(inset, 0), QPointF(w - inset, 0), QPointF(w, h), QPointF(0, h)};
    QTransform perspective;
    if (!QTransform::quadToQuad(from, to, perspective))
        return {};
    const QSize size(int(w * 1.35), int(h * 1.15));
    QImage photo(size, QImage::Format_RGB32);
    {
        QPainter p(&photo);
        QLinearGradient table(0, 0, size.width(), size.height());
        table.setColorAt(0, QColor(112, 94, 78));
        table.setColorAt(1, QColor(84, 70, 60));
        p.fillRect(photo.rect(), table);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setRenderHint(QPainter::Antialiasing);
        QTransform place;
        place.translate(size.width() / 2.0, size.height() / 2.0);
        place.rotate(angle);
        place.translate(-w / 2.0, -h / 2.0);
        p.setTransform(perspective * place);
        p.drawImage(0, 0, paper);
        // The phone's own shadow falls across one end of the receipt.
        p.resetTransform();
        p.setCompositionMode(QPainter::CompositionMode_Multiply);
        QLinearGradient dark(0, size.height() * 0.2, size.width() * 0.7, size.height());
        dark.setColorAt(0, QColor(255, 255, 255));
        const int depth = int(255 * (1 - shadow));
        dark.setColorAt(1, QColor(depth, depth, std::min(255, depth + 8)));
        p.fillRect(photo.rect(), dark);
        QRadialGradient glare(size.width() * 0.3, size.height() * 0.25, size.width() * 0.8);
        glare.setColorAt(0, QColor(255, 252, 240));
        glare.setColorAt(1, QColor(205, 200, 190));
        p.fillRect(photo.rect(), glare);
    }
    photo = blur(photo, look.value(QStringLiteral("blur")).toInt());
    // Contrast towards a murky middle, then sensor noise.
    for (int y = 0; y < photo.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(photo.scanLine(y));
        for (int x = 0; x < photo.width(); ++x) {
            const int grain = noise ? int(random.bounded(2 * noise + 1)) - noise : 0;
            auto channel = [&](int v) { return std::clamp(int(128 + (v - 128) * contrast) + grain, 0, 255); };
            line[x] = qRgb(channel(qRed(line[x])), channel(qGreen(line[x])), channel(qBlue(line[x])));
        }
    }
    // A camera writes no scan resolution; the JPEG says 72 dots per inch.
    photo.setDotsPerMeterX(2835);
    photo.setDotsPerMeterY(2835);
    return photo;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <tests/data/extraction>\n", argv[0]);
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    int written = 0;
    for (const QJsonValue &v : readJson(root + QStringLiteral("/textpdf/cases.json")).value(QStringLiteral("cases")).toArray()) {
        const QJsonObject c = v.toObject();
        const QString path = root + QStringLiteral("/textpdf/") + c.value(QStringLiteral("pdf")).toString();
        if (!renderTextPdf(c.value(QStringLiteral("lines")).toArray(), path)) {
            std::fprintf(stderr, "could not write %s\n", qPrintable(path));
            return 1;
        }
        ++written;
    }
    quint32 seed = 1;
    for (const QJsonValue &v : readJson(root + QStringLiteral("/photos/receipts.json")).value(QStringLiteral("receipts")).toArray()) {
        const QJsonObject r = v.toObject();
        const QString path = root + QStringLiteral("/photos/") + r.value(QStringLiteral("photo")).toString();
        const QImage photo = photograph(printReceipt(r.value(QStringLiteral("lines")).toArray()), r.value(QStringLiteral("look")).toObject(), seed++);
        if (photo.isNull() || !photo.save(path, "JPEG", r.value(QStringLiteral("look")).toObject().value(QStringLiteral("quality")).toInt(60))) {
            std::fprintf(stderr, "could not write %s\n", qPrintable(path));
            return 1;
        }
        ++written;
    }
    for (const QJsonValue &v : readJson(root + QStringLiteral("/layouts/cases.json")).value(QStringLiteral("cases")).toArray()) {
        const QJsonObject c = v.toObject();
        const QString file = c.value(QStringLiteral("file")).toString();
        const QString path = root + QStringLiteral("/layouts/") + file;
        const QJsonArray lines = c.value(QStringLiteral("lines")).toArray();
        const QJsonObject grid = c.value(QStringLiteral("grid")).toObject();
        bool ok = false;
        if (file.endsWith(QStringLiteral(".pdf"))) {
            ok = renderTextPdf(lines, path, grid);
        } else {
            const QJsonObject look = c.value(QStringLiteral("scan")).toObject();
            ok = scanPage(lines, grid, look, seed++).save(path, "JPEG", look.value(QStringLiteral("quality")).toInt(70));
        }
        if (!ok) {
            std::fprintf(stderr, "could not write %s\n", qPrintable(path));
            return 1;
        }
        ++written;
    }
    std::printf("%d files written\n", written);
    return written > 0 ? 0 : 1;
}
