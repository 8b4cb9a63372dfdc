#pragma once

#include "recognition/javascriptapi.h"

#include <functional>

namespace tavrel::recognition {

// Native side of the e-invoice script: reads the invoice XML embedded in a
// PDF or given bare, and renders invoice data to PDF. The import's populate
// step is handed in, bound to its document and skip flag. Every operation
// blocks (at most the script time limit) and refuses the main thread.
class JavascriptEInvoiceAPI : public JavascriptApi
{
public:
    using Populate = std::function<void(const QVariantMap &values)>;

    JavascriptEInvoiceAPI();
    // Another build of the same script contract, under its resource name.
    explicit JavascriptEInvoiceAPI(const QString &resourceName);

    // Rendered PDF bytes; the values are applied only when a PDF came back.
    virtual std::optional<QByteArray> pdfFromXmlBin(const QByteArray &xml, const Populate &populate);
    virtual std::optional<QByteArray> pdfFromJson(const QVariantMap &invoice);
    // True when the script read invoice values (which were then applied).
    virtual bool parseEInvoiceBin(const QByteArray &pdf, const Populate &populate);
};

} // namespace tavrel::recognition
