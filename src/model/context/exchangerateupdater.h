#pragma once

#include <memory>

namespace tavrel::model {

class DocumentSchema;

// The process-wide refresher of foreign-currency documents' exchange rates.
// It lives with the exchange-rate service, which installs it at start-up;
// until then refreshes are simply not started.
class ExchangeRateUpdater
{
public:
    virtual ~ExchangeRateUpdater() = default;
    // Called on the document's context queue; must return at once and do the
    // lookup and the write-back on its own.
    virtual void asyncUpdateExchangeRateForDocument(DocumentSchema &document) = 0;

    static std::shared_ptr<ExchangeRateUpdater> shared();
    static void setShared(std::shared_ptr<ExchangeRateUpdater> updater);
};

} // namespace tavrel::model
