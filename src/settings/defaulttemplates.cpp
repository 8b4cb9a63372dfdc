#include "settings/defaulttemplates.h"

#include "foundation/qzplistnesting.h"
#include "foundation/qzstrings.h"

#include <plist/plist.h>

#include <QByteArray>
#include <QHash>
#include <QSet>

#include <cstring>
#include <memory>

namespace tavrel::settings {

namespace {

using PlistPtr = std::unique_ptr<void, decltype(&plist_free)>;

// A template archive nests four deep (root, objects, a token, its members).
constexpr int kMaxTemplateDepth = 16;

const QSet<QString> &tokenClasses()
{
    static const QSet<QString> classes = {
        QStringLiteral("KVToken"),       QStringLiteral("KVTokenDate"), QStringLiteral("KVTokenCurrency"),
        QStringLiteral("KVTokenAmount"), QStringLiteral("KVTokenNet"),  QStringLiteral("KVTokenTax"),
        QStringLiteral("KVTokenUID"),    QStringLiteral("KVTokenCounter"), QStringLiteral("KVTokenTags")};
    return classes;
}

// Builds the "$objects" list of a keyed archive: index 0 is the null
// reference, every text and class description is written once.
class ArchiveWriter
{
public:
    ArchiveWriter() : m_objects(plist_new_array()) { plist_array_append_item(m_objects, plist_new_string("$null")); }

    plist_t objects() { return m_objects; }

    uint64_t text(const std::optional<QString> &value)
    {
        if (!value)
            return 0;
        if (const auto it = m_texts.constFind(*value); it != m_texts.cend())
            return *it;
        const uint64_t uid = append(plist_new_string(value->toUtf8().constData()));
        m_texts.insert(*value, uid);
        return uid;
    }

    uint64_t classOf(const QString &name)
    {
        if (const auto it = m_classes.constFind(name); it != m_classes.cend())
            return *it;
        plist_t description = plist_new_dict();
        plist_t chain = plist_new_array();
        plist_array_append_item(chain, plist_new_string(name.toUtf8().constData()));
        if (name != QLatin1String("KVToken") && tokenClasses().contains(name))
            plist_array_append_item(chain, plist_new_string("KVToken"));
        plist_array_append_item(chain, plist_new_string("NSObject"));
        plist_dict_set_item(description, "$classes", chain);
        plist_dict_set_item(description, "$classname", plist_new_string(name.toUtf8().constData()));
        const uint64_t uid = append(description);
        m_classes.insert(name, uid);
        return uid;
    }

    uint64_t append(plist_t node)
    {
        plist_array_append_item(m_objects, node);
        return plist_array_get_size(m_objects) - 1;
    }

    // A slot to be filled once the object's members are written, so that
    // the root keeps the index 1 as archivers write it.
    uint64_t reserve() { return append(plist_new_bool(0)); }
    void fill(uint64_t uid, plist_t node) { plist_array_set_item(m_objects, node, uint32_t(uid)); }

private:
    plist_t m_objects;
    QHash<QString, uint64_t> m_texts;
    QHash<QString, uint64_t> m_classes;
};

// The object a UID reference names, when it is of the given type.
plist_t referenced(plist_t objects, plist_t reference, plist_type type)
{
    if (!reference || plist_get_node_type(reference) != PLIST_UID)
        return nullptr;
    uint64_t uid = 0;
    plist_get_uid_val(reference, &uid);
    plist_t node = plist_array_get_item(objects, uint32_t(uid));
    return node && plist_get_node_type(node) == type ? node : nullptr;
}

std::optional<QString> stringValue(plist_t node)
{
    if (!node || plist_get_node_type(node) != PLIST_STRING)
        return std::nullopt;
    // A text may hold a NUL, on which libplist's copying getter asserts and
    // ends the program; nothing after it is kept.
    uint64_t length = 0;
    const char *text = plist_get_string_ptr(node, &length);
    return text ? QString::fromUtf8(text, qsizetype(strnlen(text, size_t(length)))) : QString();
}

// A member that may be the null reference (UID 0); *ok turns false for a
// member that names anything but a text.
std::optional<QString> stringAt(plist_t objects, plist_t reference, bool *ok)
{
    if (!reference)
        return std::nullopt;
    if (plist_get_node_type(reference) == PLIST_UID) {
        uint64_t uid = 0;
        plist_get_uid_val(reference, &uid);
        if (uid == 0)
            return std::nullopt;
    }
    std::optional<QString> text = stringValue(referenced(objects, reference, PLIST_STRING));
    if (!text)
        *ok = false;
    return text;
}

std::optional<QString> classNameOf(plist_t objects, plist_t object)
{
    plist_t description = referenced(objects, plist_dict_get_item(object, "$class"), PLIST_DICT);
    return description ? stringValue(plist_dict_get_item(description, "$classname")) : std::nullopt;
}

QzTemplateToken token(const char *className, const char *title, const char *key,
                      std::optional<QString> option = std::nullopt)
{
    return QzTemplateToken{QString::fromLatin1(className), tavrel::foundation::qzLocalized(QString::fromLatin1(title)),
                           QString::fromLatin1(key), std::move(option)};
}

QzTemplateToken titleToken() { return token("KVToken", "Title", "title"); }
QzTemplateToken isoDateToken() { return token("KVTokenDate", "Date", "date", QStringLiteral("iso")); }

} // namespace

QString qzTemplateSerialize(const QzTemplate &items)
{
    ArchiveWriter writer;
    const uint64_t root = writer.reserve();
    plist_t members = plist_new_array();
    for (const QzTemplateItem &item : items) {
        if (const QString *text = std::get_if<QString>(&item)) {
            plist_array_append_item(members, plist_new_uid(writer.text(*text)));
            continue;
        }
        const QzTemplateToken &t = std::get<QzTemplateToken>(item);
        const uint64_t slot = writer.reserve();
        plist_t object = plist_new_dict();
        plist_dict_set_item(object, "title", plist_new_uid(writer.text(t.title)));
        plist_dict_set_item(object, "key", plist_new_uid(writer.text(t.key)));
        plist_dict_set_item(object, "option", plist_new_uid(writer.text(t.option)));
        plist_dict_set_item(object, "$class", plist_new_uid(writer.classOf(t.className)));
        writer.fill(slot, object);
        plist_array_append_item(members, plist_new_uid(slot));
    }
    plist_t array = plist_new_dict();
    plist_dict_set_item(array, "NS.objects", members);
    plist_dict_set_item(array, "$class", plist_new_uid(writer.classOf(QStringLiteral("NSArray"))));
    writer.fill(root, array);

    PlistPtr archive(plist_new_dict(), &plist_free);
    plist_dict_set_item(archive.get(), "$version", plist_new_uint(100000));
    plist_dict_set_item(archive.get(), "$archiver", plist_new_string("NSKeyedArchiver"));
    plist_t top = plist_new_dict();
    plist_dict_set_item(top, "root", plist_new_uid(root));
    plist_dict_set_item(archive.get(), "$top", top);
    plist_dict_set_item(archive.get(), "$objects", writer.objects());

    char *bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(archive.get(), &bytes, &length);
    if (!bytes)
        return QString();
    const QByteArray data(bytes, qsizetype(length));
    plist_to_bin_free(bytes);
    QString text = QString::fromLatin1(data.toBase64());
    text.remove(QLatin1Char('\n'));
    text.remove(QLatin1Char('='));
    return text;
}

std::optional<QzTemplate> qzTemplateUnserialize(const QString &stored)
{
    const QByteArray::FromBase64Result decoded = QByteArray::fromBase64Encoding(
        stored.toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    const QByteArray::FromBase64Result standard = QByteArray::fromBase64Encoding(stored.toLatin1());
    const QByteArray data = standard ? *standard : decoded ? *decoded : QByteArray();
    if (data.isEmpty() || !data.startsWith("bplist"))
        return std::nullopt;
    // Stored templates arrive with the library from every installation;
    // libplist reads and frees recursively, so a list nested deeper than any
    // template is refused before it is parsed.
    if (tavrel::foundation::qzPlistNesting(data, kMaxTemplateDepth) != tavrel::foundation::QzPlistNesting::within)
        return std::nullopt;
    plist_t rootNode = nullptr;
    plist_from_bin(data.constData(), uint32_t(data.size()), &rootNode);
    PlistPtr archive(rootNode, &plist_free);
    if (!rootNode || plist_get_node_type(rootNode) != PLIST_DICT)
        return std::nullopt;
    plist_t objects = plist_dict_get_item(rootNode, "$objects");
    plist_t top = plist_dict_get_item(rootNode, "$top");
    if (!objects || plist_get_node_type(objects) != PLIST_ARRAY || !top || plist_get_node_type(top) != PLIST_DICT)
        return std::nullopt;
    plist_t array = referenced(objects, plist_dict_get_item(top, "root"), PLIST_DICT);
    if (!array)
        return std::nullopt;
    const std::optional<QString> arrayClass = classNameOf(objects, array);
    if (!arrayClass || (*arrayClass != QLatin1String("NSArray") && *arrayClass != QLatin1String("NSMutableArray")))
        return std::nullopt;
    plist_t members = plist_dict_get_item(array, "NS.objects");
    if (!members || plist_get_node_type(members) != PLIST_ARRAY)
        return std::nullopt;
    QzTemplate items;
    for (uint32_t i = 0; i < plist_array_get_size(members); ++i) {
        plist_t reference = plist_array_get_item(members, i);
        if (std::optional<QString> text = stringValue(referenced(objects, reference, PLIST_STRING))) {
            items.append(*text);
            continue;
        }
        plist_t node = referenced(objects, reference, PLIST_DICT);
        if (!node)
            return std::nullopt;
        const std::optional<QString> className = classNameOf(objects, node);
        if (!className || !tokenClasses().contains(*className))
            return std::nullopt;
        bool ok = true;
        QzTemplateToken t{*className, stringAt(objects, plist_dict_get_item(node, "title"), &ok),
                          stringAt(objects, plist_dict_get_item(node, "key"), &ok),
                          stringAt(objects, plist_dict_get_item(node, "option"), &ok)};
        if (!ok)
            return std::nullopt;
        // Contacts were once senders; templates stored then read on.
        if (t.key == QLatin1String("sender.title"))
            t.key = QStringLiteral("contact.title");
        items.append(t);
    }
    return items;
}

QString qzDefaultTemplateBankReason() { return qzTemplateSerialize({titleToken()}); }

QString qzDefaultTemplateExport()
{
    return qzTemplateSerialize({isoDateToken(), QStringLiteral("-"), token("KVToken", "Contact", "contact"),
                                QStringLiteral("-"), token("KVTokenUID", "Unique ID", "uid", QStringLiteral("short"))});
}

QString qzDefaultTemplatePDFBottomLeft() { return qzTemplateSerialize({titleToken()}); }
QString qzDefaultTemplatePDFBottomRight() { return qzTemplateSerialize({token("KVTokenAmount", "Amount", "gross")}); }
QString qzDefaultTemplatePDFTopLeft() { return qzTemplateSerialize({token("KVToken", "Reference", "name")}); }
QString qzDefaultTemplatePDFTopRight() { return qzTemplateSerialize({isoDateToken()}); }
QString qzDefaultTemplateReference() { return qzTemplateSerialize({token("KVTokenCounter", "Counter", "counter")}); }

} // namespace tavrel::settings
