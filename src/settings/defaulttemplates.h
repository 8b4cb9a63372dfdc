#pragma once

#include <QList>
#include <QString>

#include <optional>
#include <variant>

namespace tavrel::settings {

// One placeholder of a template. The class name picks how a value is
// written ("KVToken", "KVTokenDate", "KVTokenUID", "KVTokenAmount",
// "KVTokenCounter", …); title is what the user sees, key names the value.
struct QzTemplateToken
{
    QString className;
    std::optional<QString> title;
    std::optional<QString> key;
    std::optional<QString> option;
    bool operator==(const QzTemplateToken &) const = default;
};

// A template: literal texts and tokens in reading order.
using QzTemplateItem = std::variant<QString, QzTemplateToken>;
using QzTemplate = QList<QzTemplateItem>;

// The stored text of a template, as every installation keeps it in the
// settings record: a keyed archive (binary property list) of the list, in
// base64 without line breaks and without "=" padding. Empty when it cannot
// be written.
QString qzTemplateSerialize(const QzTemplate &items);
// Reads that text back; also takes the URL-safe alphabet and padded text.
// Nothing when the text is no such archive or holds other objects. A token
// of the old key "sender.title" comes back as "contact.title".
std::optional<QzTemplate> qzTemplateUnserialize(const QString &stored);

// The templates a new library starts with, as stored texts; token titles in
// the user's language.
QString qzDefaultTemplateBankReason();
QString qzDefaultTemplateExport();
QString qzDefaultTemplatePDFBottomLeft();
QString qzDefaultTemplatePDFBottomRight();
QString qzDefaultTemplatePDFTopLeft();
QString qzDefaultTemplatePDFTopRight();
QString qzDefaultTemplateReference();

} // namespace tavrel::settings
