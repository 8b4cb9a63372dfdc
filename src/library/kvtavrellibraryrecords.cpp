// The open library's records as its users reach them: accessors, settings
// records, currencies, the window's actions, saving and reference numbers.
// Its life cycle is in kvtavrellibrary.cpp.
#include "library/kvtavrellibrary.h"
#include "library/kvtavrellibrary_p.h"

#include "library/currencies.h"

#include "foundation/log.h"
#include "foundation/mainthread.h"
#include "foundation/notificationnames.h"
#include "foundation/qzalert.h"
#include "foundation/qzfiles.h"
#include "foundation/qzstrings.h"
#include "model/predicates/corepredicates.h"
#include "model/records/documentschema.h"
#include "model/records/documentvalues.h"
#include "model/records/localschema.h"
#include "model/context/managedobjectcontext.h"
#include "model/records/settingsrecords.h"
#include "model/records/settingsschema.h"
#include "storage/qzmodelglue.h"
#include "storage/qzstorage.h"
#include "storage/qzstoragefilecoordinator.h"
#include "storage/qzsyncpresenter.h"
#include "sync/librarysynctriggers.h"
#include "sync/modelrecordstore.h"
#include "sync/qzsyncmanager.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLocale>
#include <QTimer>

#include <limits>

namespace tavrel::library {

// ---------------------------------------------------------------- accessors

std::shared_ptr<tavrel::model::ManagedObjectContext> KVTavrelLibrary::moc() const
{
    // The copy shares ownership, so a caller holding it can go on using the context even if
    // m_session is dropped meanwhile. It is null as long as there is no session.
    return m_session ? m_session->moc : nullptr;
}

sync::ModelRecordStore *KVTavrelLibrary::recordStore() const
{
    return m_session ? m_session->store.get() : nullptr;
}

// Like recordStore(), this lends a bare pointer out of m_session: null without a session, and not
// to be kept beyond it.
sync::QzSyncManager *KVTavrelLibrary::sync() const
{
    return m_session ? m_session->manager.get() : nullptr;
}

tavrel::storage::QzSyncPresenter *KVTavrelLibrary::presenter() const
{
    return m_presenter.get();
}

std::shared_ptr<tavrel::storage::QzStorage> KVTavrelLibrary::storage() const
{
    return m_storage;
}

tavrel::model::LibraryAssets *KVTavrelLibrary::assets()
{
    return m_modelAssets.get();
}

QString KVTavrelLibrary::pdfText(const QByteArray &pdf) const
{
    // An environment without a text reader gives the empty string, not an error.
    return m_env.pdfText ? m_env.pdfText->text(pdf) : QString();
}

std::optional<QString> KVTavrelLibrary::exportFileStem(const tavrel::model::DocumentSchema &doc) const
{
    return m_env.exportNames ? m_env.exportNames->render(doc) : std::nullopt;
}

// Reads the shared settings only if they are cached already and never fetches them, so nullopt
// means "not loaded yet" as well as "not set". The lock is the one cachedSettings() fills the slot
// under.
std::optional<bool> KVTavrelLibrary::paymentDateSignificant() const
{
    std::lock_guard guard(m_settingsLock);
    if (!m_shared)
        return std::nullopt;
    return m_shared->sPaymentDateSignificant();
}

// Unlike paymentDateSignificant(), this may fetch the settings record on first use, which fills
// the cache; hence the const_cast in a const method.
std::optional<QString> KVTavrelLibrary::settingsCurrency() const
{
    tavrel::model::SettingsSchema *settings = const_cast<KVTavrelLibrary *>(this)->settingsShare();
    if (!settings)
        return std::nullopt;
    const QString code = settings->sCurrency();
    // Only a null string counts as no currency; an empty but non-null one is handed on as a value.
    return code.isNull() ? std::nullopt : std::optional<QString>(code);
}

// Returns the record in slot, or fetches and stores it. The slot is tested under the lock, the
// fetch runs without it, and the slot is tested again before storing. A fetch that gives null
// leaves the slot empty, so the next call tries again.
template <class Record, class Fetch>
Record *KVTavrelLibrary::cachedSettings(Record *&slot, const char *name, Fetch fetch)
{
    // Held until the method returns, so the context cannot be destroyed while the fetch uses it.
    const std::shared_ptr<tavrel::model::ManagedObjectContext> context = moc();
    {
        std::lock_guard guard(m_settingsLock);
        // Tested before the context, so a record cached earlier is still answered when there is no
        // context any more.
        if (slot)
            return slot;
        if (!context) {
            QZ_LOG_WARNING(QStringLiteral("#lib ") + logName() + QLatin1Char(' ') + QLatin1String(name)
                           + QStringLiteral(" nil"));
            return nullptr;
        }
    }
    // Fetched outside the lock: the fetch runs on the context's thread, which
    // may itself be waiting for the lock.
    Record *record = tavrel::foundation::qzRunOnMainSync([&] { return fetch(context.get()); });
    std::lock_guard guard(m_settingsLock);
    // Two threads may both have found the slot empty and fetched. The first one to get here stores
    // its record and the second returns that one, so callers agree on a single pointer.
    if (!slot)
        slot = record;
    return slot;
}

tavrel::model::SettingsSchema *KVTavrelLibrary::settingsShare()
{
    return cachedSettings(m_shared, "settingsShare", &tavrel::model::qzSettingsSingleton);
}

tavrel::model::LocalSchema *KVTavrelLibrary::settingsLocal()
{
    return cachedSettings(m_local, "settingsLocal", &tavrel::model::qzLocalSingleton);
}

// ---------------------------------------------------------------- currencies

QString KVTavrelLibrary::currency() const
{
    const std::shared_ptr<tavrel::model::ManagedObjectContext> context = moc();
    const std::shared_ptr<tavrel::model::AppWorkspace> workspace = context ? context->workspace() : nullptr;
    // The fallback covers a missing context as well as a missing workspace, so callers such as
    // currencyChoice() always have a default to list first.
    return workspace ? workspace->defaultCurrency() : QStringLiteral("USD");
}

// Answers the currencies of confirmed documents that are neither deleted nor archived, sorted and
// without the default one. With EUR as default and documents in EUR, USD, CHF and USD the result
// is CHF, USD. The list is kept until invalidateUsedCurrenciesCache() is called, so a change to
// the documents or the default shows only after that.
QStringList KVTavrelLibrary::usedCurrencies()
{
    if (m_usedCurrencies)
        return *m_usedCurrencies;
    const std::shared_ptr<tavrel::model::ManagedObjectContext> context = moc();
    // This empty answer is not cached: the next call with a context reads the store. An empty
    // result of the fetch below is cached.
    if (!context)
        return {};
    tavrel::model::FetchRequest request(tavrel::model::DocumentSchema::staticEntityName());
    request.resultType = tavrel::model::FetchResultType::dictionary;
    request.propertiesToFetch = {QStringLiteral("currencyCode")};
    // Grouping lets the store answer one row for each code instead of one for each document.
    request.propertiesToGroupBy = {QStringLiteral("currencyCode")};
    request.predicate = tavrel::model::Predicate::format(
        QStringLiteral("(deleted_ <> TRUE AND archived <> TRUE) AND currencyCode <> %@ AND confirmed == TRUE"),
        {currency()});
    QStringList codes;
    for (const QVariantMap &row : context->qzFetchDictionaries(request)) {
        const QVariant code = row.value(QStringLiteral("currencyCode"));
        // A group without a currency has no string value and is left out.
        if (code.typeId() == QMetaType::QString && !codes.contains(code.toString()))
            codes << code.toString();
    }
    codes.sort();
    m_usedCurrencies = codes;
    return codes;
}

void KVTavrelLibrary::invalidateUsedCurrenciesCache()
{
    m_usedCurrencies.reset();
}

QList<QVariantMap> KVTavrelLibrary::supportedCurrencies()
{
    return currencyChoice(usedCurrencies());
}

// Builds the chooser's rows in order: the default, the used codes, the separator, then the
// supported codes. The last part is not filtered, so a code listed above the separator can appear
// again below it. For EUR with CHF used, the rows begin EUR, CHF, separator.
QList<QVariantMap> KVTavrelLibrary::currencyChoice(const QStringList &used) const
{
    QList<QVariantMap> entries;
    const auto entry = [](const QString &name) { return QVariantMap{{QStringLiteral("name"), name}}; };
    entries << entry(currency());
    for (const QString &code : used)
        entries << entry(code);
    entries << entry(QString::fromLatin1(qzCurrencySeparator));
    for (const QString &code : qzSupportedCurrencyCodes())
        entries << entry(code);
    return entries;
}

// ---------------------------------------------------------------- actions

void KVTavrelLibrary::setCount(std::int64_t count)
{
    // An unchanged count stops here, so neither the notification nor the signal goes out and
    // listeners do no needless work.
    if (count == m_count) {
        QZ_LOG_DEBUG(QStringLiteral("Document count = unchanged"));
        return;
    }
    // Stored before anyone is told, so a listener that reads the count back gets the new value.
    m_count = count;
    QZ_LOG_USER_INFO(QStringLiteral("Document count is now %1").arg(count));
    tavrel::foundation::QzNotificationCenter::defaultCenter().post(tavrel::foundation::qz_didChangeDocumentCount,
                                                           QVariant::fromValue(qlonglong(count)));
    emit countChanged(count);
}

void KVTavrelLibrary::handleDocumentsCount()
{
    // Until the first sync has finished, which counts them once: a rebuild
    // stores its records in parts, and a count after each would read the
    // whole store again every time.
    if (!actionsAllowed() || !m_life.isReady())
        return;
    const std::shared_ptr<tavrel::model::ManagedObjectContext> context = moc();
    // Only active documents are counted. Without a context the count becomes 0, and listeners hear
    // of it like any other change.
    setCount(context ? context->qzCount(tavrel::model::DocumentSchema::staticEntityName(), tavrel::model::qzPredicateActive()) : 0);
}

namespace {
// How long the count waits for more saves to ask for it.
constexpr int kCountCoalescingMs = 100;
} // namespace

void KVTavrelLibrary::scheduleDocumentsCount()
{
    // Every save of a document asks for a count, and the count reads the
    // store: an import saves every few milliseconds, and in a large library
    // each count costs more than the save. One count after the first ask of
    // a burst still shows the number going up while the import runs.
    if (m_countScheduled)
        return;
    m_countScheduled = true;
    // Later asks do not restart the timer: saves at 0, 5 and 90 ms share the count due at about
    // 100 ms, so a steady stream of saves cannot put it off forever. With this as context object,
    // the call is dropped if the library is destroyed first.
    QTimer::singleShot(kCountCoalescingMs, this, [this] {
        // Cleared before counting, so a save that asks during the count arms a new timer and is
        // not missed.
        m_countScheduled = false;
        handleDocumentsCount();
    });
}

// Makes an empty document, saves it and answers its uid, or nullopt if the library is not ready or
// gives no record. Until the first sync has finished no entry can be made.
std::optional<QString> KVTavrelLibrary::doNewEntry()
{
    const std::shared_ptr<tavrel::model::ManagedObjectContext> context = moc();
    if (!actionsAllowed() || !m_life.isReady() || !context)
        return std::nullopt;
    tavrel::model::DocumentSchema *doc = tavrel::model::qzNewDocument(context.get());
    if (!doc)
        return std::nullopt;
    // One instant serves both dates, so the new document's date and its import group agree
    // exactly.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    doc->setDate(now);
    doc->setImportGroupDate(now);
    context->qzSaveAndHandleError();
    // Copied before the signal, since a listener may change or remove the document while it
    // handles entryCreated.
    const QString uid = doc->uid();
    emit entryCreated(uid);
    return uid;
}

// Asks the user, then removes the archived documents and answers how many were removed. The answer
// is 0 if actions are not allowed, the user declines, or the save fails.
int KVTavrelLibrary::doTrashDeletePermanentlyAll()
{
    const std::shared_ptr<tavrel::model::ManagedObjectContext> context = moc();
    if (!actionsAllowed() || !context)
        return 0;
    if (!tavrel::foundation::qzConfirm(*alerts(), tavrel::foundation::qzLocalized(QStringLiteral("trash.alertTitle")),
                                       tavrel::foundation::qzLocalized(QStringLiteral("trash.alertMessage"))))
        return 0;
    // Tested a second time because the library's state may have changed while the question was on
    // screen.
    if (!actionsAllowed())
        return 0;
    // Removed from the store for good, records and duplicate entries alike;
    // the removal lines tell every installation to remove them too (one that
    // does not know such lines keeps them as deleted).
    const QList<tavrel::model::DocumentSchema *> trash =
        context->qzFetchRecords<tavrel::model::DocumentSchema>(tavrel::model::qzPredicateArchived());
    for (tavrel::model::DocumentSchema *doc : trash) {
        // The duplicate entries are found by the document's uid, so they go first, while the
        // record can still be read.
        m_duplicates->removeDuplicates(doc->uid());
        context->deleteObject(doc);
    }
    // The deletions so far exist only in the context; this stores them. It also commits an edit
    // still open in the window, and reports a failure to the user itself.
    if (!saveDocument())
        return 0;
    handleDocumentsCount();
    // Only the length of the list is used here; the pointers in it belong to deleted records and
    // must not be followed.
    return int(trash.size());
}

// Without triggers the request is dropped, not kept for later; doSyncFull() does the same.
void KVTavrelLibrary::doSync()
{
    if (m_triggers)
        m_triggers->doSync();
}

void KVTavrelLibrary::doSyncFull()
{
    if (m_triggers)
        m_triggers->doSyncFull();
}

QString KVTavrelLibrary::description() const
{
    const std::shared_ptr<tavrel::model::ManagedObjectContext> context = moc();
    if (!context)
        return QStringLiteral("<KVTavrelLibrary>");
    // Each call is a fresh count in the store without a filter of its own, unlike the active
    // documents in m_count.
    const auto countOf = [&](const QString &entity) { return context->qzCount(entity); };
    return QStringLiteral("<KVTavrelLibrary docs=%1 contacts=%2 categories=%3 tags=%4>")
        .arg(countOf(QStringLiteral("DocumentSchema")))
        .arg(countOf(QStringLiteral("ContactSchema")))
        .arg(countOf(QStringLiteral("CategorySchema")))
        .arg(countOf(QStringLiteral("TagSchema")));
}

// Collects one "key = value" line for each fact that can be found out, and leaves out lines whose
// source is absent, so a reader must not rely on a fixed number or position of lines.
QString KVTavrelLibrary::libraryInfo() const
{
    QStringList lines;
    // The count last announced by setCount(), not a new one, so it can lag behind the store by a
    // pending scheduled count.
    lines << QStringLiteral("dbEntriesCount = %1").arg(m_count);
    lines << QStringLiteral("observedFoldersCount = %1").arg(m_modules ? m_modules->observedFolderCount() : 0);
    if (m_fileUrl) {
        const QString path = m_fileUrl->toLocalFile();
        const QFileInfo info(path);
        // Some file systems keep no creation time; the line is then left out.
        if (const QDateTime created = info.birthTime(); created.isValid())
            lines << QStringLiteral("fsCDate = ") + dateText(created);
        qint64 total = 0;
        // The library's location is walked with its subfolders, so the cost grows with the number
        // of files in it.
        QDirIterator it(path, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            total += it.fileInfo().size();
        }
        // Powers of 1000 and the C locale keep the text the same on every system: 1500000 bytes
        // read as 1.5 MB.
        lines << QStringLiteral("fsSize = ") + QLocale::c().formattedDataSize(total, 1, QLocale::DataSizeSIFormat);
        lines << QStringLiteral("fsPackage = ") + (tavrel::foundation::qzIsPackage(*m_fileUrl) ? "true" : "false");
    }
    if (m_storage) {
        // The info file may be missing or unreadable. The reading throws before a line is added,
        // so the three info lines are left out and the rest of the text still comes back.
        try {
            const tavrel::storage::SyncInfoFile info = tavrel::storage::readInfoFile(*m_storage);
            lines << QStringLiteral("infoApiVersion = %1").arg(info.apiVersion);
            lines << QStringLiteral("infoCreateDate = ")
                         + dateText(QDateTime::fromSecsSinceEpoch(info.createDate, Qt::UTC));
            // Both a missing encryption section and a section without an algorithm read as plain.
            lines << QStringLiteral("infoEnc = ")
                         + (info.encryption && info.encryption->algorithm ? *info.encryption->algorithm
                                                                          : QStringLiteral("plain"));
        } catch (const std::exception &) {
        }
    }
    return lines.join(QLatin1Char('\n'));
}

// ---------------------------------------------------------------- saving

bool KVTavrelLibrary::hasUnsavedChanges() const
{
    // A failed save wins over the checks below: an edit that could not be committed is still in
    // its field, where neither the store nor the context sees it.
    if (m_saveFailed)
        return true;
    // The engine stamps the versions of saved records once their file is
    // stored and saves them itself: they are no edit of the user's.
    if (const sync::ModelRecordStore *store = recordStore())
        return store->hasLocalChanges();
    // Reached only without a record store; the context then has the only knowledge of changes.
    const std::shared_ptr<tavrel::model::ManagedObjectContext> context = moc();
    return context && context->hasChanges();
}

// Commits the window's open edit, then saves the context, and answers whether both worked. A
// failure is shown to the user and remembered in m_saveFailed until a later call succeeds, which
// hasUnsavedChanges() relies on.
bool KVTavrelLibrary::saveDocument()
{
    // Must come before the save, or text still being typed would be missing from the stored
    // record. Without a window there is nothing to commit.
    const bool committed = m_windowController ? m_windowController->commitEditing() : true;
    const std::shared_ptr<tavrel::model::ManagedObjectContext> context = moc();
    // With no context there is nothing to store, so this counts as success, whatever the commit
    // answered.
    if (!context) {
        m_saveFailed = false;
        return true;
    }
    if (!committed) {
        // The edit is still in its field: the document stays unsaved, so
        // closing asks again instead of dropping it.
        QZ_LOG_ERROR(QStringLiteral("KVTavrelLibrary:save(_:) unable to commit editing before saving"));
        m_saveFailed = true;
        qzPresentError(alerts(), LibraryError(QStringLiteral("tavrel.library.save"), 1,
                                    tavrel::foundation::qzLocalized(QStringLiteral("library.error.saveCommit"))));
        return false;
    }
    m_savingForUser = true;
    const bool saved = context->qzSaveAndHandleError();
    // Lowered before the result is looked at, so the flag covers just the save and is down on both
    // the success and the failure path.
    m_savingForUser = false;
    if (!saved) {
        m_saveFailed = true;
        qzPresentError(alerts(), saveFailedError(context->lastStoreSaveError()));
        return false;
    }
    m_saveFailed = false;
    return true;
}

// Renders the reference template with the first counter whose text no document holds, and notes
// that counter for updateNextReferenceNumber(). The stored counter is not touched, so asking again
// gives the same number until one is used. With the counter at 7 and documents holding numbers 7
// and 8, it answers number 9.
QString KVTavrelLibrary::nextReferenceNumber()
{
    tavrel::model::SettingsSchema *settings = settingsShare();
    const std::shared_ptr<tavrel::model::ManagedObjectContext> context = moc();
    if (!settings || !context || !m_env.referenceRenderer)
        return QString(QLatin1String(""));
    const QString stored = settings->sTemplateReference();
    if (stored.isEmpty())
        return QString(QLatin1String(""));
    // Another installation may have handed out numbers this device's counter
    // has not seen yet: skip every number the synced library already holds.
    std::int64_t counter = settings->sReferenceCounter();
    // Taken once, so every attempt renders the same moment and only the counter differs, even
    // across midnight.
    const QDateTime now = QDateTime::currentDateTime();
    // The bound matters for a template that does not use the counter: its text never changes, and
    // once a document holds it the search would not end. After the last attempt the answer is
    // empty.
    for (int skipped = 0; skipped < 100000; ++skipped) {
        const std::optional<QString> text =
            m_env.referenceRenderer(stored, {{QStringLiteral("counter"), QVariant::fromValue(qlonglong(counter))},
                                             {QStringLiteral("today"), now}});
        // Surrounding and repeated white space is removed before the comparison, so the text
        // searched for is exactly the text handed out.
        const QString rendered = text ? text->simplified() : QString();
        if (rendered.isEmpty())
            return QString(QLatin1String(""));
        // Confirming gives the number as the document's reference text
        // (name); the reference attribute may hold one taken from the file.
        const qint64 holders = context->qzCount(
            tavrel::model::DocumentSchema::staticEntityName(),
            tavrel::model::Predicate::format(QStringLiteral("(name == %@ OR reference == %@) AND deleted_ <> TRUE"),
                                             {rendered, rendered}));
        // Archived documents still hold their numbers, as only deleted ones are excluded. At the
        // largest counter the text is given out even if held, because counting on would overflow.
        if (holders == 0 || counter == std::numeric_limits<std::int64_t>::max()) {
            m_referenceCounterInUse = counter;
            return rendered;
        }
        ++counter;
    }
    return QString(QLatin1String(""));
}

// Moves the stored counter past the number just used, then tells listeners. If 9 was rendered
// while 7 is stored, 10 is stored; if a sync has raised the stored counter to 12 meanwhile, it
// becomes 13. With nothing rendered, the stored counter simply goes up by one.
void KVTavrelLibrary::updateNextReferenceNumber()
{
    if (tavrel::model::SettingsSchema *settings = settingsShare()) {
        // The number handed out is the one last rendered, which may lie past
        // the stored counter when numbers held elsewhere were skipped.
        const std::int64_t given =
            std::max<std::int64_t>(settings->sReferenceCounter(), m_referenceCounterInUse.value_or(0));
        // At the largest value the counter stays where it is instead of overflowing.
        if (given < std::numeric_limits<std::int64_t>::max())
            settings->setSReferenceCounter(given + 1);
    }
    if (const std::shared_ptr<tavrel::model::ManagedObjectContext> context = moc())
        context->qzSaveAndHandleError();
    // Reset before the signal: a listener may ask for the next number at once, and a later reset
    // would wipe out the counter noted for it.
    m_referenceCounterInUse.reset();
    emit nextReferenceNumberChanged();
}

} // namespace tavrel::library
