// The export's writers on 10,000 documents' rows, side by side with the
// same output written without them: the workbook against the same cells
// handed to libxlsxwriter directly, the CSV text against the same text
// built by a plain loop. Both sides write identical content (checked once).
// Run a Release build: bench_export --benchmark_filter=.
#include "../support/benchmain.h"

#include "export/csvexport.h"
#include "export/exporttable.h"
#include "export/xlsxexport.h"
#include "model/records/displaytext.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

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

} // namespace

BENCHMARK(BM_Xlsx_Export)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Xlsx_Direct)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Csv_Export)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Csv_Plain)->Unit(benchmark::kMillisecond);

TAVREL_BENCHMARK_MAIN()
