#include "import/operation/kvimportoperation_p.h"
#include "import/queue/kvimport.h"
#include "import/operation/kvimportoperation.h"

#include "library/kvtavrellibrary.h"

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

// Outside JSON describes new documents only: which document it updates,
// and what happens to one found again, is not its to choose.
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

void importRecord(const std::shared_ptr<tavrel::library::KVTavrelLibrary> &library, const QzJSONValue::Object &record,
                  const QDateTime &groupDate, const tavrel::model::AssetSourcePolicy &policy)
{
    if (!library || library->isClosing() || library->isClosed())
        return;
    const auto moc = library->moc();
    if (!moc)
        return;
    const auto context = moc->qzNewPrivateContext();
    QString uid;
    context->performAndWait([&] {
        tavrel::model::DocumentSchema *doc = tavrel::model::qzNewDocument(context.get());
        if (!doc)
            return;
        doc->setImportGroupDate(groupDate);
        tavrel::model::fromJSONObject(*doc, safeRecord(record), false, policy);
        context->qzSaveToParent();
        uid = doc->uid();
    });
    if (uid.isEmpty() || library->isClosing())
        return;
    const std::weak_ptr<tavrel::library::KVTavrelLibrary> weak = library;
    tavrel::foundation::qzRunOnMainAsync([weak, uid] {
        const auto lib = weak.lock();
        if (!lib || lib->isClosing() || lib->isClosed() || !lib->moc())
            return;
        if (auto *doc = tavrel::model::DocumentSchema::qzGetRecord(lib->moc().get(), uid))
            if (const auto updater = lib->exchangeRateUpdater())
                updater->asyncUpdateExchangeRateForDocument(*doc);
    });
}

tavrel::model::AssetSourcePolicy outsidePolicy(const tavrel::library::KVTavrelLibrary &library, const QStringList &folders)
{
    // A record names its files itself: what it names is reached like what a
    // page loads.
    tavrel::model::AssetSourcePolicy policy = importFetchPolicy(library.webServerPort());
    policy.allowedFolders = folders;
    policy.library = std::static_pointer_cast<tavrel::library::KVTavrelLibrary>(
        const_cast<tavrel::library::KVTavrelLibrary &>(library).shared_from_this());
    return policy;
}

void addJSONRecords(KVImport &coordinator, const QzJSONValue &json, const ImportSessionPtr &session,
                    const tavrel::model::AssetSourcePolicy &policy)
{
    if (json.kind() == QzJSONValue::Kind::array) {
        for (const QzJSONValue &element : json.toArray())
            addJSONRecords(coordinator, element, session, policy);
        return;
    }
    if (json.kind() != QzJSONValue::Kind::object) {
        QZ_LOG_WARNING(QStringLiteral("Unexpected JSON object to import"));
        return;
    }
    const QDateTime groupDate = session ? session->date() : QDateTime::currentDateTimeUtc();
    const std::weak_ptr<tavrel::library::KVTavrelLibrary> library = coordinator.library();
    coordinator.importQueue().addOperation([library, record = json.toObject(), groupDate, policy] {
        importRecord(library.lock(), record, groupDate, policy);
    });
}

} // namespace

void KVImport::addImport(const tavrel::foundation::QzJSONValue &json, ImportSessionPtr session)
{
    const auto library = this->library();
    if (!library)
        return;
    addJSONRecords(*this, json, session, outsidePolicy(*library, {}));
}

void KVImport::addImport(const QUrl &url, ImportSessionPtr session, const std::optional<QString> &existingObjectUID)
{
    if (url.isEmpty()) {
        QZ_LOG_WARNING(QStringLiteral("Invalid import from nil URL"));
        return;
    }
    const auto library = this->library();
    if (!library) {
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
                       outsidePolicy(*library, {QFileInfo(path).canonicalPath()}));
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
