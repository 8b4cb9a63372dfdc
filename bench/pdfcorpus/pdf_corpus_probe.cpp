// Reads one PDF the way the application does: opens it, renders and reads
// page 1, writes it and opens the written bytes again, then moves pages
// about and checks where they land. Prints one line of
// key=value fields for scripts/pdf-corpus.sh; a crash or hang shows in the
// exit status the script sees.
//
//   pdf_corpus_probe FILE [REFERENCE_TEXT]
//
// PDF_PROBE_NO_EDITS=1 leaves the page edits out; PDF_PROBE_KEEP_WRITTEN=PATH
// and PDF_PROBE_KEEP_MOVED=PATH keep the written file and the document all
// pages were moved into.
//
// Sizes: bytes= of the file, written= of its plain write, moved= of a new
// document that all its pages were moved into one at a time. same_look=
// and same_all= tell whether the written file shows page 1 and reads every
// page as the opened file did; moved_same= and alone_same= whether page 1
// reads and looks so once moved into that document and written, and once
// copied out and written alone.
//
// REFERENCE_TEXT is page 1's text as another reader extracted it; the line
// then tells how much of it page 1's text here matches, in order.

#include "pdf/smartpdfdocument.h"
#include "pdf/smartpdfpage.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <vector>

namespace {

QStringList words(const QString &text)
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    return text.split(space, Qt::SkipEmptyParts);
}

// 2 x longest common word sequence / (both lengths): 1 for the same words in
// the same order.
double similarity(const QStringList &a, const QStringList &b)
{
    if (a.isEmpty() && b.isEmpty())
        return 1;
    if (a.isEmpty() || b.isEmpty())
        return 0;
    std::vector<int> row(size_t(b.size()) + 1, 0);
    for (const QString &wa : a) {
        int diagonal = 0;
        for (qsizetype j = 0; j < b.size(); ++j) {
            const int above = row[size_t(j) + 1];
            row[size_t(j) + 1] = wa == b[j] ? diagonal + 1 : std::max(above, row[size_t(j)]);
            diagonal = above;
        }
    }
    return 2.0 * row.back() / double(a.size() + b.size());
}

// Whether two renderings of a page look alike: antialiasing may differ a
// little, a font drawn otherwise differs in many pixels.
bool sameLook(const QImage &a, const QImage &b)
{
    if (a.size() != b.size() || a.isNull())
        return false;
    const QImage x = a.convertToFormat(QImage::Format_RGB888);
    const QImage y = b.convertToFormat(QImage::Format_RGB888);
    qint64 differing = 0;
    for (int row = 0; row < x.height(); ++row) {
        const uchar *p = x.constScanLine(row);
        const uchar *q = y.constScanLine(row);
        for (int i = 0; i < x.width() * 3; i += 3)
            if (std::abs(p[i] - q[i]) > 48 || std::abs(p[i + 1] - q[i + 1]) > 48 || std::abs(p[i + 2] - q[i + 2]) > 48)
                ++differing;
    }
    return differing * 1000 <= qint64(x.width()) * x.height();
}

QStringList allText(const tavrel::pdf::SmartPDFDocument &doc)
{
    QStringList pages;
    for (const auto &page : doc.smartPages())
        pages << words(page->string()).join(QLatin1Char(' '));
    return pages;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE [REFERENCE_TEXT]\n", argv[0]);
        return 2;
    }
    QString line;
    const auto field = [&](const QString &key, const QString &value) {
        line += key + QLatin1Char('=') + value + QLatin1Char(' ');
    };
    const auto finish = [&] {
        std::printf("%s\n", line.trimmed().toUtf8().constData());
        std::fflush(stdout);
    };
    tavrel::pdf::PdfError error;
    const auto doc = tavrel::pdf::SmartPDFDocument::fromFile(QString::fromLocal8Bit(argv[1]), &error);
    if (!doc) {
        // A file whose page tree holds no readable page is refused on purpose.
        const bool noPage = error.message.contains(QLatin1String("no readable page"));
        field(QStringLiteral("open"), noPage ? QStringLiteral("refused:nopage")
                                             : QStringLiteral("refused:%1").arg(int(error.code)));
        std::fprintf(stderr, "%s\n", error.message.toUtf8().constData());
        finish();
        return 0;
    }
    field(QStringLiteral("open"), QStringLiteral("ok"));
    field(QStringLiteral("bytes"), QString::number(QFileInfo(QString::fromLocal8Bit(argv[1])).size()));
    field(QStringLiteral("pages"), QString::number(doc->pageCount()));
    field(QStringLiteral("unreadable"), QString::number(doc->unreadablePageCount()));
    const auto first = doc->smartPage(0);
    tavrel::pdf::SmartPDFPageError renderError = tavrel::pdf::SmartPDFPageError::none;
    const QImage image = first->renderImage(72, &renderError);
    field(QStringLiteral("render"), image.isNull() ? QStringLiteral("fail") : QStringLiteral("ok"));
    const QStringList text = words(first->string());
    field(QStringLiteral("words"), QString::number(text.size()));
    if (argc > 2) {
        QFile reference(QString::fromLocal8Bit(argv[2]));
        if (reference.open(QIODevice::ReadOnly))
            field(QStringLiteral("text"),
                  QString::number(similarity(text, words(QString::fromUtf8(reference.readAll()))), 'f', 3));
    }
    const int n = doc->pageCount();
    const auto firstPage = doc->smartPage(0);
    const auto lastPage = doc->smartPage(n - 1);
    const auto bytes = doc->dataRepresentation(&error);
    if (!bytes) {
        field(QStringLiteral("write"), QStringLiteral("fail"));
        std::fprintf(stderr, "%s\n", error.message.toUtf8().constData());
        finish();
        return 0;
    }
    field(QStringLiteral("write"), QStringLiteral("ok"));
    field(QStringLiteral("written"), QString::number(bytes->size()));
    if (const QString keep = qEnvironmentVariable("PDF_PROBE_KEEP_WRITTEN"); !keep.isEmpty()) {
        QFile out(keep);
        if (out.open(QIODevice::WriteOnly))
            out.write(*bytes);
    }
    std::shared_ptr<tavrel::pdf::SmartPDFDocument> again = tavrel::pdf::SmartPDFDocument::fromData(*bytes, &error);
    field(QStringLiteral("reopen"), again ? QStringLiteral("ok") : QStringLiteral("fail"));
    if (again) {
        field(QStringLiteral("reopen_pages"), QString::number(again->pageCount()));
        const QStringList back = words(again->smartPage(0)->string());
        field(QStringLiteral("same_text"), back == text ? QStringLiteral("yes") : QStringLiteral("no"));
        field(QStringLiteral("same_look"),
              sameLook(image, again->smartPage(0)->renderImage(72)) ? QStringLiteral("yes") : QStringLiteral("no"));
        field(QStringLiteral("same_all"), allText(*doc) == allText(*again) ? QStringLiteral("yes") : QStringLiteral("no"));
        if (back != text && qEnvironmentVariableIsSet("PDF_PROBE_SHOW_TEXT"))
            std::fprintf(stderr, "--- before\n%s\n--- after\n%s\n", qPrintable(text.join(QLatin1Char(' '))),
                         qPrintable(back.join(QLatin1Char(' '))));
    }
    // Page edits as the user makes them: the last page to the front, the
    // first page out into a document of its own and back. Each page must
    // keep its own text, in the list and in the written file (a debug build
    // checks the list against the page tree after every edit, too).
    if (n >= 2 && again && again->pageCount() == n && !qEnvironmentVariableIsSet("PDF_PROBE_NO_EDITS")) {
        // Damaged fonts read differently once rewritten: the texts to find
        // again are those of the written file.
        const QString firstText = again->smartPage(0)->string();
        const QString lastText = again->smartPage(n - 1)->string();
        const auto other = tavrel::pdf::SmartPDFDocument::create();
        QString edits = QStringLiteral("ok");
        if (!doc->exchangePages(0, n - 1, &error) || !other->insertPage(doc->smartPage(n - 1), 0, &error)
            || !doc->insertPage(other->smartPage(0), 1, &error))
            edits = QStringLiteral("fail");
        // The text is read back from the written file only: MuPDF reads an
        // edited document's objects slowly (it rebuilds its object table on
        // lookups once objects were added), which is no matter here.
        else if (doc->pageCount() != n || doc->smartPage(0) != lastPage || doc->smartPage(1) != firstPage)
            edits = QStringLiteral("wrong");
        else if (const auto edited = doc->dataRepresentation(&error)) {
            const auto back = tavrel::pdf::SmartPDFDocument::fromData(*edited, &error);
            if (!back || back->pageCount() != n || back->smartPage(0)->string() != lastText
                || back->smartPage(1)->string() != firstText)
                edits = QStringLiteral("wrong");
        } else {
            edits = QStringLiteral("fail");
        }
        field(QStringLiteral("edits"), edits);
    }
    // Page 1 of another reading, copied out and written alone.
    const auto samePage = [&](const tavrel::pdf::SmartPDFDocument &other) {
        const auto page = other.smartPage(0);
        return words(page->string()) == text && sameLook(image, page->renderImage(72));
    };
    if (const auto source = qEnvironmentVariableIsSet("PDF_PROBE_NO_EDITS")
                                ? nullptr
                                : tavrel::pdf::SmartPDFDocument::fromFile(QString::fromLocal8Bit(argv[1]), &error)) {
        const auto alone = source->smartPage(0)->dataRepresentation(&error);
        const auto single = alone ? tavrel::pdf::SmartPDFDocument::fromData(*alone) : nullptr;
        field(QStringLiteral("alone_same"),
              single && single->pageCount() == 1 ? (samePage(*single) ? QStringLiteral("yes") : QStringLiteral("no"))
                                                 : QStringLiteral("fail"));
    }
    // Every page moved, one at a time, into a new document: shared fonts and
    // images must come along once, not once per page.
    // The file is opened afresh for it, as the user merges a file.
    const auto fresh = qEnvironmentVariableIsSet("PDF_PROBE_NO_EDITS")
                           ? nullptr
                           : tavrel::pdf::SmartPDFDocument::fromFile(QString::fromLocal8Bit(argv[1]), &error);
    if (fresh) {
        const auto target = tavrel::pdf::SmartPDFDocument::create();
        bool moved = true;
        while (moved && fresh->pageCount() > 0)
            moved = target->insertPage(fresh->smartPage(0), target->pageCount(), &error);
        const auto written = moved ? target->dataRepresentation(&error) : std::nullopt;
        field(QStringLiteral("moved"), written ? QString::number(written->size()) : QStringLiteral("fail"));
        // The moved first page, written and read again, reads and looks as
        // it did in the opened file.
        const auto movedBack = written ? tavrel::pdf::SmartPDFDocument::fromData(*written) : nullptr;
        if (movedBack && movedBack->pageCount() > 0)
            field(QStringLiteral("moved_same"), samePage(*movedBack) ? QStringLiteral("yes") : QStringLiteral("no"));
        if (const QString keep = qEnvironmentVariable("PDF_PROBE_KEEP_MOVED"); written && !keep.isEmpty()) {
            QFile out(keep);
            if (out.open(QIODevice::WriteOnly))
                out.write(*written);
        }
    }
    finish();
    return 0;
}
