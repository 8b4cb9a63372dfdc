#pragma once

#include "foundation/qzthreadsafe.h"

#include <QHash>
#include <QPointer>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>

namespace tavrel::model {

class AssetUrlReader;
class LibraryContext;
class ManagedObjectContext;

// Titles of contacts and categories by uid, for the list rows that show
// them. One per library: uids of different libraries never share a title.
// Entries are dropped when the record is renamed, deleted or restored.
class TitleCache
{
public:
    enum class Kind { contact, category };

    std::optional<QString> title(Kind kind, const QString &uid) const;
    void store(Kind kind, const QString &uid, const QString &title);
    void invalidate(Kind kind, const QString &uid);
    void invalidateAll();

private:
    mutable std::mutex m_lock; // guards only the two dictionaries, never held across store work
    QHash<QString, QString> m_contactTitles;
    QHash<QString, QString> m_categoryTitles;
};

// The per-library state kept with the library's main context: the library it
// belongs to, the default currency and the caches of tag uids by title and of
// record titles by uid.
class AppWorkspace : public std::enable_shared_from_this<AppWorkspace>
{
public:
    // Its records' asset URLs are read with assetUrls; none reads none.
    explicit AppWorkspace(std::shared_ptr<const AssetUrlReader> assetUrls);
    AppWorkspace(const AppWorkspace &) = delete;
    AppWorkspace &operator=(const AppWorkspace &) = delete;

    // The open library whose records these are; null for a store of no
    // library (or once the library is gone). Held weakly: a closed library
    // is never kept alive from its records.
    std::shared_ptr<LibraryContext> library() const;
    void setLibrary(const std::shared_ptr<LibraryContext> &library);

    // "USD" until the first sync of the opened library sets it.
    QString defaultCurrency() const;
    void setDefaultCurrency(const QString &code);

    // Tag title exactly as asked for → tag uid.
    std::optional<QString> cachedTagUid(const QString &title) const;
    void cacheTagUid(const QString &title, const QString &uid);
    void forgetTagTitle(const QString &title);

    TitleCache &titleCache() { return m_titleCache; }
    const AssetUrlReader *assetUrls() const { return m_assetUrls.get(); }

    // Drops cached titles when contacts or categories are renamed, deleted
    // or restored in the library's top-most context (done once per workspace).
    void watchTitleChanges(ManagedObjectContext *topContext);

    // The shared settings' revision-safety mode as the library's top context
    // last read it (nothing inside: no settings record yet), so that the
    // document lock, asked by every row, menu and drop, costs no fetch. The
    // generation tells a read from before a change apart from a fresh one:
    // a value read under an older generation is not kept.
    struct CachedRevisionSafetyMode
    {
        bool known = false;
        std::optional<int> mode;
        quint64 generation = 0;
    };
    CachedRevisionSafetyMode cachedRevisionSafetyMode() const;
    void cacheRevisionSafetyMode(std::optional<int> mode, quint64 generation);
    void forgetRevisionSafetyMode();
    // The shared settings' exchange-rate switch (sExchangeRate) as the
    // library's top context last read it, kept and dropped with the mode
    // above: the rate updater asks it for every document an import makes.
    struct CachedExchangeRateSwitch
    {
        bool known = false;
        bool on = false;
        quint64 generation = 0;
    };
    CachedExchangeRateSwitch cachedExchangeRateSwitch() const;
    void cacheExchangeRateSwitch(bool on, quint64 generation);
    // Drops the cached mode whenever a settings record changes in the
    // library's top-most context or a save of it touches one (done once per
    // context: a rebuilt store comes with a new one, whose mode is read anew).
    void watchSettingsChanges(ManagedObjectContext *topContext);

private:
    const std::shared_ptr<const AssetUrlReader> m_assetUrls;
    foundation::QzThreadSafe<std::weak_ptr<LibraryContext>> m_library;
    foundation::QzThreadSafe<QString> m_defaultCurrency{QStringLiteral("USD")};
    mutable std::mutex m_lock; // guards the tag cache and the watching flag
    QHash<QString, QString> m_tagCache;
    TitleCache m_titleCache;
    bool m_watching = false;
    QPointer<ManagedObjectContext> m_settingsWatched;
    CachedRevisionSafetyMode m_revisionSafetyMode;
    CachedExchangeRateSwitch m_exchangeRateSwitch;
};

// The top-most parent of a context (the context itself when it has none).
ManagedObjectContext *qzTopContext(ManagedObjectContext *context);

} // namespace tavrel::model
