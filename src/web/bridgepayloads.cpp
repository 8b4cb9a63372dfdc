/*
 * Turns the JSON text of bridge messages into typed records and back. Decoding goes through
 * readerFor(), which parses the text into a Reader; each specialization then pulls its keys by
 * type, and a mismatch leaves as a BridgError, so a caller gets a whole record or an exception.
 * Encoding starts from bridgePayloadObject(), and TAVREL_WEB_ENCODE adds the text form on top of
 * it. A new record needs its line in the header's macro list, the two hand-written specializations
 * here and one use of the macro.
 */
#include "web/bridgepayloads.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace tavrel::web {

namespace {

// Reads one record's keys; the first missing or mistyped required key is
// the decoding error.
class Reader
{
public:
    explicit Reader(QJsonObject object) : m_object(std::move(object)) {}

    QString text(const QString &key) const
    {
        const QJsonValue value = required(key, QJsonValue::String, "a string");
        return value.toString();
    }
    // Missing and null both give nothing, but a present value of another type is still an error:
    // {"type": 5} is refused rather than read as absent.
    std::optional<QString> optionalText(const QString &key) const
    {
        const QJsonValue value = m_object.value(key);
        if (value.isUndefined() || value.isNull())
            return std::nullopt;
        if (!value.isString())
            fail(key, "a string");
        return value.toString();
    }
    int integer(const QString &key) const
    {
        const QJsonValue value = required(key, QJsonValue::Double, "an integer");
        const double number = value.toDouble();
        // JSON numbers arrive as doubles, so whole numbers are recognised by a round trip: 3.5
        // becomes 3 and differs, while 3.0 passes as 3. 3000000000 is whole but above the int
        // limit of 2147483647, so it fails the range test, which keeps the cast below from
        // overflowing.
        if (number != double(qint64(number)) || number > std::numeric_limits<int>::max() ||
            number < std::numeric_limits<int>::min())
            fail(key, "an integer");
        return int(number);
    }
    bool boolean(const QString &key) const { return required(key, QJsonValue::Bool, "a Boolean").toBool(); }
    // One item of another type rejects the whole list; nothing is skipped or converted. An empty
    // array is valid and gives an empty list.
    QStringList texts(const QString &key) const
    {
        QStringList list;
        for (const QJsonValue &item : required(key, QJsonValue::Array, "an array of strings").toArray()) {
            if (!item.isString())
                fail(key, "an array of strings");
            list.append(item.toString());
        }
        return list;
    }
    QMap<QString, QString> textMap(const QString &key) const
    {
        QMap<QString, QString> map;
        const QJsonObject object = required(key, QJsonValue::Object, "an object of strings").toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!it.value().isString())
                fail(key, "an object of strings");
            map.insert(it.key(), it.value().toString());
        }
        return map;
    }

private:
    // Separates an absent key from one of the wrong type, as the two messages differ. Null counts
    // as a wrong type here, so a required key cannot be sent as null.
    QJsonValue required(const QString &key, QJsonValue::Type type, const char *what) const
    {
        const QJsonValue value = m_object.value(key);
        if (value.isUndefined())
            throw BridgError(QStringLiteral("Decoding error: keyNotFound(\"%1\")").arg(key));
        if (value.type() != type)
            fail(key, what);
        return value;
    }
    [[noreturn]] static void fail(const QString &key, const char *what)
    {
        // Both places are filled by one arg() call, so a key that itself contains "%2" is not
        // substituted a second time.
        throw BridgError(QStringLiteral("Decoding error: typeMismatch(\"%1\", expected %2)").arg(key, QLatin1String(what)));
    }

    QJsonObject m_object;
};

// Fails in three steps, each with its own message: no value, text that does not parse, and valid
// JSON of another kind, such as [1,2]. The parser's error is tested before isObject(), since an
// unparsable document is no object either and the real cause would be lost.
Reader readerFor(const std::optional<QString> &value)
{
    if (!value)
        throw BridgError(QStringLiteral("Invalid JSON string"));
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(value->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        throw BridgError(QStringLiteral("Decoding error: ") + error.errorString());
    if (!document.isObject())
        throw BridgError(QStringLiteral("Decoding error: the value is no JSON object"));
    return Reader(document.object());
}

QString indented(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented));
}

// Tests for presence, not for content: an optional holding an empty text is written as "", and
// only one without a value leaves its key out.
void putOptional(QJsonObject &object, const QString &key, const std::optional<QString> &value)
{
    if (value)
        object.insert(key, *value);
}

} // namespace

// Has to be used inside tavrel::web, where the primary template lives, and once per record, since
// a second use would define the same specialization twice.
#define TAVREL_WEB_ENCODE(Record)                                          \
    template <> QString encodeBridgePayload<Record>(const Record &record)  \
    {                                                                      \
        return indented(bridgePayloadObject(record));                      \
    }

template <> BridgeOnReadyInfo decodeBridgePayload<BridgeOnReadyInfo>(const std::optional<QString> &value)
{
    const Reader r = readerFor(value);
    // The values follow the member order of the struct. Braces evaluate from left to right, so a
    // payload lacking both keys reports version.
    return {r.integer(QStringLiteral("version")), r.text(QStringLiteral("app"))};
}
template <> QJsonObject bridgePayloadObject<BridgeOnReadyInfo>(const BridgeOnReadyInfo &record)
{
    return {{QStringLiteral("version"), record.version}, {QStringLiteral("app"), record.app}};
}
TAVREL_WEB_ENCODE(BridgeOnReadyInfo)

template <> BridgeOnOpenUrlInfo decodeBridgePayload<BridgeOnOpenUrlInfo>(const std::optional<QString> &value)
{
    return {readerFor(value).text(QStringLiteral("url"))};
}
template <> QJsonObject bridgePayloadObject<BridgeOnOpenUrlInfo>(const BridgeOnOpenUrlInfo &record)
{
    return {{QStringLiteral("url"), record.url}};
}
TAVREL_WEB_ENCODE(BridgeOnOpenUrlInfo)

template <> BridgeOnOpenAssetInfo decodeBridgePayload<BridgeOnOpenAssetInfo>(const std::optional<QString> &value)
{
    return {readerFor(value).text(QStringLiteral("url"))};
}
template <> QJsonObject bridgePayloadObject<BridgeOnOpenAssetInfo>(const BridgeOnOpenAssetInfo &record)
{
    return {{QStringLiteral("url"), record.url}};
}
TAVREL_WEB_ENCODE(BridgeOnOpenAssetInfo)

template <>
BridgeOnSelectTreeItemInfo decodeBridgePayload<BridgeOnSelectTreeItemInfo>(const std::optional<QString> &value)
{
    const Reader r = readerFor(value);
    BridgeOnSelectTreeItemInfo info;
    info.id = r.text(QStringLiteral("id"));
    info.type = r.optionalText(QStringLiteral("type"));
    // Required although the struct gives it a default: {"id":"a"} fails with keyNotFound("alt"),
    // while the missing type is accepted.
    info.alt = r.boolean(QStringLiteral("alt"));
    return info;
}
template <> QJsonObject bridgePayloadObject<BridgeOnSelectTreeItemInfo>(const BridgeOnSelectTreeItemInfo &record)
{
    QJsonObject object{{QStringLiteral("id"), record.id}, {QStringLiteral("alt"), record.alt}};
    putOptional(object, QStringLiteral("type"), record.type);
    return object;
}
TAVREL_WEB_ENCODE(BridgeOnSelectTreeItemInfo)

template <> NativeInfo decodeBridgePayload<NativeInfo>(const std::optional<QString> &value)
{
    const Reader r = readerFor(value);
    // All three members are strings, so swapping two of these would still compile; the order has
    // to stay that of the struct.
    return {r.text(QStringLiteral("osVersion")), r.text(QStringLiteral("clientId")), r.text(QStringLiteral("deviceId"))};
}
template <> QJsonObject bridgePayloadObject<NativeInfo>(const NativeInfo &record)
{
    return {{QStringLiteral("osVersion"), record.osVersion},
            {QStringLiteral("clientId"), record.clientId},
            {QStringLiteral("deviceId"), record.deviceId}};
}
TAVREL_WEB_ENCODE(NativeInfo)

template <>
BridgeEmitDashboardSelectionChangedInfo
decodeBridgePayload<BridgeEmitDashboardSelectionChangedInfo>(const std::optional<QString> &value)
{
    const Reader r = readerFor(value);
    BridgeEmitDashboardSelectionChangedInfo info;
    info.items = r.texts(QStringLiteral("items"));
    info.itemsPrevious = r.texts(QStringLiteral("itemsPrevious"));
    info.title = r.optionalText(QStringLiteral("title"));
    info.selection = r.optionalText(QStringLiteral("selection"));
    // The count is looked at only beside a selection, and is then required. Without a selection a
    // count in the payload is ignored, whatever its type.
    if (info.selection)
        info.count = r.integer(QStringLiteral("count"));
    return info;
}
template <>
QJsonObject bridgePayloadObject<BridgeEmitDashboardSelectionChangedInfo>(const BridgeEmitDashboardSelectionChangedInfo &record)
{
    QJsonObject object{{QStringLiteral("items"), QJsonArray::fromStringList(record.items)},
                       {QStringLiteral("itemsPrevious"), QJsonArray::fromStringList(record.itemsPrevious)}};
    putOptional(object, QStringLiteral("title"), record.title);
    putOptional(object, QStringLiteral("selection"), record.selection);
    // Depends on the count alone, so a record with a selection must have its count set as well:
    // the decoder above refuses a selection without one.
    if (record.count)
        object.insert(QStringLiteral("count"), *record.count);
    return object;
}
TAVREL_WEB_ENCODE(BridgeEmitDashboardSelectionChangedInfo)

template <>
BridgeEmitUpdateHistoryInfo decodeBridgePayload<BridgeEmitUpdateHistoryInfo>(const std::optional<QString> &value)
{
    return {readerFor(value).text(QStringLiteral("id"))};
}
template <> QJsonObject bridgePayloadObject<BridgeEmitUpdateHistoryInfo>(const BridgeEmitUpdateHistoryInfo &record)
{
    return {{QStringLiteral("id"), record.id}};
}
TAVREL_WEB_ENCODE(BridgeEmitUpdateHistoryInfo)

template <> BridgeEnvResponse decodeBridgePayload<BridgeEnvResponse>(const std::optional<QString> &value)
{
    // Each key is required, so the struct's defaults do not stand in for missing values: a payload
    // without firstDayOfWeek is refused, not read as 1.
    const Reader r = readerFor(value);
    BridgeEnvResponse env;
    env.did = r.text(QStringLiteral("did"));
    env.cid = r.text(QStringLiteral("cid"));
    env.currencyCode = r.text(QStringLiteral("currencyCode"));
    env.locale = r.text(QStringLiteral("locale"));
    env.language = r.text(QStringLiteral("language"));
    env.region = r.text(QStringLiteral("region"));
    env.decimalSeparator = r.text(QStringLiteral("decimalSeparator"));
    env.groupingSeparator = r.text(QStringLiteral("groupingSeparator"));
    env.firstDayOfWeek = r.integer(QStringLiteral("firstDayOfWeek"));
    env.uses24HourClock = r.boolean(QStringLiteral("uses24HourClock"));
    env.appearanceIsLiquidGlass = r.boolean(QStringLiteral("appearanceIsLiquidGlass"));
    env.appearanceMode = r.text(QStringLiteral("appearanceMode"));
    env.systemColors = r.textMap(QStringLiteral("systemColors"));
    return env;
}
template <> QJsonObject bridgePayloadObject<BridgeEnvResponse>(const BridgeEnvResponse &record)
{
    // An empty map still yields an empty object under systemColors; leaving the key out would
    // produce text the decoder above refuses.
    QJsonObject colors;
    for (auto it = record.systemColors.begin(); it != record.systemColors.end(); ++it)
        colors.insert(it.key(), it.value());
    return {{QStringLiteral("did"), record.did},
            {QStringLiteral("cid"), record.cid},
            {QStringLiteral("currencyCode"), record.currencyCode},
            {QStringLiteral("locale"), record.locale},
            {QStringLiteral("language"), record.language},
            {QStringLiteral("region"), record.region},
            {QStringLiteral("decimalSeparator"), record.decimalSeparator},
            {QStringLiteral("groupingSeparator"), record.groupingSeparator},
            {QStringLiteral("firstDayOfWeek"), record.firstDayOfWeek},
            {QStringLiteral("uses24HourClock"), record.uses24HourClock},
            {QStringLiteral("appearanceIsLiquidGlass"), record.appearanceIsLiquidGlass},
            {QStringLiteral("appearanceMode"), record.appearanceMode},
            {QStringLiteral("systemColors"), colors}};
}
TAVREL_WEB_ENCODE(BridgeEnvResponse)

} // namespace tavrel::web
