#include "export/kvreport.h"

#include "export/columnconfig.h"
#include "export/exportrun.h"
#include "export/gatherlookup.h"
#include "export/kvexport.h"
#include "export/vqprintoperations.h"
#include "export/vqprintviews.h"

#include "foundation/qzid.h"
#include "foundation/qzstrings.h"
#include "library/librarysession.h"
#include "model/records/displaytext.h"
#include "model/records/documentschema.h"
#include "model/records/documentvalues.h"
#include "model/records/localschema.h"
#include "model/records/settingsrecords.h"
#include "storage/qzdocumentassets.h"
#include "storage/qzlibraryassets.h"
#include "storage/qzmodelglue.h"
#include "storage/qzpromisedfilenames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageSize>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tavrel::exports {

using tavrel::foundation::Decimal;

ReportOptions ReportOptions::fromLocal(const tavrel::model::LocalSchema &local)
{
    return ReportOptions{local.lReportTitle(),  local.lReportSum(),    local.lReportSign(),
                         local.lReportLandscape(), local.lReportAttach(), local.lReportAttachFormatted()};
}

void ReportOptions::saveTo(tavrel::model::LocalSchema &local) const
{
    local.setLReportTitle(title);
    local.setLReportSum(sum);
    local.setLReportLandscape(landscape);
    local.setLReportSign(sign);
    local.setLReportAttach(attach);
    local.setLReportAttachFormatted(attachFormatted);
}

QList<ColumnConfig> reportColumns(const tavrel::library::SessionLink &link)
{
    const std::shared_ptr<tavrel::library::LibrarySession> library = link.session();
    if (!library)
        return {};
    std::optional<tavrel::foundation::QzJSONValue> stored;
    if (const tavrel::model::LocalSchema *local = library->settingsLocal())
        stored = tavrel::model::qzReportColumns(*local);
    return mergedColumns(KVExport(library).catalogueContext(), stored);
}

namespace {

// Widths that let each column hold what it shows, within the page: the
// values on one line, the titles (which may wrap) by their widest word.
// The fixed columns (a width given) keep it while the page has room, the
// others get what their longest value needs and share what is left. On a
// narrower page the fixed columns give up what they do not need first;
// when that is not enough, the other columns that need little keep it and
// the rest share what is left and wrap.
void fitColumnWidths(QList<VQPrintColumn> &columns, const QVariantMap &headers, const QList<QVariantMap> &rows,
                     const QStringList &summed, double available)
{
    if (columns.isEmpty())
        return;
    std::vector<double> natural;
    for (const VQPrintColumn &column : columns) {
        const QFont font = column.font.value_or(QFont());
        QFont bold = font;
        bold.setBold(true);
        double widest = 0;
        for (const QString &word : headers.value(column.identifier).toString().split(QLatin1Char(' '), Qt::SkipEmptyParts))
            widest = std::max(widest, VQPrintCellView::widthOf({word, bold, 0, Qt::black}));
        for (const QVariantMap &row : rows) {
            const bool summary = row.value(QStringLiteral("summary")).toBool();
            // The note of the row of sums may wrap; its sums may not.
            if (summary && !summed.contains(column.identifier))
                continue;
            widest = std::max(widest, VQPrintCellView::widthOf({row.value(column.identifier).toString(), summary ? bold : font, 0, Qt::black}));
        }
        const VQPrintMargins margins = column.margins ? *column.margins : VQPrintMargins{};
        // Some room to spare: the layout places columns on whole points,
        // and devices differ a little in how wide they set a text.
        natural.push_back(std::ceil(widest * 1.03) + margins.left + margins.right + 2);
    }
    const size_t n = natural.size();
    const auto given = [&](size_t i) { return columns[qsizetype(i)].width; };
    std::vector<double> width(n);
    std::vector<size_t> flexible;
    double wanted = 0;   // the fixed columns as given, the others as they need
    double least = 0;    // the fixed columns no wider than they need
    double slack = 0;    // what the fixed columns can give up
    double flexibleNeed = 0;
    for (size_t i = 0; i < n; ++i) {
        if (given(i) > 0) {
            wanted += given(i);
            least += std::min(given(i), natural[i]);
            slack += given(i) - std::min(given(i), natural[i]);
        } else {
            flexible.push_back(i);
            wanted += natural[i];
            least += natural[i];
            flexibleNeed += natural[i];
        }
    }
    if (wanted <= available) {
        for (size_t i = 0; i < n; ++i)
            width[i] = given(i) > 0 ? given(i) : natural[i] + (available - wanted) / double(flexible.size());
    } else if (least <= available) {
        const double kept = slack > 0 ? (available - least) / slack : 0;
        for (size_t i = 0; i < n; ++i)
            width[i] = given(i) > 0 ? std::min(given(i), natural[i]) + (given(i) - std::min(given(i), natural[i])) * kept : natural[i];
    } else {
        double left = available - (least - flexibleNeed);
        for (size_t i = 0; i < n; ++i)
            if (given(i) > 0)
                width[i] = std::min(given(i), natural[i]);
        std::sort(flexible.begin(), flexible.end(), [&](size_t a, size_t b) { return natural[a] < natural[b]; });
        for (size_t k = 0; k < flexible.size(); ++k) {
            const double share = std::max(0.0, left) / double(flexible.size() - k);
            width[flexible[k]] = std::min(natural[flexible[k]], share);
            left -= width[flexible[k]];
        }
    }
    for (size_t i = 0; i < n; ++i)
        columns[qsizetype(i)].width = width[i];
}

} // namespace

ReportDocument buildReport(const tavrel::library::SessionLink &link,
                           const QList<tavrel::model::DocumentSchema *> &docs, const ReportOptions &options)
{
    const std::shared_ptr<tavrel::library::LibrarySession> library = link.session();
    ReportDocument report;
    KVPrintDocumentSectionDefault &section = *report.section;
    section.baseFont = QFont(QStringLiteral("DejaVu Sans"), 8);
    section.titleString = options.title;
    const auto paper = VQPrintPaper::defaultPaper();
    const QSizeF portrait = paper ? paper->size() : QPageSize(QPageSize::A4).size(QPageSize::Point);
    const QSizeF landscape = paper ? paper->landscapeSize() : portrait.transposed();
    section.headers.insert(QStringLiteral("type"), QStringLiteral("header"));
    QList<VQPrintColumn> columns;
    for (const ColumnConfig &column : reportColumns(library)) {
        if (column.hidden)
            continue;
        section.headers.insert(column.id, column.title);
        VQPrintColumn print = VQPrintColumn::columnWithIdentifier(column.id, column.fixed ? 70.0 : 0.0);
        print.font = section.baseFont;
        print.textAlignment = column.align.value_or(0);
        columns << print;
    }
    const QList<double> rates = KVExport(library).catalogueContext().taxRates;
    // The names the "filename" column shows are unique within the report.
    std::vector<tavrel::storage::QzPromisedFileNames::Entry> entries;
    for (const tavrel::model::DocumentSchema *doc : docs)
        entries.push_back({doc->uid(), tavrel::storage::qzPromisedFileNameTorso(*doc)});
    tavrel::storage::QzPromisedFileNames::uniquePromisedFileNames(entries, true);

    QList<QVariantMap> rows;
    static const QStringList summed{QStringLiteral("taxNorm"), QStringLiteral("netNorm"), QStringLiteral("amount")};
    QHash<QString, Decimal> sums;
    GatherLookup lookup(docs);
    for (tavrel::model::DocumentSchema *doc : docs) {
        const QVariantMap values = columnValues(*doc, options.sign, rates, lookup);
        const bool receipt = tavrel::model::qzReadIsReceipt(*doc);
        // Only an amount can lack its conversion: a document without one
        // has nothing to convert, whatever its currency.
        const bool unconverted = receipt && tavrel::model::qzGross(*doc) && !tavrel::model::amountNormalized(*doc);
        QVariantMap row;
        for (auto it = values.begin(); it != values.end(); ++it) {
            const QVariant &value = it.value();
            if (!receipt && isSignedColumn(it.key())) {
                // A plain document carries no amounts, whatever is stored.
                row.insert(it.key(), QString());
            } else if (value.metaType() == QMetaType::fromType<Decimal>()) {
                const Decimal amount = value.value<Decimal>();
                row.insert(it.key(), tavrel::model::qzAmountText(amount));
                // The sums add up what the rows show.
                if (summed.contains(it.key()))
                    sums[it.key()] += amount;
            } else if (value.metaType() == QMetaType::fromType<QDateTime>()) {
                row.insert(it.key(), tavrel::model::qzShortDateText(value.toDateTime(), lookup.localZone()));
            } else {
                row.insert(it.key(), value);
            }
        }
        if (unconverted) {
            ++report.unconverted;
            row.insert(QStringLiteral("amount"), tavrel::foundation::qzLocalized(QStringLiteral("not converted")));
        }
        rows << row;
        if (options.attach && options.attachFormatted) {
            // Read now, where the record lives; a document without a file
            // is stood in for by an empty page with its stamps.
            auto record = std::make_shared<tavrel::storage::QzDocumentRecord>(*doc);
            const auto assets = library ? library->libraryAssets() : nullptr;
            std::optional<QByteArray> bytes;
            if (!doc->asset().isEmpty() && assets)
                bytes = tavrel::storage::QzDocumentAssets::qzAssetToData(assets.get(), record, record->asset(), false);
            else
                bytes = placeholderPdf();
            report.formattedAttachments << FormattedDocument{doc->title().isEmpty() ? doc->uid() : doc->title(),
                                                             [bytes] { return bytes; }, formattedStamps(*doc)};
        } else if (options.attach && !doc->asset().isEmpty()) {
            auto record = std::make_shared<tavrel::storage::QzDocumentRecord>(*doc);
            const auto assets = library ? library->libraryAssets() : nullptr;
            const QString name = doc->title().isEmpty() ? doc->uid() : doc->title();
            // The record's asset is read where the record lives; only the
            // joining happens later.
            const std::optional<QByteArray> bytes =
                assets ? tavrel::storage::QzDocumentAssets::qzAssetToData(assets.get(), record, record->asset(), false) : std::nullopt;
            report.attachments << PdfSource{name, [bytes] { return bytes; }};
        }
    }
    if (options.sum) {
        QVariantMap row{{QStringLiteral("summary"), true}};
        for (const QString &key : summed)
            row.insert(key, tavrel::model::qzAmountText(sums.value(key)));
        if (report.unconverted && !columns.isEmpty()) {
            QString note = tavrel::foundation::qzLocalized(QStringLiteral("%@ not converted, not in the sums"));
            row.insert(columns.first().identifier, note.replace(QStringLiteral("%@"), QString::number(report.unconverted)));
        }
        rows << row;
    }
    section.setValues(rows);
    section.setColumnMargins(std::make_shared<VQPrintMargins>(VQPrintMargins::margins(5)));
    section.pageMargins = VQPrintMargins::marginsWithTop(20, 20, 40, 40);
    section.pageSize = options.landscape ? landscape : portrait;
    for (VQPrintColumn &column : columns)
        column.margins = section.columnMargins();
    fitColumnWidths(columns, section.headers, rows, summed,
                    section.pageSize.width() - (section.pageMargins.left + section.pageMargins.right));
    section.setColumns(columns);
    return report;
}

namespace {

PdfSource fileSource(const QString &name, const QString &path)
{
    return PdfSource{name, [path] {
                         QFile file(path);
                         return file.open(QIODevice::ReadOnly) ? std::optional(file.readAll()) : std::nullopt;
                     }};
}

} // namespace

void saveReport(VQPrintDocument &document, const ReportDocument &report, const QString &path, VQPrintDocument::Outcome done)
{
    if (report.attachments.isEmpty() && report.formattedAttachments.isEmpty()) {
        document.writeToURL(path, std::move(done));
        return;
    }
    // The table goes to a private temporary file first; the job queued
    // behind its save joins it with the documents and removes it.
    const QString temp = QDir::temp().filePath(QStringLiteral("tavrel-report-%1.pdf").arg(tavrel::foundation::qzNewId().left(12)));
    struct Table
    {
        bool written = false;
        QString error;
    };
    auto table = std::make_shared<Table>();
    document.writeToURL(temp, [table](bool ok, const QString &error) {
        table->written = ok;
        table->error = error;
    });
    auto job = std::make_shared<VQPrintKitBlockOperation>(document.documentViewPointer(), [report, path, temp, table](VQPrintKitBlockOperation &self) {
        QString error;
        const auto stopped = [&self] { return self.isCancelled(); };
        bool ok = false;
        QString formatted;
        if (!stopped() && table->written) {
            QList<PdfSource> sources{fileSource(QStringLiteral("report"), temp)};
            sources += report.attachments;
            if (!report.formattedAttachments.isEmpty()) {
                formatted = QDir::temp().filePath(QStringLiteral("tavrel-attached-%1.pdf").arg(tavrel::foundation::qzNewId().left(12)));
                const QSizeF paper = VQPrintPaper::defaultPaper() ? VQPrintPaper::defaultPaper()->size() : QSizeF(595, 842);
                if (writeFormattedPdf(report.formattedAttachments, paper, false, formatted, &error, stopped))
                    sources << fileSource(QStringLiteral("documents"), formatted);
                else
                    sources.clear();
            }
            ok = !sources.isEmpty() && joinPdfs(sources, path, &error, stopped);
        } else {
            error = table->error;
        }
        if (stopped())
            error.clear();
        QFile::remove(temp);
        if (!formatted.isEmpty())
            QFile::remove(formatted);
        self.finish(ok && !stopped(), error);
    });
    job->done = std::move(done);
    document.addOperation(std::move(job));
}

} // namespace tavrel::exports
