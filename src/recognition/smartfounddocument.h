#pragma once

#include <QByteArray>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>
#include <vector>

// The one vocabulary for text found on a document and where it stands. The
// JSON form crosses into the feature scripts, so field names, types and the
// omission rules are a file format: an absent field is never written, and
// absent is distinct from empty.
namespace tavrel::recognition {

struct SmartFoundBox
{
    std::optional<double> x, y, w, h;
    // Absent when any of the four numbers is.
    std::optional<QRectF> rectValue() const;
    bool operator==(const SmartFoundBox &) const = default;
};

struct SmartFoundSize
{
    std::optional<double> h, w;
    SmartFoundSize() = default;
    explicit SmartFoundSize(const QSizeF &size) : h(size.height()), w(size.width()) {}
    std::optional<QSizeF> sizeValue() const;
    bool operator==(const SmartFoundSize &) const = default;
};

struct SmartFoundFont
{
    std::optional<QString> name;
    std::optional<double> size;
    std::optional<bool> bold, caps, italic, mono, serif, underline;
    bool operator==(const SmartFoundFont &) const = default;
};

struct SmartFoundItem
{
    std::optional<SmartFoundBox> box;
    std::optional<SmartFoundFont> font;
    std::optional<QString> text;
    std::optional<double> bl;
    std::optional<double> cf;
    SmartFoundItem() = default;
    SmartFoundItem(const QString &text, const SmartFoundBox &box) : box(box), text(text) {}
    bool operator==(const SmartFoundItem &) const = default;
};

struct SmartFoundFeature
{
    std::optional<SmartFoundBox> box;
    std::optional<double> score;
    std::optional<QString> string;
    std::optional<QString> type;
    bool operator==(const SmartFoundFeature &) const = default;
};

struct SmartFoundExtraction
{
    std::optional<std::vector<SmartFoundFeature>> features;
    std::optional<QString> text;
    bool operator==(const SmartFoundExtraction &) const = default;
};

struct SmartFoundPage
{
    std::optional<SmartFoundSize> size;
    std::optional<std::vector<SmartFoundItem>> items;
    std::optional<std::vector<SmartFoundFont>> fonts;
    std::optional<double> dpi;

    static std::optional<SmartFoundPage> fromJsonData(const QByteArray &json);
    // Nothing when a number is not finite (JSON has no form for it).
    std::optional<QByteArray> toData(bool pretty) const;
    QString jsonString(bool pretty) const;
    bool operator==(const SmartFoundPage &) const = default;
};

struct SmartFoundDocument
{
    std::optional<QString> author;
    std::optional<QString> creator;
    std::optional<QString> source;
    std::optional<QString> text;
    std::optional<std::vector<SmartFoundPage>> pages;

    static std::optional<SmartFoundDocument> fromJsonData(const QByteArray &json);
    std::optional<QByteArray> toData(bool pretty) const;
    QString jsonString(bool pretty) const;
    // The compact form as text for the script engine, written straight to
    // UTF-16; it reads as the same JSON values as toData(false). Nothing (and
    // the same warning) when a number is not finite.
    std::optional<QString> toScriptText() const;
    bool operator==(const SmartFoundDocument &) const = default;
};

} // namespace tavrel::recognition
