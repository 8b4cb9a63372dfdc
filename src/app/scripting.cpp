/*
 * Answers scripted export and import commands whose arguments come as a map of text keys, with the
 * main value under the empty key. Each command takes two steps: a parser checks the map and
 * returns typed arguments, or nothing and an error text, and a runner then relies on those checks.
 * Export is synchronous: records are fetched, gathered into one object with a type and its items,
 * encoded as JSON or as an XML property list and, when asked, also written to a file. Import only
 * queues a batch; its result comes later through a callback that reads the session shared with the
 * queue.
 */
#include "app/scripting.h"

#include "export/jsonexport.h"
#include "foundation/log.h"
#include "foundation/operationqueueoperation.h"
#include "foundation/qzdates.h"
#include "foundation/qzjson.h"
#include "library/librarysession.h"
#include "model/records/baseschema.h"
#include "model/json/documentjsonwriter.h"
#include "model/records/documentschema.h"
#include "model/context/managedobjectcontext.h"

#include "library/kvtavrellibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QPointer>
#include <QSaveFile>
#include <QTimeZone>

#include <plist/plist.h>

#include <cstdlib>

namespace tavrel::app {

using tavrel::foundation::QzJSONValue;

namespace {

// A value of the wrong type counts as absent; present values must be of it.
template <class T>
bool typed(const QVariantMap &arguments, const QString &key, T *out, QString *error)
{
    const auto it = arguments.constFind(key);
    // An absent key succeeds and leaves *out untouched, so the default the caller put there
    // stands.
    if (it == arguments.constEnd())
        return true;
    // The type must match exactly, with no conversion: "paid" given as the number 1 or the text
    // "true" sets the error and ends the parse, since only a bool is taken.
    if (it->metaType() != QMetaType::fromType<T>()) {
        *error = QStringLiteral("Argument \"%1\" has the wrong type").arg(key);
        return false;
    }
    *out = it->value<T>();
    return true;
}

// Dates arrive as date values or, over the session bus, as ISO 8601 texts.
bool dateArgument(const QVariantMap &arguments, const QString &key, std::optional<QDateTime> *out, QString *error)
{
    const auto it = arguments.constFind(key);
    // An absent date leaves the optional empty, which buildExportPredicate reads as no bound on
    // that side.
    if (it == arguments.constEnd())
        return true;
    // Stays invalid for a value of any other type and for a text that does not parse, so the one
    // check further down refuses both.
    QDateTime date;
    if (it->metaType() == QMetaType::fromType<QDateTime>()) {
        date = it->toDateTime();
    } else if (it->metaType() == QMetaType::fromType<QString>()) {
        const QString text = it->toString();
        // A day without a time bounds the whole of that day, in the zone
        // whose noon stands for a document's day: "--to 2024-12-31" keeps
        // the documents of the 31st.
        const QDate day = text.contains(QLatin1Char('T')) ? QDate() : QDate::fromString(text, Qt::ISODate);
        if (day.isValid()) {
            const QTimeZone zone = tavrel::foundation::qzDayAtNoon(day).timeZone();
            // The query compares with <=, so a day given as "to" has to reach its last
            // millisecond: 2024-12-31 becomes midnight of 2025-01-01 less 1 ms, which is
            // 23:59:59.999 on the 31st. Going by the next day's midnight instead of adding 24
            // hours also holds on days when the clocks change.
            date = key == QLatin1String("to") ? QDateTime(day.addDays(1), QTime(0, 0), zone).addMSecs(-1)
                                              : QDateTime(day, QTime(0, 0), zone);
        } else {
            // A text with a "T" names a moment and is taken as it stands, without widening it to
            // the day.
            date = QDateTime::fromString(text, Qt::ISODateWithMs);
        }
    }
    if (!date.isValid()) {
        *error = QStringLiteral("Argument \"%1\" is not a date").arg(key);
        return false;
    }
    *out = date;
    return true;
}

// Gives the "type" text of the answer. Whatever is not matched becomes "documents", which holds
// because parseExportArguments lets through only the kinds of exportableEntities(); a kind added
// there needs its own case here.
QString typeOfEntity(const QString &entity)
{
    if (entity == QLatin1String("CategorySchema"))
        return QStringLiteral("categories");
    if (entity == QLatin1String("ContactSchema"))
        return QStringLiteral("contacts");
    if (entity == QLatin1String("TagSchema"))
        return QStringLiteral("tags");
    return QStringLiteral("documents");
}

// A property list holds no empty value: such an answer cannot be written.
plist_t toPlist(const QzJSONValue &value, QString *error)
{
    using Kind = QzJSONValue::Kind;
    // The tree is built depth first and belongs to the caller. A null node means failure and is
    // passed up through each level, so one empty value deep inside a record makes the whole
    // property list fail.
    switch (value.kind()) {
    case Kind::absent:
    case Kind::null:
        *error = QStringLiteral("A property list cannot hold an empty value");
        return nullptr;
    case Kind::boolean:
        return plist_new_bool(value.toBool() ? 1 : 0);
    case Kind::integer:
        // This libplist writes only unsigned integers; a negative one goes as real.
        return value.toInt64() >= 0 ? plist_new_uint(static_cast<uint64_t>(value.toInt64()))
                                    : plist_new_real(static_cast<double>(value.toInt64()));
    case Kind::real:
    case Kind::decimal:
        return plist_new_real(value.toDouble());
    case Kind::string:
        // libplist copies the text, so the temporary UTF-8 bytes need to last only until the call
        // returns.
        return plist_new_string(value.toString().toUtf8().constData());
    case Kind::data: {
        const QByteArray data = value.toData();
        return plist_new_data(data.constData(), static_cast<uint64_t>(data.size()));
    }
    case Kind::url:
        return plist_new_string(value.toUrl().toString().toUtf8().constData());
    case Kind::array: {
        plist_t array = plist_new_array();
        for (const QzJSONValue &item : value.toArray()) {
            plist_t node = toPlist(item, error);
            if (!node) {
                // Appended nodes belong to the array, so freeing it releases the items converted
                // before the failure too. The object case below works in the same way.
                plist_free(array);
                return nullptr;
            }
            plist_array_append_item(array, node);
        }
        return array;
    }
    case Kind::object: {
        plist_t dict = plist_new_dict();
        for (const auto &[key, item] : value.toObject()) {
            plist_t node = toPlist(item, error);
            if (!node) {
                plist_free(dict);
                return nullptr;
            }
            plist_dict_set_item(dict, key.toUtf8().constData(), node);
        }
        return dict;
    }
    // An encodable is first turned into its own JSON value, which then runs through these same
    // cases.
    case Kind::encodable:
        return value.encodable() ? toPlist(value.encodable()->qzJSONObject(), error) : nullptr;
    case Kind::other: {
        const QVariant &other = value.otherValue();
        if (other.metaType() == QMetaType::fromType<QDateTime>()) {
            // Property-list dates count from 2001-01-01.
            const qint64 ms = other.toDateTime().toMSecsSinceEpoch() - 978307200000LL;
            // Rounds down, also before 2001, so that the remaining microseconds are never
            // negative: -1500 ms gives -((1500 + 999) / 1000) = -2 seconds, and -1500 + 2000
            // leaves 500 ms, passed as 500000 microseconds. Plain division would give -1 second
            // and a negative rest.
            const qint64 seconds = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
            return plist_new_date(static_cast<int32_t>(seconds), static_cast<int32_t>((ms - seconds * 1000) * 1000));
        }
        return plist_new_string(other.toString().toUtf8().constData());
    }
    }
    return nullptr;
}

// Turns the finished answer into bytes: an XML property list or indented JSON. With nothing
// returned, runExport reports the text in *error to the script.
std::optional<QByteArray> encode(const QzJSONValue &answer, bool plist, QString *error)
{
    if (plist) {
        plist_t root = toPlist(answer, error);
        if (!root)
            return std::nullopt;
        char *xml = nullptr;
        uint32_t length = 0;
        plist_to_xml(root, &xml, &length);
        // The XML is a buffer of its own, so the tree can go before the result is checked, and no
        // way out below has to free it.
        plist_free(root);
        if (!xml) {
            *error = QStringLiteral("The property list could not be written");
            return std::nullopt;
        }
        // Copies the buffer by its length; only after that may libplist's own buffer be released,
        // with the library's matching free function.
        QByteArray bytes(xml, static_cast<qsizetype>(length));
        plist_to_xml_free(xml);
        return bytes;
    }
    // The serialized text is parsed once more because QJsonDocument does the indenting; a text it
    // cannot read shows up as a null document.
    const QJsonDocument document = QJsonDocument::fromJson(tavrel::foundation::qzJSONStringifyUtf8(answer));
    if (document.isNull()) {
        *error = QStringLiteral("The JSON text could not be written");
        return std::nullopt;
    }
    return document.toJson(QJsonDocument::Indented);
}

} // namespace

// The record kinds a script may ask for. The list is built on first use and lives until the
// program ends, so the reference may be kept.
const QStringList &exportableEntities()
{
    static const QStringList entities{QStringLiteral("DocumentSchema"), QStringLiteral("CategorySchema"),
                                      QStringLiteral("ContactSchema"), QStringLiteral("TagSchema")};
    return entities;
}

// The attributes "dateType" may name. That text becomes a key path in the query, so this list
// decides which attributes a script can compare with "from" and "to".
const QStringList &exportDateAttributes()
{
    static const QStringList attributes{QStringLiteral("date"),          QStringLiteral("dueDate"),
                                        QStringLiteral("paymentDate"),   QStringLiteral("exchangeRateDate"),
                                        QStringLiteral("importGroupDate"), QStringLiteral("dateCreated"),
                                        QStringLiteral("dateUpdated")};
    return attributes;
}

// Fills the fields of ExportArguments over their defaults, so a map without any key gives a JSON
// export of documents with no optional filter. The error pointer must not be null, as failures
// write through it.
std::optional<ExportArguments> parseExportArguments(const QVariantMap &arguments, QString *error)
{
    ExportArguments parsed;
    QString format;
    QString file;
    // The chain stops at the first argument that fails, so *error describes that one and later
    // arguments are not looked at.
    if (!typed(arguments, QString(), &parsed.entity, error) || !typed(arguments, QStringLiteral("paid"), &parsed.paid, error)
        || !typed(arguments, QStringLiteral("confirmed"), &parsed.confirmed, error)
        || !typed(arguments, QStringLiteral("mark"), &parsed.mark, error)
        || !typed(arguments, QStringLiteral("dateType"), &parsed.dateType, error)
        || !typed(arguments, QStringLiteral("format"), &format, error)
        || !typed(arguments, QStringLiteral("file"), &file, error)
        || !dateArgument(arguments, QStringLiteral("from"), &parsed.from, error)
        || !dateArgument(arguments, QStringLiteral("to"), &parsed.to, error))
        return std::nullopt;
    if (!exportableEntities().contains(parsed.entity)) {
        *error = QStringLiteral("Unknown record kind: %1").arg(parsed.entity);
        return std::nullopt;
    }
    // Checked for each record kind and also when no date bound was given; the default "date" is in
    // the list.
    if (!exportDateAttributes().contains(parsed.dateType)) {
        *error = QStringLiteral("Unknown date attribute: %1").arg(parsed.dateType);
        return std::nullopt;
    }
    // Only the exact text "plist" selects the property list; an absent format or any other text
    // gives JSON.
    parsed.plist = format == QLatin1String("plist");
    if (!file.isEmpty()) {
        // A relative path would be resolved against this process's working directory rather than
        // the script's, so it is refused. An empty text counts as no file.
        if (!QDir::isAbsolutePath(file)) {
            *error = QStringLiteral("The file must be given as an absolute path");
            return std::nullopt;
        }
        // Tidies the path without touching the disk: "/tmp/a/../b.json" becomes "/tmp/b.json".
        parsed.file = QDir::cleanPath(file);
    }
    return parsed;
}

tavrel::model::Predicate buildExportPredicate(const ExportArguments &arguments)
{
    using tavrel::model::Predicate;
    // This condition is put in first for each document export, so the list is never empty and the
    // optional filters can only narrow the result further.
    QList<Predicate> parts{Predicate::format(QStringLiteral("(deleted_ <> TRUE AND archived <> TRUE)"))};
    if (arguments.paid)
        parts << Predicate::format(QStringLiteral("paymentDate != nil"));
    if (arguments.confirmed)
        parts << Predicate::format(QStringLiteral("confirmed == TRUE"));
    if (arguments.mark)
        parts << Predicate::format(QStringLiteral("star == TRUE"));
    // %K takes the attribute's name and %@ the bound value. Both bounds are inclusive, which is
    // what the day limits made by dateArgument count on.
    if (arguments.to)
        parts << Predicate::format(QStringLiteral("%K <= %@"), {arguments.dateType, *arguments.to});
    if (arguments.from)
        parts << Predicate::format(QStringLiteral("%K >= %@"), {arguments.dateType, *arguments.from});
    return Predicate::andPredicate(parts);
}

// Expects arguments that passed parseExportArguments. On failure ok stays false, bytes stay empty
// and error holds the reason; on success the bytes are returned even when they were also written
// to a file.
ExportAnswer runExport(tavrel::model::ManagedObjectContext &context, const ExportArguments &arguments)
{
    ExportAnswer answer;
    const bool documents = arguments.entity == QLatin1String("DocumentSchema");
    tavrel::model::FetchRequest request(arguments.entity);
    // The filters speak of document attributes, so the other kinds are fetched without a
    // predicate: "paid", "from" and the like have no effect on contacts, categories or tags.
    if (documents) {
        request.predicate = buildExportPredicate(arguments);
        QZ_LOG_DEBUG(QStringLiteral("Request ") + request.predicate.predicateFormat());
    }
    const QList<tavrel::model::BaseSchema *> records = context.qzFetchRequest(request);
    QZ_LOG_DEBUG(QStringLiteral("Result %1").arg(records.size()));

    QzJSONValue::Array items;
    if (documents) {
        // The same document forms as the export's JSON file.
        QList<const tavrel::model::DocumentSchema *> docs;
        for (const tavrel::model::BaseSchema *record : records)
            if (const auto *doc = dynamic_cast<const tavrel::model::DocumentSchema *>(record))
                docs << doc;
        items = tavrel::exports::documentJSONItems(docs);
    } else {
        items.reserve(static_cast<std::size_t>(records.size()));
        for (const tavrel::model::BaseSchema *record : records)
            items.emplace_back(tavrel::model::toJSONObject(*record));
    }
    QzJSONValue::Object object;
    object[QStringLiteral("type")] = typeOfEntity(arguments.entity);
    object[QStringLiteral("items")] = QzJSONValue(std::move(items));

    // Encoding comes before the file is opened, so an answer that cannot be encoded leaves the
    // target file alone.
    const std::optional<QByteArray> bytes = encode(QzJSONValue(std::move(object)), arguments.plist, &answer.error);
    if (!bytes) {
        QZ_LOG_ERROR(QStringLiteral("Export error: ") + answer.error);
        return answer;
    }
    if (arguments.file) {
        QSaveFile file(*arguments.file);
        // QSaveFile writes to a temporary file and replaces the target only in commit(). A failed
        // open, a short write or a failed commit therefore leaves an earlier file of that name as
        // it was.
        if (!file.open(QIODevice::WriteOnly) || file.write(*bytes) != bytes->size() || !file.commit()) {
            answer.error = file.errorString();
            QZ_LOG_ERROR(QStringLiteral("Export error: ") + answer.error);
            return answer;
        }
    }
    answer.ok = true;
    answer.bytes = *bytes;
    return answer;
}

// Picks the source by "type" and fills only the field of ImportArguments that belongs to it: url
// for "url" and "path", json for "json", data for "mail" and "html".
std::optional<ImportArguments> parseImportArguments(const QVariantMap &arguments, QString *error)
{
    if (!arguments.contains(QString())) {
        *error = QStringLiteral("No value provided");
        return std::nullopt;
    }
    const QVariant value = arguments.value(QString());
    QString type = QStringLiteral("url");
    // A "type" that is not a text is treated like an absent one and means "url"; an unknown text,
    // however, ends in the error at the bottom.
    if (arguments.value(QStringLiteral("type")).metaType() == QMetaType::fromType<QString>())
        type = arguments.value(QStringLiteral("type")).toString();
    const bool isText = value.metaType() == QMetaType::fromType<QString>();
    ImportArguments parsed;
    if (type == QLatin1String("url")) {
        parsed.source = ImportSource::url;
        parsed.url = QUrl(value.toString(), QUrl::StrictMode);
        // The scheme is asked for as well because a bare "invoice.pdf" is a valid relative URL,
        // yet names nothing that could be fetched.
        if (!isText || !parsed.url.isValid() || parsed.url.scheme().isEmpty()) {
            *error = QStringLiteral("Invalid URL provided");
            return std::nullopt;
        }
    } else if (type == QLatin1String("path")) {
        parsed.source = ImportSource::path;
        if (!isText) {
            *error = QStringLiteral("Invalid path provided");
            return std::nullopt;
        }
        const QFileInfo info(value.toString());
        // The file has to exist now, though the import opens it only later from the queue. A
        // folder passes this test too.
        if (!info.isAbsolute() || !info.exists()) {
            *error = QStringLiteral("File does not exist at path: ") + value.toString();
            return std::nullopt;
        }
        parsed.url = QUrl::fromLocalFile(info.absoluteFilePath());
    } else if (type == QLatin1String("json")) {
        parsed.source = ImportSource::json;
        // Amounts keep every digit they were given: a double would round a
        // large gross before it reached the record.
        tavrel::foundation::QzJSONReadOptions options;
        options.decimals = true;
        const auto json = isText ? tavrel::foundation::qzJSONParse(value.toString().toUtf8(), options) : std::nullopt;
        // A lone number, text or boolean is valid JSON but no record, so only an array or an
        // object is accepted at the top.
        if (!json || (json->kind() != QzJSONValue::Kind::array && json->kind() != QzJSONValue::Kind::object)) {
            *error = QStringLiteral("Invalid JSON provided");
            return std::nullopt;
        }
        parsed.json = *json;
    } else if (type == QLatin1String("mail") || type == QLatin1String("html")) {
        parsed.source = type == QLatin1String("mail") ? ImportSource::mail : ImportSource::html;
        if (isText)
            parsed.data = value.toString().toUtf8();
        else if (value.metaType() == QMetaType::fromType<QByteArray>())
            parsed.data = value.toByteArray();
        // Covers two cases at once: an empty text or byte array, and a value that is neither of
        // them and so never filled data.
        if (parsed.data.isEmpty()) {
            *error = QStringLiteral("Invalid data provided for ")
                     + (parsed.source == ImportSource::mail ? QStringLiteral("com.apple.mail.email")
                                                            : QStringLiteral("public.html"));
            return std::nullopt;
        }
    } else {
        *error = QStringLiteral("Unknown import source type: ") + type;
        return std::nullopt;
    }
    return parsed;
}

namespace {

// The JSON records of a batch become documents without going through an
// import operation, which is what counts imports; they are found by the
// import group date the batch gave each of them.
std::int64_t documentsOfBatch(tavrel::import::KVImport &import, const QDateTime &groupDate)
{
    // Without an open library or a valid group date there is nothing to look up, and the count is
    // 0.
    const auto library = import.session();
    if (!library || !library->isOpen() || !groupDate.isValid())
        return 0;
    using tavrel::model::Predicate;
    const QList<tavrel::model::BaseSchema *> records = library->context()->qzFetch(
        u"DocumentSchema", Predicate::format(QStringLiteral("importGroupDate >= %@ AND importGroupDate <= %@"),
                                             {groupDate.addMSecs(-1), groupDate.addMSecs(1)}));
    std::int64_t count = 0;
    for (const tavrel::model::BaseSchema *record : records) {
        // The query reaches a millisecond further on both sides, and this exact comparison then
        // decides: for a group date ending in .123 it may return .122 to .124, but only .123 is
        // counted. The result thus does not hang on how finely the store compares dates.
        const auto *doc = dynamic_cast<const tavrel::model::DocumentSchema *>(record);
        count += doc && doc->importGroupDate().isValid()
                 && doc->importGroupDate().toMSecsSinceEpoch() == groupDate.toMSecsSinceEpoch();
    }
    return count;
}

} // namespace

// Compact JSON on one line, with the keys in QJsonObject's sorted order: two imports without
// errors give {"errors":[],"imported":2}.
QString ImportOutcome::toText() const
{
    QJsonObject object{{QStringLiteral("imported"), static_cast<qint64>(imported)},
                       {QStringLiteral("errors"), QJsonArray::fromStringList(errors)}};
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Returns before the import has run; the outcome reaches the caller only through done, which must
// hold a callable. The session is shared with the callback, so it lives until its count and
// messages have been read.
void runImport(tavrel::import::KVImport &import, const ImportArguments &arguments,
               std::function<void(const ImportOutcome &)> done)
{
    auto session = std::make_shared<tavrel::import::KVImportSession>(import.modifierKeys());
    session->userNotify = true;
    session->isManualMode = true;
    tavrel::import::ImportBatch batch;
    switch (arguments.source) {
    case ImportSource::url:
    case ImportSource::path:
        batch.urls << arguments.url;
        batch.asNamed = true;
        break;
    case ImportSource::json:
        // The scripting service answers the user's own callers only, so a
        // record may name the document it updates.
        batch.records << arguments.json;
        batch.recordsByUid = true;
        break;
    case ImportSource::mail:
        batch.data.append({arguments.data, QStringLiteral("com.apple.mail.email")});
        break;
    case ImportSource::html:
        batch.data.append({arguments.data, QStringLiteral("public.html")});
        break;
    }
    // A batch whose documents the store refused imported nothing that lasts.
    const auto library = import.session();
    // Held weakly, so that a waiting import does not keep the context of a closed library alive.
    // The callback checks for failed saves only if the context still exists.
    const std::weak_ptr<tavrel::model::ManagedObjectContext> moc = library ? library->context() : nullptr;
    // The context's counter runs on across imports, so its value before the batch is noted; only a
    // higher one afterwards tells of a save that failed in the meantime.
    const int failedSavesBefore = library ? library->context()->failedStoreSaves() : 0;
    const QPointer<tavrel::import::KVImport> coordinator(&import);
    const bool records = arguments.source == ImportSource::json;
    // The answer goes also when the queue is stopped (the library closed),
    // so that the script is never left waiting; then the batch ends as every
    // batch does. The script's answer does not wait for the alert.
    import.submit(batch, session, [session, done, coordinator, moc, failedSavesBefore, records](bool stopped) {
        QZ_LOG_DEBUG(QStringLiteral("Import Queue Barrier Reached"));
        ImportOutcome outcome{session->importCount(), session->errorMessages()};
        if (stopped)
            outcome.errors << QStringLiteral("The import was stopped before it ended");
        bool unsaved = false;
        // Documents that exist only in memory do not count: with three imported and a failed save,
        // the script gets 0 and the store's error text.
        if (const auto context = moc.lock(); context && context->failedStoreSaves() > failedSavesBefore) {
            unsaved = true;
            outcome.imported = 0;
            outcome.errors << QStringLiteral("The imported documents could not be saved: ") + context->lastStoreSaveError();
        }
        // Records may be missing from the session's count, so the larger number wins: 0 counted
        // and three documents carrying the batch's date give 3. After a failed save this is
        // skipped, as the unsaved documents could otherwise be found in the context and undo the
        // zero set above.
        if (records && !unsaved && coordinator)
            outcome.imported = std::max(outcome.imported, documentsOfBatch(*coordinator, session->date()));
        done(outcome);
    });
    import.resumeImports();
}

} // namespace tavrel::app
