/*
 * Checks the way from a PDF or a picture to the invoice fields read from it. Words come either
 * from a PDF's text layer through FoundExtraction or from page images through qzVisionOCR; both
 * end up as SmartFoundPage items that JavascriptFeaturesAPI turns into named values. The first
 * tests look at the found content alone, the later ones run the whole way and compare the values
 * with expected ones. The two large recognition tests collect RecognitionJob entries, let
 * recogniseAll fill in their info on several threads, and score them with fieldsRight once those
 * threads have ended.
 */
#include "recognition/foundextraction.h"
#include "recognition/javascriptfeaturesapi.h"
#include "recognition/orvkit.h"
#include "recognition/qzvisionocr.h"

#include "common/testsupport.h"
#include "support/pdffixtures.h"

#include "pdf/smartpdfdocument.h"
#include "pdf/smartpdfpage.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <atomic>
#include <map>
#include <thread>

using namespace tavrel::recognition;

namespace {

// One of the sample invoices kept with the tests.
std::shared_ptr<tavrel::pdf::SmartPDFDocument> open(const char *name)
{
    // These samples come from dataPath, not fixturePath, so the tests that use open run without
    // the fixture check the larger ones start with.
    return tavrel::pdf::SmartPDFDocument::fromFile(testsupport::dataPath(QStringLiteral("invoices/") + QString::fromLatin1(name)));
}

} // namespace

TEST(FoundExtraction, WordsAndLinesOfATextPdf)
{
    const auto doc = open("doc-01.pdf");
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->pageCount(), 2);
    // The limit of 10 lies above the two pages of the sample, so nothing is cut here and the
    // result can serve as the reference for the limit of 0 below.
    const SmartFoundDocument all = FoundExtraction::extractFoundDocument(*doc, 10);
    EXPECT_EQ(all.source, QStringLiteral("pdf"));
    ASSERT_TRUE(all.author && all.creator && all.text);
    ASSERT_EQ(all.pages->size(), 2u);
    const SmartFoundPage &first = all.pages->front();
    EXPECT_NEAR(*first.size->h, 841.89, 0.01);
    ASSERT_FALSE(first.items->empty());
    for (const SmartFoundItem &item : *first.items) {
        EXPECT_FALSE(item.text->contains(QRegularExpression(QStringLiteral("\\s"))));
        // Boxes are measured in points from the top of the page, so on this page of 841.89 points
        // both edges have to lie between 0 and 842.
        const QRectF r = *item.box->rectValue();
        EXPECT_GE(r.top(), 0);
        EXPECT_LE(r.bottom(), 842);
        EXPECT_FALSE(item.cf || item.font);
    }
    // The page limit cuts pages, never the text.
    const SmartFoundDocument none = FoundExtraction::extractFoundDocument(*doc, 0);
    // A limit of 0 gives a list that is present but empty, which is not the same as no list.
    EXPECT_TRUE(none.pages && none.pages->empty());
    EXPECT_EQ(none.text, all.text);
    EXPECT_TRUE(all.text->contains(QStringLiteral("Rechnungsbetrag")));

    const SmartFoundDocument lines = FoundExtraction::extractFoundDocumentByLines(*doc);
    // The form by lines leaves the document's text unset and delivers pages only.
    EXPECT_FALSE(lines.text);
    ASSERT_EQ(lines.pages->size(), 2u);
    for (const SmartFoundItem &item : *lines.pages->front().items)
        EXPECT_EQ(*item.text, item.text->trimmed());
    // A line joins its words into one item, so a page with at least one line of several words has
    // fewer lines than words.
    EXPECT_LT(lines.pages->front().items->size(), first.items->size());
}

// A page's words are its runs of characters between ASCII white space
// (MuPDF gives every other space as a plain one): a next-line mark, a dash
// or a letter beyond ASCII stays inside its word.
TEST(FoundExtraction, WordsAreRunsBetweenAsciiWhiteSpace)
{
    struct Row
    {
        const char *name;
        // This is a piece of a content stream, not a bare string: the template below puts the font
        // and start position before it and " Tj ET" after it. That lets the last row show its
        // first string itself, move down 40 points and leave the second string to the closing Tj.
        QByteArray text; // in the font's encoding below
        QStringList words;
    };
    // The octal escapes are byte codes in the font's encoding: 205 is 133, which the font below
    // maps to U+0085 through its Differences, and 366, 337 and 227 are ö, ß and the long dash in
    // WinAnsi. The first row has two spaces before the amount, which must not produce an empty
    // word.
    const std::vector<Row> rows = {
        {"spaces", "(Total EUR  12,00)", {"Total", "EUR", "12,00"}},
        {"next line", "(a\\205b c)", {QStringLiteral("a\u0085b"), "c"}},
        {"dash and umlauts", "(Gr\\366\\337e\\227neu x)", {QStringLiteral("Gr\u00F6\u00DFe\u2014neu"), "x"}},
        {"two lines", "(erste Zeile) Tj 0 -40 Td (zweite)", {"erste", "Zeile", "zweite"}},
    };
    for (const Row &row : rows) {
        // The references such as "4 0 R" count the entries of this list from 1: catalog, page
        // tree, page, content stream, font. Moving or inserting an entry means renumbering them.
        const QByteArray pdf = pdftest::makePdfFromObjects({
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
            pdftest::stream("", "BT /F1 12 Tf 100 700 Td " + row.text + " Tj ET"),
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /BaseEncoding /WinAnsiEncoding"
            " /Differences [133 /uni0085] >> >>",
        });
        const auto doc = tavrel::pdf::SmartPDFDocument::fromData(pdf);
        ASSERT_TRUE(doc) << row.name;
        const SmartFoundPage found = FoundExtraction::extractFoundWords(*doc->smartPage(0));
        QStringList words;
        for (const SmartFoundItem &item : *found.items)
            words << *item.text;
        EXPECT_EQ(words, row.words) << row.name;
        // The same runs as the word expression finds in the page's text.
        QStringList matched;
        auto it = QRegularExpression(QStringLiteral("\\S+")).globalMatch(doc->smartPage(0)->text().text);
        while (it.hasNext())
            matched << it.next().captured();
        EXPECT_EQ(words, matched) << row.name;
    }
}

TEST(FoundExtraction, ImageOnlyPageHasNoItems)
{
    const auto doc = open("doc-03.pdf");
    ASSERT_TRUE(doc);
    // This sample has no text layer. Both forms must still give an item list, only an empty one,
    // so that callers can tell a page without text from a page without a list.
    const SmartFoundDocument found = FoundExtraction::extractFoundDocumentByLines(*doc);
    ASSERT_FALSE(found.pages->empty());
    EXPECT_TRUE(found.pages->front().items && found.pages->front().items->empty());
    EXPECT_TRUE(FoundExtraction::extractFoundWords(*doc->smartPage(0)).items->empty());
}

TEST(FoundExtraction, StoredPagesWinOnlyWithItems)
{
    const auto doc = open("doc-01.pdf");
    ASSERT_TRUE(doc);
    tavrel::pdf::TextLayer stored;
    stored.width = 100;
    stored.height = 200;
    stored.items = std::vector<tavrel::pdf::TextLayerItem>{tavrel::pdf::TextLayerItem{QStringLiteral("stored"), tavrel::pdf::TextLayerBox{1, 2, 3, 4}, 0.5}};
    // The stored layer replaces what the PDF itself holds: page one has many words, but only the
    // single item "stored" may come back.
    doc->smartPage(0)->setFoundPage(stored);
    tavrel::pdf::TextLayer empty;
    empty.items = std::vector<tavrel::pdf::TextLayerItem>{};
    // A stored layer with an empty item list must not hide the text of the page. The second page
    // therefore has to yield more than one item from the PDF's own text layer.
    doc->smartPage(1)->setFoundPage(empty);
    const SmartFoundDocument found = FoundExtraction::extractFoundDocumentPreferringStoredPages(*doc);
    ASSERT_EQ(found.pages->size(), 2u);
    ASSERT_EQ(found.pages->at(0).items->size(), 1u);
    EXPECT_EQ(found.pages->at(0).items->front().text, QStringLiteral("stored"));
    EXPECT_GT(found.pages->at(1).items->size(), 1u);
}

// The whole import path on every text PDF: our PDF layer, the found-content
// JSON, the feature script. Held at the level reached.
TEST(FoundExtraction, ImportAccuracyThroughThePdfLayer)
{
    TAVREL_SKIP_WITHOUT_FIXTURES(QStringLiteral("invoices/truth.json"));
    // One extractor serves all the documents, while each document gets a fresh
    // JavascriptFeaturesAPI, so no script state carries over from one to the next.
    const JavascriptFeaturesAPI::DocumentExtractor extractor = FoundExtraction::documentExtractor();
    QFile f(testsupport::fixturePath(QStringLiteral("invoices/truth.json")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    int total = 0, gross = 0, date = 0, iban = 0, vat = 0;
    for (const QJsonValue &v : QJsonDocument::fromJson(f.readAll()).array()) {
        const QJsonObject t = v.toObject();
        if (t.value(QStringLiteral("format")).toString() != QLatin1String("pdf-text"))
            continue;
        QFile pdfFile(testsupport::fixturePath(QStringLiteral("invoices/") + t.value(QStringLiteral("file")).toString()));
        ASSERT_TRUE(pdfFile.open(QIODevice::ReadOnly));
        JavascriptFeaturesAPI api;
        const auto info = api.parseFeaturesForImport(pdfFile.readAll(), nullptr, extractor);
        ASSERT_TRUE(info);
        ++total;
        const QJsonValue g = t.value(QStringLiteral("gross"));
        // Each comparison adds 0 or 1. A null gross in the truth is right only when the script
        // gives no gross at all; otherwise the amounts have to agree within half a cent.
        gross += g.isNull() ? !info->contains(QStringLiteral("gross"))
                            : std::abs(info->value(QStringLiteral("gross")).toDouble() - g.toString().toDouble()) < 0.005;
        date += dateFromDays(info->value(QStringLiteral("date")).toLongLong()) ==
                QDate::fromString(t.value(QStringLiteral("date")).toString(), Qt::ISODate);
        // A null in the truth and a value the script did not give both turn into an empty string,
        // so an absent IBAN or VAT id matches without a case of its own.
        iban += info->value(QStringLiteral("iban")).toString() == t.value(QStringLiteral("iban")).toString();
        vat += info->value(QStringLiteral("vatid")).toString() == t.value(QStringLiteral("vatId")).toString();
    }
    std::printf("through the PDF layer, of %d: gross %d, date %d, iban %d, vat id %d\n", total, gross, date, iban, vat);
    EXPECT_EQ(total, 15);
    EXPECT_GE(gross, 15);
    EXPECT_GE(date, 15);
    EXPECT_GE(iban, 15);
    EXPECT_GE(vat, 15);
}

// A scanned invoice the way the import reads it: page image, recognition,
// found content, feature script.
TEST(FoundExtraction, ScannedInvoiceThroughRecognition)
{
    const auto doc = open("doc-03.pdf");
    ASSERT_TRUE(doc);
    const QImage image = doc->smartPage(0)->renderImage(300);
    ASSERT_FALSE(image.isNull());
    // The page is handed over in the callback and kept here, because the return value of perform
    // only tells whether recognition worked.
    std::optional<SmartFoundPage> page;
    const OcrSettings settings = OcrSettings::fromUserDefaults();
    ASSERT_TRUE(qzVisionOCR::perform(image, [&](const auto &p, const auto &) { page = p; }, settings));
    ASSERT_TRUE(page && page->items && !page->items->empty());
    // Only source and pages are set. There is no running text for a scan, so the script has the
    // recognised items alone to work from.
    SmartFoundDocument found;
    found.source = QStringLiteral("pdf");
    found.pages = std::vector<SmartFoundPage>{*page};
    JavascriptFeaturesAPI api;
    const auto result = api.parseFeatures(found, nullptr);
    ASSERT_TRUE(result);
    // parseFeatures wraps the values in an "info" map, whereas parseFeaturesForImport, used above,
    // returns them directly.
    const QVariantMap info = result->value(QStringLiteral("info")).toMap();
    EXPECT_NEAR(info.value(QStringLiteral("gross")).toDouble(), 364.32, 0.005);
    EXPECT_EQ(dateFromDays(info.value(QStringLiteral("date")).toLongLong()), QDate(2025, 2, 19));
    EXPECT_EQ(info.value(QStringLiteral("iban")).toString(), QStringLiteral("DE47264839053442656050"));
}

namespace {

// A document as page images, and the values the feature script read from
// their recognised words.
struct RecognitionJob
{
    // The expected values travel with the job, so that scoring does not depend on the order in
    // which the threads finish.
    QJsonObject truth;
    std::vector<QImage> images;
    // Stays empty when the script gives no result for the document; the tests assert on it before
    // they score.
    std::optional<QVariantMap> info;
};

// Rendering, recognition (four documents at a time, one engine per thread)
// and the feature script, with the product's own language setting as the
// import reads it: the expected answer knows the language, the product not.
void recogniseAll(std::vector<RecognitionJob> &jobs)
{
    // The counter deals out the jobs: next++ gives each index to one worker, so each info is
    // written by a single thread and needs no lock. With 15 jobs the indexes 0 to 14 are worked
    // on, then the four workers draw 15 to 18 and stop. The vector must not change its size
    // meanwhile.
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w) {
        workers.emplace_back([&] {
            for (std::size_t i; (i = next++) < jobs.size();) {
                SmartFoundDocument found;
                found.source = QStringLiteral("pdf");
                found.pages = std::vector<SmartFoundPage>{};
                const OcrSettings settings = OcrSettings::fromUserDefaults();
                // The pages are added in image order, and the script sees them as one document. An
                // image for which recognition hands over no page is left out.
                for (const QImage &image : jobs[i].images)
                    qzVisionOCR::perform(image, [&](const auto &p, const auto &) { if (p) found.pages->push_back(*p); }, settings);
                // The script object is created inside the worker for each document and never
                // shared between threads.
                JavascriptFeaturesAPI api;
                const auto result = api.parseFeatures(found, nullptr);
                if (result)
                    jobs[i].info = result->value(QStringLiteral("info")).toMap();
            }
        });
    }
    // The join has to come before the return: the workers use next and jobs by reference, and the
    // callers read info right afterwards.
    for (auto &t : workers)
        t.join();
}

// Which of the fields the script read right, against the expected values
// (amounts as decimal text, the date in ISO form, null for what is absent).
std::map<std::string, bool> fieldsRight(const QVariantMap &info, const QJsonObject &t)
{
    // Takes the key of the script and that of the truth separately. A null in the truth demands
    // that the script gave no such key; otherwise half a cent is the tolerance, so 364.32 accepts
    // 364.324 but not 364.33.
    auto amount = [&](const char *key, const char *truthKey) {
        const QJsonValue want = t.value(QLatin1String(truthKey));
        return want.isNull() ? !info.contains(QLatin1String(key))
                             : std::abs(info.value(QLatin1String(key)).toDouble() - want.toString().toDouble()) < 0.005;
    };
    auto text = [&](const char *key, const char *truthKey) {
        const QJsonValue want = t.value(QLatin1String(truthKey));
        return want.isNull() ? !info.contains(QLatin1String(key)) : info.value(QLatin1String(key)).toString() == want.toString();
    };
    const QDate date = dateFromDays(info.value(QStringLiteral("date")).toLongLong());
    // The result is keyed by the names of the truth, which the floors in the tests use too. The
    // VAT id is the one field whose script key differs.
    return {{"gross", amount("gross", "gross")},         {"net", amount("net", "net")},    {"tax", amount("tax", "tax")},
            {"currency", text("currency", "currency")}, {"iban", text("iban", "iban")}, {"vatId", text("vatid", "vatId")},
            {"date", date == QDate::fromString(t.value(QStringLiteral("date")).toString(), Qt::ISODate)}};
}

// Prints each miss with what was read instead.
void reportMisses(const std::string &name, const QVariantMap &info, const std::map<std::string, bool> &fields)
{
    // Leads back from the field name to the script's key where the two differ; the other fields
    // are looked up under their own name.
    static const std::map<std::string, QString> keys{{"vatId", QStringLiteral("vatid")}};
    for (const auto &[field, ok] : fields) {
        if (ok)
            continue;
        const QString key = keys.count(field) ? keys.at(field) : QString::fromStdString(field);
        QString got = info.value(key).toString();
        // The script gives the date as a day count, which is turned into ISO form to be readable
        // beside the truth. An absent date is left blank instead of being converted.
        if (field == "date" && info.contains(key))
            got = dateFromDays(info.value(key).toLongLong()).toString(Qt::ISODate);
        std::printf("  miss %s %s: got %s\n", name.c_str(), field.c_str(), qPrintable(got));
    }
}

} // namespace

// Every scanned document and photo of the samples through rendering,
// recognition and the feature script, field by field. Held at the level
// reached; raise the floors when recognition or the script get better.
TEST(FoundExtraction, ScanAccuracyThroughRecognition)
{
    TAVREL_SKIP_WITHOUT_FIXTURES(QStringLiteral("invoices/truth.json"));
    QFile f(testsupport::fixturePath(QStringLiteral("invoices/truth.json")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    std::vector<RecognitionJob> jobs;
    for (const QJsonValue &v : QJsonDocument::fromJson(f.readAll()).array()) {
        const QJsonObject t = v.toObject();
        if (!t.value(QStringLiteral("scanned")).toBool())
            continue;
        const QString file = t.value(QStringLiteral("file")).toString();
        RecognitionJob job{t, {}, std::nullopt};
        // A PDF is rendered page by page, at most the first three, so one of five pages gives the
        // images of pages 0, 1 and 2. Other files are loaded as a single image.
        if (file.endsWith(QLatin1String(".pdf"))) {
            const auto doc = tavrel::pdf::SmartPDFDocument::fromFile(testsupport::fixturePath(QStringLiteral("invoices/") + file));
            ASSERT_TRUE(doc);
            for (int i = 0; i < std::min(doc->pageCount(), 3); ++i)
                job.images.push_back(doc->smartPage(i)->renderImage(300));
        } else {
            job.images.emplace_back(testsupport::fixturePath(QStringLiteral("invoices/") + file));
        }
        jobs.push_back(std::move(job));
    }
    // The floors below are absolute numbers out of 15, so the size of the set is checked first,
    // before the slow recognition starts.
    ASSERT_EQ(jobs.size(), 15u);
    recogniseAll(jobs);
    std::map<std::string, int> right;
    // Per format, the number of documents and the right ones per field.
    std::map<std::string, std::pair<int, std::map<std::string, int>>> perFormat;
    for (const RecognitionJob &job : jobs) {
        ASSERT_TRUE(job.info);
        const std::map<std::string, bool> fields = fieldsRight(*job.info, job.truth);
        reportMisses(job.truth.value(QStringLiteral("file")).toString().toStdString(), *job.info, fields);
        // Scans and phone photos are told apart in the figures.
        const std::string format = job.truth.value(QStringLiteral("format")).toString().toStdString();
        ++perFormat[format].first;
        for (const auto &[field, ok] : fields) {
            // Adding false still creates the entry, so a field that was never right is printed
            // with 0 and not left out.
            right[field] += ok;
            perFormat[format].second[field] += ok;
        }
    }
    for (const auto &[format, tally] : perFormat) {
        std::string figures = "  " + format + " of " + std::to_string(tally.first) + ":";
        for (const auto &[field, n] : tally.second)
            figures += " " + field + "=" + std::to_string(n);
        std::printf("%s\n", figures.c_str());
    }
    std::string line = "scans through recognition, of 15:";
    for (const auto &[field, n] : right)
        line += " " + field + "=" + std::to_string(n);
    std::printf("%s\n", line.c_str());
    // Net and tax may each be wrong on one of the 15 documents, the other fields on none.
    const std::map<std::string, int> floors{{"gross", 15}, {"net", 14}, {"tax", 14}, {"currency", 15},
                                            {"date", 15}, {"iban", 15}, {"vatId", 15}};
    for (const auto &[field, floor] : floors)
        EXPECT_GE(right[field], floor) << field;
}

// Phone photos of till receipts of our own (tests/data/extraction/photos,
// rendered by the generator there): tilted, rotated, blurred, noisy, shaded
// and low in contrast, in German and English, with euros, pounds, dollars
// and francs. Held at the level reached.
TEST(FoundExtraction, PhotoAccuracyThroughRecognition)
{
    QFile f(QStringLiteral(TAVREL_EXTRACTION_DATA_DIR "/photos/receipts.json"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    std::vector<RecognitionJob> jobs;
    for (const QJsonValue &v : QJsonDocument::fromJson(f.readAll()).object().value(QStringLiteral("receipts")).toArray()) {
        const QJsonObject r = v.toObject();
        QJsonObject want = r.value(QStringLiteral("want")).toObject();
        // The expected values of a receipt do not carry the photo's name, so it is added under
        // "file", the key from which the report of misses takes the name.
        want.insert(QStringLiteral("file"), r.value(QStringLiteral("photo")));
        const QImage photo(QStringLiteral(TAVREL_EXTRACTION_DATA_DIR "/photos/") + r.value(QStringLiteral("photo")).toString());
        ASSERT_FALSE(photo.isNull()) << r.value(QStringLiteral("photo")).toString().toStdString();
        // A receipt is one photo and therefore a document of one page.
        jobs.push_back(RecognitionJob{want, {photo}, std::nullopt});
    }
    ASSERT_FALSE(jobs.empty());
    recogniseAll(jobs);
    std::map<std::string, int> right;
    for (const RecognitionJob &job : jobs) {
        ASSERT_TRUE(job.info);
        const std::map<std::string, bool> fields = fieldsRight(*job.info, job.truth);
        reportMisses(job.truth.value(QStringLiteral("file")).toString().toStdString(), *job.info, fields);
        for (const auto &[field, ok] : fields)
            right[field] += ok;
    }
    std::string line = "receipt photos through recognition, of " + std::to_string(jobs.size()) + ":";
    for (const auto &[field, n] : right)
        line += " " + field + "=" + std::to_string(n);
    std::printf("%s\n", line.c_str());
    // Checked only after the figures are printed. When receipts are added, this count and the
    // floors below have to be raised together, or the new ones could fail unnoticed.
    ASSERT_EQ(jobs.size(), 14u);
    // Reached: every field right on all 14.
    const std::map<std::string, int> floors{{"gross", 14}, {"net", 14}, {"tax", 14}, {"currency", 14},
                                            {"date", 14}, {"iban", 14}, {"vatId", 14}};
    for (const auto &[field, floor] : floors)
        EXPECT_GE(right[field], floor) << field;
}
