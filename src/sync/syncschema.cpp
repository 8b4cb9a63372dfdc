#include "sync/syncschema.h"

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



std::vector<std::pair<QString, QString>> readPairs()
{
    return {{"archived", "hide"},          {"iban", "ibanString"},           {"urlString", "url"},
            {"currencyCode", "currency"}, {"dateCreated", "created"},       {"dateUpdated", "updated"},
            {"deleted_", "_deleted"},     {"tagsJson", "tags"},             {"taxDetailsJson", "taxDetails"},
            {"sTaxRatesJson", "sTaxRates"}};
}

} // namespace

NameMap::NameMap(const std::vector<std::pair<QString, QString>> &pairs)
{
    for (const auto &[internal, external] : pairs) {
        intToExt.insert(internal, external);
        extToInt.insert(external, internal);
    }
}

const NameMap &kindMap()
{
    static const NameMap map({{"CategorySchema", "category"},
                              {"DocumentSchema", "doc"},
                              {"DocumentTypeSchema", "doctype"},
                              {"ContactSchema", "contact"},
                              {"SourceSchema", "source"},
                              {"LocalSchema", "local"},
                              {"TagSchema", "tag"},
                              {"SettingsSchema", "settings"}});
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

const SyncSchema &SyncSchema::standard()
{
    static const SyncSchema schema = [] {
        using T = AttributeType;
        const std::vector<std::pair<QString, T>> base{{"archived", T::boolean},    {"deleted_", T::boolean},
                                                      {"dateCreated", T::timestamp}, {"dateUpdated", T::timestamp},
                                                      {"linksJson", T::jsonData},  {"title", T::string}};
        SyncSchema s;
        const auto add = [&](const QString &entity, std::vector<std::pair<QString, T>> extra) {
            extra.insert(extra.end(), base.begin(), base.end());
            s.addEntity(entity, extra);
        };
        add("DocumentSchema", {{"asset", T::string},          {"assetOriginal", T::string}, {"amount", T::decimal},
                               {"category", T::reference},    {"confirmed", T::boolean},    {"contact", T::reference},
                               {"content", T::string},        {"credit", T::boolean},       {"currencyCode", T::string},
                               {"date", T::day},              {"doctype", T::reference},    {"dueDate", T::day},
                               {"exchangeRate", T::decimal},  {"exchangeRateDate", T::day}, {"gross", T::decimal},
                               {"iban", T::string},           {"importGroupDate", T::day},  {"metaData", T::string},
                               {"net", T::decimal},           {"notes", T::string},         {"ocr", T::boolean},
                               {"paymentDate", T::day},       {"reference", T::string},     {"star", T::boolean},
                               {"statusCode", T::integer},    {"busy", T::boolean},         {"tagsJson", T::jsonText},
                               {"tax", T::decimal},           {"taxDetailsJson", T::jsonText}, {"urlString", T::string},
                               {"vatId", T::string}});
        add("ContactSchema", {{"iban", T::string},
                              {"vatId", T::string},
                              {"name", T::string},
                              {"notes", T::string},
                              {"street", T::string},
                              {"city", T::string},
                              {"zip", T::string},
                              {"country", T::string},
                              {"category", T::reference},
                              {"doctype", T::reference},
                              {"dueDays", T::integer},
                              {"tagsJson", T::jsonText}});
        add("CategorySchema", {{"notes", T::string}, {"type", T::string}});
        add("DocumentTypeSchema", {{"notes", T::string}, {"credit", T::boolean}});
        add("TagSchema", {{"notes", T::string}});
        add("SourceSchema", {{"path", T::string}, {"deviceId", T::string}, {"mode", T::integer}, {"pattern", T::string}});
        add("SettingsSchema", {{"sCurrency", T::string},
                               {"sTaxRatesJson", T::jsonData},
                               {"sRevisionSafetyMode", T::integer},
                               {"sDuplicateDetection", T::boolean},
                               {"sFinancialYearDay", T::integer},
                               {"sFinancialYearMonth", T::integer},
                               {"sReferenceCounter", T::integer},
                               {"sTemplateExport", T::string}});
        add("LocalSchema", {{"lExportCSV", T::boolean}, {"lExportPDFMode", T::integer}, {"lTemplate", T::data},
                            {"lShowArchived", T::boolean}});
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
