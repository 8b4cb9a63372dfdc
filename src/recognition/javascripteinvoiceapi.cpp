/*
 * Hands PDF or XML bytes, or an invoice map, to the e-invoice script and turns its reply into
 * populated values or PDF bytes. Byte input travels through the process-wide data registry: it is
 * stored under a fresh identifier, the script receives an object that reads it, and the entry is
 * dropped once the blocking call returns. A map goes along as a plain argument and needs no entry.
 */
#include "recognition/javascripteinvoiceapi.h"

#include "recognition/dataregistry.h"
#include "recognition/orvkit.h"

#include "foundation/log.h"

#include <QUuid>

namespace tavrel::recognition {

namespace {

QString freshIdentifier()
{
    // A new UUID per call keeps concurrent imports from meeting in the shared registry and lets
    // each call remove just its own entry.
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Strict decoding: line breaks or stray characters mean the script produced
// something other than what was asked for.
std::optional<QByteArray> decodePdf(const QVariant &value)
{
    // toString would also convert a number: 1234 would become "1234", valid base64 for three
    // bytes, so other types are refused first.
    if (value.metaType().id() != QMetaType::QString)
        return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(value.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // An empty string decodes without error, hence the separate check for no bytes.
    if (!decoded || decoded.decoded.isEmpty())
        return std::nullopt;
    return decoded.decoded;
}

} // namespace

JavascriptEInvoiceAPI::JavascriptEInvoiceAPI() : JavascriptEInvoiceAPI(QStringLiteral("dump01")) {}

JavascriptEInvoiceAPI::JavascriptEInvoiceAPI(const QString &resourceName)
    : JavascriptApi(resourceName, QStringLiteral("js-einvoice"))
{}

bool JavascriptEInvoiceAPI::parseEInvoiceBin(const QByteArray &pdf, const Populate &populate)
{
    QZ_LOG_INFO(QStringLiteral("#js Parsing e-invoice binary data of size %1 bytes").arg(pdf.size()));
    if (pdf.isEmpty()) {
        QZ_LOG_WARNING(QStringLiteral("#js Empty data provided for e-invoice parsing"));
        return false;
    }
    const QString id = freshIdentifier();
    const ScriptValue object = createNativeDataObject(pdf, id);
    if (!object.isValid()) {
        QZ_LOG_WARNING(QStringLiteral("#js Failed to create native data object"));
        DataRegistry::shared().remove(id);
        return false;
    }
    const auto result = callBlockingReturningObject(QStringLiteral("swiftAsyncParseZugferdPdfBin"), {QVariant::fromValue(object)});
    // The script pulls its chunks during the call, so the bytes must stay registered until it
    // returns; removing them before looking at the result covers failure too.
    DataRegistry::shared().remove(id);
    if (!result) {
        QZ_LOG_WARNING(QStringLiteral("#js Parsing e-invoice binary data failed"));
        return false;
    }
    QZ_LOG_INFO(QStringLiteral("#js Successfully parsed e-invoice binary data. result=") + describeResultForLog(*result));
    // Calling an empty std::function would throw, so the check lets callers pass no populate step.
    if (populate)
        populate(*result);
    return true;
}

std::optional<QByteArray> JavascriptEInvoiceAPI::pdfFromXmlBin(const QByteArray &xml, const Populate &populate)
{
    QZ_LOG_INFO(QStringLiteral("#js Generating PDF from XML of size %1 characters").arg(xml.size()));
    if (xml.isEmpty()) {
        QZ_LOG_WARNING(QStringLiteral("#js Empty XML data provided"));
        return std::nullopt;
    }
    const QString id = freshIdentifier();
    const ScriptValue object = createNativeDataObject(xml, id);
    if (!object.isValid()) {
        QZ_LOG_WARNING(QStringLiteral("#js Failed to create native XML object"));
        DataRegistry::shared().remove(id);
        return std::nullopt;
    }
    const auto result = callBlockingReturningObject(QStringLiteral("swiftAsyncPdfFromXmlBin"),
                                                    {QVariant::fromValue(object), currentLanguageCode()});
    DataRegistry::shared().remove(id);
    if (!result || result->isEmpty())
        return std::nullopt;
    // Decode before applying: values of an invoice whose PDF did not come
    // back would describe a document that is never stored.
    const auto bytes = decodePdf(result->value(QStringLiteral("pdfData")));
    if (!bytes)
        return std::nullopt;
    if (populate) {
        QVariantMap values = *result;
        // The rendered file is returned separately, so populate gets a copy of the map without the
        // bulky base64 text.
        values.remove(QStringLiteral("pdfData"));
        populate(values);
    }
    return bytes;
}

std::optional<QByteArray> JavascriptEInvoiceAPI::pdfFromJson(const QVariantMap &invoice)
{
    QZ_LOG_INFO(QStringLiteral("#js Generating PDF from JSON with keys: ") + QStringList(invoice.keys()).join(QStringLiteral(", ")));
    if (invoice.isEmpty()) {
        QZ_LOG_WARNING(QStringLiteral("#js Empty JSON provided for PDF generation"));
        return std::nullopt;
    }
    const auto result = callBlockingReturningObject(QStringLiteral("swiftAsyncPdfFromJson"), {invoice, currentLanguageCode()});
    if (!result)
        return std::nullopt;
    // A reply without "pdfData" yields an invalid variant here, which decodePdf refuses by its
    // type check.
    return decodePdf(result->value(QStringLiteral("pdfData")));
}

} // namespace tavrel::recognition
