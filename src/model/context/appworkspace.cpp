/*
 * Keeps what the contexts of one library share: a weak link to the library, the default currency,
 * and caches of titles, tag uids and two settings values. Callers fill the caches;
 * watchTitleChanges() and watchSettingsChanges() hook onto the top context to drop entries when
 * records change. The settings caches carry a generation number, handed out with each read and
 * required back with each store, so an answer worked out before a change cannot be stored after
 * it. The hooks hold the workspace weakly and do nothing once it is gone.
 */
#include "model/context/appworkspace.h"

#include <algorithm>

#include "model/context/managedobjectcontext.h"
#include "model/records/recordextensions.h"

namespace tavrel::model {

// An empty optional means the title is not cached. A stored empty title is a hit, so the two must
// not be confused.
std::optional<QString> TitleCache::title(Kind kind, const QString &uid) const
{
    std::lock_guard guard(m_lock);
    const auto &titles = kind == Kind::contact ? m_contactTitles : m_categoryTitles;
    const auto it = titles.constFind(uid);
    if (it == titles.constEnd())
        return std::nullopt;
    return *it;
}

void TitleCache::store(Kind kind, const QString &uid, const QString &title)
{
    std::lock_guard guard(m_lock);
    (kind == Kind::contact ? m_contactTitles : m_categoryTitles).insert(uid, title);
}

void TitleCache::invalidate(Kind kind, const QString &uid)
{
    if (uid.isNull())
        return;
    std::lock_guard guard(m_lock);
    (kind == Kind::contact ? m_contactTitles : m_categoryTitles).remove(uid);
}

void TitleCache::invalidateAll()
{
    std::lock_guard guard(m_lock);
    m_contactTitles.clear();
    m_categoryTitles.clear();
}

AppWorkspace::AppWorkspace(std::shared_ptr<const AssetUrlReader> assetUrls) : m_assetUrls(std::move(assetUrls))
{
    // Every library makes a workspace before its records are used, which
    // makes this the one place sure to install the document extensions.
    qzInstallRecordExtensions();
}

// The workspace does not keep the library alive. The result is null once the library is gone or
// before one was set; a caller should hold the returned pointer for as long as it uses the
// library.
std::shared_ptr<LibraryContext> AppWorkspace::library() const
{
    return m_library.copy().lock();
}

void AppWorkspace::setLibrary(const std::shared_ptr<LibraryContext> &library)
{
    m_library.set(library);
}

QString AppWorkspace::defaultCurrency() const
{
    return m_defaultCurrency.copy();
}

void AppWorkspace::setDefaultCurrency(const QString &code)
{
    m_defaultCurrency.set(code);
}

std::optional<QString> AppWorkspace::cachedTagUid(const QString &title) const
{
    std::lock_guard guard(m_lock);
    const auto it = m_tagCache.constFind(title);
    if (it == m_tagCache.constEnd())
        return std::nullopt;
    return *it;
}

void AppWorkspace::cacheTagUid(const QString &title, const QString &uid)
{
    std::lock_guard guard(m_lock);
    m_tagCache.insert(title, uid);
}

// Neither of the watchers below touches the tag cache, so code that renames or removes a tag has
// to drop the old title through this call.
void AppWorkspace::forgetTagTitle(const QString &title)
{
    std::lock_guard guard(m_lock);
    m_tagCache.remove(title);
}

// Does nothing without a context, or when no shared_ptr owns the workspace, which rules out a call
// from the constructor: the hooks need a weak pointer to it.
void AppWorkspace::watchTitleChanges(ManagedObjectContext *topContext)
{
    std::weak_ptr<AppWorkspace> weak = weak_from_this();
    if (!topContext || weak.expired())
        return;
    {
        std::lock_guard guard(m_lock);
        // Tested and set under one lock, so two threads cannot both install the hooks. Later calls
        // return here, whichever context they pass.
        if (m_watching)
            return;
        m_watching = true;
    }
    // Changes made in the top context itself are seen as they happen; those of
    // child contexts when they are saved into it and then into the store.
    const auto forget = [weak](const BaseSchema &record) {
        const auto workspace = weak.lock();
        if (!workspace)
            return;
        TitleCache *cache = &workspace->m_titleCache;
        const auto kind = record.entity().kind();
        if (kind == EntityKind::contact)
            cache->invalidate(TitleCache::Kind::contact, record.uid());
        else if (kind == EntityKind::category)
            cache->invalidate(TitleCache::Kind::category, record.uid());
    };
    // The lock was released above, before calling into the context. A change of the deletion mark
    // drops the cached title just as a new title does.
    topContext->addValueObserver([forget](BaseSchema *record, const QString &key) {
        if (record && (key == QLatin1String("title") || key == QLatin1String("deleted_")))
            forget(*record);
    });
    QObject::connect(topContext, &ManagedObjectContext::didSave, topContext,
                     [weak](const SaveNotification &notification) {
                         const auto workspace = weak.lock();
                         if (!workspace)
                             return;
                         TitleCache *cache = &workspace->m_titleCache;
                         for (const auto &change : notification.updated) {
                             if (!change.changedKeys.contains(QLatin1String("title"))
                                 && !change.changedKeys.contains(QLatin1String("deleted_")))
                                 continue;
                             if (change.entityName == QLatin1String("ContactSchema"))
                                 cache->invalidate(TitleCache::Kind::contact, change.uid);
                             else if (change.entityName == QLatin1String("CategorySchema"))
                                 cache->invalidate(TitleCache::Kind::category, change.uid);
                         }
                         // The uid is removed from both maps without asking for the entity, since
                         // removing a key that is not there has no effect.
                         for (const auto &change : notification.deleted) {
                             cache->invalidate(TitleCache::Kind::contact, change.uid);
                             cache->invalidate(TitleCache::Kind::category, change.uid);
                         }
                     });
}

// Returns a copy taken under the lock. Its generation belongs with the known flag: on a miss, the
// caller passes that number back to cacheRevisionSafetyMode().
AppWorkspace::CachedRevisionSafetyMode AppWorkspace::cachedRevisionSafetyMode() const
{
    std::lock_guard guard(m_lock);
    return m_revisionSafetyMode;
}

// Stores an answer only if nothing changed since the caller read the generation. If it read 4 and
// a settings change has made it 5 meanwhile, the late answer is dropped. An empty mode is an
// answer too, which is why known is kept apart from it.
void AppWorkspace::cacheRevisionSafetyMode(std::optional<int> mode, quint64 generation)
{
    std::lock_guard guard(m_lock);
    if (m_revisionSafetyMode.generation != generation)
        return;
    m_revisionSafetyMode.known = true;
    m_revisionSafetyMode.mode = mode;
}

// Drops the exchange rate switch as well, since both values are discarded on any settings change.
// The generations go up even when nothing was cached, because an answer may be on its way.
void AppWorkspace::forgetRevisionSafetyMode()
{
    std::lock_guard guard(m_lock);
    m_revisionSafetyMode.known = false;
    m_revisionSafetyMode.mode.reset();
    ++m_revisionSafetyMode.generation;
    m_exchangeRateSwitch.known = false;
    ++m_exchangeRateSwitch.generation;
}

AppWorkspace::CachedExchangeRateSwitch AppWorkspace::cachedExchangeRateSwitch() const
{
    std::lock_guard guard(m_lock);
    return m_exchangeRateSwitch;
}

// Follows the same generation rule as cacheRevisionSafetyMode().
void AppWorkspace::cacheExchangeRateSwitch(bool on, quint64 generation)
{
    std::lock_guard guard(m_lock);
    if (m_exchangeRateSwitch.generation != generation)
        return;
    m_exchangeRateSwitch.known = true;
    m_exchangeRateSwitch.on = on;
}

void AppWorkspace::watchSettingsChanges(ManagedObjectContext *topContext)
{
    std::weak_ptr<AppWorkspace> weak = weak_from_this();
    if (!topContext || weak.expired())
        return;
    {
        std::lock_guard guard(m_lock);
        // Calling again with the same context is harmless. Another context gets hooks of its own,
        // and the cached values are discarded, including answers still being worked out from the
        // previous one.
        if (m_settingsWatched == topContext)
            return;
        m_settingsWatched = topContext;
        m_revisionSafetyMode.known = false;
        ++m_revisionSafetyMode.generation;
        m_exchangeRateSwitch.known = false;
        ++m_exchangeRateSwitch.generation;
    }
    // Any key of a settings record counts, so a newly added setting needs no change here.
    topContext->addValueObserver([weak](BaseSchema *record, const QString &) {
        if (record && record->entity().kind() == EntityKind::settings)
            if (const auto workspace = weak.lock())
                workspace->forgetRevisionSafetyMode();
    });
    // Direct: the save announces on its own thread, and no question of the
    // lock may be answered from the old value once the save has returned.
    QObject::connect(
        topContext, &ManagedObjectContext::didSave, topContext,
        [weak](const SaveNotification &notification) {
            // Insertions are checked too, because a first settings record can change an answer
            // that was cached while there was none.
            const auto touchesSettings = [](const QList<RecordChange> &changes) {
                return std::any_of(changes.begin(), changes.end(), [](const RecordChange &change) {
                    return change.entityName == QLatin1String("SettingsSchema");
                });
            };
            if (!touchesSettings(notification.inserted) && !touchesSettings(notification.updated)
                && !touchesSettings(notification.deleted))
                return;
            if (const auto workspace = weak.lock())
                workspace->forgetRevisionSafetyMode();
        },
        Qt::DirectConnection);
}

// Follows the parents up to the context that has none. A context without a parent is returned
// itself, and null gives null. The result is a plain pointer that does not keep the context alive.
ManagedObjectContext *qzTopContext(ManagedObjectContext *context)
{
    while (context && context->parentContext())
        context = context->parentContext().get();
    return context;
}

} // namespace tavrel::model
