#pragma once

#include "model/context/exchangerateupdater.h"

#include <memory>

namespace tavrel::model {
class DocumentSchema;
}

namespace tavrel::inspector {

class ExchangeRateService;

// Fills a foreign-currency document's exchange rate, the rate's day and its
// gross amount converted into the library's default currency (rounded to
// cents, ties away from zero), while the library's setting sExchangeRate is
// on: from the service's caches during an import, with a lookup after edits.
//
// A locked document is never written. An answer is written only while it is
// the newest lookup of that document and the document still has the
// currency and the day it was asked for, so an older answer never overwrites
// a newer one. When a lookup fails, a converted amount that no longer fits
// the document is cleared rather than shown as if it did.
class KVExchangeRate final : public tavrel::model::ExchangeRateUpdater
{
public:
    explicit KVExchangeRate(std::shared_ptr<ExchangeRateService> service);
    ~KVExchangeRate() override;

    bool updateExchangeRateFromCache(tavrel::model::DocumentSchema &document) override;
    void asyncUpdateExchangeRateForDocument(tavrel::model::DocumentSchema &document) override;

    // Lookups started and not yet written back or dropped.
    int lookupsInFlight() const;

private:
    struct State;
    std::shared_ptr<ExchangeRateService> m_service;
    std::shared_ptr<State> m_state;
};

} // namespace tavrel::inspector
