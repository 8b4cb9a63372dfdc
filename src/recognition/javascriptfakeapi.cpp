/*
 * Asks the sample-content script for records, passing the tax rates as a variant list.
 */
#include "recognition/javascriptfakeapi.h"

#include "recognition/orvkit.h"

namespace tavrel::recognition {

JavascriptFakeAPI::JavascriptFakeAPI() : JavascriptApi(QStringLiteral("dump03"), QStringLiteral("js-fake")) {}

std::optional<QVariantMap> JavascriptFakeAPI::createFakeContent(int count, const QString &currency, const QList<double> &taxRates)
{
    QVariantList rates;
    for (double r : taxRates)
        rates << r;
    // The script receives these by position, in an order unlike this method's parameters.
    return call(methodName, {count, currentLanguageCode(), rates, currency});
}

} // namespace tavrel::recognition
