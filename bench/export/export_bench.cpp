// The export's writers on 10,000 documents' rows, side by side with the
// same output written without them: the workbook against the same cells
// handed to libxlsxwriter directly, the CSV text against the same text
// built by a plain loop. Both sides write identical content (checked once).
// The third pair is the main thread's share of an export: reading 10,000
// documents' rows and JSON forms from the record store, in one go and in
// the steps of 50 the export command takes between turns of the event loop
// (the longest stretch the window waits).
// The fourth is the memory an export of 10,000 documents' files needs: the
// peak resident growth of the export run copying them into a folder (and
// into a ZIP archive) beside plain code copying the same files one by one;
// both should stay near the largest file, far below the sum of all.
// Run a Release build: bench_export --benchmark_filter=.
#include "../support/benchmain.h"
#include "../support/residentmemory.h"

#include "export/csvexport.h"
#include "export/exportrun.h"
#include "export/gatherlookup.h"
#include "export/exporttable.h"
#include "export/xlsxexport.h"
#include "export/columnconfig.h"
#include "export/jsonexport.h"
#include "export/kvexport.h"
#include "model/context/managedobjectcontext.h"
#include "model/records/contactschema.h"
#include "model/records/displaytext.h"
#include "model/records/documentcontacts.h"
#include "model/records/documentschema.h"
#include "model/records/documenttaxdetails.h"
#include "model/records/documentvalues.h"
#include "model/records/recordextensions.h"
#include "model/store/qzcoredatamanager.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <atomic>

#include <xlsxwriter.h>

using namespace tavrel::exports;
using tavrel::foundation::Decimal;

namespace {

const ExportTable &table()
{
    static const ExportTable t = [] {
        ExportTable table;
        const char *ids[] = {"date", "provider", "category", "tags", "note", "taxNorm", "netNorm", "amount", "tax7", "tax19"};
        for (const char *id : ids) {
            ColumnConfig column;
            column.id = QString::fromLatin1(id);
            column.title = column.id;
            column.sum = QByteArray(id).startsWith("tax") || QByteArray(id) == "netNorm" || QByteArray(id) == "amount";
            table.columns << column;
            table.titles << column.title;
        }
        for (int i = 0; i < 10000; ++i) {
            ExportRow row;
            const Decimal gross(119000 + i * 7, -2);
            row.values << QStringLiteral("1/%1/24").arg(i % 28 + 1) << QStringLiteral("Contact %1").arg(i % 300)
                       << QStringLiteral("Category %1").arg(i % 20) << QStringLiteral("a, b") << QStringLiteral("note \"%1\"; text").arg(i)
                       << Decimal(19000 + i, -2) << Decimal(100000 + i * 6, -2) << gross << ExportValue{} << Decimal(19000 + i, -2);
            table.rows << row;
        }
        return table;
    }();
    return t;
}

QString scratch()
{
    static QTemporaryDir dir;
    return dir.path();
}

void directXlsx(const QString &path)
{
    lxw_workbook *workbook = workbook_new(path.toUtf8().constData());
    lxw_worksheet *sheet = workbook_add_worksheet(workbook, "Sheet1");
    lxw_format *header = workbook_add_format(workbook);
    format_set_bold(header);
    lxw_format *number = workbook_add_format(workbook);
    format_set_num_format(number, "#,##0.00");
    lxw_format *sum = workbook_add_format(workbook);
    format_set_num_format(sum, "#,##0.00");
    format_set_bold(sum);
    const ExportTable &t = table();
    for (int c = 0; c < t.titles.size(); ++c)
        worksheet_write_string(sheet, 0, lxw_col_t(c), t.titles[c].toUtf8().constData(), header);
    std::vector<double> sums(size_t(t.columns.size()));
    lxw_row_t r = 1;
    for (const ExportRow &row : t.rows) {
        for (int c = 0; c < row.values.size(); ++c) {
            if (const auto *d = std::get_if<Decimal>(&row.values[c])) {
                worksheet_write_number(sheet, r, lxw_col_t(c), d->toDouble(), number);
                sums[size_t(c)] += d->toDouble();
            } else if (const auto *s = std::get_if<QString>(&row.values[c])) {
                worksheet_write_string(sheet, r, lxw_col_t(c), s->toUtf8().constData(), nullptr);
            }
        }
        ++r;
    }
    for (int c = 0; c < t.columns.size(); ++c) {
        if (t.columns[c].sum.value_or(false))
            worksheet_write_formula_num(sheet, r, lxw_col_t(c),
                                        QStringLiteral("=SUM(%1%2:%1%3)").arg(xlsColumnName(c)).arg(2).arg(r).toUtf8().constData(), sum,
                                        sums[size_t(c)]);
        worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), 12.0, nullptr);
    }
    workbook_close(workbook);
}

void BM_Xlsx_Export(benchmark::State &state)
{
    const QString path = scratch() + QStringLiteral("/export.xlsx");
    for (auto _ : state) {
        QString error;
        if (!writeXlsx(table(), path, false, &error))
            state.SkipWithError(error.toUtf8().constData());
    }
}

void BM_Xlsx_Direct(benchmark::State &state)
{
    const QString path = scratch() + QStringLiteral("/direct.xlsx");
    for (auto _ : state)
        directXlsx(path);
    if (QFile(path).size() == 0)
        state.SkipWithError("no workbook written");
}

// The same text as csvBytes, built by the most direct loop: every field
// quoted, quotes doubled, the same amount format, no formula check.
QByteArray plainCsv()
{
    std::string out = "\xEF\xBB\xBF";
    const auto field = [&](const QString &text) {
        out += '"';
        for (const char c : text.toStdString()) {
            if (c == '"')
                out += '"';
            out += c;
        }
        out += '"';
    };
    const ExportTable &t = table();
    for (int c = 0; c < t.titles.size(); ++c) {
        if (c)
            out += ';';
        field(t.titles[c]);
    }
    out += '\n';
    for (const ExportRow &row : t.rows) {
        for (int c = 0; c < row.values.size(); ++c) {
            if (c)
                out += ';';
            if (const auto *d = std::get_if<Decimal>(&row.values[c]))
                field(tavrel::model::qzAmountText(*d));
            else if (const auto *s = std::get_if<QString>(&row.values[c]))
                field(*s);
            else
                field(QString());
        }
        out += '\n';
    }
    return QByteArray::fromStdString(out);
}

void BM_Csv_Export(benchmark::State &state)
{
    if (csvBytes(table()) != plainCsv()) {
        state.SkipWithError("the two CSV texts differ");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(csvBytes(table()));
}

void BM_Csv_Plain(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(plainCsv());
}

struct Store
{
    std::shared_ptr<tavrel::model::ManagedObjectContext> moc;
    QList<tavrel::model::DocumentSchema *> docs;
};

Store &store()
{
    static Store s = [] {
        using namespace tavrel::model;
        Store made;
        qzInstallRecordExtensions();
        made.moc = QzCoreDataManager::qzSetupCoreDataStack(scratch() + QStringLiteral("/records.sqlite")).context;
        if (!made.moc)
            return made;
        made.moc->setUndoManager(nullptr);
        QStringList contacts;
        for (int c = 0; c < 200; ++c)
            contacts << ContactSchema::qzInsert(made.moc.get(), QString(), QStringLiteral("Lieferant %1 GmbH").arg(c))->uid();
        const QDateTime base(QDate(2024, 1, 1), QTime(9, 0));
        for (int n = 0; n < 10000; ++n) {
            auto *doc = DocumentSchema::qzInsert(made.moc.get(), QString(), QStringLiteral("Beleg %1").arg(n));
            qzSetIsCredit(*doc, n % 3 == 0);
            doc->setCurrencyCode(QStringLiteral("EUR"));
            doc->setGross(Decimal(std::int64_t(11900 + n), -2));
            qzSetTaxDetail(*doc, 19, Decimal(std::int64_t(1900 + n / 7), -2));
            doc->setDate(base.addSecs(qint64(n % 365) * 86400));
            doc->setContact(contacts[n % 200]);
            made.docs << doc;
        }
        if (!made.moc->save())
            made.moc.reset();
        return made;
    }();
    return s;
}

// What a step reads of each document: its row under the visible columns
// of the catalogue and its JSON form, the records they name found once
// for the step's documents as the export's step finds them.
void gather(const QList<tavrel::model::DocumentSchema *> &docs, qsizetype from, qsizetype count)
{
    static const QList<ColumnConfig> visible = [] {
        QList<ColumnConfig> columns;
        for (const ColumnConfig &c : columnCatalogue(CatalogueContext{QStringLiteral("EUR"), {7, 19}}))
            if (!c.hidden)
                columns << c;
        return columns;
    }();
    QList<const tavrel::model::DocumentSchema *> part;
    for (qsizetype i = from; i < std::min(docs.size(), from + count); ++i)
        part << docs[i];
    GatherLookup lookup(part);
    for (const tavrel::model::DocumentSchema *doc : part)
        benchmark::DoNotOptimize(rowOf(visible, columnValues(*doc, false, {7, 19}, lookup), lookup.localZone()));
    benchmark::DoNotOptimize(documentJSONItems(part, lookup));
}

void BM_Gather_All(benchmark::State &state)
{
    if (!store().moc) {
        state.SkipWithError("no store");
        return;
    }
    for (auto _ : state)
        gather(store().docs, 0, store().docs.size());
}

void BM_Gather_OneStep(benchmark::State &state)
{
    if (!store().moc) {
        state.SkipWithError("no store");
        return;
    }
    qsizetype from = 0;
    for (auto _ : state) {
        gather(store().docs, from, 50);
        from = (from + 50) % store().docs.size();
    }
}

// 10,000 stored files of 8 to 40 KB and one of 16 MB, the sum about 250 MB.
struct StoredFiles
{
    QStringList paths;
    qint64 largest = 0;
    qint64 sum = 0;
};

const StoredFiles &storedFiles()
{
    static const StoredFiles files = [] {
        StoredFiles made;
        const QString folder = scratch() + QStringLiteral("/assets");
        QDir().mkpath(folder);
        QRandomGenerator random(7);
        for (int n = 0; n < 10000; ++n) {
            const qsizetype size = n == 5000 ? 16 << 20 : 8192 + qsizetype(random.bounded(32768));
            QByteArray bytes(size, Qt::Uninitialized);
            random.fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
            const QString path = folder + QStringLiteral("/%1.pdf").arg(n);
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != size)
                return StoredFiles{};
            made.paths << path;
            made.largest = std::max(made.largest, qint64(size));
            made.sum += size;
        }
        return made;
    }();
    return files;
}

// Runs copy(files, out) once an iteration into a fresh folder, measuring
// the peak resident growth of each; copy answers an error or nothing.
template <class Copy>
void measureFiles(benchmark::State &state, Copy &&copy)
{
    const StoredFiles &files = storedFiles();
    if (files.paths.isEmpty()) {
        state.SkipWithError("the files could not be written");
        return;
    }
    double peak = 0;
    int round = 0;
    for (auto _ : state) {
        const QString out = scratch() + QStringLiteral("/out-%1").arg(round++);
        QDir().mkpath(out);
        std::optional<QString> error;
        peak = std::max(peak, bench::peakGrowth([&] { error = copy(files, out); }));
        if (error) {
            state.SkipWithError(error->toStdString().c_str());
            return;
        }
        state.PauseTiming();
        QDir(out).removeRecursively();
        state.ResumeTiming();
    }
    state.counters["peak_growth_MB"] = peak;
    state.counters["largest_file_MB"] = double(files.largest) / (1 << 20);
    state.counters["sum_of_files_MB"] = double(files.sum) / (1 << 20);
}

// arg 0: into a folder, 1: into a ZIP archive.
void BM_Files_Export(benchmark::State &state)
{
    const bool zip = state.range(0) == 1;
    measureFiles(state, [zip](const StoredFiles &files, const QString &out) -> std::optional<QString> {
        ExportJob job;
        job.name = QStringLiteral("Books");
        job.options.pdf = true;
        job.options.zip = zip;
        job.options.createFolder = !zip;
        job.destination = out + (zip ? QStringLiteral("/Books.zip") : QStringLiteral("/Books"));
        for (int n = 0; n < files.paths.size(); ++n) {
            ExportFile file;
            file.relativePath = QStringLiteral("Beleg %1.pdf").arg(n);
            file.bytes = [path = files.paths[n]]() -> std::optional<QByteArray> {
                QFile in(path);
                if (!in.open(QIODevice::ReadOnly))
                    return std::nullopt;
                return in.readAll();
            };
            job.files << file;
        }
        std::atomic<bool> cancel{false};
        const ExportResult result = ExportRun::runNow(job, cancel);
        return result.ok ? std::nullopt : std::optional(result.errors.join(QLatin1Char('\n')));
    });
}

// The anchor: each file read and written by plain code, one at a time.
void BM_Files_PlainCopy(benchmark::State &state)
{
    measureFiles(state, [](const StoredFiles &files, const QString &out) -> std::optional<QString> {
        for (int n = 0; n < files.paths.size(); ++n) {
            QFile in(files.paths[n]);
            QFile to(out + QStringLiteral("/Beleg %1.pdf").arg(n));
            if (!in.open(QIODevice::ReadOnly) || !to.open(QIODevice::WriteOnly) || to.write(in.readAll()) < 0)
                return QStringLiteral("%1 could not be copied").arg(n);
        }
        return std::nullopt;
    });
}

} // namespace

BENCHMARK(BM_Gather_All)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Gather_OneStep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Xlsx_Export)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Xlsx_Direct)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Csv_Export)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Csv_Plain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Files_Export)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Files_PlainCopy)->Unit(benchmark::kMillisecond)->Iterations(2);

TAVREL_BENCHMARK_MAIN()
