#include "import/operation/importaddresses.h"
#include "import/operation/importload.h"
#include "import/queue/kvimport.h"
#include "import/operation/kvimportoperation.h"

#include "library/librarysession.h"

#include "foundation/log.h"
#include "foundation/mainthread.h"
#include "foundation/qzfiles.h"
#include "foundation/qzjson.h"
#include "model/context/assetsource.h"
#include "model/json/documentjsonreader.h"
#include "model/records/documentschema.h"
#include "model/records/documentvalues.h"
#include "model/context/exchangerateupdater.h"
#include "model/context/kvprivatemanagedobjectcontext.h"

#include <QFile>
#include <QFileInfo>

namespace tavrel::import {

using tavrel::foundation::QzJSONValue;

namespace {

// JSON from a file or the pasteboard describes new documents only: which
// document it updates, and what happens to one found again, is not its to
// choose.
QzJSONValue::Object safeRecord(QzJSONValue::Object record)
{
    for (auto it = record.begin(); it != record.end();) {
        if (it->first == QLatin1String("id") || it->first.startsWith(QLatin1String("onDuplicate")))
            it = record.erase(it);
        else
            ++it;
    }
    return record;
}

// The uid a record names under "id"; nothing when it names none as text.
std::optional<QString> namedUid(const QzJSONValue::Object &record)
{
    for (const auto &[key, value] : record)
        if (key == QLatin1String("id") && value.kind() == QzJSONValue::Kind::string && !value.toString().isEmpty())
            return value.toString();
    return std::nullopt;
}

// One record made into a document of the session's library, on the import
// queue; a library that began to close meanwhile gets nothing. byUid: the
// document the record's "id" names is updated (brought back from the trash
// first), or made with that uid.
void importRecord(const std::shared_ptr<tavrel::library::LibrarySession> &session, const QzJSONValue::Object &record,
                  const QDateTime &groupDate, const tavrel::model::AssetSourcePolicy &policy, bool byUid)
{
    if (!session || !session->isOpen())
        return;
    const auto context = session->context()->qzNewPrivateContext();
    QString uid;
    context->performAndWait([&] {
        const std::optional<QString> named = byUid ? namedUid(record) : std::nullopt;
        tavrel::model::DocumentSchema *doc =
            named ? tavrel::model::DocumentSchema::qzGetRecordIncludingDeleted(context.get(), *named) : nullptr;
        bool duplicate = false;
        if (doc && doc->qzIsDeleted()) {
            doc->setQzIsDeleted(false);
            doc->setStatusCode(std::nullopt);
        } else if (doc) {
            duplicate = true;
        } else {
            doc = tavrel::model::qzNewDocument(context.get());
            if (!doc)
                return;
            if (named)
                doc->setUid(*named);
        }
        doc->setImportGroupDate(groupDate);
        tavrel::model::fromJSONObject(*doc, byUid ? record : safeRecord(record), duplicate, policy);
        context->qzSaveToParent();
        uid = doc->uid();
    });
    if (uid.isEmpty() || !session->isOpen())
        return;
    const std::weak_ptr<tavrel::library::LibrarySession> weak = session;
    tavrel::foundation::qzRunOnMainAsync([weak, uid] {
        const auto open = weak.lock();
        if (!open || !open->isOpen())
            return;
        if (auto *doc = tavrel::model::DocumentSchema::qzGetRecord(open->context().get(), uid))
            if (const auto &updater = open->exchangeRates())
                updater->asyncUpdateExchangeRateForDocument(*doc);
    });
}

// Main thread: the files a record names are stored in the session's library.
tavrel::model::AssetSourcePolicy outsidePolicy(const tavrel::library::LibrarySession &session, const QStringList &folders)
{
    // A record names its files itself: what it names is reached like what a
    // page loads.
    tavrel::model::AssetSourcePolicy policy = importFetchPolicy(session.webServerPort());
    policy.allowedFolders = folders;
    policy.library = session.libraryContext();
    return policy;
}

void addJSONRecords(KVImport &coordinator, const QzJSONValue &json, const ImportSessionPtr &session,
                    const tavrel::model::AssetSourcePolicy &policy, bool byUid)
{
    if (json.kind() == QzJSONValue::Kind::array) {
        for (const QzJSONValue &element : json.toArray())
            addJSONRecords(coordinator, element, session, policy, byUid);
        return;
    }
    if (json.kind() != QzJSONValue::Kind::object) {
        QZ_LOG_WARNING(QStringLiteral("Unexpected JSON object to import"));
        return;
    }
    const QDateTime groupDate = session ? session->date() : QDateTime::currentDateTimeUtc();
    const std::weak_ptr<tavrel::library::LibrarySession> open = coordinator.session();
    coordinator.importQueue().addOperation([open, record = json.toObject(), groupDate, policy, byUid] {
        importRecord(open.lock(), record, groupDate, policy, byUid);
    });
}

} // namespace

void KVImport::addImport(const tavrel::foundation::QzJSONValue &json, ImportSessionPtr session, bool byUid)
{
    const auto open = this->session();
    if (!open || !open->library())
        return;
    addJSONRecords(*this, json, session, outsidePolicy(*open, {}), byUid);
}

void KVImport::addImport(const QUrl &url, ImportSessionPtr session, const std::optional<QString> &existingObjectUID)
{
    if (url.isEmpty()) {
        QZ_LOG_WARNING(QStringLiteral("Invalid import from nil URL"));
        return;
    }
    const auto open = this->session();
    if (!open || !open->library()) {
        QZ_LOG_WARNING(QStringLiteral("Invalid import from URL"));
        return;
    }
    if (tavrel::foundation::qzIsExistingFolder(url)) {
        if (!tavrel::foundation::qzIsPackage(url))
            for (const QUrl &file : tavrel::foundation::qzListAllVisibleFiles(url))
                addImport(file, session, std::nullopt);
        return;
    }
    if (url.isLocalFile() && QFileInfo(url.toLocalFile()).suffix().compare(QLatin1String("json"), Qt::CaseInsensitive) == 0) {
        if (session && session->sourceID)
            return;
        const QString path = url.toLocalFile();
        const auto fail = [&](const QString &why, const ImportError &reported) {
            QZ_LOG_WARNING(QStringLiteral("Failed to read JSON file at ") + QFileInfo(path).fileName() + QStringLiteral(", error: ") + why);
            if (session)
                session->addErrorMessage(QFileInfo(path).fileName() + QStringLiteral(": ") + reported.description());
        };
        // Read here on the main thread: a FIFO or a device must not be opened
        // or read as if it were a file.
        QByteArray bytes;
        try {
            bytes = readImportFile(path);
        } catch (const ImportError &e) {
            fail(e.description(), e);
            return;
        }
        tavrel::foundation::QzJSONReadOptions options;
        options.json5 = true;
        QString error;
        const auto parsed = tavrel::foundation::qzJSONParse(bytes, options, &error);
        if (!parsed) {
            fail(error, ImportError(ImportErrorCode::fileReadFailed));
            return;
        }
        // Files the records name are read only from the import file's own folder.
        addJSONRecords(*this, *parsed, session ? session : std::make_shared<KVImportSession>(modifierKeys()),
                       outsidePolicy(*open, {QFileInfo(path).canonicalPath()}), false);
        return;
    }
    std::shared_ptr<KVImportOperation> operation;
    try {
        operation = std::make_shared<KVImportOperation>(this->session(), webContentRenderer());
    } catch (const std::exception &) {
        QZ_LOG_WARNING(QStringLiteral("Failed to create import operation for URL"));
        return;
    }
    operation->importSession = session;
    operation->objectUID = existingObjectUID;
    operation->url = url;
    addImportOperation(operation);
}

} // namespace tavrel::import
