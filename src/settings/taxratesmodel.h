#pragma once

#include "model/records/taxrate.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace tavrel::model {
class SettingsSchema;
}

namespace tavrel::settings {

// A typed rate: "," reads as ".", "%" is dropped, the rest must be a plain
// decimal number above 0 and at most 100. Anything else is no rate.
std::optional<double> qzParseTypedTaxRate(const QString &typed);

// The chip text of a rate: its key text, a thin space and "%".
QString qzTaxRateChipText(double rate);

// The library's tax rates as the general tab edits them: the text being
// typed and the rates of the shared settings record. Changes go into the
// record at once and are saved with the library's next save.
class TaxRatesModel
{
public:
    explicit TaxRatesModel(tavrel::model::SettingsSchema *settings) : m_settings(settings) {}

    QString newTaxRate;

    // Files the typed rate under its key (replacing one of the same key) and
    // clears the text; a refused text stays for correction.
    bool addTaxRate();
    void removeTaxRate(const QString &key);
    // Ascending by rate.
    QList<std::pair<QString, tavrel::model::TaxRate>> rates() const;

private:
    tavrel::model::SettingsSchema *m_settings;
};

} // namespace tavrel::settings
