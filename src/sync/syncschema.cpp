#include "sync/syncschema.h"

#include "model/store/attribute.h"
#include "sync/synccontract.h"

#include <algorithm>
#include <array>

namespace tavrel::sync {

namespace {

template <size_t N>
QSet<QString> setOf(const std::array<const char *, N> &list)
{
    QSet<QString> out;
    for (const char *item : list)
        out.insert(QString::fromLatin1(item));
    return out;
}



bool isReference(const QString &name)
{
    return name == QLatin1String("category") || name == QLatin1String("contact") || name == QLatin1String("doctype")
        || name == QLatin1String("sDefaultDoctype");
}

AttributeType travelType(const tavrel::model::AttributeDescription &attribute)
{
    const bool json = attribute.name.endsWith(QLatin1String("Json"));
    switch (attribute.kind) {
    case tavrel::model::AttributeKind::text:
        return json ? AttributeType::jsonText : isReference(attribute.name) ? AttributeType::reference : AttributeType::string;
    case tavrel::model::AttributeKind::flag:
    case tavrel::model::AttributeKind::boolean:
        return AttributeType::boolean;
    case tavrel::model::AttributeKind::number:
    case tavrel::model::AttributeKind::int16:
    case tavrel::model::AttributeKind::int64:
        return AttributeType::integer;
    case tavrel::model::AttributeKind::float32:
        return AttributeType::real;
    case tavrel::model::AttributeKind::decimal:
        return AttributeType::decimal;
    case tavrel::model::AttributeKind::date:
        // Creation and change instants travel as seconds, calendar dates as
        // day numbers.
        return attribute.name == QLatin1String("dateCreated") || attribute.name == QLatin1String("dateUpdated")
            ? AttributeType::timestamp
            : AttributeType::day;
    case tavrel::model::AttributeKind::data:
        return json ? AttributeType::jsonData : AttributeType::data;
    }
    return AttributeType::string;
}

std::vector<std::pair<QString, QString>> readPairs()
{
    return {{"archived", "hide"},          {"iban", "ibanString"},           {"urlString", "url"},
            {"currencyCode", "currency"}, {"dateCreated", "created"},       {"dateUpdated", "updated"},
            {"deleted_", "_deleted"},     {"tagsJson", "tags"},             {"taxDetailsJson", "taxDetails"},
            {"sTaxRatesJson", "sTaxRates"}};
}

} // namespace

const NameMap &kindMap()
{
    static const NameMap map({{"CategorySchema", contract::type::category},
                              {"DocumentSchema", contract::type::document},
                              {"DocumentTypeSchema", contract::type::documentType},
                              {"ContactSchema", contract::type::contact},
                              {"SourceSchema", contract::type::source},
                              {"LocalSchema", contract::type::local},
                              {"TagSchema", contract::type::tag},
                              {"SettingsSchema", contract::type::settings}});
    return map;
}

const NameMap &fieldReadMap()
{
    static const NameMap map(readPairs());
    return map;
}

const NameMap &fieldWriteMap()
{
    static const NameMap map([] {
        auto pairs = readPairs();
        pairs.erase(pairs.begin() + 1); // iban is written under its own name
        return pairs;
    }());
    return map;
}

void SyncSchema::addEntity(const QString &entity, const std::vector<std::pair<QString, AttributeType>> &attributes)
{
    auto &target = m_entities[entity];
    for (const auto &[name, type] : attributes)
        target.insert(name, type);
}

std::optional<AttributeType> SyncSchema::attributeType(const QString &entity, const QString &attribute) const
{
    const auto entityIt = m_entities.constFind(entity);
    if (entityIt == m_entities.constEnd())
        return std::nullopt;
    const auto it = entityIt->constFind(attribute);
    if (it == entityIt->constEnd())
        return std::nullopt;
    return *it;
}

// The kinds and fields are the record store's own: every attribute of a kind
// travels under its own (or mapped) name, so nothing the model keeps is left
// behind and nothing it has no column for is sent. Only the bookkeeping
// attributes stay out.
const SyncSchema &SyncSchema::standard()
{
    static const SyncSchema schema = [] {
        SyncSchema s;
        for (const tavrel::model::EntityDescription *entity : tavrel::model::EntityDescription::all()) {
            if (entity->kind() == tavrel::model::EntityKind::base)
                continue;
            std::vector<std::pair<QString, AttributeType>> attributes;
            for (const tavrel::model::AttributeDescription &attribute : entity->attributes())
                if (!isProtectedAttribute(attribute.name))
                    attributes.emplace_back(attribute.name, travelType(attribute));
            s.addEntity(entity->name(), attributes);
        }
        return s;
    }();
    return schema;
}

bool isProtectedAttribute(const QString &name)
{
    return name == QLatin1String("uid") || name == QLatin1String("syncTime_") || name == QLatin1String("syncHistory_");
}

namespace fields {

bool isIgnored(const QString &name)
{
    // Looked up for every field of every line: a hash, not a scan.
    static const QSet<QString> set = setOf(std::array{"busy", "source", "assetExtraction", "banks"});
    return set.contains(name);
}

bool isMerged(const QString &name)
{
    // Looked up for every field of every line: a hash, not a scan.
    static const QSet<QString> set = setOf(std::array{"tagsJson", "taxDetailsJson", "taxes", "taxValues", "sTaxRatesJson"});
    return set.contains(name);
}

bool isFlag(const QString &name)
{
    // Looked up for every field of every line: a hash, not a scan.
    static const QSet<QString> set = setOf(std::array{"busy", "confirmed", "credit", "ocr", "star", "lExportCSV", "lExportDATEV",
                                 "lExportJSON", "lExportOriginal", "lExportPDF", "lExportPDFDuplex",
                                 "lExportPDFFormatted", "lExportSign", "lExportXLS", "lExportXLSGrouped",
                                 "lExportZIP", "lReportAttach", "lReportAttachFormatted", "lReportLandscape",
                                 "lReportSign", "lReportSum", "sDuplicateDetection", "sExchangeRate",
                                 "sFeatureClassification", "sFeatureCurrency", "sFeatureIdentifier"});
    return set.contains(name);
}

bool isAmount(const QString &name)
{
    // Looked up for every field of every line: a hash, not a scan.
    static const QSet<QString> set = setOf(std::array{"gross", "amount", "tax", "net", "price", "total", "discount", "taxAmount",
                                 "percent", "taxPercent", "exchangeRate"});
    return set.contains(name);
}

bool isDay(const QString &name)
{
    // Looked up for every field of every line: a hash, not a scan.
    static const QSet<QString> set = setOf(std::array{"date", "paymentDate", "exchangeRateDate", "importGroupDate", "dueDate",
                                 "endDate", "startDate", "syncDate", "dateUpdated", "dateCreated"});
    return set.contains(name);
}

bool isNeverWritten(const QString &extKey)
{
    // Looked up for every field of every line: a hash, not a scan.
    static const QSet<QString> set = setOf(std::array{"syncHistory_", "syncTime_", "uid", "statusCode", "busy", "documents",
                                 "document", "updated", "source"});
    return set.contains(extKey);
}

} // namespace fields

} // namespace tavrel::sync
