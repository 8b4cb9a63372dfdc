#pragma once

#include "import/queue/kvimport.h"

#include "model/predicates/predicate.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace tavrel::model {
class ManagedObjectContext;
}

namespace tavrel::app {

// The export command of the scripting service. Arguments arrive as a
// dictionary of text keys; the record kind sits under the empty key. Only
// the record kinds and document date attributes below are taken, and every
// value reaches the query as a bound argument.
struct ExportArguments
{
    QString entity = QStringLiteral("DocumentSchema");
    bool paid = false;
    bool confirmed = false;
    bool mark = false;
    QString dateType = QStringLiteral("date");
    std::optional<QDateTime> from;
    std::optional<QDateTime> to;
    bool plist = false;
    std::optional<QString> file;
};

const QStringList &exportableEntities();
const QStringList &exportDateAttributes();

// Nothing and *error set when an argument names no known kind or
// attribute, or a value has the wrong type.
std::optional<ExportArguments> parseExportArguments(const QVariantMap &arguments, QString *error);
tavrel::model::Predicate buildExportPredicate(const ExportArguments &arguments);

struct ExportAnswer
{
    bool ok = false;
    QByteArray bytes;  // the encoded answer object
    QString error;
};
// Fetches on the context's thread (the main one for the main context),
// encodes and, when asked, writes the file atomically.
ExportAnswer runExport(tavrel::model::ManagedObjectContext &context, const ExportArguments &arguments);

// The import command. The value sits under the empty key, "type" names the
// source ("url", "path", "json", "mail", "html"; "url" when absent).
enum class ImportSource { url, path, json, mail, html };

struct ImportArguments
{
    ImportSource source = ImportSource::url;
    QUrl url;                                 // url, path
    tavrel::foundation::QzJSONValue json;     // json
    QByteArray data;                          // mail, html
};
std::optional<ImportArguments> parseImportArguments(const QVariantMap &arguments, QString *error);

// What became of one import command's batch once its closing step ran.
struct ImportOutcome
{
    std::int64_t imported = 0;
    QStringList errors;
    QString toText() const; // JSON: {"imported": n, "errors": [...]}
};

// Hands the value to the library's import as one batch and calls done on
// the main thread once every operation queued for it has finished; the
// batch's closing step follows at once.
void runImport(tavrel::import::KVImport &import, const ImportArguments &arguments,
               std::function<void(const ImportOutcome &)> done);

} // namespace tavrel::app
