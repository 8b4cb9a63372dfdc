/*
 * Holds the fixed table of currency codes and hands it out by reference.
 */
#include "library/currencies.h"

namespace tavrel::library {

// The table is built at the first call and shared by all later ones; C++ makes this initialisation
// happen once even when threads race for it. The reference stays valid until the statics are
// destroyed at exit. A caller that wants to add entries, such as qzCurrencySeparator, needs its
// own copy, as the list is const and doesn't contain the separator.
const QStringList &qzSupportedCurrencyCodes()
{
    // Keep the order ascending by plain character comparison when adding a code, and add each code
    // once. Length plays no part in the order: DASH stands between CZK and DDM, and DOGE between
    // DKK and DOP. Those two also show that a code may have four letters, so users of the list
    // must not assume three.
    static const QStringList codes{
        "ADP", "AED", "AFA", "AFN", "ALK", "ALL", "AMD", "ANG", "AOA", "AOK", "AON", "AOR", "ARA", "ARL",
        "ARM", "ARP", "ARS", "ATS", "AUD", "AWG", "AZM", "AZN", "BAD", "BAM", "BAN", "BBD", "BDT", "BEC",
        "BEF", "BEL", "BGL", "BGM", "BGN", "BGO", "BHD", "BIF", "BMD", "BND", "BOB", "BOL", "BOP", "BOV",
        "BRB", "BRC", "BRE", "BRL", "BRN", "BRR", "BRZ", "BSD", "BTC", "BTN", "BTS", "BUK", "BWP", "BYB",
        "BYN", "BYR", "BZD", "CAD", "CDF", "CHF", "CHW", "CLE", "CLF", "CLP", "CNH", "CNX", "CNY", "COP",
        "COU", "CRC", "CSD", "CSK", "CUC", "CUP", "CVE", "CYP", "CZK", "DASH", "DDM", "DEM", "DJF", "DKK",
        "DOGE", "DOP", "DZD", "EAC", "ECS", "ECV", "EEK", "EGP", "EMC", "EQE", "ERN", "ESA", "ESB", "ESP",
        "ETB", "ETH", "EUR", "FCT", "FIM", "FJD", "FKP", "FRF", "FTC", "GBP", "GEK", "GEL", "GHC", "GHS",
        "GIP", "GMD", "GNF", "GNS", "GQE", "GRD", "GTQ", "GWE", "GWP", "GYD", "HKD", "HNL", "HRD", "HRK",
        "HTG", "HUF", "IDR", "IEP", "ILP", "ILR", "ILS", "INR", "IQD", "IRR", "ISJ", "ISK", "ITL", "JMD",
        "JOD", "JPY", "KES", "KGS", "KHR", "KMF", "KPW", "KRH", "KRO", "KRW", "KWD", "KYD", "KZT", "LAK",
        "LBP", "LKR", "LRD", "LSL", "LSM", "LTC", "LTL", "LTT", "LUC", "LUF", "LUL", "LVL", "LVR", "LYD",
        "MAD", "MAF", "MCF", "MDC", "MDL", "MGA", "MGF", "MKD", "MKN", "MLF", "MMK", "MNT", "MOP", "MRO",
        "MRU", "MTL", "MTP", "MUR", "MVP", "MVR", "MWK", "MXN", "MXP", "MXV", "MYR", "MZE", "MZM", "MZN",
        "NAD", "NGN", "NIC", "NIO", "NLG", "NMC", "NOK", "NPR", "NVC", "NXT", "NZD", "OMR", "PAB", "PEI",
        "PEN", "PES", "PGK", "PHP", "PKR", "PLN", "PLZ", "PPC", "PTE", "PYG", "QAR", "RHD", "ROL", "RON",
        "RSD", "RUB", "RUR", "RWF", "SAR", "SBD", "SCR", "SDD", "SDG", "SDP", "SEK", "SGD", "SHP", "SIT",
        "SKK", "SLL", "SOS", "SRD", "SRG", "SSP", "STD", "STN", "STR", "SUR", "SVC", "SYP", "SZL", "THB",
        "TJR", "TJS", "TMM", "TMT", "TND", "TOP", "TPE", "TRL", "TRY", "TTD", "TWD", "TZS", "UAH", "UAK",
        "UGS", "UGX", "USD", "USN", "USS", "UYI", "UYP", "UYU", "UZS", "VEB", "VEF", "VND", "VNN", "VTC",
        "VUV", "WST", "XAF", "XAG", "XAU", "XBA", "XBB", "XBC", "XBD", "XCD", "XDR", "XEU", "XFO", "XFU",
        "XMR", "XOF", "XPD", "XPF", "XPM", "XPT", "XRE", "XRP", "XSU", "XTS", "XUA", "XXX", "YDD", "YER",
        "YUD", "YUM", "YUN", "YUR", "ZAL", "ZAR", "ZMK", "ZMW", "ZRN", "ZRZ", "ZWD", "ZWL", "ZWR",
    };
    return codes;
}

} // namespace tavrel::library
