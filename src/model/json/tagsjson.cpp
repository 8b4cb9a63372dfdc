/*
 * Reads and rewrites the stored text that lists a record's tags as a JSON object of uid and
 * boolean. Reading and editing share one strict parser step, so they agree on which texts count as
 * readable. Writing goes through the JSON writer in each case, which keeps the stored form
 * uniform.
 */
#include "model/json/tagsjson.h"

#include "foundation/qzjson.h"

#include <QSet>

namespace tavrel::model {

using tavrel::foundation::QzJSONValue;

namespace {

// The object of booleans the text holds, or nothing for any other shape.
std::optional<QzJSONValue::Object> booleanObject(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    // Reading is lenient about syntax through JSON5 but strict about shape: one value that is not
    // a boolean rejects the whole text, so {"a":true,"b":1} gives nothing, not just "a".
    tavrel::foundation::QzJSONReadOptions options;
    options.json5 = true;
    const QByteArray utf8 = text->toUtf8();
    const auto parsed = tavrel::foundation::qzJSONParse(utf8, options);
    if (!parsed || parsed->kind() != QzJSONValue::Kind::object)
        return std::nullopt;
    for (const auto &entry : parsed->toObject()) {
        if (entry.second.kind() != QzJSONValue::Kind::boolean)
            return std::nullopt;
    }
    return parsed->toObject();
}

} // namespace

QStringList qzTagUIDsFromJSONText(const std::optional<QString> &text)
{
    QStringList uids;
    if (const auto object = booleanObject(text)) {
        // {"a":true,"b":false} gives only "a".
        for (const auto &[uid, flag] : *object) {
            if (flag.toBool())
                uids.append(uid);
        }
    }
    return uids;
}

QString qzTagsJSONTextSetting(const std::optional<QString> &text, const QStringList &uids, bool enabled)
{
    // Text that cannot be read is replaced, not repaired: the result then holds just the uids
    // enabled here.
    QzJSONValue::Object object = booleanObject(text).value_or(QzJSONValue::Object{});
    for (const QString &uid : uids) {
        // Disabling erases the entry instead of storing false. Enabling an entry that is false
        // turns it to true, and repeated uids change nothing.
        if (enabled)
            object[uid] = QzJSONValue(true);
        else
            object.erase(uid);
    }
    return tavrel::foundation::qzJSONStringify(QzJSONValue(std::move(object)));
}

QString qzTagsJSONText(const QStringList &uids)
{
    QzJSONValue::Object object;
    for (const QString &uid : uids)
        object[uid] = QzJSONValue(true);
    return tavrel::foundation::qzJSONStringify(QzJSONValue(std::move(object)));
}

QStringList qzUniqued(const QStringList &texts)
{
    QStringList result;
    // The set only answers whether a text was seen; the list keeps the order, so "b", "a", "b"
    // gives "b", "a".
    QSet<QString> seen;
    for (const QString &text : texts) {
        if (!seen.contains(text)) {
            seen.insert(text);
            result.append(text);
        }
    }
    return result;
}

} // namespace tavrel::model
