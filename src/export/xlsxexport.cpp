/*
 * Writes an export table as an XLSX workbook through libxlsxwriter, on one sheet or on one sheet
 * per category. writeXlsx() first sorts the rows into Sheet entries, which only point into the
 * table, then lets writeSheet() fill each and finally closes the workbook, which puts the file on
 * disk. xlsSheetName() makes titles valid and unique through the shared list of taken names, so
 * the order of its calls decides who keeps the plain name. Errors come back as text through error,
 * and a single text cell that fails is only logged.
 */
#include "export/xlsxexport.h"

#include "foundation/log.h"
#include "foundation/qzstrings.h"

#include <QCollator>

#include <xlsxwriter.h>

namespace tavrel::exports {

using tavrel::foundation::Decimal;

QString xlsColumnName(int index)
{
    QString name;
    int n = index;
    while (true) {
        // Letters are found from the last to the first. The index counts from 0 and must not be
        // negative.
        name.prepend(QLatin1Char(static_cast<char>('A' + n % 26)));
        if (n <= 25)
            break;
        // There is no letter for zero, hence the minus one: 27 gives B, then 27 / 26 - 1 = 0 gives
        // A, so AB. 25 is Z, 26 is AA and 702 is AAA.
        n = n / 26 - 1;
    }
    return name;
}

QString xlsSheetName(const QString &title, QStringList &taken)
{
    static const QString forbidden = QStringLiteral("[]:*?/\\");
    QString name;
    // Characters a sheet name may not hold become dashes, so "Q1/Q2" turns into "Q1-Q2".
    for (const QChar c : title)
        name += forbidden.contains(c) || c.category() == QChar::Other_Control ? QLatin1Char('-') : c;
    name = name.trimmed();
    // Excel accepts no apostrophe at either end of a sheet name. A title made of nothing else ends
    // up empty and gets the fallback name below.
    while (name.startsWith(QLatin1Char('\'')))
        name.remove(0, 1);
    while (name.endsWith(QLatin1Char('\'')))
        name.chop(1);
    if (name.isEmpty())
        name = QStringLiteral("Sheet");
    // The limit counts UTF-16 units, as the workbook's own check does.
    name = name.left(31);
    // Excel takes names differing only in case as the same, so "Food" and "food" need different
    // ones.
    const auto isTaken = [&](const QString &candidate) { return taken.contains(candidate, Qt::CaseInsensitive); };
    QString candidate = name;
    for (int n = 2; isTaken(candidate); ++n) {
        const QString suffix = QStringLiteral(" (%1)").arg(n);
        // The suffix takes its room from the name: a name of 31 units keeps 27 before " (2)", so
        // the limit still holds.
        candidate = name.left(31 - suffix.size()) + suffix;
    }
    taken << candidate;
    return candidate;
}

namespace {

struct Sheet
{
    QString name;
    // Borrowed from the table, which has to outlive the sheet.
    QList<const ExportRow *> rows;
};

bool writeSheet(lxw_workbook *workbook, const Sheet &sheet, const ExportTable &table, QString *error)
{
    const QByteArray name = sheet.name.toUtf8();
    lxw_worksheet *worksheet = workbook_add_worksheet(workbook, name.constData());
    if (!worksheet) {
        *error = QStringLiteral("The sheet \"%1\" could not be added").arg(sheet.name);
        return false;
    }
    // Formats belong to the workbook and are released when it is closed.
    lxw_format *header = workbook_add_format(workbook);
    format_set_bold(header);
    lxw_format *number = workbook_add_format(workbook);
    format_set_num_format(number, "#,##0.00");
    lxw_format *sum = workbook_add_format(workbook);
    format_set_num_format(sum, "#,##0.00");
    format_set_bold(sum);

    lxw_row_t row = 0;
    for (int c = 0; c < table.titles.size(); ++c)
        worksheet_write_string(worksheet, row, static_cast<lxw_col_t>(c), table.titles[c].toUtf8().constData(), header);
    ++row;
    // One total for each column, found by a value's position, so a row must not hold amounts
    // beyond the table's columns.
    std::vector<Decimal> sums(static_cast<std::size_t>(table.columns.size()));
    QByteArray text;
    for (const ExportRow *data : sheet.rows) {
        for (int c = 0; c < data->values.size(); ++c) {
            const ExportValue &value = data->values[c];
            const auto col = static_cast<lxw_col_t>(c);
            if (const auto *amount = std::get_if<Decimal>(&value)) {
                // The cell stays empty, and the total is not spoiled by something that is not a
                // number.
                if (amount->isNaN())
                    continue;
                worksheet_write_number(worksheet, row, col, amount->toDouble(), number);
                // Adds the decimal itself rather than the double in the cell, so rounding happens
                // once, when the total is written.
                sums[static_cast<std::size_t>(c)] += *amount;
            } else if (const auto *string = std::get_if<QString>(&value)) {
                if (string->isEmpty())
                    continue;
                text = string->toUtf8();
                // A text is written as a string cell, never as a formula,
                // whatever it begins with.
                const lxw_error written = worksheet_write_string(worksheet, row, col, text.constData(), nullptr);
                // A text the library refuses, for example one over Excel's length limit, costs
                // only its own cell. The row is logged plus one, because row counts from 0 and a
                // sheet's rows from 1.
                if (written != LXW_NO_ERROR)
                    QZ_LOG_WARNING(QStringLiteral("XLSX: cell %1%2 left empty: %3")
                                       .arg(xlsColumnName(c)).arg(row + 1).arg(QString::fromUtf8(lxw_strerror(written))));
            }
        }
        ++row;
    }
    for (int c = 0; c < table.columns.size(); ++c) {
        const ColumnConfig &column = table.columns[c];
        const auto col = static_cast<lxw_col_t>(c);
        if (column.sum.value_or(false)) {
            const QString letter = xlsColumnName(c);
            // After the loop, row equals the number of the last data row as the sheet counts it.
            // Three rows leave it at 4, so the second column gets =SUM(B2:B4), written just below
            // in row 5.
            const QByteArray formula = QStringLiteral("=SUM(%1%2:%1%3)").arg(letter).arg(2).arg(row).toUtf8();
            // The cached value lets readers that do not recalculate show the sum.
            worksheet_write_formula_num(worksheet, row, col, formula.constData(), sum,
                                        sums[static_cast<std::size_t>(c)].toDouble());
        }
        // Widths are in characters: the column's factor times 12, or 12 when none is set.
        worksheet_set_column(worksheet, col, col, 12.0 * column.col.value_or(1), nullptr);
    }
    return true;
}

} // namespace

bool writeXlsx(const ExportTable &table, const QString &path, bool byCategory, QString *error)
{
    QString ignored;
    // Lets the code below write the error without asking each time whether the caller wants it.
    if (!error)
        error = &ignored;
    const QByteArray file = path.toUtf8();
    lxw_workbook *workbook = workbook_new(file.constData());
    if (!workbook) {
        QZ_LOG_WARNING(QStringLiteral("Failed to create XLS file at ") + path);
        *error = tavrel::foundation::qzLocalized(QStringLiteral("export.error.xlsWrite"));
        return false;
    }
    QList<Sheet> sheets;
    QStringList taken;
    if (!byCategory) {
        Sheet all{QStringLiteral("Sheet1"), {}};
        taken << all.name;
        for (const ExportRow &row : table.rows)
            all.rows << &row;
        sheets << all;
    } else {
        // Documents whose category was deleted belong to no sheet of a
        // category, so they join the unassigned ones rather than vanish.
        Sheet unassigned;
        QHash<QString, QList<const ExportRow *>> byUid;
        for (const ExportRow &row : table.rows) {
            if (row.categoryUid.isEmpty() || !table.categories.contains(row.categoryUid))
                unassigned.rows << &row;
            else
                byUid[row.categoryUid] << &row;
        }
        if (!unassigned.rows.isEmpty()) {
            // Named before the categories, so a category with the same title is the one that gets
            // a number.
            unassigned.name = xlsSheetName(tavrel::foundation::qzLocalized(QStringLiteral("Unassigned")), taken);
            sheets << unassigned;
        }
        QStringList uids = byUid.keys();
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        // Hash keys come in no fixed order. Sorting by title, then by uid for equal titles, gives
        // the same sheets and numbers each time.
        std::sort(uids.begin(), uids.end(), [&](const QString &a, const QString &b) {
            const int order = collator.compare(table.categories.value(a), table.categories.value(b));
            return order != 0 ? order < 0 : a < b;
        });
        for (const QString &uid : uids)
            sheets << Sheet{xlsSheetName(table.categories.value(uid), taken), byUid.value(uid)};
        // A workbook needs at least one sheet, so an empty table still gives one with the titles.
        if (sheets.isEmpty())
            sheets << Sheet{xlsSheetName(QStringLiteral("Sheet1"), taken), {}};
    }
    bool ok = true;
    for (const Sheet &sheet : sheets)
        if (!writeSheet(workbook, sheet, table, error)) {
            // The first failure ends the loop but not the function: the workbook must still be
            // closed, which also frees it.
            ok = false;
            break;
        }
    // Closing is what writes the file: a full disk or a vanished folder
    // shows up only here.
    const lxw_error closed = workbook_close(workbook);
    // An error in closing is reported only when the sheets succeeded, so the first cause is not
    // overwritten.
    if (ok && closed != LXW_NO_ERROR) {
        *error = tavrel::foundation::qzLocalized(QStringLiteral("export.error.xlsWrite")) + QStringLiteral(" (")
                 + QString::fromUtf8(lxw_strerror(closed)) + QLatin1Char(')');
        ok = false;
    }
    if (!ok)
        QZ_LOG_WARNING(QStringLiteral("XLSX export failed: ") + *error);
    return ok;
}

} // namespace tavrel::exports
