/*
 * Keeps a process-wide list of squeeze modes and turns modes to and from JSON. Stored definitions
 * come in through applyDefinitions(), which parses the whole array with fromJsonArray() and
 * fromJson() and only then swaps the list by setPresets(). Readers get a copy of the list from
 * presets(), but the mode objects in it are shared, so a setter called on one shows through every
 * holder. One mutex guards the list itself, not the fields of the modes.
 */
#include "pdf/smartpdfsqueezemode.h"

#include "foundation/log.h"

#include <QCoreApplication>
#include <QJsonDocument>

#include <cmath>
#include <mutex>

namespace tavrel::pdf {

namespace {

// Held around each use of presetList(). It is not recursive, so code holding it must not call
// presets(), setPresets() or preset().
std::mutex g_presetsLock;

std::vector<SmartPDFSqueezeMode::Ptr> &presetList()
{
    // Built on the first call, so the titles are translated once, with the translators installed
    // at that moment; a later change of language leaves them as they are.
    static std::vector<SmartPDFSqueezeMode::Ptr> list = [] {
        const auto title = [](const char *key) { return QCoreApplication::translate("Localizable", key); };
        return std::vector<SmartPDFSqueezeMode::Ptr>{
            std::make_shared<SmartPDFSqueezeMode>(72, 25, SmartPDFSqueezeColors::colors, SmartPDFSqueezeMethod::best,
                                                  QStringLiteral("strong"), title("Strong Compression")),
            std::make_shared<SmartPDFSqueezeMode>(144, 50, SmartPDFSqueezeColors::colors, SmartPDFSqueezeMethod::best,
                                                  QStringLiteral("medium"), title("Medium Compression")),
            std::make_shared<SmartPDFSqueezeMode>(300, 75, SmartPDFSqueezeColors::colors, SmartPDFSqueezeMethod::best,
                                                  QStringLiteral("low"), title("Low Compression")),
        };
    }();
    return list;
}

std::optional<std::int64_t> wholeNumber(const QJsonValue &v)
{
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    // Up to 9.0e15, just below 2^53, a double holds each whole number exactly, so the cast loses
    // nothing. 72.0 passes as 72, while 72.5 fails the floor test.
    if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 9.0e15)
        return std::nullopt;
    return std::int64_t(d);
}

} // namespace

QString toString(SmartPDFSqueezeColors value)
{
    switch (value) {
    case SmartPDFSqueezeColors::colors:
        return QStringLiteral("colors");
    case SmartPDFSqueezeColors::graytones:
        return QStringLiteral("graytones");
    case SmartPDFSqueezeColors::blackAndWhite:
        return QStringLiteral("blackAndWhite");
    }
    return {};
}

QString toString(SmartPDFSqueezeMethod value)
{
    return value == SmartPDFSqueezeMethod::best ? QStringLiteral("best") : QStringLiteral("original");
}

QString toString(SmartPDFSqueezePresetModes value)
{
    switch (value) {
    case SmartPDFSqueezePresetModes::strong:
        return QStringLiteral("strong");
    case SmartPDFSqueezePresetModes::medium:
        return QStringLiteral("medium");
    case SmartPDFSqueezePresetModes::low:
        return QStringLiteral("low");
    }
    return {};
}

std::optional<SmartPDFSqueezeColors> squeezeColorsFromString(const QString &text)
{
    // Searches by toString(), so both directions share one spelling and case matters: "Colors"
    // gives nullopt. A new enumerator has to join this list as well, or the word written for it
    // cannot be read back.
    for (auto c : {SmartPDFSqueezeColors::colors, SmartPDFSqueezeColors::graytones, SmartPDFSqueezeColors::blackAndWhite})
        if (toString(c) == text)
            return c;
    return std::nullopt;
}

std::optional<SmartPDFSqueezeMethod> squeezeMethodFromString(const QString &text)
{
    for (auto m : {SmartPDFSqueezeMethod::best, SmartPDFSqueezeMethod::original})
        if (toString(m) == text)
            return m;
    return std::nullopt;
}

SmartPDFSqueezeMode::SmartPDFSqueezeMode(std::int64_t dpi, std::int64_t quality, SmartPDFSqueezeColors colors,
                                         SmartPDFSqueezeMethod method, QString id, QString title)
    : m_id(std::move(id)), m_title(std::move(title)), m_dpi(dpi), m_quality(quality), m_colors(colors), m_method(method)
{
}

QJsonObject SmartPDFSqueezeMode::toJson() const
{
    // Enumerations go out as words rather than numbers, so reordering them leaves stored modes
    // readable.
    return QJsonObject{{QStringLiteral("id"), m_id},
                       {QStringLiteral("title"), m_title},
                       {QStringLiteral("dpi"), qint64(m_dpi)},
                       {QStringLiteral("quality"), qint64(m_quality)},
                       {QStringLiteral("colors"), toString(m_colors)},
                       {QStringLiteral("method"), toString(m_method)}};
}

SmartPDFSqueezeMode::Ptr SmartPDFSqueezeMode::fromJson(const QJsonObject &o, QString *error)
{
    // Yields a bare nullptr, which converts to an empty Ptr, so each check can report its key and
    // leave in one statement. The checks stop at the first bad key: with both "dpi" and "method"
    // wrong, the error names "dpi".
    const auto fail = [&](const QString &key) {
        if (error)
            *error = QStringLiteral("squeeze mode: missing or invalid \"%1\"").arg(key);
        return nullptr;
    };
    const QJsonValue id = o.value(QStringLiteral("id"));
    const QJsonValue title = o.value(QStringLiteral("title"));
    if (!id.isString())
        return fail(QStringLiteral("id"));
    if (!title.isString())
        return fail(QStringLiteral("title"));
    const auto dpi = wholeNumber(o.value(QStringLiteral("dpi")));
    if (!dpi)
        return fail(QStringLiteral("dpi"));
    const auto quality = wholeNumber(o.value(QStringLiteral("quality")));
    if (!quality)
        return fail(QStringLiteral("quality"));
    const QJsonValue colors = o.value(QStringLiteral("colors"));
    const auto c = colors.isString() ? squeezeColorsFromString(colors.toString()) : std::nullopt;
    if (!c)
        return fail(QStringLiteral("colors"));
    const QJsonValue method = o.value(QStringLiteral("method"));
    const auto m = method.isString() ? squeezeMethodFromString(method.toString()) : std::nullopt;
    if (!m)
        return fail(QStringLiteral("method"));
    return std::make_shared<SmartPDFSqueezeMode>(*dpi, *quality, *c, *m, id.toString(), title.toString());
}

QByteArray SmartPDFSqueezeMode::toJsonArray(const std::vector<Ptr> &modes)
{
    QJsonArray array;
    // Each pointer is dereferenced, so the list must hold no null.
    for (const auto &m : modes)
        array.append(m->toJson());
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<std::vector<SmartPDFSqueezeMode::Ptr>> SmartPDFSqueezeMode::fromJsonArray(const QByteArray &json,
                                                                                        QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isArray()) {
        if (error)
            *error = parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                  : QStringLiteral("squeeze modes: not an array");
        return std::nullopt;
    }
    std::vector<Ptr> modes;
    for (const QJsonValue &v : doc.array()) {
        if (!v.isObject()) {
            if (error)
                *error = QStringLiteral("squeeze modes: element is no object");
            return std::nullopt;
        }
        // The error pointer is passed on, so the caller sees the message for the first bad
        // element; modes read before it are dropped with the vector.
        Ptr mode = fromJson(v.toObject(), error);
        if (!mode)
            return std::nullopt;
        modes.push_back(std::move(mode));
    }
    return modes;
}

std::vector<SmartPDFSqueezeMode::Ptr> SmartPDFSqueezeMode::presets()
{
    std::lock_guard lock(g_presetsLock);
    // The copy is made before the guard lets go, so callers can loop over it while another thread
    // sets a new list.
    return presetList();
}

void SmartPDFSqueezeMode::setPresets(std::vector<Ptr> modes)
{
    std::lock_guard lock(g_presetsLock);
    presetList() = std::move(modes);
}

SmartPDFSqueezeMode::Ptr SmartPDFSqueezeMode::preset(const QString &id)
{
    // Searches a copy, with the lock already released. Among equal ids the first wins, and the Ptr
    // returned stays valid after the list is replaced.
    for (const auto &m : presets())
        if (m->id() == id)
            return m;
    return nullptr;
}

bool SmartPDFSqueezeMode::applyDefinitions(const QByteArray &json)
{
    QString error;
    // Parsing is finished before the list is touched. An empty array "[]" parses too, so it
    // returns true and leaves a list in which preset() finds nothing.
    auto modes = fromJsonArray(json, &error);
    if (!modes) {
        QZ_LOG_WARNING(QStringLiteral("Squeeze mode read error: ") + error);
        return false;
    }
    setPresets(std::move(*modes));
    return true;
}

} // namespace tavrel::pdf
