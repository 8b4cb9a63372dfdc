/*
 * Builds the part of the service bundle that needs no desktop: PDF text, export names, reference
 * numbers, web rendering and exchange rates. The small classes adapt the PDF and date code to the
 * model's interfaces, and makeAppServices puts them into the bundle. Fields it does not set, such
 * as urlOpener and alerts, are still empty when it returns.
 */
#include "app/appservices.h"

#include "app/appdefaults.h"
#include "import/web/importwebrenderer.h"
#include "inspector/exchangerateservice.h"
#include "inspector/kvexchangerate.h"
#include "settings/templatetokens.h"

#include "foundation/qzdates.h"
#include "model/records/documentschema.h"
#include "model/context/librarycontext.h"
#include "pdf/smartpdfdocument.h"
#include "foundation/userdefaults.h"

#include <QDir>
#include <QSslCertificate>
#include <QStandardPaths>

namespace tavrel::app {

namespace {

class PdfLayerTextReader final : public tavrel::model::PdfTextReader
{
public:
    QString text(const QByteArray &pdf) const override
    {
        const auto document = tavrel::pdf::SmartPDFDocument::fromData(pdf);
        // Data that gives no document reads as empty text, so a caller cannot tell it from a PDF
        // without text.
        return document ? document->string() : QString();
    }
};

// Until the settings' templates exist: the document's date and title.
class DateAndTitleExportNames final : public tavrel::model::ExportNameRenderer
{
public:
    std::optional<QString> render(const tavrel::model::DocumentSchema &doc) const override
    {
        QStringList parts;
        // The day the document shows, not the UTC date of the instant that
        // holds it.
        if (doc.date().isValid())
            parts << tavrel::foundation::qzCalendarDay(doc.date()).toString(QStringLiteral("yyyy-MM-dd"));
        if (!doc.title().trimmed().isEmpty())
            parts << doc.title().trimmed();
        // A document dated 5 March 2024 and titled " Rent " gives "2024-03-05 Rent"; with neither
        // part the answer is nullopt, not an empty name.
        if (parts.isEmpty())
            return std::nullopt;
        return parts.join(QLatin1Char(' '));
    }
};

std::shared_ptr<tavrel::model::ExchangeRateUpdater> makeExchangeRates(const QString &ratesCaFile)
{
    const tavrel::foundation::QzUserDefaults &defaults = tavrel::foundation::QzUserDefaults::standard();
    tavrel::inspector::ExchangeRateService::Options options;
    options.baseAddress = QUrl(defaults.stringForKey(keys::exchangeRateServiceURL).value_or(QString()).trimmed());
    // A stored " eur " becomes "EUR"; a missing or blank value leaves the default of Options in
    // place.
    if (const auto base = defaults.stringForKey(keys::exchangeRateBaseCurrency); base && !base->trimmed().isEmpty())
        options.baseCurrency = base->trimmed().toUpper();
    if (!ratesCaFile.isEmpty())
        options.extraCaCertificates = QSslCertificate::fromPath(ratesCaFile);
    const QString caches = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    // QDir takes an empty path as the working directory, so without this check the rates could be
    // cached there.
    if (!caches.isEmpty())
        options.cacheFolder = QDir(caches).filePath(QStringLiteral("xchange"));
    return std::make_shared<tavrel::inspector::KVExchangeRate>(
        std::make_shared<tavrel::inspector::ExchangeRateService>(std::move(options)));
}

} // namespace

AppServices makeAppServices(const QString &ratesCaFile)
{
    AppServices services;
    services.pdfText = std::make_shared<PdfLayerTextReader>();
    services.exportNames = std::make_shared<DateAndTitleExportNames>();
    // Captures nothing, so one renderer serves every library: template and values arrive with each
    // call.
    services.referenceNumbers = [](const QString &storedTemplate, const QVariantMap &values) {
        return tavrel::settings::qzStringForObject(tavrel::settings::MapTokenSubject(values), storedTemplate);
    };
    services.webContent = tavrel::import::makeWebContentRenderer();
    services.exchangeRates = makeExchangeRates(ratesCaFile);
    return services;
}

} // namespace tavrel::app
