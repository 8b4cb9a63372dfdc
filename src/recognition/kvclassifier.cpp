/*
 * Derives a short sender key from the top of a document's text. Each line is reduced to lower-case
 * words of plain Latin letters, and the first two lines that survive this and do not start like an
 * invoice or order heading are joined. The key is the beginning of that joined text, or empty when
 * no line qualifies.
 */
#include "recognition/kvclassifier.h"

#include <QRegularExpression>

namespace tavrel::recognition {

namespace {

const QRegularExpression &keyPattern()
{
    static const QRegularExpression re(QStringLiteral("[^a-z\\s]+"), QRegularExpression::CaseInsensitiveOption |
                                                                         QRegularExpression::DotMatchesEverythingOption);
    return re;
}

const QRegularExpression &spacePattern()
{
    static const QRegularExpression re(QStringLiteral("\\s+"));
    return re;
}

QString collapse(const QString &s)
{
    return s.split(spacePattern(), Qt::SkipEmptyParts).join(QLatin1Char(' '));
}

QString cleanLine(QString line)
{
    // Removed characters leave no gap: "Müller & Co. 12" ends as "mller", since "co" is then too
    // short to be kept.
    line.remove(keyPattern());
    const QString lower = collapse(line).toLower();
    QStringList kept;
    for (const QString &word : lower.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (word.size() >= 3)
            kept << word;
    }
    return kept.join(QLatin1Char(' '));
}

} // namespace

QStringList KVClassifier::leadingTextLines(const std::optional<QString> &content)
{
    if (!content)
        return {};
    // Lines end at either break; only the first lines are looked at, so the
    // rest of a long text is never cut up.
    const QString &text = *content;
    QString collected;
    int taken = 0;
    // With "\r\n" an empty line appears between the two breaks; it cleans to nothing and is not
    // counted.
    for (qsizetype start = 0; start <= text.size();) {
        qsizetype end = start;
        while (end < text.size() && text.at(end) != QLatin1Char('\n') && text.at(end) != QLatin1Char('\r'))
            ++end;
        const QString line = text.mid(start, end - start);
        start = end + 1;
        const QString cleaned = cleanLine(line);
        if (cleaned.isEmpty())
            continue;
        bool skipped = false;
        // Tested on the cleaned line, so "1. Rechnung" is skipped as well, and so are longer words
        // such as "Rechnungsnummer".
        for (const char *prefix : {"rechnung", "invoice", "order", "bestelln"})
            skipped = skipped || cleaned.startsWith(QLatin1String(prefix));
        if (skipped)
            continue;
        collected += cleaned;
        if (++taken == 2)
            break;
        collected += QLatin1Char(' ');
    }
    if (!taken)
        return {};
    return {collected};
}

QString KVClassifier::matchingKey(const std::optional<QString> &content)
{
    const QStringList lines = leadingTextLines(content);
    if (lines.isEmpty())
        return QString();
    // A single qualifying line still ends in the joining blank, which collapse takes off.
    const QString key = collapse(lines.front().toLower());
    if (key.size() <= 2)
        return QString();
    // "ACME GmbH", "Rechnung 17", "Hauptstr. 5" give "acme gmbh hauptstr" and so the key "acme
    // gmbh ha".
    return key.left(12);
}

} // namespace tavrel::recognition
