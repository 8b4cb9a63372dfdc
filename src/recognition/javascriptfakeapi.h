#pragma once

#include "recognition/javascriptapi.h"

#include <QList>

namespace tavrel::recognition {

// Native side of the sample-content script of a demonstration library.
class JavascriptFakeAPI : public JavascriptApi
{
public:
    JavascriptFakeAPI();

    const QString methodName = QStringLiteral("swiftSyncCreateFakeContent");

    // "items" (record changes) and "pdf" (invoice objects with "id").
    virtual std::optional<QVariantMap> createFakeContent(int count, const QString &currency, const QList<double> &taxRates);
};

} // namespace tavrel::recognition
