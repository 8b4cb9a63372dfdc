/*
 * Answers the sidebar's counts and value fetches, choosing for each call between a read session on
 * the store and the managed object context. sessionFor() makes the choice: unsaved changes of the
 * entity send the read to the context. When a session read fails, the error is logged and the same
 * question goes to the context. storeDictionaries() stands apart: it uses no instance state and
 * has no such fallback.
 */
#include "sidebar/storereads.h"

#include "foundation/log.h"
#include "model/context/managedobjectcontext.h"
#include "model/store/fetchrequest.h"
#include "model/store/recordstore.h"

namespace tavrel::sidebar {

struct StoreReads::Private
{
    tavrel::model::ManagedObjectContext *moc = nullptr;
    std::unique_ptr<tavrel::model::RecordStore::ReadSession> session;
    bool opened = false;

    tavrel::model::RecordStore::ReadSession *sessionFor(const QString &entityName)
    {
        if (!moc || moc->hasChangesOf(entityName))
            return nullptr;
        // The flag is set before the attempt, so a store that gives no session is asked once and
        // later reads use the context. An opened session is kept for the life of this object.
        if (!opened) {
            opened = true;
            if (const auto store = moc->persistentStoreCoordinator())
                session = store->openReadSession();
        }
        return session.get();
    }
};

StoreReads::StoreReads(tavrel::model::ManagedObjectContext *moc) : d(std::make_unique<Private>())
{
    d->moc = moc;
}

StoreReads::~StoreReads() = default;

bool StoreReads::readsStore(const QString &entityName) { return d->sessionFor(entityName) != nullptr; }

QList<QVariantMap> StoreReads::dictionaries(const tavrel::model::FetchRequest &request)
{
    if (!d->moc)
        return {};
    if (auto *session = d->sessionFor(request.entityName)) {
        QList<QVariantMap> rows;
        QString error;
        if (session->dictionaries(request, rows, &error))
            return rows;
        QZ_LOG_WARNING(QStringLiteral("#sidebar Read connection failed, reading through the context: ") + error);
    }
    return d->moc->qzFetchDictionaries(request);
}

qint64 StoreReads::count(const QString &entityName, const tavrel::model::Predicate &predicate)
{
    if (!d->moc)
        return 0;
    if (auto *session = d->sessionFor(entityName)) {
        tavrel::model::FetchRequest request(entityName);
        request.predicate = predicate;
        request.includesSubentities = false;
        QString error;
        // A negative count means failure; 0 is a valid answer and is returned.
        if (const qint64 n = session->count(request, &error); n >= 0)
            return n;
        QZ_LOG_WARNING(QStringLiteral("#sidebar Read connection failed, counting through the context: ") + error);
    }
    return d->moc->qzCount(entityName, predicate);
}

std::optional<QList<QVariantMap>> StoreReads::storeDictionaries(tavrel::model::ManagedObjectContext &moc,
                                                                const tavrel::model::FetchRequest &request)
{
    const auto store = moc.persistentStoreCoordinator();
    const auto session = store ? store->openReadSession() : nullptr;
    QList<QVariantMap> rows;
    if (session && session->dictionaries(request, rows))
        return rows;
    // An empty optional means the read failed, while an empty list means no row matched.
    return std::nullopt;
}

} // namespace tavrel::sidebar
