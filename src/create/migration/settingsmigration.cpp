#include "create/migration/settingsmigration.h"

#include "create/migration/kvtavrelsettings.h"

#include "foundation/userdefaults.h"
#include "model/records/taxrate.h"

#include <QJsonArray>
#include <QLocale>

#include <cmath>
#include <limits>

namespace tavrel::create {

namespace {

enum class Row { textFile, boolFile, boolDefaults, int16File, int64File, intDefaults, dateFile, templateFile };

struct Setting
{
    const char *oldKey;
    Row row;
    const char *field;
    bool shared;
    bool defaultFlag;
};

bool isNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

std::optional<double> wholeNumber(const QVariant &value, double low, double high)
{
    if (!isNumber(value) || value.typeId() == QMetaType::Bool)
        return std::nullopt;
    const double number = value.toDouble();
    if (!std::isfinite(number) || number != std::trunc(number) || number < low || number > high)
        return std::nullopt;
    return number;
}

QString currentCurrency()
{
    const QString code = QLocale().currencySymbol(QLocale::CurrencyIsoCode);
    return code.isEmpty() ? QStringLiteral("USD") : code;
}

// The old rate list: numbers only; an empty list is an empty table.
std::optional<QJsonObject> taxRates(const QVariant &value)
{
    if (value.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    QJsonObject table;
    for (const QVariant &item : value.toList()) {
        if (!isNumber(item) || item.typeId() == QMetaType::Bool)
            return std::nullopt;
        const double rate = item.toDouble();
        table.insert(tavrel::model::qzTaxPercentText(rate), QJsonObject{{QStringLiteral("rate"), rate}});
    }
    return table;
}

// The old templates were archived token lists; they travel as their bytes
// in base64 without padding, as the template fields take them.
QString templateText(const QByteArray &bytes)
{
    QString text = QString::fromLatin1(bytes.toBase64());
    text.remove(QLatin1Char('\n'));
    text.remove(QLatin1Char('='));
    return text;
}

} // namespace

MigratedSettings migratedSettings(const KVTavrelSettings &file, const tavrel::foundation::QzUserDefaults &defaults,
                                  const QDateTime &now)
{
    static const Setting rows[] = {
        {"SepaDebitorName", Row::textFile, "sSepaDebitorName", true, false},
        {"SepaDebitorIBAN", Row::textFile, "sSepaDebitorIBAN", true, false},
        {"SepaDebitorBIC", Row::textFile, "sSepaDebitorBIC", true, false},
        {"JournalViewPerYear", Row::int16File, "sJournalViewPerYear", true, false},
        {"PaymentDateSignificant", Row::boolDefaults, "sPaymentDateSignificant", true, false},
        {"ShowArchived", Row::boolDefaults, "lShowArchived", false, false},
        {"showReference", Row::boolDefaults, "sShowReference", true, false},
        {"showTitle", Row::boolDefaults, "sShowTitle", true, true},
        {"showTax", Row::boolDefaults, "sShowTax", true, true},
        {"showSender", Row::boolDefaults, "sShowContact", true, true},
        {"showCategory", Row::boolDefaults, "sShowCategory", true, true},
        {"showTags", Row::boolDefaults, "sShowTag", true, true},
        {"showNotes", Row::boolDefaults, "sShowNotes", true, true},
        {"showPayment", Row::boolDefaults, "sShowPayment", true, true},
        {"showBank", Row::boolDefaults, "sShowBank", true, true},
        {"exportPattern", Row::templateFile, "sTemplateExport", true, false},
        {"reasonPattern", Row::templateFile, "sTemplateBankReason", true, false},
        {"topLeftPattern", Row::templateFile, "sTemplatePDFTopLeft", true, false},
        {"topRightPattern", Row::templateFile, "sTemplatePDFTopRight", true, false},
        {"bottomLeftPattern", Row::templateFile, "sTemplatePDFBottomLeft", true, false},
        {"bottomRightPattern", Row::templateFile, "sTemplatePDFBottomRight", true, false},
        {"referencePattern", Row::templateFile, "sTemplateReference", true, false},
        {"referenceCounter", Row::int64File, "sReferenceCounter", true, false},
        {"recentImportDate", Row::dateFile, "sImportDateRecent", true, false},
        {"ExportCSV", Row::boolFile, "lExportCSV", false, false},
        {"ExportDATEV", Row::boolDefaults, "lExportDATEV", false, false},
        {"ExportJSON", Row::boolDefaults, "lExportJSON", false, false},
        {"ExportOriginal", Row::boolDefaults, "lExportOriginal", false, false},
        {"ExportPDF", Row::boolDefaults, "lExportPDF", false, true},
        {"ExportPDFFormatted", Row::boolDefaults, "lExportPDFFormatted", false, false},
        {"ExportPDFDuplex", Row::boolDefaults, "lExportPDFDuplex", false, false},
        {"ExportPDFMode", Row::intDefaults, "lExportPDFMode", false, false},
        {"ExportXLS", Row::boolDefaults, "lExportXLS", false, true},
        {"ExportXLSGrouped", Row::boolDefaults, "lExportXLSGrouped", false, false},
        {"ExportSign", Row::boolDefaults, "lExportSign", false, false},
        {"ExportZIP", Row::boolDefaults, "lExportZIP", false, false},
        {"ReportAttach", Row::boolFile, "lReportAttach", false, false},
        {"ReportAttachFormatted", Row::boolFile, "lReportAttachFormatted", false, false},
        {"ReportShowLandscape", Row::boolFile, "lReportLandscape", false, false},
        {"ReportSign", Row::boolFile, "lReportSign", false, false},
        {"ReportShowSum", Row::boolFile, "lReportSum", false, false},
        {"ReportTitle", Row::textFile, "lReportTitle", false, false},
        {"DashboardAmountsNet", Row::boolDefaults, "lDashboardAmountsNet", false, false},
        {"DateFormatMDY", Row::boolDefaults, "sFeatureDateFormatMDY", true, false},
    };

    MigratedSettings out;
    const QVariant currency = file.object(QStringLiteral("KVDefaultCurrency"));
    out.shared.insert(QStringLiteral("sCurrency"),
                      currency.typeId() == QMetaType::QString ? currency.toString() : currentCurrency());
    // Without a readable list the library keeps the rates a new library
    // starts with.
    if (const auto rates = taxRates(file.object(QStringLiteral("KVPrefRatesVAT"))))
        out.shared.insert(QStringLiteral("sTaxRates"), *rates);

    for (const Setting &setting : rows) {
        const QString oldKey = QString::fromLatin1(setting.oldKey);
        const QString field = QString::fromLatin1(setting.field);
        QJsonObject &record = setting.shared ? out.shared : out.local;
        const QVariant value = setting.row == Row::boolDefaults || setting.row == Row::intDefaults
            ? defaults.object(oldKey)
            : file.object(oldKey);
        switch (setting.row) {
        case Row::textFile:
            record.insert(field, value.typeId() == QMetaType::QString ? value.toString() : QString());
            break;
        case Row::boolFile: {
            const bool isFlag = value.typeId() == QMetaType::Bool
                || (isNumber(value) && (value.toDouble() == 0 || value.toDouble() == 1));
            record.insert(field, isFlag ? value.toBool() : setting.defaultFlag);
            break;
        }
        case Row::boolDefaults:
            record.insert(field, isNumber(value) ? value.toDouble() != 0 : setting.defaultFlag);
            break;
        case Row::int16File:
            record.insert(field, qint64(wholeNumber(value, -32768, 32767).value_or(1)));
            break;
        case Row::int64File:
            // Whole numbers a double holds exactly; beyond 2^53 a stored
            // counter would not read back as itself.
            record.insert(field, qint64(wholeNumber(value, -9007199254740992.0, 9007199254740992.0).value_or(0)));
            break;
        case Row::intDefaults: {
            // The field holds 16 bits: a value outside takes the default.
            const qint64 number = isNumber(value) ? qint64(value.toDouble()) : 0;
            record.insert(field, number >= -32768 && number <= 32767 ? number : 0);
            break;
        }
        case Row::dateFile: {
            const QDateTime date = value.typeId() == QMetaType::QDateTime ? value.toDateTime() : now;
            record.insert(field, double(date.toMSecsSinceEpoch()) / 1000.0);
            break;
        }
        case Row::templateFile:
            // No template in the old file clears the field: the null marker
            // never reaches a transaction line.
            record.insert(field, value.typeId() == QMetaType::QByteArray ? QJsonValue(templateText(value.toByteArray()))
                                                                          : QJsonValue(QJsonValue::Null));
            break;
        }
    }
    out.shared.insert(QStringLiteral("sFeatureIdentifier"), false);
    out.shared.insert(QStringLiteral("sFeatureCurrency"), true);
    out.shared.insert(QStringLiteral("sDuplicateDetection"), true);
    out.shared.insert(QStringLiteral("sExchangeRate"), true);
    out.shared.insert(QStringLiteral("sFeatureClassification"), true);
    out.shared.insert(QStringLiteral("sDidMigrateFromPlist"), true);
    return out;
}

} // namespace tavrel::create
