#include "model/records/recordform.h"

#include "model/records/baseschema.h"
#include "model/records/contactschema.h"
#include "model/records/documentschema.h"
#include "model/records/documentvalues.h"
#include "model/records/settingsrecords.h"
#include "model/records/settingsschema.h"
#include "model/records/taxdetail.h"

#include "foundation/log.h"
#include "foundation/qzdates.h"
#include "foundation/qzjson.h"

#include <algorithm>
#include <array>

namespace tavrel::model {

using tavrel::foundation::Decimal;
using tavrel::foundation::QzJSONValue;
using Object = QzJSONValue::Object;

namespace {

const QzJSONValue null{QzJSONValue::Null{}};

QzJSONValue text(const QString &value) { return value.isNull() ? null : QzJSONValue(value); }
QzJSONValue flag(const std::optional<bool> &value) { return value ? QzJSONValue(*value) : null; }
QzJSONValue instant(const QDateTime &date)
{
    return date.isValid() ? QzJSONValue(double(date.toMSecsSinceEpoch()) / 1000.0) : null;
}
QzJSONValue dayNumber(const QDateTime &date)
{
    return date.isValid() ? QzJSONValue(tavrel::foundation::qzDateAsNumber(date)) : null;
}
QzJSONValue amount(const std::optional<Decimal> &value)
{
    return value && !value->isNaN() ? QzJSONValue(value->toDouble()) : null;
}
QzJSONValue bytes(const QByteArray &value) { return value.isNull() ? null : QzJSONValue(value); }
QzJSONValue templateText(const QByteArray &value)
{
    if (value.isNull())
        return null;
    return QString::fromLatin1(value.toBase64()).remove(QLatin1Char('='));
}

// A stored attribute by its kind's rule, for the settings records whose
// keys are their attribute names.
QzJSONValue attributeValue(const BaseSchema &record, int index, AttributeKind kind)
{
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

// The entries of a form are told to a sink, key by key: the map form
// collects them, the streamed text writes them in the map's order without
// making one.
template <class Put>
void commonEntries(const BaseSchema &record, const char *type, Put &&put)
{
    put(QStringLiteral("_deleted"), flag(record.deleted_()));
    put(QStringLiteral("_id"), QzJSONValue(record.uid()));
    put(QStringLiteral("_type"), QzJSONValue(type));
    put(QStringLiteral("created"), instant(record.dateCreated()));
    put(QStringLiteral("hide"), flag(record.archived()));
    put(QStringLiteral("links"), bytes(record.linksJson()));
    put(QStringLiteral("name"), text(record.name()));
    put(QStringLiteral("notes"), text(record.notes()));
    put(QStringLiteral("title"), text(record.title()));
    put(QStringLiteral("updated"), instant(record.dateUpdated()));
}

Object commonKeys(const BaseSchema &record, const char *type)
{
    Object form;
    commonEntries(record, type, [&form](const QString &key, QzJSONValue value) { form.emplace(key, std::move(value)); });
    return form;
}

void addOwnAttributes(Object &form, const BaseSchema &record)
{
    const auto &attributes = record.entity().attributes();
    for (int i = BaseSchema::baseAttributeCount; i < int(attributes.size()); ++i) {
        const AttributeDescription &attribute = attributes[size_t(i)];
        if (attribute.name == QLatin1String("sTaxRatesJson")) {
            Object rates;
            for (const auto &[key, rate] : qzTaxRates(static_cast<const SettingsSchema &>(record)))
                rates.emplace(key, rate.qzJSONObject());
            form[QStringLiteral("sTaxRates")] = QzJSONValue(std::move(rates));
        } else if (attribute.name == QLatin1String("lTemplate")) {
            form[attribute.name] = templateText(record.rawValue(i).toByteArray());
        } else {
            form[attribute.name] = attributeValue(record, i, attribute.kind);
        }
    }
}

template <class Put>
void contactEntries(const ContactSchema &c, Put &&put)
{
    put(QStringLiteral("address"), text(c.address()));
    put(QStringLiteral("category"), text(c.category()));
    put(QStringLiteral("country"), text(c.country()));
    put(QStringLiteral("doctype"), text(c.doctype()));
    put(QStringLiteral("dueDays"), QzJSONValue(int(c.dueDays())));
    put(QStringLiteral("email"), text(c.email()));
    put(QStringLiteral("iban"), text(c.iban()));
    put(QStringLiteral("phone"), text(c.phone()));
    put(QStringLiteral("tags"), QzJSONValue(qzTagsTypescript(c.tagsJson())));
    put(QStringLiteral("vatId"), text(c.vatId()));
    put(QStringLiteral("website"), text(c.website()));
}

template <class Put>
void documentEntries(const DocumentSchema &d, Put &&put)
{
    put(QStringLiteral("amount"), amount(d.amount()));
    put(QStringLiteral("asset"), text(d.asset()));
    put(QStringLiteral("assetOriginal"), text(d.assetOriginal()));
    put(QStringLiteral("busy"), QzJSONValue(d.busy()));
    put(QStringLiteral("category"), text(d.category()));
    put(QStringLiteral("confirmed"), QzJSONValue(d.confirmed()));
    put(QStringLiteral("contact"), text(d.contact()));
    put(QStringLiteral("credit"), QzJSONValue(d.credit()));
    put(QStringLiteral("currency"), text(d.currencyCode()));
    put(QStringLiteral("date"), dayNumber(d.date()));
    put(QStringLiteral("doctype"), text(d.doctype()));
    put(QStringLiteral("gross"), amount(d.gross()));
    put(QStringLiteral("iban"), text(d.iban()));
    put(QStringLiteral("net"), amount(qzNet(d)));
    put(QStringLiteral("ocr"), QzJSONValue(d.ocr()));
    put(QStringLiteral("paymentDate"), dayNumber(d.paymentDate()));
    put(QStringLiteral("reference"), text(d.reference()));
    put(QStringLiteral("star"), QzJSONValue(d.star()));
    put(QStringLiteral("tags"), QzJSONValue(qzTagsTypescript(d.tagsJson())));
    put(QStringLiteral("tax"), amount(d.tax()));
    put(QStringLiteral("taxDetails"), QzJSONValue(qzTaxDetailsTypescript(d.taxDetailsJson())));
    put(QStringLiteral("url"), text(d.urlString()));
}

// The entries of the kind beyond the common ones (none for categories,
// tags and document types).
template <class Put>
void ownEntries(const BaseSchema &record, Put &&put)
{
    if (record.entity().kind() == EntityKind::contact)
        contactEntries(static_cast<const ContactSchema &>(record), put);
    else if (record.entity().kind() == EntityKind::document)
        documentEntries(static_cast<const DocumentSchema &>(record), put);
}

// A form of fixed keys: the common entries and those of the kind.
template <class Own>
Object fixedForm(const BaseSchema &record, const char *type, Own &&own)
{
    Object form = commonKeys(record, type);
    // A key of the kind that is also a common one keeps the common value.
    own([&form](const QString &key, QzJSONValue value) { form.emplace(key, std::move(value)); });
    return form;
}

// The "_type" of the kinds whose forms have fixed keys; nothing for others.
const char *fixedFormType(EntityKind kind)
{
    switch (kind) {
    case EntityKind::category:
        return "category";
    case EntityKind::tag:
        return "tag";
    case EntityKind::documentType:
        return "doctype";
    case EntityKind::contact:
        return "contact";
    case EntityKind::document:
        return "doc";
    default:
        return nullptr;
    }
}

// One entry of a streamed form.
struct Entry
{
    QString key;
    QzJSONValue value;
};

// The entries of one record's form as they were told, kept from record to
// record so that their storage is reused.
struct EntryRun
{
    std::vector<Entry> entries;
    std::size_t used = 0;

    void put(const QString &key, QzJSONValue value)
    {
        if (used == entries.size())
            entries.emplace_back();
        entries[used].key = key;
        entries[used].value = std::move(value);
        ++used;
    }
};

// Keys the writer puts as they stand, in the map's order: printable ASCII
// without quote or backslash.
bool plainKey(const QString &key)
{
    for (QChar ch : key)
        if (ch.unicode() <= 0x22 || ch.unicode() >= 0x7F || ch.unicode() == u'\\')
            return false;
    return true;
}

// The order in which the map puts the entries of a kind's form, worked out
// once from the keys of its first record and taken for every record whose
// entries are told under the same key texts in the same sequence (each key
// is the one text of its line, so the same data tells the same key).
class WritePlan
{
public:
    // Whether the entries fit the plan; it is made anew when they do not.
    // False when the map orders them otherwise than by key.
    bool fit(const EntryRun &entries)
    {
        if (!sameKeys(entries))
            make(entries);
        return m_plain;
    }
    const std::vector<std::size_t> &order() const { return m_order; }

private:
    bool sameKeys(const EntryRun &entries) const
    {
        if (entries.used != m_keys.size())
            return false;
        for (std::size_t i = 0; i < entries.used; ++i) {
            const QString &key = entries.entries[i].key;
            if (key.constData() != m_keys[i].first || key.size() != m_keys[i].second)
                return false;
        }
        return true;
    }
    void make(const EntryRun &entries)
    {
        m_keys.clear();
        m_order.clear();
        m_plain = true;
        for (std::size_t i = 0; i < entries.used; ++i) {
            const QString &key = entries.entries[i].key;
            m_keys.emplace_back(key.constData(), key.size());
            m_plain = m_plain && plainKey(key);
            m_order.push_back(i);
        }
        const auto keyOf = [&entries](std::size_t i) -> const QString & { return entries.entries[i].key; };
        std::stable_sort(m_order.begin(), m_order.end(),
                         [&](std::size_t a, std::size_t b) { return keyOf(a) < keyOf(b); });
        // As the map keeps the entry put first under a key, so does the text.
        m_order.erase(std::unique(m_order.begin(), m_order.end(),
                                  [&](std::size_t a, std::size_t b) { return keyOf(a) == keyOf(b); }),
                      m_order.end());
    }

    std::vector<std::pair<const QChar *, qsizetype>> m_keys;
    std::vector<std::size_t> m_order;
    bool m_plain = false;
};

void appendEntry(std::string &out, const Entry &entry, bool &first)
{
    if (entry.value.isAbsent())
        return;
    if (!first)
        out.push_back(',');
    first = false;
    out.push_back('"');
    // constData: utf16() would copy a literal's text to end it with a zero.
    const QChar *key = entry.key.constData();
    for (qsizetype k = 0; k < entry.key.size(); ++k)
        out.push_back(char(key[k].unicode()));
    out.append("\":", 2);
    tavrel::foundation::qzAppendJSON(out, entry.value, true);
}

} // namespace

Object qzTagsTypescript(const QString &tagsJson)
{
    if (tagsJson.isNull())
        return {};
    tavrel::foundation::QzJSONReadOptions options;
    options.json5 = true;
    const auto parsed = tavrel::foundation::qzJSONParse(tagsJson.toUtf8(), options);
    if (!parsed || parsed->kind() != QzJSONValue::Kind::object)
        return {};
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
    for (const auto &[key, value] : qzTaxDetailsFromJSONText(taxDetailsJson))
        details.emplace(key, value.toDouble());
    return details;
}

std::optional<Object> toJsonRecord(const BaseSchema &record)
{
    const EntityKind kind = record.entity().kind();
    if (kind == EntityKind::source || kind == EntityKind::base)
        return Object{};
    if (record.uid().isNull()) {
        QZ_LOG_WARNING(QStringLiteral("toJsonRecord: uid is nil for ") + record.entityName()
                       + QStringLiteral(" #%1").arg(record.objectID().pk));
        return std::nullopt;
    }
    if (const char *type = fixedFormType(kind))
        return fixedForm(record, type, [&](auto &&put) { ownEntries(record, put); });
    switch (kind) {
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

namespace tavrel::model {

bool appendJsonRecord(std::string &out, const BaseSchema &record)
{
    const EntityKind kind = record.entity().kind();
    const char *type = fixedFormType(kind);
    if (type && !record.uid().isNull()) {
        // Most records of a library are of these kinds: their entries go
        // straight into the text, no map made per record.
        thread_local EntryRun entries;
        thread_local std::array<WritePlan, 16> plans;
        entries.used = 0;
        const auto put = [](const QString &key, QzJSONValue value) { entries.put(key, std::move(value)); };
        commonEntries(record, type, put);
        ownEntries(record, put);
        WritePlan &plan = plans[std::size_t(kind) % plans.size()];
        if (plan.fit(entries)) {
            out.push_back('{');
            bool first = true;
            for (const std::size_t i : plan.order())
                appendEntry(out, entries.entries[i], first);
            out.push_back('}');
            return true;
        }
    }
    const std::optional<Object> form = toJsonRecord(record);
    if (!form)
        return false;
    tavrel::foundation::qzAppendJSON(out, QzJSONValue(*form), true);
    return true;
}

} // namespace tavrel::model
