#include "inspector/kvexchangerate.h"

#include "inspector/exchangerateservice.h"

#include "foundation/log.h"
#include "model/context/appworkspace.h"
#include "model/context/managedobjectcontext.h"
#include "model/records/documentlock.h"
#include "model/records/documentschema.h"
#include "model/records/documentvalues.h"
#include "model/records/settingsrecords.h"
#include "model/records/settingsschema.h"

#include <QHash>

#include <mutex>

namespace tavrel::inspector {

using tavrel::foundation::Decimal;
using tavrel::model::DocumentSchema;
using tavrel::model::ManagedObjectContext;

struct KVExchangeRate::State
{
    std::mutex lock;
    QHash<QString, quint64> newest;  // uid → number of its newest lookup
    quint64 next = 0;
    int inFlight = 0;

    quint64 begin(const QString &uid)
    {
        std::lock_guard guard(lock);
        newest.insert(uid, ++next);
        ++inFlight;
        return next;
    }
    bool isNewest(const QString &uid, quint64 lookup)
    {
        std::lock_guard guard(lock);
        return newest.value(uid) == lookup;
    }
    void end(const QString &uid, quint64 lookup)
    {
        std::lock_guard guard(lock);
        if (newest.value(uid) == lookup)
            newest.remove(uid);
        --inFlight;
    }
};

namespace {

// The switch of the library, read without making its settings record:
// nothing when there is none.
std::optional<bool> readConversionSwitch(ManagedObjectContext *moc)
{
    return moc
        ->performDirectAndWait([moc]() -> std::optional<bool> {
            const auto *settings = tavrel::model::SettingsSchema::qzGetRecordIncludingDeleted(
                moc, tavrel::model::qzSharedSettingsUid());
            return settings ? std::optional<bool>(settings->sExchangeRate()) : std::nullopt;
        })
        .value_or(std::nullopt);
}

// The switch as the library's settings hold it. An import asks for every
// document it makes: the library's top context keeps the answer until a
// settings record changes there or a save of it touches one, as it keeps
// the revision-safety mode.
bool conversionIsOn(ManagedObjectContext *moc)
{
    const std::shared_ptr<tavrel::model::AppWorkspace> workspace = moc->workspace();
    // Unsaved settings in the context or above it: only it knows them.
    if (!workspace || moc->hasChangesOf(u"SettingsSchema"))
        return readConversionSwitch(moc).value_or(false);
    ManagedObjectContext *top = tavrel::model::qzTopContext(moc);
    workspace->watchSettingsChanges(top);
    const tavrel::model::AppWorkspace::CachedExchangeRateSwitch cached = workspace->cachedExchangeRateSwitch();
    if (cached.known)
        return cached.on;
    const std::optional<bool> on = readConversionSwitch(moc);
    // Only the top context's copy of the record is sure to be the stored one.
    if (moc == top && on)
        workspace->cacheExchangeRateSwitch(*on, cached.generation);
    return on.value_or(false);
}

QDateTime lookupDay(const DocumentSchema &doc)
{
    const QDateTime date = doc.date();
    return date.isValid() ? date : QDate::currentDate().startOfDay();
}

QString uidText(const DocumentSchema &doc)
{
    const QString uid = doc.uid();
    return uid.isNull() ? QStringLiteral("nil") : uid;
}

void writeConversion(DocumentSchema &doc, const Decimal &rate, const QDateTime &day)
{
    doc.setExchangeRate(rate);
    doc.setExchangeRateDate(day);
    doc.setAmount((doc.gross().value_or(Decimal()) * rate).roundedTo(2));
}

} // namespace

KVExchangeRate::KVExchangeRate(std::shared_ptr<ExchangeRateService> service)
    : m_service(std::move(service)), m_state(std::make_shared<State>())
{
}

KVExchangeRate::~KVExchangeRate() = default;

int KVExchangeRate::lookupsInFlight() const
{
    std::lock_guard guard(m_state->lock);
    return m_state->inFlight;
}

bool KVExchangeRate::updateExchangeRateFromCache(DocumentSchema &doc)
{
    ManagedObjectContext *moc = doc.managedObjectContext();
    if (!moc || !m_service || !conversionIsOn(moc))
        return true;
    const QDateTime day = lookupDay(doc);
    const QString from = doc.currencyCode();
    const QString to = tavrel::model::defaultCurrencyCode(doc);
    if (from.isNull() || from == to || tavrel::model::qzIsLocked(doc))
        return true;
    const std::optional<Decimal> rate = m_service->cachedExchangeRate(from, to, day);
    if (!rate)
        return false;
    writeConversion(doc, *rate, day);
    QZ_LOG_INFO(QStringLiteral("#exchange Updated exchange rate for document ID: %1 from %2 to %3 with rate: %4")
                    .arg(uidText(doc), from, to, rate->toString()));
    return true;
}

void KVExchangeRate::asyncUpdateExchangeRateForDocument(DocumentSchema &doc)
{
    ManagedObjectContext *moc = doc.managedObjectContext();
    if (!moc || !m_service || !conversionIsOn(moc))
        return;
    const QString uid = doc.uid();
    const QString from = doc.currencyCode();
    const QString to = tavrel::model::defaultCurrencyCode(doc);
    if (from.isNull() || from == to || uid.isNull()) {
        QZ_LOG_INFO(QStringLiteral("#exchange No exchange rate update needed for document with ID: ") + uidText(doc));
        return;
    }
    if (tavrel::model::qzIsLocked(doc)) {
        QZ_LOG_INFO(QStringLiteral("#exchange Document is locked, exchange rate left as it is: ") + uid);
        return;
    }
    const QDateTime day = lookupDay(doc);
    const QString dayKey = ExchangeRateService::dayKey(day);
    const quint64 lookup = m_state->begin(uid);
    const std::weak_ptr<State> weakState = m_state;
    // A context not held by a shared pointer gets no write-back at all.
    const std::weak_ptr<ManagedObjectContext> weakContext = moc->weak_from_this();
    if (weakContext.expired()) {
        m_state->end(uid, lookup);
        return;
    }
    m_service->exchangeRate(from, to, day, [=](const ExchangeRateResult &result) {
        const std::shared_ptr<ManagedObjectContext> context = weakContext.lock();
        if (!context) {
            if (const auto state = weakState.lock())
                state->end(uid, lookup);
            return;
        }
        const auto *failed = std::get_if<ExchangeRateError>(&result);
        if (failed)
            QZ_LOG_WARNING(QStringLiteral("#exchange Error updating exchange rate for document ID: %1 - %2")
                               .arg(uid, failed->description()));
        // An answer that is no rate table is the service's fault, which the
        // user can only learn of here: it goes to the library's log.
        if (failed && (failed->kind == ExchangeRateError::Kind::parsing || failed->kind == ExchangeRateError::Kind::tooLarge))
            QZ_LOG_USER_WARNING(QStringLiteral("No exchange rate for %1 to %2 on %3: the rate service answered with no rate "
                                               "table (%4)")
                                    .arg(from, to, dayKey, failed->description()));
        context->perform([weakState, weakContext, uid, lookup, from, to, dayKey, day, result] {
            const std::shared_ptr<State> state = weakState.lock();
            const std::shared_ptr<ManagedObjectContext> moc = weakContext.lock();
            if (!state || !moc)
                return;
            const bool newest = state->isNewest(uid, lookup);
            state->end(uid, lookup);
            if (!newest)
                return;  // a later edit asked again; its answer decides
            DocumentSchema *current = DocumentSchema::qzGetRecord(moc.get(), uid);
            if (!current) {
                QZ_LOG_WARNING(QStringLiteral("#exchange Document not found for ID: ") + uid);
                return;
            }
            if (tavrel::model::qzIsLocked(*current))
                return;
            const bool stillAsked = current->currencyCode() == from
                                    && tavrel::model::defaultCurrencyCode(*current) == to
                                    && ExchangeRateService::dayKey(lookupDay(*current)) == dayKey;
            if (!stillAsked)
                return;
            if (const auto *rate = std::get_if<ExchangeRate>(&result)) {
                writeConversion(*current, rate->rate, day);
                QZ_LOG_INFO(QStringLiteral(
                                "#exchange Asynchronously updated exchange rate for document ID: %1 from %2 to %3 with rate: %4")
                                .arg(uid, from, to, rate->rate.toString()));
            } else {
                // The amount was converted for other values than the document
                // holds now; without a rate for them it is not shown as theirs.
                if (!current->amount() && !current->exchangeRate() && !current->exchangeRateDate().isValid())
                    return;
                current->setAmount(std::nullopt);
                current->setExchangeRate(std::nullopt);
                current->setExchangeRateDate(QDateTime());
            }
            moc->qzSaveAndHandleError();
        });
    });
}

} // namespace tavrel::inspector
