// The feature script over text-PDF pages of every layout and wording class it
// has to read (labels above values, written dates, credit-note and net
// labels, VAT tables, currencies, letters): from the found-content form the
// PDF layer gives, and from each case rendered as a real PDF read through the
// PDF layer. Each class holds several documents so that a rule reads the
// class, not one sample.
#include "recognition/foundextraction.h"
#include "recognition/javascriptfeaturesapi.h"
#include "recognition/orvkit.h"

#include "scriptfixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <map>
#include <optional>

using namespace tavrel::recognition;

namespace {

QJsonArray cases()
{
    QFile f(QStringLiteral(TAVREL_EXTRACTION_DATA_DIR "/textpdf/cases.json"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return QJsonDocument::fromJson(f.readAll()).object().value(QStringLiteral("cases")).toArray();
}

// Words at the cell's x, 14 points per line, as a text layer places them.
SmartFoundDocument documentOf(const QJsonArray &lines)
{
    SmartFoundPage page;
    page.size = SmartFoundSize(QSizeF(595, 842));
    page.items = std::vector<SmartFoundItem>{};
    QStringList text;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QJsonArray cells = lines.at(i).isString() ? QJsonArray{QJsonArray{40, lines.at(i)}} : lines.at(i).toArray();
        QStringList lineText;
        for (const QJsonValue &cell : cells) {
            double x = cell.toArray().at(0).toDouble();
            const QString words = cell.toArray().at(1).toString();
            lineText << words;
            for (const QString &word : words.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                SmartFoundBox box;
                box.x = x;
                box.y = 40.0 + 14.0 * double(i);
                box.w = word.size() * 5.0;
                box.h = 10;
                page.items->push_back(SmartFoundItem(word, box));
                x += word.size() * 5.0 + 4;
            }
        }
        text << lineText.join(QStringLiteral("   "));
    }
    return test::pdfDocument({page}, text.join(QLatin1Char('\n')));
}

const char *const kFields[] = {"date", "gross", "net", "tax", "currency"};

// Right and checked values per class and per field; a case's values are
// nothing when the script refused the document.
struct Tally
{
    std::map<std::string, std::pair<int, int>> perClass, perField;

    void check(const QJsonObject &c, const std::optional<QVariantMap> &info)
    {
        const std::string label = (c.value(QStringLiteral("class")).toString() + QStringLiteral(" / ") +
                                   c.value(QStringLiteral("name")).toString()).toStdString();
        EXPECT_TRUE(info) << label;
        const QJsonObject want = c.value(QStringLiteral("want")).toObject();
        auto &tally = perClass[c.value(QStringLiteral("class")).toString().toStdString()];
        for (const char *field : kFields) {
            const QString key = QString::fromLatin1(field);
            const QVariant got = info ? info->value(key) : QVariant();
            const QJsonValue expected = want.value(key);
            bool same;
            if (expected.isUndefined())
                same = info && !got.isValid();
            else if (key == QLatin1String("date"))
                same = got.isValid() && dateFromDays(got.toLongLong()) == QDate::fromString(expected.toString(), Qt::ISODate);
            else if (expected.isDouble())
                same = got.isValid() && std::abs(got.toDouble() - expected.toDouble()) < 0.005;
            else
                same = got.toString() == expected.toString();
            for (auto *t : {&tally, &perField[field]}) {
                ++t->second;
                t->first += same;
            }
            EXPECT_TRUE(same) << label << ": " << field << " got " << got.toString().toStdString();
        }
    }

    void report(const char *what) const
    {
        for (const auto &[name, tally] : perClass)
            std::printf("%s class %s: %d of %d values\n", what, name.c_str(), tally.first, tally.second);
        std::string line = std::string(what) + " per field:";
        for (const auto &[name, tally] : perField)
            line += " " + name + "=" + std::to_string(tally.first) + "/" + std::to_string(tally.second);
        std::printf("%s\n", line.c_str());
    }
};

} // namespace

TEST(FeatureClasses, EveryClassOfTextPdfIsRead)
{
    const QJsonArray all = cases();
    ASSERT_FALSE(all.isEmpty());
    JavascriptFeaturesAPI api;
    Tally tally;
    for (const QJsonValue &v : all) {
        const QJsonObject c = v.toObject();
        const auto result = api.parseFeatures(documentOf(c.value(QStringLiteral("lines")).toArray()), nullptr);
        tally.check(c, result ? std::optional(result->value(QStringLiteral("info")).toMap()) : std::nullopt);
    }
    tally.report("text PDF");
}

// The same cases as the PDFs the generator beside them renders, opened and
// read by our PDF layer the way an import reads a file.
TEST(FeatureClasses, RenderedPdfsThroughThePdfLayer)
{
    const QJsonArray all = cases();
    ASSERT_FALSE(all.isEmpty());
    const JavascriptFeaturesAPI::DocumentExtractor extractor = FoundExtraction::documentExtractor();
    Tally tally;
    for (const QJsonValue &v : all) {
        const QJsonObject c = v.toObject();
        QFile pdf(QStringLiteral(TAVREL_EXTRACTION_DATA_DIR "/textpdf/") + c.value(QStringLiteral("pdf")).toString());
        ASSERT_TRUE(pdf.open(QIODevice::ReadOnly)) << pdf.fileName().toStdString();
        JavascriptFeaturesAPI api;
        tally.check(c, api.parseFeaturesForImport(pdf.readAll(), nullptr, extractor));
    }
    tally.report("rendered text PDF");
}
