/*
 * Runs an export in two halves. ExportGatherer reads the records in steps and builds an ExportJob
 * of plain values and reader functions; ExportRun::runNow turns that job into files and can do so
 * on another thread, because the job no longer refers to the records. Outputs are first written to
 * a staging folder beside the destination and then put into place as one ZIP, as a folder or entry
 * by entry. ExportRun wraps runNow in a thread and brings progress and result back through queued
 * calls. Names are settled only in take(), when the whole set of documents is known.
 */
#include "export/exportrun.h"

#include "export/csvexport.h"
#include "export/exportpaths.h"
#include "export/gatherlookup.h"
#include "export/jsonexport.h"
#include "export/kvexport.h"
#include "export/pdfjoin.h"
#include "export/xlsxexport.h"
#include "export/ziparchive.h"

#include "foundation/log.h"
#include "foundation/qzid.h"
#include "foundation/qzstrings.h"
#include "library/librarysession.h"
#include "model/records/documentschema.h"
#include "model/records/localschema.h"
#include "storage/qzdocumentassets.h"
#include "storage/qzmodelglue.h"
#include "storage/qzpromisedfilenames.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QPageSize>
#include <QPointer>
#include <QSaveFile>
#include <QSet>
#include <QThread>

namespace tavrel::exports {

ExportOptions ExportOptions::fromLocal(const tavrel::model::LocalSchema &local)
{
    ExportOptions o;
    o.pdf = local.lExportPDF();
    o.pdfCombined = local.lExportPDFMode() == 1;
    o.pdfFormatted = local.lExportPDFFormatted();
    o.pdfDuplex = local.lExportPDFDuplex();
    o.placeholder = local.lExportCreatePlaceholderPDF();
    o.original = local.lExportOriginal();
    o.xls = local.lExportXLS();
    o.xlsGrouped = local.lExportXLSGrouped();
    o.sign = local.lExportSign();
    o.csv = local.lExportCSV();
    o.json = local.lExportJSON();
    o.datev = local.lExportDATEV();
    o.zip = local.lExportZIP();
    o.createFolder = local.lExportCreateFolder();
    o.showDestination = local.lExportShowDestination();
    return o;
}

// A document's asset attributes as read on the main thread, so that its
// files can be read on the writer's thread without touching the record.
class GatheredAssetRecord final : public tavrel::storage::QzAssetRecord
{
public:
    explicit GatheredAssetRecord(tavrel::model::DocumentSchema &doc)
    {
        tavrel::storage::QzDocumentRecord live(doc);
        m_asset = live.asset();
        m_original = live.assetOriginal();
        m_uid = live.uid();
        m_torso = live.promisedFileNameTorso();
    }
    std::optional<QString> asset() const override { return m_asset; }
    std::optional<QString> assetOriginal() const override { return m_original; }
    // Storing and change notices do nothing, so that no call made through this copy can reach the
    // document from the writer's thread.
    void storeAsset(const std::optional<QString> &) override {}
    void storeAssetOriginal(const std::optional<QString> &) override {}
    std::optional<QString> uid() const override { return m_uid; }
    QString promisedFileNameTorso() const override { return m_torso; }
    void willChangeValue(const QString &) override {}
    void didChangeValue(const QString &) override {}

private:
    std::optional<QString> m_asset;
    std::optional<QString> m_original;
    std::optional<QString> m_uid;
    QString m_torso;
};

namespace {

// The bytes are read when the function is called, not when it is made, so a job of many documents
// does not hold their files in memory. The function shares ownership of the assets and the record,
// so both live as long as the job does. Without assets it gives nothing.
std::function<std::optional<QByteArray>()> assetReader(std::shared_ptr<tavrel::storage::QzLibraryAssets> assets,
                                                       std::shared_ptr<GatheredAssetRecord> record, bool original)
{
    return [assets = std::move(assets), record = std::move(record), original]() -> std::optional<QByteArray> {
        if (!assets)
            return std::nullopt;
        return tavrel::storage::QzDocumentAssets::qzAssetToData(assets.get(), record,
                                                                original ? record->assetOriginal() : record->asset(), false);
    };
}

QString uniqueName(const QString &wanted, QSet<QString> &taken)
{
    const qsizetype dot = wanted.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > 0 ? wanted.left(dot) : wanted;
    const QString extension = dot > 0 ? wanted.mid(dot) : QString();
    QString candidate = wanted;
    // Case-folded: "ACME.pdf" and "Acme.pdf" are one file on many volumes.
    for (int n = 1; taken.contains(candidate.toCaseFolded()); ++n)
        candidate = stem + QLatin1Char(' ') + QString::number(n) + extension;
    // With "ACME.pdf" taken, "Acme.pdf" becomes "Acme 1.pdf". Entries have to be folded just like
    // the lookups above, or names that differ only in case would not be found.
    taken.insert(candidate.toCaseFolded());
    return candidate;
}

} // namespace

// One blank page of 595 × 842 points, A4, as a minimal PDF. An object's number is its place in the
// list plus one, so inserting one in the middle means changing the references inside the texts.
QByteArray placeholderPdf()
{
    const QList<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << >> /Contents 4 0 R >>",
        "<< /Length 0 >>\nstream\n\nendstream",
    };
    QByteArray pdf("%PDF-1.4\n");
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        // The table below needs the byte position at which each object starts, so it is noted
        // before the object is appended; the first is at 9, right after the nine bytes of the
        // header line.
        offsets << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // A table entry is exactly 20 bytes long, hence the ten-digit offsets and the blank before the
    // line feed. The count is one higher than the number of objects, 5 for these 4, because entry
    // 0 is the head of the free list.
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
           + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

namespace {

// Where the table holds the documents' file names; -1 when it does not.
qsizetype fileNameColumn(const ExportTable &table)
{
    for (qsizetype i = 0; i < table.columns.size(); ++i)
        if (table.columns[i].id == QLatin1String("filename"))
            return i;
    return -1;
}

// The table's rows were read before this export's names were settled: each
// gets the name its document's PDF has in this export.
void putFileNames(ExportTable &table, const QHash<QString, QString> &names)
{
    const qsizetype column = fileNameColumn(table);
    if (column < 0)
        return;
    for (ExportRow &row : table.rows) {
        // A row whose document has no settled name keeps the value it was read with.
        const auto name = names.constFind(row.uid);
        if (name != names.constEnd() && column < row.values.size())
            row.values[column] = *name;
    }
}

} // namespace

// Copies the exporter, so the caller's one may go; what the document function refers to has to
// stay valid until the last step.
ExportGatherer::ExportGatherer(const KVExport &exporter, int count, std::function<tavrel::model::DocumentSchema *(int)> document,
                               const QString &destination, const ExportOptions &options)
    : m_exporter(std::make_unique<KVExport>(exporter)), m_count(count), m_document(std::move(document))
{
    ExportJob &job = m_job;
    job.destination = QDir::cleanPath(destination);
    job.name = QFileInfo(job.destination).completeBaseName();
    if (options.zip || options.createFolder) {
        // "Export.2024" names the folder; the part after the last dot is
        // taken for an extension only for the outputs' names.
        const QString last = QFileInfo(job.destination).fileName();
        // A name whose only dot comes first, such as ".books", is kept whole here, whereas
        // completeBaseName() would give an empty text.
        const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
        job.name = dot > 0 ? last.left(dot) : last;
    }
    // The name becomes part of file names in the staging folder, so it is cleaned like a path and
    // only its last segment is used.
    job.name = cleanRelativePath(job.name).section(QLatin1Char('/'), -1);
    if (job.name.isEmpty())
        job.name = tavrel::storage::qzDefaultExportStem;
    job.options = options;
    // The columns are read once; each step adds its documents' rows.
    if (options.csv)
        job.csv = m_exporter->table({}, false);
    if (options.xls)
        job.xlsx = m_exporter->table({}, options.sign);
    // A wanted output is marked by its optional having a value, even an empty one, so an export of
    // no documents still writes its files.
    if (options.json)
        job.json = tavrel::foundation::QzJSONValue::Array{};
    if (options.datev)
        job.datev = QList<DatevDocument>{};
    // Unique names are worked out only when some output uses them: the PDFs, the JSON or a table
    // with the file name column.
    m_namesWanted = options.pdf || options.json || (job.csv && fileNameColumn(*job.csv) >= 0)
                    || (job.xlsx && fileNameColumn(*job.xlsx) >= 0);
    if (const auto library = m_exporter->session())
        m_assets = library->libraryAssets();
}

ExportGatherer::~ExportGatherer() = default;

namespace {

void appendTable(ExportTable &into, ExportTable &&more)
{
    // Only rows and categories are taken over; titles and columns were set when the table was made
    // with no documents.
    into.rows += std::move(more.rows);
    for (auto it = more.categories.cbegin(); it != more.categories.cend(); ++it)
        into.categories.insert(it.key(), it.value());
}

} // namespace

// Reads up to count more documents and returns true once the end is reached: 1200 documents in
// steps of 500 stop at 500, 1000 and 1200, the third call giving true. A count of zero makes no
// progress.
bool ExportGatherer::step(int count)
{
    const ExportOptions &options = m_job.options;
    QList<tavrel::model::DocumentSchema *> docs;
    // A null document is passed over but still counted, so it cannot keep the gatherer from
    // reaching its end.
    for (int end = std::min(m_count, m_done + count); m_done < end; ++m_done)
        if (tavrel::model::DocumentSchema *doc = m_document(m_done))
            docs << doc;
    // The step's documents name their contacts and categories once for all
    // of its tables and forms.
    GatherLookup lookup(docs);
    // The CSV's amounts are never negated; the sign option reaches the XLSX table alone.
    if (m_job.csv)
        appendTable(*m_job.csv, m_exporter->table(docs, false, lookup));
    if (m_job.xlsx)
        appendTable(*m_job.xlsx, m_exporter->table(docs, options.sign, lookup));
    if (m_job.json) {
        QList<const tavrel::model::DocumentSchema *> constDocs(docs.begin(), docs.end());
        for (auto &item : documentJSONItems(constDocs, lookup))
            m_job.json->push_back(std::move(item));
    }
    // When no output needs files, only the names are kept and no asset record is made. The
    // condition excludes the next one, so a document's name is not added twice.
    if (m_namesWanted && !(options.datev || options.pdf || options.original))
        for (tavrel::model::DocumentSchema *doc : docs)
            m_names.push_back({doc->uid(), tavrel::storage::QzDocumentRecord(*doc).promisedFileNameTorso()});
    if (options.datev || options.pdf || options.original)
        for (tavrel::model::DocumentSchema *doc : docs) {
            auto record = std::make_shared<GatheredAssetRecord>(*doc);
            if (m_namesWanted)
                m_names.push_back({record->uid().value_or(QString()), record->promisedFileNameTorso()});
            if (m_job.datev) {
                DatevDocument entry = datevDocument(*doc);
                entry.pdf = assetReader(m_assets, record, false);
                *m_job.datev << entry;
            }
            // take() matches names, records and stamps by index, so whatever is collected has to
            // be added for the same documents in the same order. The record is moved only here,
            // after the reader above has taken its share.
            m_records.push_back(std::move(record));
            if (options.pdf && options.pdfFormatted)
                m_stamps.push_back(formattedStamps(*doc));
        }
    return m_done >= m_count;
}

// Reads what earlier steps have left and then moves the job out, so it can be used only once.
ExportJob ExportGatherer::take()
{
    using tavrel::foundation::qzLocalized;
    while (!step(500)) {
    }
    ExportJob job = std::move(m_job);
    const ExportOptions &options = job.options;
    // Each document's one name in this export, a name taken by an earlier
    // document numbered, whatever an earlier export named it.
    const QStringList names = m_namesWanted ? tavrel::storage::QzPromisedFileNames::uniquePromisedFileNames(m_names, false)
                                            : QStringList();
    if (job.csv || job.xlsx || job.json) {
        QHash<QString, QString> byUid;
        for (std::size_t i = 0; i < m_names.size() && qsizetype(i) < names.size(); ++i)
            byUid.insert(m_names[i].uid, names[qsizetype(i)]);
        if (job.csv)
            putFileNames(*job.csv, byUid);
        if (job.xlsx)
            putFileNames(*job.xlsx, byUid);
        if (job.json)
            for (tavrel::foundation::QzJSONValue &item : *job.json) {
                // Reading through a const reference picks the const operators, so a lookup cannot
                // add a missing key to the item.
                const tavrel::foundation::QzJSONValue &read = item;
                const auto name = byUid.constFind(read[QStringLiteral("id")].toString());
                if (name != byUid.constEnd() && !read[QStringLiteral("exportFileName")].isAbsent())
                    item[QStringLiteral("exportFileName")] = tavrel::foundation::QzJSONValue(*name);
            }
    }
    const auto &records = m_records;
    const auto &assets = m_assets;
    if (options.pdf) {
        const QByteArray placeholder = placeholderPdf();
        const auto hasFile = [&](std::size_t i) { return records[i]->asset().has_value() && !records[i]->asset()->isEmpty(); };
        // m_stamps is filled only for formatted PDFs, so this may be called only with that option
        // set; at() would throw otherwise.
        const auto formatted = [&](std::size_t i) {
            FormattedDocument doc{records[i]->promisedFileNameTorso(), {}, m_stamps.at(i)};
            if (hasFile(i))
                doc.bytes = assetReader(assets, records[i], false);
            else
                doc.bytes = [placeholder] { return std::optional<QByteArray>(placeholder); };
            return doc;
        };
        if (options.pdfCombined && options.pdfFormatted) {
            QList<FormattedDocument> combined;
            for (std::size_t i = 0; i < records.size(); ++i)
                if (hasFile(i) || options.placeholder)
                    combined << formatted(i);
            job.formattedCombined = combined;
        } else if (options.pdfCombined) {
            // Documents without a file are left out of the joined form.
            QList<ExportFile> combined;
            for (std::size_t i = 0; i < records.size(); ++i)
                if (hasFile(i))
                    combined << ExportFile{records[i]->promisedFileNameTorso(), assetReader(assets, records[i], false), {}};
            job.combined = combined;
        }
        // A subfolder is used only when the PDFs share the destination with other outputs; on
        // their own they lie at the top.
        const QString folder = options.otherOutputs() ? cleanRelativePath(qzLocalized(QStringLiteral("export.fileNameDocuments")))
                                                      : QString();
        QSet<QString> taken;
        for (std::size_t i = 0; i < records.size() && !options.pdfCombined; ++i) {
            if (!hasFile(i) && !options.placeholder)
                continue;
            const QString name = cleanRelativePath(names.value(static_cast<qsizetype>(i)));
            // Made unique after cleaning, since cleaning may shorten two long names into the same
            // one. The set holds whole relative paths, folder included.
            const QString path = uniqueName(folder.isEmpty() ? name : folder + QLatin1Char('/') + name, taken);
            if (options.pdfFormatted)
                job.files << ExportFile{path, {}, formatted(i)};
            else if (hasFile(i))
                job.files << ExportFile{path, assetReader(assets, records[i], false), {}};
            else
                job.files << ExportFile{path, [placeholder] { return std::optional<QByteArray>(placeholder); }, {}};
        }
    }
    if (options.original) {
        const QString folder = cleanRelativePath(qzLocalized(QStringLiteral("export.fileNameOriginals")));
        QSet<QString> taken;
        for (const auto &record : records) {
            if (!record->assetOriginal() || record->assetOriginal()->isEmpty())
                continue;
            // Only the last part of the name is kept, so the originals lie flat in one folder
            // whatever folders the name carries; uniqueName then separates equal names.
            QString base = record->promisedFileNameTorso().section(QLatin1Char('/'), -1);
            if (base.isEmpty())
                base = record->promisedFileNameTorso();
            const auto extension = tavrel::storage::QzDocumentAssets::qzAssetOriginalFileExtension(*record);
            const QString name = cleanRelativePath(base + (extension && !extension->isEmpty() ? QLatin1Char('.') + *extension : QString()));
            job.files << ExportFile{uniqueName(folder + QLatin1Char('/') + name, taken), assetReader(assets, record, true), {}};
        }
    }
    return job;
}

ExportJob gatherExportJob(const KVExport &exporter, const QList<tavrel::model::DocumentSchema *> &docs,
                          const QString &destination, const ExportOptions &options)
{
    ExportGatherer gatherer(exporter, int(docs.size()), [&docs](int i) { return docs[i]; }, destination, options);
    return gatherer.take();
}

namespace {

bool writeBytes(const QString &path, const QByteArray &bytes, QString *error)
{
    // QSaveFile writes to a temporary file that replaces path on commit(); when any of the three
    // steps fails, path is left as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        *error = QStringLiteral("%1: %2").arg(QFileInfo(path).fileName(), file.errorString());
        return false;
    }
    return true;
}

// Moves every file below from into to, folders made as needed; an existing
// file of the same name is replaced, as writing it in place would.
bool moveTree(const QString &from, const QString &to, QStringList *moved, QString *error)
{
    const QDir source(from);
    for (const QFileInfo &entry : source.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const QString target = QDir(to).filePath(entry.fileName());
        // A link to a folder is moved as a link; walking into it would move files that lie
        // elsewhere.
        if (entry.isDir() && !entry.isSymLink()) {
            if (!QFileInfo(target).isDir() && !QDir().mkpath(target)) {
                *error = QStringLiteral("The folder %1 could not be made").arg(target);
                return false;
            }
            // Only the top level is recorded in moved: a folder stands for what it contains.
            if (!moveTree(entry.filePath(), target, nullptr, error))
                return false;
        } else {
            // QFile::rename() does not overwrite, so the old file has to go first.
            if (QFileInfo::exists(target) && !QFile::remove(target)) {
                *error = QStringLiteral("%1 could not be replaced").arg(target);
                return false;
            }
            if (!QFile::rename(entry.filePath(), target)) {
                *error = QStringLiteral("%1 could not be moved into place").arg(target);
                return false;
            }
        }
        if (moved)
            moved->append(target);
    }
    return true;
}

} // namespace

// Once the staging folder exists, each way out goes through finish(), which removes it. Until the
// outputs are put into place at the end, whatever appears beside the destination has a name
// beginning with a dot.
ExportResult ExportRun::runNow(const ExportJob &job, const std::atomic<bool> &cancel,
                               const std::function<void(int, int)> &progress)
{
    ExportResult result;
    const ExportOptions &o = job.options;
    const QFileInfo destination(job.destination);
    const QString parent = destination.absolutePath();
    if (!QFileInfo(parent).isDir()) {
        result.errors << QStringLiteral("The folder %1 does not exist").arg(parent);
        QZ_LOG_WARNING(QStringLiteral("Target folder does not exist. Aborting."));
        return result;
    }
    // Beside the destination, so that moving the outputs into place is a
    // rename on one volume; hidden, so that a file manager shows nothing
    // half-made.
    const QString staging = QDir(parent).filePath(QStringLiteral(".%1.export-%2").arg(job.name, tavrel::foundation::qzNewId().left(8)));
    if (!QDir().mkpath(staging)) {
        result.errors << QStringLiteral("The folder %1 could not be made").arg(staging);
        QZ_LOG_WARNING(QStringLiteral("Folder creation did fail. Aborting."));
        return result;
    }
    // Has to agree with how often step() runs: one per document for DATEV and the joined PDFs, one
    // per separate file, one each for the tables, the JSON and the ZIP. Ten DATEV documents with a
    // CSV in a ZIP make 12.
    const int total = (job.datev ? int(job.datev->size()) : 0) + (job.xlsx ? 1 : 0) + (job.csv ? 1 : 0)
                      + (job.json ? 1 : 0) + (job.combined ? int(job.combined->size()) : 0)
                      + (job.formattedCombined ? int(job.formattedCombined->size()) : 0) + int(job.files.size())
                      + (o.zip ? 1 : 0);
    int done = 0;
    const auto step = [&] {
        ++done;
        if (progress)
            progress(done, total);
    };
    if (progress)
        progress(0, total);
    const auto stopped = [&] { return cancel.load(); };
    const QString base = QDir(staging).filePath(job.name);
    QString error;
    // Settles the result of the run. A cancelled run reports no error text, as a step that was
    // told to stop has not gone wrong, and a failed one names no outputs.
    const auto finish = [&](bool ok) {
        QDir(staging).removeRecursively();
        result.ok = ok && result.errors.isEmpty();
        result.cancelled = cancel.load();
        if (!ok && !error.isEmpty() && !result.cancelled)
            result.errors << error;
        if (!ok)
            result.outputs.clear();
        return result;
    };

    if (job.datev) {
        DatevOptions datev;
        datev.generatorInfo = datevGeneratorInfo();
        datev.shouldStop = stopped;
        datev.documentDone = step;
        if (!writeDatevArchive(*job.datev, base + QStringLiteral(" DATEV.zip"), datev, &error))
            return finish(false);
    }
    if (stopped())
        return finish(false);
    if (job.xlsx) {
        if (!writeXlsx(*job.xlsx, base + QStringLiteral(".xlsx"), o.xlsGrouped, &error))
            return finish(false);
        step();
    }
    if (stopped())
        return finish(false);
    if (job.csv) {
        if (!writeBytes(base + QStringLiteral(".csv"), csvBytes(*job.csv), &error))
            return finish(false);
        step();
    }
    if (stopped())
        return finish(false);
    if (job.json) {
        if (!writeBytes(base + QStringLiteral(".json"), documentsJSONBytes(*job.json), &error))
            return finish(false);
        step();
    }
    if (job.combined) {
        QList<PdfSource> sources;
        for (const ExportFile &file : *job.combined)
            sources << PdfSource{file.relativePath, file.bytes};
        if (!joinPdfs(sources, base + QStringLiteral(".pdf"), &error, stopped, step, o.pdfDuplex))
            return finish(false);
    }
    // The paper of the formatted form; the desktop has no shared page set-up.
    const QSizeF paper = QPageSize(QPageSize::A4).size(QPageSize::Point);
    if (job.formattedCombined
        && !writeFormattedPdf(*job.formattedCombined, paper, o.pdfDuplex, base + QStringLiteral(".pdf"), &error, stopped, step))
        return finish(false);
    for (const ExportFile &file : job.files) {
        if (stopped())
            return finish(false);
        // The names were cleaned when gathered; this also refuses a path that would lead out of
        // the staging folder.
        const std::optional<QString> path = pathInsideFolder(staging, file.relativePath);
        if (!path) {
            error = QStringLiteral("The name %1 does not lie inside the export folder").arg(file.relativePath);
            return finish(false);
        }
        if (file.formatted) {
            if (!QDir().mkpath(QFileInfo(*path).absolutePath())
                || !writeFormattedPdf({*file.formatted}, paper, false, *path, &error, stopped))
                return finish(false);
            step();
            continue;
        }
        // One unreadable document ends the whole run; a partial set of files is not handed over.
        const std::optional<QByteArray> bytes = file.bytes ? file.bytes() : std::nullopt;
        if (!bytes) {
            error = tavrel::foundation::qzLocalized(QStringLiteral("export.error.pdfWrite")) + QStringLiteral(": ")
                    + file.relativePath;
            return finish(false);
        }
        if (!QDir().mkpath(QFileInfo(*path).absolutePath()) || !writeBytes(*path, *bytes, &error))
            return finish(false);
        step();
    }
    if (stopped())
        return finish(false);

    if (o.zip) {
        // Written beside the destination under a name of its own, so an existing file stays until
        // the new archive is complete and the last step is a rename on one volume.
        const QString part = QDir(parent).filePath(QStringLiteral(".%1.part-%2").arg(destination.fileName(), tavrel::foundation::qzNewId().left(8)));
        if (!zipFolder(staging, part, &error, stopped)) {
            QFile::remove(part);
            return finish(false);
        }
        if (QFileInfo::exists(job.destination) && !QFile::remove(job.destination)) {
            QFile::remove(part);
            error = QStringLiteral("%1 could not be replaced").arg(job.destination);
            return finish(false);
        }
        if (!QFile::rename(part, job.destination)) {
            QFile::remove(part);
            error = QStringLiteral("%1 could not be moved into place").arg(job.destination);
            return finish(false);
        }
        step();
        result.outputs << job.destination;
    } else if (o.createFolder) {
        // exists() follows links and is false for one that leads nowhere, so links are asked for
        // separately; such a link would still occupy the name.
        if (destination.exists() || destination.isSymLink()) {
            QFile item(job.destination);
            // When the trash refuses, a plain file is deleted outright, but a folder is left where
            // it is and the run fails.
            if (!item.moveToTrash() && !(destination.isFile() && QFile::remove(job.destination))) {
                error = QStringLiteral("%1 could not be moved to the trash").arg(job.destination);
                return finish(false);
            }
        }
        // The staging folder itself becomes the result, which leaves finish() nothing to remove.
        if (!QDir().rename(staging, job.destination)) {
            error = QStringLiteral("The folder %1 could not be made").arg(job.destination);
            return finish(false);
        }
        result.outputs << job.destination;
    } else if (!moveTree(staging, parent, &result.outputs, &error)) {
        return finish(false);
    }
    return finish(true);
}

ExportRun::ExportRun(QObject *parent) : QObject(parent)
{
    qRegisterMetaType<tavrel::exports::ExportResult>();
}

ExportRun::~ExportRun()
{
    if (m_thread) {
        // The thread uses this object and its cancel flag, so it has to end before they do. The
        // wait lasts until runNow() notices the flag and returns.
        m_cancel = true;
        m_thread->wait();
        delete m_thread;
    }
}

void ExportRun::start(ExportJob job)
{
    if (m_running)
        return;
    if (m_thread) {
        // The result is posted by a thread that is still running, so that thread may not have
        // ended when the next job comes. It is waited for because deleting a running QThread
        // aborts the program.
        m_thread->wait();
        delete m_thread;
    }
    m_cancel = false;
    m_running = true;
    QPointer<ExportRun> self(this);
    m_thread = QThread::create([this, self, job = std::move(job)] {
        const ExportResult result = runNow(job, m_cancel, [this, self](int done, int total) {
            // Queued to the thread this object belongs to, so that the signal is emitted there and
            // not on the writer's thread.
            QMetaObject::invokeMethod(this, [self, done, total] {
                if (self)
                    emit self->progressChanged(done, total);
            }, Qt::QueuedConnection);
        });
        QMetaObject::invokeMethod(this, [self, result] {
            if (!self)
                return;
            // Cleared before the signal, so that a listener may start the next export from its
            // slot.
            self->m_running = false;
            emit self->finished(result);
        }, Qt::QueuedConnection);
    });
    m_thread->start();
}

} // namespace tavrel::exports
