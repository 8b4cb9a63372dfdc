/*
 * Turns an export table into semicolon-separated text. A value first becomes plain text according
 * to its kind, is then quoted, joined into a line and appended as UTF-8; the header passes through
 * the same steps as the rows.
 */
#include "export/csvexport.h"

#include "model/records/displaytext.h"

namespace tavrel::exports {

namespace {

bool looksLikeFormula(const QString &text)
{
    if (text.isEmpty())
        return false;
    const QChar first = text.front();
    return first == QLatin1Char('=') || first == QLatin1Char('+') || first == QLatin1Char('-') || first == QLatin1Char('@');
}

// The text say "hi" becomes "say ""hi""", so a quote inside a field cannot end it.
void appendQuoted(QString &out, const QString &text)
{
    out += QLatin1Char('"');
    for (const QChar c : text) {
        if (c == QLatin1Char('"'))
            out += QLatin1Char('"');
        out += c;
    }
    out += QLatin1Char('"');
}

QString fieldText(const ExportValue &value)
{
    if (const auto *amount = std::get_if<tavrel::foundation::Decimal>(&value))
        return tavrel::model::qzAmountText(*amount);
    if (const auto *text = std::get_if<QString>(&value))
        return looksLikeFormula(*text) ? QLatin1Char('\'') + *text : *text;
    // Kinds other than amounts and texts give an empty field, so that the columns after it keep
    // their place.
    return QString();
}

void appendLine(QByteArray &out, const QList<ExportValue> &values)
{
    QString line;
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i)
            line += QLatin1Char(';');
        appendQuoted(line, fieldText(values[i]));
    }
    line += QLatin1Char('\n');
    out += line.toUtf8();
}

} // namespace

QString csvField(const ExportValue &value)
{
    QString out;
    appendQuoted(out, fieldText(value));
    return out;
}

QByteArray csvLine(const QList<ExportValue> &values)
{
    QByteArray out;
    appendLine(out, values);
    return out;
}

QByteArray csvBytes(const ExportTable &table)
{
    // The mark lets spreadsheet programs recognise UTF-8; it may stand only at the very start,
    // before the header.
    QByteArray out("\xEF\xBB\xBF");
    QList<ExportValue> header;
    header.reserve(table.titles.size());
    // Titles are the user's own texts and may begin with "=" as well.
    for (const QString &title : table.titles)
        header << title;
    appendLine(out, header);
    for (const ExportRow &row : table.rows)
        appendLine(out, row.values);
    return out;
}

} // namespace tavrel::exports
