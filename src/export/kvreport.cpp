#include "export/kvreport.h"

#include "export/columnconfig.h"
#include "export/exportrun.h"
#include "export/kvexport.h"

#include "foundation/qzid.h"
#include "foundation/qzstrings.h"
#include "library/kvtavrellibrary.h"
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

QList<ColumnConfig> reportColumns(const std::shared_ptr<tavrel::library::KVTavrelLibrary> &library)
{
    if (!library)
        return {};
    std::optional<tavrel::foundation::QzJSONValue> stored;
    if (const tavrel::model::LocalSchema *local = library->settingsLocal())
        stored = tavrel::model::qzReportColumns(*local);
    return mergedColumns(KVExport(library).catalogueContext(), stored);
}

ReportDocument buildReport(const std::shared_ptr<tavrel::library::KVTavrelLibrary> &library,
                           const QList<tavrel::model::DocumentSchema *> &docs, const ReportOptions &options)
{
    ReportDocument report;
    PrintSection &section = report.section;
    section.font = QFont(QStringLiteral("DejaVu Sans"), 8);
    section.title = options.title;
    const QSizeF a4 = QPageSize(QPageSize::A4).size(QPageSize::Point);
    section.pageSize = options.landscape ? a4.transposed() : a4;
    section.headers.insert(QStringLiteral("type"), QStringLiteral("header"));
    for (const ColumnConfig &column : reportColumns(library)) {
        if (column.hidden)
            continue;
        section.headers.insert(column.id, column.title);
        section.columns << PrintColumn{column.id, column.fixed ? 70.0 : 0.0, column.align.value_or(0)};
    }
    const QList<double> rates = KVExport(library).catalogueContext().taxRates;
    // The names the "filename" column shows are unique within the report.
    std::vector<tavrel::storage::QzPromisedFileNames::Entry> entries;
    for (const tavrel::model::DocumentSchema *doc : docs)
        entries.push_back({doc->uid(), tavrel::storage::qzPromisedFileNameTorso(*doc)});
    tavrel::storage::QzPromisedFileNames::uniquePromisedFileNames(entries, true);

    static const QStringList summed{QStringLiteral("taxNorm"), QStringLiteral("netNorm"), QStringLiteral("amount")};
    QHash<QString, Decimal> sums;
    for (tavrel::model::DocumentSchema *doc : docs) {
        const QVariantMap values = columnValues(*doc, options.sign, rates);
        const bool receipt = tavrel::model::qzReadIsReceipt(*doc);
        const bool unconverted = receipt && !tavrel::model::amountNormalized(*doc);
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
                row.insert(it.key(), tavrel::model::qzShortDateText(value.toDateTime()));
            } else {
                row.insert(it.key(), value);
            }
        }
        if (unconverted) {
            ++report.unconverted;
            row.insert(QStringLiteral("amount"), tavrel::foundation::qzLocalized(QStringLiteral("not converted")));
        }
        section.rows << row;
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
        if (report.unconverted && !section.columns.isEmpty()) {
            QString note = tavrel::foundation::qzLocalized(QStringLiteral("%@ not converted, not in the sums"));
            row.insert(section.columns.first().id, note.replace(QStringLiteral("%@"), QString::number(report.unconverted)));
        }
        section.rows << row;
    }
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

bool writeReportPdf(const ReportDocument &report, const QString &path, QString *error, const PageProgress &progress)
{
    QString ignored;
    if (!error)
        error = &ignored;
    if (report.attachments.isEmpty() && report.formattedAttachments.isEmpty())
        return writeSectionPdf(report.section, path, error, 2000, progress);
    const QString table = QFileInfo(path).absolutePath() + QStringLiteral("/.report-%1.pdf").arg(tavrel::foundation::qzNewId().left(8));
    int drawn = 0;
    const PageProgress counted = [&](int page, int pages) {
        drawn = pages;
        return !progress || progress(page, pages);
    };
    if (!writeSectionPdf(report.section, table, error, 2000, counted))
        return false;
    const auto stopped = [&] { return progress && !progress(drawn, drawn); };
    QList<PdfSource> sources{fileSource(QStringLiteral("report"), table)};
    sources += report.attachments;
    QString formatted;
    if (!report.formattedAttachments.isEmpty()) {
        formatted = QFileInfo(path).absolutePath() + QStringLiteral("/.report-%1.pdf").arg(tavrel::foundation::qzNewId().left(8));
        const QSizeF paper = QPageSize(QPageSize::A4).size(QPageSize::Point);
        if (stopped() || !writeFormattedPdf(report.formattedAttachments, paper, false, formatted, error)) {
            if (stopped())
                error->clear();
            QFile::remove(table);
            QFile::remove(formatted);
            return false;
        }
        sources << fileSource(QStringLiteral("documents"), formatted);
    }
    const bool ok = joinPdfs(sources, path, error, stopped);
    if (!ok && stopped())
        error->clear();
    QFile::remove(table);
    if (!formatted.isEmpty())
        QFile::remove(formatted);
    return ok;
}

} // namespace tavrel::exports
