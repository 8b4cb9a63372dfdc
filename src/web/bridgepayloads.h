#pragma once

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace tavrel::web {

// The error of a payload that cannot be read or written; its text is what
// the bridge logs.
class BridgError : public std::runtime_error
{
public:
    explicit BridgError(const QString &message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

// The records exchanged with the page. Their JSON keys are the member
// names; optional members are left out when empty and may be missing or
// null when read; unknown keys are ignored.

// Command "ready": the page has started.
struct BridgeOnReadyInfo
{
    int version = 0;
    QString app;
};

// Command "openUrl".
struct BridgeOnOpenUrlInfo
{
    QString url;
};

// Command "openAsset".
struct BridgeOnOpenAssetInfo
{
    QString url;
};

// Command "selectTreeItem".
struct BridgeOnSelectTreeItemInfo
{
    QString id;
    std::optional<QString> type;
    bool alt = false;
};

// Event "ready": the device the page runs on.
struct NativeInfo
{
    QString osVersion;
    QString clientId;
    QString deviceId;
};

// Event "dashboardSelectionChanged". A whole list is announced by its
// count and a name the page asks "GET_/selection" for its uids with, a page
// at a time; `items` is then empty. A part of the list comes with its uids.
struct BridgeEmitDashboardSelectionChangedInfo
{
    QStringList items;
    QStringList itemsPrevious;
    std::optional<QString> title;
    std::optional<int> count;
    std::optional<QString> selection;
};

// Event "updateHistory".
struct BridgeEmitUpdateHistoryInfo
{
    QString id;
};

// The answer of GET_/env and the event "updateEnv".
struct BridgeEnvResponse
{
    QString did;
    QString cid;
    QString currencyCode;
    QString locale;
    QString language;
    QString region;
    QString decimalSeparator;
    QString groupingSeparator;
    int firstDayOfWeek = 1;
    bool uses24HourClock = true;
    bool appearanceIsLiquidGlass = false;
    QString appearanceMode;
    QMap<QString, QString> systemColors;
};

// A record from the command's value: "Invalid JSON string" without one,
// "Decoding error: ..." when it is no JSON object of the record's keys.
template <typename Record>
Record decodeBridgePayload(const std::optional<QString> &value);

// A record as an event's value (indented JSON text).
template <typename Record>
QString encodeBridgePayload(const Record &record);

// The object of a record, for answers that are written compact.
template <typename Record>
QJsonObject bridgePayloadObject(const Record &record);

#define TAVREL_WEB_BRIDGE_PAYLOAD(Record)                                                  \
    template <> Record decodeBridgePayload<Record>(const std::optional<QString> &value);   \
    template <> QString encodeBridgePayload<Record>(const Record &record);                 \
    template <> QJsonObject bridgePayloadObject<Record>(const Record &record);

TAVREL_WEB_BRIDGE_PAYLOAD(BridgeOnReadyInfo)
TAVREL_WEB_BRIDGE_PAYLOAD(BridgeOnOpenUrlInfo)
TAVREL_WEB_BRIDGE_PAYLOAD(BridgeOnOpenAssetInfo)
TAVREL_WEB_BRIDGE_PAYLOAD(BridgeOnSelectTreeItemInfo)
TAVREL_WEB_BRIDGE_PAYLOAD(NativeInfo)
TAVREL_WEB_BRIDGE_PAYLOAD(BridgeEmitDashboardSelectionChangedInfo)
TAVREL_WEB_BRIDGE_PAYLOAD(BridgeEmitUpdateHistoryInfo)
TAVREL_WEB_BRIDGE_PAYLOAD(BridgeEnvResponse)

#undef TAVREL_WEB_BRIDGE_PAYLOAD

} // namespace tavrel::web
