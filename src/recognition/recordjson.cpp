#include "recognition/recordjson.h"

#include "foundation/log.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace recognition {

namespace {

// Rewrites the relaxed object form into strict JSON: comments dropped, keys
// quoted, single-quoted texts double-quoted, trailing commas removed. Only
// what a flat object of flags needs.
QByteArray strictJson(const QString &text)
{
    QString out;
    out.reserve(text.size() + 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'/' && i + 1 < text.size() && text.at(i + 1) == u'/') {
            while (i < text.size() && text.at(i) != u'\n')
                ++i;
            continue;
        }
        if (c == u'/' && i + 1 < text.size() && text.at(i + 1) == u'*') {
            const qsizetype end = text.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? text.size() : end + 1;
            continue;
        }
        if (c == u'"' || c == u'\'') {
            const QChar quote = c;
            QString s;
            for (++i; i < text.size() && text.at(i) != quote; ++i) {
                if (text.at(i) == u'\\' && i + 1 < text.size()) {
                    s += text.at(i);
                    s += text.at(++i);
                } else if (text.at(i) == u'"') {
                    s += QStringLiteral("\\\"");
                } else {
                    s += text.at(i);
                }
            }
            out += QLatin1Char('"') + s + QLatin1Char('"');
            continue;
        }
        if (c.isLetter() || c == u'_' || c == u'$') {
            qsizetype j = i;
            while (j < text.size() && (text.at(j).isLetterOrNumber() || text.at(j) == u'_' || text.at(j) == u'$'))
                ++j;
            const QString word = text.mid(i, j - i);
            if (word == QLatin1String("true") || word == QLatin1String("false") || word == QLatin1String("null"))
                out += word;
            else
                out += QLatin1Char('"') + word + QLatin1Char('"');
            i = j - 1;
            continue;
        }
        out += c;
    }
    out.replace(QRegularExpression(QStringLiteral(",\\s*([}\\]])")), QStringLiteral("\\1"));
    return out.toUtf8();
}

} // namespace

QMap<QString, bool> RecordJson::tags(const std::optional<QString> &tagsJson)
{
    if (!tagsJson)
        return {};
    QJsonParseError error;
    QJsonDocument doc = QJsonDocument::fromJson(tagsJson->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        doc = QJsonDocument::fromJson(strictJson(*tagsJson), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return {};
    QMap<QString, bool> out;
    const QJsonObject o = doc.object();
    for (auto it = o.begin(); it != o.end(); ++it) {
        if (!it.value().isBool())
            return {};
        out.insert(it.key(), it.value().toBool());
    }
    return out;
}

namespace {

// Both stored maps are objects of text keys to one number each; they differ
// only in where the number sits and in the warning's wording. Any fault drops
// the whole map, so a half-read set of rates is never used.
template<typename Number>
QMap<QString, double> readNumberMap(const std::optional<QString> &json, const char *what, Number number)
{
    if (!json)
        return {};
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json->toUtf8(), &error);
    QString fault;
    QMap<QString, double> out;
    if (error.error != QJsonParseError::NoError) {
        fault = error.errorString();
    } else if (!doc.isObject()) {
        fault = QStringLiteral("typeMismatch: expected an object");
    } else {
        const QJsonObject o = doc.object();
        for (auto it = o.begin(); it != o.end() && fault.isEmpty(); ++it) {
            if (const std::optional<double> value = number(it.key(), it.value(), fault))
                out.insert(it.key(), *value);
        }
    }
    if (!fault.isEmpty()) {
        QZ_LOG_WARNING(QStringLiteral("Error decoding %1: ").arg(QLatin1String(what)) + fault);
        return {};
    }
    return out;
}

} // namespace

QMap<QString, double> RecordJson::taxDetails(const std::optional<QString> &taxDetailsJson)
{
    return readNumberMap(taxDetailsJson, "tax details",
                         [](const QString &key, const QJsonValue &v, QString &fault) -> std::optional<double> {
                             if (v.isDouble())
                                 return v.toDouble();
                             fault = QStringLiteral("typeMismatch: expected a number for \"%1\"").arg(key);
                             return std::nullopt;
                         });
}

QMap<QString, double> RecordJson::taxRates(const std::optional<QString> &taxRatesJson)
{
    return readNumberMap(taxRatesJson, "tax rates",
                         [](const QString &key, const QJsonValue &v, QString &fault) -> std::optional<double> {
                             const QJsonValue rate = v.toObject().value(QLatin1String("rate"));
                             if (v.isObject() && rate.isDouble())
                                 return rate.toDouble();
                             fault = QStringLiteral("keyNotFound or typeMismatch: \"rate\" of \"%1\"").arg(key);
                             return std::nullopt;
                         });
}

} // namespace recognition
