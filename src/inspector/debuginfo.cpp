/*
 * Turns one document into the JSON text of the debug row. Values read by key pass through small
 * converters that make an unset value JSON null, while the credit flag, dates and amounts come
 * from the document's typed accessors. The document itself is only read.
 */
#include "inspector/debuginfo.h"

#include "model/records/documentschema.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace tavrel::inspector {

namespace {

// An empty string that was stored stays an empty text, so it can be told from a value that was
// never set.
QJsonValue text(const QVariant &value)
{
    return value.isNull() || !value.isValid() ? QJsonValue(QJsonValue::Null) : QJsonValue(value.toString());
}

QJsonValue flag(const QVariant &value)
{
    return value.isNull() || !value.isValid() ? QJsonValue(QJsonValue::Null) : QJsonValue(value.toBool());
}

// The number passes through double, so a decimal with more digits than a double holds shows
// rounded. JSON has no NaN, hence null for it.
QJsonValue amount(const std::optional<tavrel::foundation::Decimal> &value)
{
    return value && !value->isNaN() ? QJsonValue(value->toDouble()) : QJsonValue(QJsonValue::Null);
}

// A moment as the platform writes one by default, in UTC.
QJsonValue moment(const QDateTime &value)
{
    // The +0000 is fixed text in the format; it holds only because the value is converted to UTC
    // first.
    return value.isValid() ? value.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss +0000")) : QString();
}

QJsonValue parsed(const QVariant &stored)
{
    if (stored.isNull() || !stored.isValid())
        return QJsonValue::Null;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(stored.toString().toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        return QJsonValue::Null;
    // A QJsonDocument has an array or an object at its root, so whatever is no array can be taken
    // as an object.
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

} // namespace

QString inspectorDebugText(const tavrel::model::DocumentSchema &doc)
{
    // Returns the bare variant, in which text, flag and parsed can still see whether a value is
    // set.
    const auto raw = [&doc](QStringView key) { return doc.value(key); };
    const QJsonObject info{
        {QStringLiteral("_id"), text(raw(u"uid"))},
        {QStringLiteral("_deleted"), flag(raw(u"deleted_"))},
        {QStringLiteral("credit"), doc.credit()},
        {QStringLiteral("title"), text(raw(u"title"))},
        {QStringLiteral("date"), moment(doc.date())},
        {QStringLiteral("doctype"), text(raw(u"doctype"))},
        {QStringLiteral("amount"), amount(doc.amount())},
        {QStringLiteral("gross"), amount(doc.gross())},
        {QStringLiteral("paymentDate"), moment(doc.paymentDate())},
        {QStringLiteral("iban"), text(raw(u"iban"))},
        {QStringLiteral("currency"), text(raw(u"currencyCode"))},
        {QStringLiteral("tags"), parsed(raw(u"tagsJson"))},
        {QStringLiteral("taxDetails"), parsed(raw(u"taxDetailsJson"))},
        {QStringLiteral("notes"), text(raw(u"notes"))},
        {QStringLiteral("category"), text(raw(u"category"))},
        {QStringLiteral("contact"), text(raw(u"contact"))},
        {QStringLiteral("asset"), text(raw(u"asset"))},
        {QStringLiteral("assetOriginal"), text(raw(u"assetOriginal"))},
        {QStringLiteral("source"), text(raw(u"urlString"))},
        {QStringLiteral("archived"), flag(raw(u"archived"))},
        {QStringLiteral("X1_token"), text(raw(u"metaData"))},
        {QStringLiteral("X2_text"), text(raw(u"content"))},
    };
    return QString::fromUtf8(QJsonDocument(info).toJson(QJsonDocument::Indented));
}

} // namespace tavrel::inspector
