/*
 * Writes the live records of an open library into a new library with its own workspace and client
 * ids. writeStrippedCopy checks the session and the target, then lets StrippedCopy do the writing
 * and turns its exceptions into a report. Since all records go into one first transaction, the
 * copy starts without the source's earlier changes. Attached files are stored again under new
 * numbers while the records are gathered, so they are on disk before the transaction that refers
 * to them.
 */
#include "create/strippedcopy.h"
#include "storage/storagecontract.h"

#include "create/copytarget.h"
#include "create/copytargetstorage.h"

#include "library/librarysession.h"

#include "foundation/log.h"
#include "foundation/qzid.h"
#include "foundation/qzjson.h"
#include "model/records/baseschema.h"
#include "model/predicates/corepredicates.h"
#include "model/context/deviceidentity.h"
#include "model/records/documentschema.h"
#include "model/context/kvprivatemanagedobjectcontext.h"
#include "model/context/managedobjectcontext.h"
#include "model/records/recordform.h"
#include "storage/assetinfo.h"
#include "storage/qzlibraryassets.h"
#include "storage/qzstorageerror.h"
#include "storage/qzstoragesystem.h"
#include "storage/syncinfofile.h"
#include "sync/synctransaction.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <stdexcept>
#include <vector>

namespace tavrel::create {

using tavrel::foundation::QzJSONValue;

namespace {

const QString kDat = QString(tavrel::storage::contract::numberedFileExtension);

// Goes through JSON text to get from one value type to the other; text that does not parse to an
// object would give an empty one.
QJsonObject toJsonObject(const QzJSONValue::Object &form)
{
    const QByteArray json = tavrel::foundation::qzJSONStringifyUtf8(tavrel::foundation::qzJSONSafeValue(form));
    return QJsonDocument::fromJson(json).object();
}

// Serves a single copy: the client id, the asset counter and the report belong to one run. It
// holds the library by reference, so the caller must keep the session alive until run() returns.
class StrippedCopy
{
public:
    StrippedCopy(const tavrel::library::LibrarySession &library, const QString &target, const StrippedCopyOptions &options)
        : m_library(library), m_target(target), m_options(options)
    {
        m_storage.setFileExtension(kDat);
    }

    void run(tavrel::model::ManagedObjectContext &moc)
    {
        const QString workspaceId = tavrel::foundation::qzNewId();
        m_clientId = tavrel::foundation::qzNewId();
        m_storage.writeReadme();
        // Comes before the records are gathered because the transaction needs its hash and the
        // files need the client id it was written with.
        const QString infoHash = tavrel::storage::createInfoFile(workspaceId, m_clientId, m_options.password, m_storage,
                                                                 tavrel::model::qzDeviceId());
        std::vector<QJsonObject> changes;
        const auto context = moc.qzNewPrivateContext();
        // Blocks until the block has finished, which is what lets it capture locals by reference
        // and leaves changes complete for the lines below.
        context->performAndWait([&] {
            const auto records =
                context->qzFetchRecords<tavrel::model::BaseSchema>(tavrel::model::qzPredicateNotDeleted());
            changes.reserve(records.size());
            int done = 0;
            for (tavrel::model::BaseSchema *record : records) {
                // Called before the record is handled and counted from zero: three records report
                // 0, 1 and 2 of 3, and no call reports 3 of 3. Records skipped below are counted
                // here but not in report.records.
                if (m_options.progress)
                    m_options.progress(done++, int(records.size()));
                auto form = tavrel::model::toJsonRecord(*record);
                if (!form || form->empty())
                    continue;
                // The kind check is what makes the static_cast valid. The form must be changed
                // before it is converted below, or the transaction would keep the source's asset
                // URLs.
                if (record->entity().kind() == tavrel::model::EntityKind::document)
                    carryFiles(*static_cast<tavrel::model::DocumentSchema *>(record), *form);
                changes.push_back(toJsonObject(*form));
            }
        });
        report.records = int(changes.size());
        const QByteArray first = tavrel::sync::transactionInitalChanges(changes, infoHash, tavrel::model::qzDeviceId());
        m_storage.create(m_storage.numberedPath(QString(tavrel::storage::contract::transactionsFolder), m_clientId, 0), first);
        // Comes last so that it covers the info file, the assets and the transaction alike.
        m_storage.syncAll();
    }

    StrippedCopyReport report;

private:
    QString describe(const tavrel::model::DocumentSchema &document, const QString &assetUrl) const
    {
        const auto info = tavrel::storage::assetInfoFromAssetUrl(assetUrl);
        const QString title = document.title().isEmpty() ? document.uid() : document.title();
        return title + QStringLiteral(": ") + (info && !info->name.isEmpty() ? info->name : assetUrl);
    }

    // Stores the file named by key again under the copy's client; a file that
    // cannot be had is listed and the form goes without it.
    void carryFile(const tavrel::model::DocumentSchema &document, const QString &key, const QString &assetUrl,
                   QzJSONValue::Object &form)
    {
        // Erased first, so each early return leaves the form without the key rather than with a
        // URL into the source library.
        form.erase(key);
        if (assetUrl.isEmpty())
            return;
        const auto info = tavrel::storage::assetInfoFromAssetUrl(assetUrl);
        const auto assets = m_library.libraryAssets();
        // An URL that cannot be parsed and a library without assets end the same way as an
        // unreadable file: no bytes, one entry in the report, and the copy goes on.
        const std::optional<QByteArray> bytes =
            info && assets ? assets->qzAssetDataForUrl(assetUrl) : std::optional<QByteArray>();
        if (!bytes) {
            report.unreadableFiles.append(describe(document, assetUrl));
            return;
        }
        m_storage.create(m_storage.numberedPath(QString(tavrel::storage::contract::assetsFolder), m_clientId, m_assetCounter), *bytes);
        tavrel::storage::AssetInfo copied = *info;
        copied.clientId = m_clientId;
        // The counter moves on after the file is stored, so path and URL share one number. If the
        // first file gets 0 and the second is unreadable, the third gets 1. Other fields of the
        // info, such as the name, stay as in the source.
        copied.index = m_assetCounter++;
        form[key] = copied.assetUrl();
        ++report.assets;
    }

    void carryFiles(const tavrel::model::DocumentSchema &document, QzJSONValue::Object &form)
    {
        carryFile(document, QStringLiteral("asset"), document.asset(), form);
        // The key has to go along with the file, as its URL names the source's client and number,
        // which the copy does not have.
        if (m_options.stripOriginalAssets)
            form.erase(QStringLiteral("assetOriginal"));
        else
            carryFile(document, QStringLiteral("assetOriginal"), document.assetOriginal(), form);
    }

    const tavrel::library::LibrarySession &m_library;
    QString m_target;
    StrippedCopyOptions m_options;
    // Built from m_target, so it must stay declared after it: members are initialised in the order
    // of declaration.
    CopyTargetStorage m_storage{m_target};
    QString m_clientId;
    qint64 m_assetCounter = 0;
};

} // namespace

StrippedCopyReport writeStrippedCopy(const tavrel::library::SessionLink &link, const QString &target,
                                     const StrippedCopyOptions &options)
{
    StrippedCopyReport failed;
    // This shared pointer keeps the session alive for the whole copy, which the references taken
    // from it below depend on.
    const std::shared_ptr<tavrel::library::LibrarySession> session = link.session();
    if (!session || session->isClosing()) {
        QZ_LOG_INFO((session ? session->logName() : QString()) + QStringLiteral(" createStrippedCopy aborted: library is closing"));
        failed.error = QStringLiteral("The library is closing.");
        return failed;
    }
    const tavrel::library::LibrarySession &library = *session;
    const auto moc = library.storeContext();
    const auto root = library.fileUrl();
    if (!moc || !root) {
        QZ_LOG_WARNING(QStringLiteral("MOC is nil, cannot create stripped copy"));
        failed.error = QStringLiteral("The library is not open.");
        return failed;
    }
    // Asked before the target is touched, so a refused copy leaves nothing to clean up.
    if (const auto refusal = copyRefusal(root->toLocalFile(), target, options.password)) {
        failed.error = *refusal;
        return failed;
    }
    // Filled by prepareEmptyTarget and handed to removeWrittenTarget on failure, which thereby
    // learns whether the target was made for this copy.
    bool created = false;
    if (!prepareEmptyTarget(target, &created, &failed.error))
        return failed;
    StrippedCopy copy(library, target, options);
    try {
        copy.run(*moc);
        copy.report.succeeded = true;
    } catch (const tavrel::storage::QzStorageException &e) {
        copy.report.error = e.description();
    } catch (const std::exception &e) {
        copy.report.error = QString::fromUtf8(e.what());
    }
    if (!copy.report.succeeded) {
        QZ_LOG_ERROR(QStringLiteral("Failed to create stripped copy at ") + target + QStringLiteral(": ")
                     + copy.report.error);
        removeWrittenTarget(target, created);
    }
    // Logged after a failure too. Files that could not be carried do not make the copy fail:
    // succeeded stays true and the list tells the caller what is absent.
    for (const QString &file : copy.report.unreadableFiles)
        QZ_LOG_USER_WARNING(QStringLiteral("Copy library: Could not carry the file of ") + file);
    return copy.report;
}

} // namespace tavrel::create
