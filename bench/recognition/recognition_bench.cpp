// Text recognition through our layer against the tesseract command on the
// same 300-dpi page images, and feature extraction of one document through
// the script engine. Run: bench_recognition (needs poppler's pdftoppm and
// pdftotext, and Debian's tesseract-ocr).
#include "recognition/javascriptfeaturesapi.h"
#include "recognition/qzvisionocr.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>

namespace {

using namespace recognition;

QString fixture(const char *name)
{
    return QStringLiteral(TAVREL_FIXTURES_DIR "/invoices/") + QString::fromLatin1(name);
}

// First pages of scanned invoices rendered at 300 dpi, made once per run.
const QStringList &pageImages()
{
    static QTemporaryDir dir;
    static const QStringList images = [] {
        QStringList out;
        for (const char *doc : {"doc-03.pdf", "doc-13.pdf", "doc-20.pdf"}) {
            const QString prefix = dir.path() + QLatin1Char('/') + QString::fromLatin1(doc).section(QLatin1Char('.'), 0, 0);
            QProcess::execute(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-f"), QStringLiteral("1"),
                                                           QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-png"),
                                                           QStringLiteral("-singlefile"), fixture(doc), prefix});
            if (QFile::exists(prefix + QStringLiteral(".png")))
                out << prefix + QStringLiteral(".png");
        }
        return out;
    }();
    return images;
}

int wordCount(const QString &text)
{
    return int(text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts).size());
}

void BM_Ocr_OurLayer(benchmark::State &state)
{
    const QStringList &images = pageImages();
    if (images.isEmpty()) {
        state.SkipWithError("pdftoppm missing");
        return;
    }
    const QImage image(images.at(int(state.range(0))));
    OcrSettings settings;
    int words = 0;
    for (auto _ : state) {
        qzVisionOCR::perform(image, [&](const std::optional<SmartFoundPage> &p, const std::optional<OcrError> &) {
            words = p && p->items ? int(p->items->size()) : 0;
        }, settings);
    }
    state.counters["words"] = words;
}

void BM_Ocr_TesseractCommand(benchmark::State &state)
{
    const QStringList &images = pageImages();
    if (images.isEmpty()) {
        state.SkipWithError("pdftoppm missing");
        return;
    }
    const QString image = images.at(int(state.range(0)));
    int words = 0;
    for (auto _ : state) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("tesseract"), {image, QStringLiteral("stdout"), QStringLiteral("-l"), QStringLiteral("eng"),
                                              QStringLiteral("--oem"), QStringLiteral("1")});
        p.waitForFinished(120000);
        words = wordCount(QString::fromUtf8(p.readAllStandardOutput()));
    }
    state.counters["words"] = words;
}

SmartFoundDocument featureDocument()
{
    QProcess bbox;
    bbox.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), fixture("doc-01.pdf"), QStringLiteral("-")});
    bbox.waitForFinished(30000);
    SmartFoundDocument doc;
    doc.author = QString();
    doc.creator = QString();
    doc.source = QStringLiteral("pdf");
    doc.pages = std::vector<SmartFoundPage>{};
    QString text;
    QXmlStreamReader xml(bbox.readAllStandardOutput());
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const auto a = xml.attributes();
        if (xml.name() == QLatin1String("page")) {
            SmartFoundPage page;
            page.size = SmartFoundSize(QSizeF(a.value(QLatin1String("width")).toDouble(), a.value(QLatin1String("height")).toDouble()));
            page.items = std::vector<SmartFoundItem>{};
            doc.pages->push_back(page);
        } else if (xml.name() == QLatin1String("word") && !doc.pages->empty()) {
            SmartFoundBox box;
            box.x = a.value(QLatin1String("xMin")).toDouble();
            box.y = a.value(QLatin1String("yMin")).toDouble();
            box.w = a.value(QLatin1String("xMax")).toDouble() - *box.x;
            box.h = a.value(QLatin1String("yMax")).toDouble() - *box.y;
            const QString word = xml.readElementText();
            text += word + QLatin1Char(' ');
            doc.pages->back().items->push_back(SmartFoundItem(word, box));
        }
    }
    doc.text = text;
    return doc;
}

// As callers use it: a fresh interface object (context and script
// evaluation) per document.
void BM_FeatureExtraction_NewContext(benchmark::State &state)
{
    const SmartFoundDocument doc = featureDocument();
    for (auto _ : state) {
        JavascriptFeaturesAPI api;
        benchmark::DoNotOptimize(api.parseFeatures(doc, nullptr));
    }
}

void BM_FeatureExtraction_CallOnly(benchmark::State &state)
{
    const SmartFoundDocument doc = featureDocument();
    JavascriptFeaturesAPI api;
    for (auto _ : state)
        benchmark::DoNotOptimize(api.parseFeatures(doc, nullptr));
}

// The hand-off's native half alone: the document as the JSON text the
// script reads, against the stored form it used to go through.
void BM_FeatureDocumentEncode_StoredForm(benchmark::State &state)
{
    const SmartFoundDocument doc = featureDocument();
    for (auto _ : state)
        benchmark::DoNotOptimize(QString::fromUtf8(doc.toData(false).value_or(QByteArray())));
}

void BM_FeatureDocumentEncode_ScriptText(benchmark::State &state)
{
    const SmartFoundDocument doc = featureDocument();
    // A figure for a text that reads differently would be no figure.
    const auto text = doc.toScriptText();
    if (!text || QJsonDocument::fromJson(text->toUtf8()) != QJsonDocument::fromJson(*doc.toData(false))) {
        state.SkipWithError("script text differs from the stored form");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(doc.toScriptText());
}

} // namespace

BENCHMARK(BM_Ocr_OurLayer)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Ocr_TesseractCommand)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_FeatureExtraction_NewContext)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FeatureExtraction_CallOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FeatureDocumentEncode_StoredForm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FeatureDocumentEncode_ScriptText)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
