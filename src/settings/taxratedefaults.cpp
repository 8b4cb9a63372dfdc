/*
 * Looks up built-in tax rates by region and returns them as a new table on each call, storing
 * nothing. The function for the current region only derives a code from the default locale and
 * hands it to the general lookup.
 */
#include "settings/taxratedefaults.h"

#include <QLocale>

#include <initializer_list>
#include <utility>

namespace tavrel::settings {

namespace {

// Rates are in percent. The list does not own its numbers: they live as long as the static array
// below, so a RegionRates built from temporaries elsewhere must not outlive them.
struct RegionRates
{
    const char *region;
    std::initializer_list<double> rates;
};

// Kept in the order the rates are usually named there; both "gr" and "el"
// are listed because both codes reach us for Greece, and "xi" (Northern
// Ireland) has the rates of "gb".
const RegionRates kRegions[] = {
    {"at", {20, 13, 10}},        {"au", {10}},          {"ba", {17}},          {"be", {21, 12, 6}},
    {"bg", {20, 9}},             {"ca", {15, 13, 9.975, 5}}, {"ch", {8.1, 3.8, 2.6}}, {"cn", {13, 9, 6, 3}},
    {"cy", {19, 9, 5}},          {"cz", {21, 12}},      {"de", {19, 7}},       {"dk", {25}},
    {"ee", {22, 13, 9}},         {"el", {24, 13, 6}},   {"es", {21, 10, 4}},   {"fi", {25.5, 14, 10}},
    {"fr", {20, 10, 5.5, 2.1}},  {"gb", {20, 5}},       {"gr", {24, 13, 6}},   {"hr", {25, 13, 5}},
    {"hu", {27, 18, 5}},         {"ie", {23, 13.5, 9, 4.8}}, {"il", {17, 7.5}}, {"is", {24, 11}},
    {"it", {22, 10, 5, 4}},      {"jp", {8}},           {"li", {7.7, 3.7, 2.5}}, {"lk", {18}},
    {"lt", {21, 9, 5}},          {"lu", {17, 14, 8, 3}}, {"lv", {21, 12, 5}},  {"me", {21, 7}},
    {"mk", {18, 5}},             {"mt", {18, 7, 5}},    {"nl", {21, 9}},       {"no", {25, 15, 12}},
    {"nz", {15}},                {"pl", {23, 8, 5}},    {"pt", {23, 13, 6}},   {"ro", {19, 9, 5}},
    {"rs", {20, 10}},            {"ru", {20, 10}},      {"se", {25, 12, 6}},   {"sg", {9}},
    {"si", {22, 9.5, 5}},        {"sk", {23, 10}},      {"tr", {18, 8, 1}},    {"ua", {20, 7}},
    {"xi", {20, 5}},
};

} // namespace

tavrel::model::TaxRateTable qzDefaultTaxRatesForRegion(const QString &region)
{
    tavrel::model::TaxRateTable table;
    // Only the argument is lowered, so the codes in the array must be in small letters: "DE" finds
    // "de".
    const QString code = region.toLower();
    for (const RegionRates &entry : kRegions) {
        if (code != QLatin1String(entry.region))
            continue;
        // The key comes from the same function that TaxRatesModel::addTaxRate uses, so a typed 19
        // gets the key of the built-in 19.
        for (const double rate : entry.rates)
            table.emplace(tavrel::model::qzTaxPercentText(rate), tavrel::model::TaxRate(rate));
        // Each code occurs once in the array, so the first match is the whole answer.
        break;
    }
    return table;
}

tavrel::model::TaxRateTable qzDefaultTaxRatesForCurrentRegion()
{
    const QLocale locale;
    // There is no row for this code, so a locale without a territory ends with an empty table, not
    // with another country's rates.
    QString region = QStringLiteral("US");
    if (locale.territory() != QLocale::AnyTerritory)
        region = QLocale::territoryToCode(locale.territory());
    return qzDefaultTaxRatesForRegion(region);
}

} // namespace tavrel::settings
