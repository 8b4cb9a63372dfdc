#include "settings/taxratesmodel.h"

#include "model/records/settingsrecords.h"
#include "model/records/settingsschema.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>

namespace tavrel::settings {

using tavrel::model::TaxRate;

std::optional<double> qzParseTypedTaxRate(const QString &typed)
{
    QString text = typed;
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    text.remove(QLatin1Char('%'));
    // Only digits with one point: the locale reader alone would also take
    // exponents, "inf" and surrounding blanks.
    static const QRegularExpression plain(QStringLiteral("^[+-]?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)$"));
    if (!plain.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = QLocale::c().toDouble(text, &ok);
    if (!ok || !(value > 0 && value <= 100))
        return std::nullopt;
    return value;
}

QString qzTaxRateChipText(double rate)
{
    return tavrel::model::qzTaxPercentText(rate) + QChar(0x2009) + QLatin1Char('%');
}

bool TaxRatesModel::addTaxRate()
{
    const std::optional<double> rate = qzParseTypedTaxRate(newTaxRate);
    if (!rate || !m_settings)
        return false;
    // The rate is the one its key and chip show: with more decimals it would
    // be computed with digits no one sees, and take the place of the rate
    // that key names ("19,0000000001" that of 19).
    const QString key = tavrel::model::qzTaxPercentText(*rate);
    const double keyed = QLocale::c().toDouble(key);
    if (!(keyed > 0))
        return false;
    tavrel::model::TaxRateTable table = tavrel::model::qzTaxRates(*m_settings);
    table.insert_or_assign(key, TaxRate(keyed));
    tavrel::model::qzSetTaxRates(*m_settings, table);
    newTaxRate.clear();
    return true;
}

void TaxRatesModel::removeTaxRate(const QString &key)
{
    if (!m_settings)
        return;
    tavrel::model::TaxRateTable table = tavrel::model::qzTaxRates(*m_settings);
    table.erase(key);
    tavrel::model::qzSetTaxRates(*m_settings, table);
}

QList<std::pair<QString, TaxRate>> TaxRatesModel::rates() const
{
    QList<std::pair<QString, TaxRate>> list;
    if (!m_settings)
        return list;
    for (const auto &entry : tavrel::model::qzTaxRates(*m_settings))
        list.append(entry);
    std::stable_sort(list.begin(), list.end(), [](const auto &a, const auto &b) { return a.second.rate < b.second.rate; });
    return list;
}

} // namespace tavrel::settings
