#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace tavrel::pdf {

enum class SmartPDFSqueezeColors { colors, graytones, blackAndWhite };
enum class SmartPDFSqueezeMethod { best, original };
enum class SmartPDFSqueezePresetModes { strong, medium, low };

QString toString(SmartPDFSqueezeColors value);
QString toString(SmartPDFSqueezeMethod value);
QString toString(SmartPDFSqueezePresetModes value);
std::optional<SmartPDFSqueezeColors> squeezeColorsFromString(const QString &text);
std::optional<SmartPDFSqueezeMethod> squeezeMethodFromString(const QString &text);

// One recompression setting for page images. Modes are shared: a page meta
// refers to a mode object, and two modes are equal when their ids are.
class SmartPDFSqueezeMode
{
public:
    using Ptr = std::shared_ptr<SmartPDFSqueezeMode>;

    SmartPDFSqueezeMode(std::int64_t dpi, std::int64_t quality, SmartPDFSqueezeColors colors,
                        SmartPDFSqueezeMethod method, QString id, QString title);

    const QString &id() const { return m_id; }
    const QString &title() const { return m_title; }
    void setTitle(QString title) { m_title = std::move(title); }
    std::int64_t dpi() const { return m_dpi; }
    void setDpi(std::int64_t dpi) { m_dpi = dpi; }
    std::int64_t quality() const { return m_quality; }
    void setQuality(std::int64_t quality) { m_quality = quality; }
    SmartPDFSqueezeColors colors() const { return m_colors; }
    void setColors(SmartPDFSqueezeColors colors) { m_colors = colors; }
    SmartPDFSqueezeMethod method() const { return m_method; }
    void setMethod(SmartPDFSqueezeMethod method) { m_method = method; }

    bool operator==(const SmartPDFSqueezeMode &other) const { return m_id == other.m_id; }

    QJsonObject toJson() const;
    // Null when a key is missing, of another type or no case of its
    // enumeration; "dpi" and "quality" must be whole numbers.
    static Ptr fromJson(const QJsonObject &object, QString *error = nullptr);
    static QByteArray toJsonArray(const std::vector<Ptr> &modes);
    // The whole array or nothing.
    static std::optional<std::vector<Ptr>> fromJsonArray(const QByteArray &json, QString *error = nullptr);

    // The process-wide list, built from the three built-in modes on first use.
    static std::vector<Ptr> presets();
    static void setPresets(std::vector<Ptr> modes);
    static Ptr preset(const QString &id);
    // Replaces the list by stored definitions (the user default
    // "SqueezeModeDefinitions"); unreadable data logs a warning and keeps it.
    static bool applyDefinitions(const QByteArray &json);

private:
    QString m_id;
    QString m_title;
    std::int64_t m_dpi;
    std::int64_t m_quality;
    SmartPDFSqueezeColors m_colors;
    SmartPDFSqueezeMethod m_method;
};

} // namespace tavrel::pdf
