// Our compact writer against Qt's compact QJsonDocument output on the same
// change lines, side by side in one run, after checking that both read back
// as the same lines.
#include "foundation/qzid.h"
#include "foundation/qzjson.h"

#include "../support/benchmain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <vector>

using namespace tavrel::foundation;

namespace {

constexpr int kLines = 200000;

struct Corpus
{
    std::vector<QzJSONValue> ours;
    std::vector<QJsonObject> qt;
};

// Shaped like sync change lines: record uid, kind, time stamp, texts, amounts,
// flags and a nested tags object keyed by tag uids.
const Corpus &corpus()
{
    static const Corpus c = [] {
        Corpus out;
        out.ours.reserve(kLines);
        out.qt.reserve(kLines);
        std::vector<QString> tagIds;
        for (int i = 0; i < 8; ++i)
            tagIds.push_back(qzNewId());
        for (int i = 0; i < kLines; ++i) {
            const QString uid = qzNewId();
            const QString title = QStringLiteral("Rechnung Nr. %1 – Bürobedarf \"Müller\"").arg(i);
            const std::int64_t cents = 1999 + i % 10000;
            const Decimal amount(cents, -2);
            QzJSONValue::Object tags;
            QJsonObject qtTags;
            for (int t = 0; t < 1 + i % 3; ++t) {
                tags.emplace(tagIds[std::size_t((i + t) % 8)], true);
                qtTags.insert(tagIds[std::size_t((i + t) % 8)], true);
            }
            QzJSONValue::Object line{
                {QStringLiteral("_id"), uid},
                {QStringLiteral("_t"), QStringLiteral("Document")},
                {QStringLiteral("_ts"), std::int64_t(1700000000000LL + i)},
                {QStringLiteral("title"), title},
                {QStringLiteral("amount"), amount},
                {QStringLiteral("paid"), i % 2 == 0},
                {QStringLiteral("pages"), 1 + i % 5},
                {QStringLiteral("contact"), QStringLiteral("00000000000000000000000001")},
                {QStringLiteral("vat"), 0.19},
                {QStringLiteral("tags"), std::move(tags)},
            };
            QJsonObject qtLine{
                {QStringLiteral("_id"), uid},
                {QStringLiteral("_t"), QStringLiteral("Document")},
                {QStringLiteral("_ts"), qint64(1700000000000LL + i)},
                {QStringLiteral("title"), title},
                {QStringLiteral("amount"), amount.toDouble()},
                {QStringLiteral("paid"), i % 2 == 0},
                {QStringLiteral("pages"), 1 + i % 5},
                {QStringLiteral("contact"), QStringLiteral("00000000000000000000000001")},
                {QStringLiteral("vat"), 0.19},
                {QStringLiteral("tags"), qtTags},
            };
            out.ours.emplace_back(std::move(line));
            out.qt.push_back(std::move(qtLine));
        }
        return out;
    }();
    return c;
}

// Both writers must give text that reads back as the same lines, or the two
// figures time different work. A sample of the corpus is read back before
// the timing; inside it an empty line counts as a failure.
bool sameLines(benchmark::State &state, const Corpus &c)
{
    for (std::size_t i = 0; i < c.ours.size(); i += 97) {
        const QJsonDocument ours = QJsonDocument::fromJson(qzJSONStringifyUtf8(c.ours[i]));
        const QJsonDocument qt = QJsonDocument::fromJson(QJsonDocument(c.qt[i]).toJson(QJsonDocument::Compact));
        if (!ours.isObject() || !qt.isObject() || ours.object() != qt.object()) {
            state.SkipWithError(QStringLiteral("line %1 reads back differently").arg(i).toUtf8().constData());
            return false;
        }
    }
    return true;
}

void BM_QzJSONStringify(benchmark::State &state)
{
    const Corpus &c = corpus();
    if (!sameLines(state, c))
        return;
    std::size_t bytes = 0;
    for (auto _ : state) {
        for (const QzJSONValue &line : c.ours) {
            const QByteArray text = qzJSONStringifyUtf8(line);
            bytes += std::size_t(text.size());
            benchmark::DoNotOptimize(text.constData());
        }
    }
    if (bytes == 0)
        state.SkipWithError("no text written");
    state.SetItemsProcessed(std::int64_t(state.iterations()) * kLines);
    state.SetBytesProcessed(std::int64_t(bytes));
}
BENCHMARK(BM_QzJSONStringify)->Unit(benchmark::kMillisecond);

void BM_QJsonDocumentCompact(benchmark::State &state)
{
    const Corpus &c = corpus();
    if (!sameLines(state, c))
        return;
    std::size_t bytes = 0;
    for (auto _ : state) {
        for (const QJsonObject &line : c.qt) {
            const QByteArray text = QJsonDocument(line).toJson(QJsonDocument::Compact);
            bytes += std::size_t(text.size());
            benchmark::DoNotOptimize(text.constData());
        }
    }
    if (bytes == 0)
        state.SkipWithError("no text written");
    state.SetItemsProcessed(std::int64_t(state.iterations()) * kLines);
    state.SetBytesProcessed(std::int64_t(bytes));
}
BENCHMARK(BM_QJsonDocumentCompact)->Unit(benchmark::kMillisecond);

} // namespace

TAVREL_BENCHMARK_MAIN()
