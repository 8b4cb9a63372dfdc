#include "foundation/qzstrings.h"

#include <QCoreApplication>
#include <QTextBoundaryFinder>

namespace tavrel::foundation {

std::optional<QString> qzLocalizedOrNothing(const QString &key)
{
    const QByteArray utf8 = key.toUtf8();
    const QString translated = QCoreApplication::translate("Localizable", utf8.constData());
    if (translated == key)
        return std::nullopt;
    return translated;
}

QString qzLocalized(const QString &key)
{
    return qzLocalizedOrNothing(key).value_or(key);
}

QString qzLocalizedCount(const QString &key, int n)
{
    const QByteArray utf8 = key.toUtf8();
    return QCoreApplication::translate("Localizable", utf8.constData(), nullptr, n);
}

QString qzReplace(const QString &text, const QString &what, const QString &with)
{
    if (what.isEmpty())
        return text;
    QString copy = text;
    return copy.replace(what, with);
}

namespace {

QStringList words(const QString &text)
{
    QStringList pieces;
    QString current;
    for (QChar c : text) {
        if (c.isSpace()) {
            if (!current.isEmpty())
                pieces << current;
            current.clear();
        } else {
            current.append(c);
        }
    }
    if (!current.isEmpty())
        pieces << current;
    return pieces;
}

// Characters as a reader sees them (extended grapheme clusters), so a cut
// never splits an accent from its letter.
QString firstGraphemes(const QString &text, int count, bool *cut)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int seen = 0;
    qsizetype pos = 0;
    while (seen < count) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0) {
            *cut = false;
            return text;
        }
        pos = next;
        ++seen;
    }
    *cut = finder.toNextBoundary() >= 0;
    return text.left(pos);
}

} // namespace

QString qzCollapsingWhitespace(const QString &text)
{
    return words(text).join(QLatin1Char(' '));
}

QString qzRemovingWhitespace(const QString &text)
{
    return words(text).join(QString());
}

namespace {

QString escapedForLog(QStringView text)
{
    QString escaped;
    escaped.reserve(text.size() + 12);
    for (QChar c : text) {
        switch (c.unicode()) {
        case '"': escaped += QStringLiteral("\\\""); break;
        case '\\': escaped += QStringLiteral("\\\\"); break;
        case '\n': escaped += QStringLiteral("\\n"); break;
        case '\r': escaped += QStringLiteral("\\r"); break;
        case '\t': escaped += QStringLiteral("\\t"); break;
        default: escaped += c;
        }
    }
    return escaped;
}

} // namespace

QString qzShortenForLog(const QString &text)
{
    static const QString opening = QStringLiteral("Optional(\"");
    constexpr int shown = 80;
    // A long text (a payload of a whole library's uids) is cut from its
    // beginning alone: a grapheme's end depends on what precedes it and on
    // the next character only, so a cut well inside the beginning is the
    // cut of the whole text.
    constexpr qsizetype probe = 1024;
    if (text.size() > probe) {
        const QString beginning = opening + escapedForLog(QStringView(text).left(probe));
        bool cut = false;
        const QString head = firstGraphemes(beginning, shown, &cut);
        if (head.size() + 2 < beginning.size())
            return head + QStringLiteral("...");
    }
    const QString description = opening + escapedForLog(text) + QStringLiteral("\")");
    bool cut = false;
    const QString head = firstGraphemes(description, shown, &cut);
    return cut ? head + QStringLiteral("...") : description;
}

} // namespace tavrel::foundation
