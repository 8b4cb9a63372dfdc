#include "recognition/kvreceiptparserdate.h"

#include "recognition/softassert.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>

namespace tavrel::recognition {

namespace {

// January first, groups split by ";" and names by ",". "0kt" with a zero is
// a frequent recognition error for "okt". März is listed both precomposed and
// with a combining diaeresis so that either spelling of the text matches.
const char16_t kMonthNames[] =
    u"jan,jän,januar,jänner,janner,january,janvier,janv,enero,gennaio,genn,januari;"
    u"feb,februar,february,février,févr,fév,febrero,febbraio,febbr;"
    u"mrz,ma\u0308rz,märz,marz,march,mars,marzo,mar,mär;"
    u"apr,avr,april,avril,abril,abr,aprile;"
    u"mai,may,mayo,maggio,magg;"
    u"jun,juni,juno,june,juin,junio,giugno;"
    u"jul,juli,july,julei,juillet,julio,luglio;"
    u"aug,august,août,agosto;"
    u"sep,sept,september,septembre,septiembre,settembre,sett;"
    u"0kt,okt,oct,oktober,october,octobre,octubre,ottobre,ott;"
    u"nov,november,novembre,noviembre;"
    u"dez,dec,dezember,december,décembre,déc,diciembre,dicembre,dic";

// Written for extended syntax: blanks are insignificant, "\ " is one blank.
const char *const kPatterns[10] = {
    R"({DAY} \ *\.\ * {MONTH} \ *\.\ * {YEAR})",
    R"({DAY} \ *\-\ * {MONTH} \ *\-\ * {YEARFULL})",
    R"({YEARFULL} \ *\-\ * {MONTH} \ *\-\ * {DAY})",
    R"({DAY} \ *\.\ * {MONTHNAME} \ *\.?\ * {YEAR})",
    R"({MONTHNAME} \ + {DAY}(?:st|nd|rd|th)? \ * [\.\,] \ *  {YEAR})",
    R"({DAY} \ * {MONTHNAME} \.? \ *  {YEAR})",
    R"({DAY} \ */\ * {MONTH} \ */\ * {YEAR})",
    R"({MONTH} \ */\ * {DAY} \ */\ * {YEAR})",
    R"({DAY} \ *\.\ * {MONTH} \  {YEARSHORT})",
    R"({DAY} \ * {MONTHNAME} \ *['’]\ *  {YEAR})",
};

const char *const kKeys[] = {"DAY", "MONTH", "MONTHNAME", "YEAR", "YEARFULL", "YEARSHORT"};

struct Tables
{
    QHash<QString, int> months;
    QRegularExpression standard;
    QRegularExpression usa;
    int currentYear = 0;

    Tables()
    {
        QStringList names;
        const QStringList groups = QString::fromUtf16(kMonthNames).split(QLatin1Char(';'));
        for (int g = 0; g < groups.size(); ++g) {
            for (const QString &name : groups[g].split(QLatin1Char(','))) {
                months.insert(name.toLower(), g + 1);
                names << QRegularExpression::escape(name.toLower());
            }
        }
        // Longest first, so that a name never loses to its own prefix when the
        // rest of a pattern would accept both.
        std::stable_sort(names.begin(), names.end(),
                         [](const QString &a, const QString &b) { return a.size() > b.size(); });
        QHash<QString, QString> placeholders{
            {QStringLiteral("DAY"), QStringLiteral("0?[1-9] | [12][0-9] | 3[01]")},
            {QStringLiteral("MONTH"), QStringLiteral("0?[1-9] | 1[012]")},
            {QStringLiteral("YEAR"), QStringLiteral("[0-9]{4}|[0-9]{2}")},
            {QStringLiteral("YEARFULL"), QStringLiteral("[0-9]{4}")},
            {QStringLiteral("YEARSHORT"), QStringLiteral("[0-9]{2}")},
            {QStringLiteral("MONTHNAME"), names.join(QLatin1Char('|'))},
        };
        QStringList standardList, usaList;
        for (int i = 0; i < 10; ++i)
            standardList << wrap(i, kPatterns[i], placeholders);
        usaList = standardList;
        // Same group names in both lists: the group names carry the index of
        // the pattern's role, the position only decides which is tried first.
        std::swap(usaList[6], usaList[7]);
        standard = compile(standardList);
        usa = compile(usaList);
        currentYear = QDate::currentDate().year();
    }

    static QString wrap(int i, const char *pattern, const QHash<QString, QString> &placeholders)
    {
        QString text = QString::fromUtf8(pattern);
        for (const char *key : kKeys) {
            const QString k = QString::fromLatin1(key);
            text.replace(QStringLiteral("{%1}").arg(k),
                         QStringLiteral("    (?<p%1_%2>\n      %3\n    )").arg(i).arg(k, placeholders.value(k)));
        }
        return QStringLiteral("(?<p%1>\n%2\n  )").arg(i).arg(text);
    }

    static QRegularExpression compile(const QStringList &list)
    {
        const QString pattern = QStringLiteral("(?<![0-9])  # Not prefixed by\n(?:\n") + list.join(QStringLiteral(" | ")) +
                                QStringLiteral("\n)\n(?![0-9])  # Not suffixed by\n");
        QRegularExpression re(pattern, QRegularExpression::CaseInsensitiveOption |
                                           QRegularExpression::ExtendedPatternSyntaxOption |
                                           QRegularExpression::MultilineOption |
                                           QRegularExpression::UseUnicodePropertiesOption);
        QZ_SOFT_ASSERT(re.isValid());
        re.optimize();
        return re;
    }
};

const Tables &tables()
{
    static const Tables t;
    return t;
}

int groupInt(const QRegularExpressionMatch &m, const QString &name)
{
    const QString s = m.captured(name);
    return s.isEmpty() ? -1 : s.toInt();
}

} // namespace

int KVReceiptParserDate::completeYear(int year, int currentYear)
{
    if (year > 99)
        return year;
    // The window is the hundred years ending one year after now: a receipt
    // may carry next year's date, never one a century ahead. Computed from
    // the year itself so that it keeps working across a century boundary.
    const int latest = currentYear + 1;
    int full = (currentYear / 100) * 100 + year;
    if (full > latest)
        full -= 100;
    else if (full <= latest - 100)
        full += 100;
    return full;
}

QList<QDate> KVReceiptParserDate::findDatesInText(const QString &text, bool modeUSA, const Block &block) const
{
    QList<QDate> out;
    if (text.isEmpty())
        return out;
    const Tables &t = tables();
    const QRegularExpression &re = modeUSA ? t.usa : t.standard;
    const QString lower = text.toLower();
    auto it = re.globalMatch(lower);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        int index = -1;
        for (int i = 0; i < 10; ++i) {
            if (!m.captured(QStringLiteral("p%1").arg(i)).isEmpty()) {
                index = i;
                break;
            }
        }
        if (index < 0)
            continue;
        const QString p = QStringLiteral("p%1_").arg(index);
        const int day = groupInt(m, p + QLatin1String("DAY"));
        int month = groupInt(m, p + QLatin1String("MONTH"));
        const QString monthName = m.captured(p + QLatin1String("MONTHNAME"));
        if (!monthName.isEmpty()) {
            month = t.months.value(monthName.toLower(), -1);
            QZ_SOFT_ASSERT(month > 0);
        }
        QString yearText;
        for (const char *key : {"YEAR", "YEARFULL", "YEARSHORT"}) {
            if (m.capturedStart(p + QLatin1String(key)) >= 0) {
                yearText = m.captured(p + QLatin1String(key));
                break;
            }
        }
        if (yearText.isEmpty() || day < 1 || month < 1)
            continue;
        const int year = completeYear(yearText.toInt(), t.currentYear);
        // An impossible day (31 February) is a misread or not a date at all;
        // rolling it into the next month would invent a date nobody printed.
        const QDate date(year, month, day);
        if (!date.isValid())
            continue;
        if (block)
            block(text, m.capturedStart(), m.capturedLength(), date);
        out.append(date);
    }
    return out;
}

} // namespace tavrel::recognition
