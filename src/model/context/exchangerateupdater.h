#pragma once

namespace tavrel::model {

class DocumentSchema;

// The refresher of foreign-currency documents' exchange rates. It lives with
// the exchange-rate service, which hands it to the libraries it serves; a
// library without one starts no refreshes.
class ExchangeRateUpdater
{
public:
    virtual ~ExchangeRateUpdater() = default;
    // From the caches alone, on the caller's thread, without saving: false
    // when a conversion was needed and no rate of the day is cached.
    virtual bool updateExchangeRateFromCache(DocumentSchema &document)
    {
        (void)document;
        return true;
    }
    // Called on the document's context queue; must return at once and do the
    // lookup and the write-back on its own.
    virtual void asyncUpdateExchangeRateForDocument(DocumentSchema &document) = 0;
};

} // namespace tavrel::model
