/*
 * Turns a record into a JSON object whose keys partly differ from the attribute names.
 * toJsonRecord picks the form by entity kind; each non-empty form starts from commonKeys, then
 * contacts and documents add a fixed list of keys, while local and settings records walk their
 * attribute descriptions. Small converters decide per value between JSON null and a real value.
 * Tags and tax details are kept as JSON text in the record and are expanded into nested objects
 * here.
 */
#include "model/recordform.h"

#include "model/baseschema.h"
#include "model/contactschema.h"
#include "model/documentschema.h"
#include "model/documentvalues.h"
#include "model/settingsrecords.h"
#include "model/settingsschema.h"
#include "model/taxdetail.h"

#include "foundation/log.h"
#include "foundation/qzdates.h"
#include "foundation/qzjson.h"

namespace tavrel::model {

using tavrel::foundation::Decimal;
using tavrel::foundation::QzJSONValue;
using Object = QzJSONValue::Object;

namespace {

// Shared null result of the converters below. Being a QzJSONValue itself, it gives both branches
// of their conditionals the same type.
const QzJSONValue null{QzJSONValue::Null{}};

// A null string gives JSON null, while an empty but non-null one stays an empty string, so the
// form keeps "not set" apart from "set to nothing".
QzJSONValue text(const QString &value) { return value.isNull() ? null : QzJSONValue(value); }
// Keeps three states: unset gives null, which differs from an explicit false.
QzJSONValue flag(const std::optional<bool> &value) { return value ? QzJSONValue(*value) : null; }
// Seconds since the epoch as a double, milliseconds in the fraction: 1500 ms gives 1.5. An invalid
// date gives null, not 0, which would read as 1970.
QzJSONValue instant(const QDateTime &date)
{
    return date.isValid() ? QzJSONValue(double(date.toMSecsSinceEpoch()) / 1000.0) : null;
}
QzJSONValue dayNumber(const QDateTime &date)
{
    return date.isValid() ? QzJSONValue(tavrel::foundation::qzDateAsNumber(date)) : null;
}
// JSON has no NaN, so a NaN amount is written as null just like an unset one. Others become
// doubles and may lose digits beyond double precision.
QzJSONValue amount(const std::optional<Decimal> &value)
{
    return value && !value->isNaN() ? QzJSONValue(value->toDouble()) : null;
}
QzJSONValue bytes(const QByteArray &value) { return value.isNull() ? null : QzJSONValue(value); }
QzJSONValue templateText(const QByteArray &value)
{
    if (value.isNull())
        return null;
    // Base64 without its padding: the single byte 41 encodes as "QQ==" and is written as "QQ".
    // Removing every "=" is harmless because the character occurs in Base64 solely as padding. A
    // reader that insists on padding can restore it from the length.
    return QString::fromLatin1(value.toBase64()).remove(QLatin1Char('='));
}

// A stored attribute by its kind's rule, for the settings records whose
// keys are their attribute names.
QzJSONValue attributeValue(const BaseSchema &record, int index, AttributeKind kind)
{
    // Whether null survives depends on the kind. Text, flag, number, decimal, date and data pass
    // it on as JSON null; boolean, int16, int64 and float32 have no null check and fall back to
    // false or 0. Flag and boolean therefore differ for an unset value, as do number and int64.
    const QVariant &raw = record.rawValue(index);
    switch (kind) {
    case AttributeKind::text:
        return raw.isNull() ? null : QzJSONValue(raw.toString());
    case AttributeKind::flag:
        return raw.isNull() ? null : QzJSONValue(raw.toBool());
    case AttributeKind::boolean:
        return QzJSONValue(raw.toBool());
    case AttributeKind::number:
        return raw.isNull() ? null : QzJSONValue(std::int64_t(raw.toLongLong()));
    case AttributeKind::int16:
    case AttributeKind::int64:
        return QzJSONValue(std::int64_t(raw.toLongLong()));
    case AttributeKind::float32:
        return QzJSONValue(raw.toDouble());
    case AttributeKind::decimal:
        return raw.isNull() ? null : QzJSONValue(raw.value<Decimal>().toDouble());
    case AttributeKind::date:
        return raw.isNull() ? null : instant(raw.toDateTime());
    case AttributeKind::data:
        return raw.isNull() ? null : QzJSONValue(raw.toByteArray());
    }
    return null;
}

// The uid is written without a null check, so callers must have ruled out a null one; toJsonRecord
// does this before it builds a form. The type string is chosen by the caller and is not derived
// from the entity.
Object commonKeys(const BaseSchema &record, const char *type)
{
    return Object{
        {QStringLiteral("_deleted"), flag(record.deleted_())},
        {QStringLiteral("_id"), QzJSONValue(record.uid())},
        {QStringLiteral("_type"), QzJSONValue(type)},
        {QStringLiteral("created"), instant(record.dateCreated())},
        {QStringLiteral("hide"), flag(record.archived())},
        {QStringLiteral("links"), bytes(record.linksJson())},
        {QStringLiteral("name"), text(record.name())},
        {QStringLiteral("notes"), text(record.notes())},
        {QStringLiteral("title"), text(record.title())},
        {QStringLiteral("updated"), instant(record.dateUpdated())},
    };
}

void addOwnAttributes(Object &form, const BaseSchema &record)
{
    const auto &attributes = record.entity().attributes();
    // Relies on the base attributes coming first in the entity's list. They are skipped because
    // commonKeys has already written its keys, some under other names. The same index addresses
    // both the description and the raw value, so the two orders have to agree.
    for (int i = BaseSchema::baseAttributeCount; i < int(attributes.size()); ++i) {
        const AttributeDescription &attribute = attributes[size_t(i)];
        // The rates appear as a nested object under "sTaxRates", and the stored text under its own
        // name is left out. The cast is unchecked: an attribute of this name must occur only in
        // records that really are SettingsSchema, although local records pass through this loop
        // too.
        if (attribute.name == QLatin1String("sTaxRatesJson")) {
            Object rates;
            for (const auto &[key, rate] : qzTaxRates(static_cast<const SettingsSchema &>(record)))
                rates.emplace(key, rate.qzJSONObject());
            form[QStringLiteral("sTaxRates")] = QzJSONValue(std::move(rates));
        } else if (attribute.name == QLatin1String("lTemplate")) {
            // Goes through templateText and so comes out as unpadded Base64 text, where
            // attributeValue would hand on the raw bytes for a data attribute.
            form[attribute.name] = templateText(record.rawValue(i).toByteArray());
        } else {
            form[attribute.name] = attributeValue(record, i, attribute.kind);
        }
    }
}

Object contactForm(const ContactSchema &c)
{
    // Address, category and the other texts may be null, whereas dueDays is written as a number in
    // every case and tags as an object, empty if there are none.
    Object form = commonKeys(c, "contact");
    form.insert({
        {QStringLiteral("address"), text(c.address())},
        {QStringLiteral("category"), text(c.category())},
        {QStringLiteral("country"), text(c.country())},
        {QStringLiteral("doctype"), text(c.doctype())},
        {QStringLiteral("dueDays"), QzJSONValue(int(c.dueDays()))},
        {QStringLiteral("email"), text(c.email())},
        {QStringLiteral("iban"), text(c.iban())},
        {QStringLiteral("phone"), text(c.phone())},
        {QStringLiteral("tags"), QzJSONValue(qzTagsTypescript(c.tagsJson()))},
        {QStringLiteral("vatId"), text(c.vatId())},
        {QStringLiteral("website"), text(c.website())},
    });
    return form;
}

Object documentForm(const DocumentSchema &d)
{
    // "date" and "paymentDate" are day numbers, unlike "created" and "updated" from commonKeys,
    // which are seconds. The net amount comes from qzNet rather than from an accessor of the
    // record. Busy, confirmed, credit, ocr and star are plain booleans and never null.
    Object form = commonKeys(d, "doc");
    form.insert({
        {QStringLiteral("amount"), amount(d.amount())},
        {QStringLiteral("asset"), text(d.asset())},
        {QStringLiteral("assetOriginal"), text(d.assetOriginal())},
        {QStringLiteral("busy"), QzJSONValue(d.busy())},
        {QStringLiteral("category"), text(d.category())},
        {QStringLiteral("confirmed"), QzJSONValue(d.confirmed())},
        {QStringLiteral("contact"), text(d.contact())},
        {QStringLiteral("credit"), QzJSONValue(d.credit())},
        {QStringLiteral("currency"), text(d.currencyCode())},
        {QStringLiteral("date"), dayNumber(d.date())},
        {QStringLiteral("doctype"), text(d.doctype())},
        {QStringLiteral("gross"), amount(d.gross())},
        {QStringLiteral("iban"), text(d.iban())},
        {QStringLiteral("net"), amount(qzNet(d))},
        {QStringLiteral("ocr"), QzJSONValue(d.ocr())},
        {QStringLiteral("paymentDate"), dayNumber(d.paymentDate())},
        {QStringLiteral("reference"), text(d.reference())},
        {QStringLiteral("star"), QzJSONValue(d.star())},
        {QStringLiteral("tags"), QzJSONValue(qzTagsTypescript(d.tagsJson()))},
        {QStringLiteral("tax"), amount(d.tax())},
        {QStringLiteral("taxDetails"), QzJSONValue(qzTaxDetailsTypescript(d.taxDetailsJson()))},
        {QStringLiteral("url"), text(d.urlString())},
    });
    return form;
}

} // namespace

Object qzTagsTypescript(const QString &tagsJson)
{
    if (tagsJson.isNull())
        return {};
    tavrel::foundation::QzJSONReadOptions options;
    // Accepts the looser JSON5 syntax as well as strict JSON.
    options.json5 = true;
    const auto parsed = tavrel::foundation::qzJSONParse(tagsJson.toUtf8(), options);
    if (!parsed || parsed->kind() != QzJSONValue::Kind::object)
        return {};
    // One value that is not a boolean discards the whole set: {"a": true, "b": 1} gives an empty
    // object, not {"a": true}. Callers therefore get either all tags or none, and cannot tell bad
    // text from missing tags.
    for (const auto &entry : parsed->toObject()) {
        if (entry.second.kind() != QzJSONValue::Kind::boolean)
            return {};
    }
    return parsed->toObject();
}

Object qzTaxDetailsTypescript(const QString &taxDetailsJson)
{
    if (taxDetailsJson.isNull())
        return {};
    Object details;
    // Parsing is left to qzTaxDetailsFromJSONText; here each decimal is merely turned into a
    // double, so the result suits output and not further exact arithmetic.
    for (const auto &[key, value] : qzTaxDetailsFromJSONText(taxDetailsJson))
        details.emplace(key, value.toDouble());
    return details;
}

std::optional<Object> toJsonRecord(const BaseSchema &record)
{
    const EntityKind kind = record.entity().kind();
    // Comes before the uid check, so these kinds yield an empty object without a warning even when
    // they have no uid. Callers must keep the two results apart: an empty object means there is no
    // form for this kind, nullopt means the record could not be written.
    if (kind == EntityKind::source || kind == EntityKind::base)
        return Object{};
    if (record.uid().isNull()) {
        QZ_LOG_WARNING(QStringLiteral("toJsonRecord: uid is nil for ") + record.entityName()
                       + QStringLiteral(" #%1").arg(record.objectID().pk));
        return std::nullopt;
    }
    // The casts below are unchecked and rest on the entity kind agreeing with the record's C++
    // class. A new kind that needs a form has to be added here, or it ends in the default branch
    // with an empty object.
    switch (kind) {
    case EntityKind::category:
        return commonKeys(record, "category");
    case EntityKind::tag:
        return commonKeys(record, "tag");
    case EntityKind::documentType:
        return commonKeys(record, "doctype");
    case EntityKind::contact:
        return contactForm(static_cast<const ContactSchema &>(record));
    case EntityKind::document:
        return documentForm(static_cast<const DocumentSchema &>(record));
    case EntityKind::local: {
        Object form = commonKeys(record, "local");
        addOwnAttributes(form, record);
        return form;
    }
    case EntityKind::settings: {
        Object form = commonKeys(record, "settings");
        addOwnAttributes(form, record);
        return form;
    }
    default:
        return Object{};
    }
}

} // namespace tavrel::model
