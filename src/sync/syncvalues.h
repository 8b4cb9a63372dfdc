#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace tavrel::sync {

// Day numbers. A day field holds a calendar day, not an instant, so its
// number must not depend on where it is written: it is the count of days
// from 1970-01-01 to that calendar day (1970-01-01 is 0, 1969-12-31 is -1).
// An instant stands for the calendar day it falls on in its own time zone,
// the day its user saw; reading back gives that calendar day.
std::int64_t daysFromDate(const QDate &date);
std::int64_t daysFromDateTime(const QDateTime &dateTime);
QDate dateFromDays(std::int64_t days);
// A day value as stored files hold it: a day number, or yyyymmdd as the
// record form writes it (the first transaction of a stripped copy holds
// those). The two never meet: yyyymmdd numbers of real dates (10000101 and
// up) stand, as day numbers, for years past 29000. Every reading of a day
// value goes through here.
QDate dateFromDayValue(std::int64_t value);

// Tag flags: a JSON object of uid → true.
QMap<QString, bool> jsonFlagsFromText(const std::optional<QString> &text);
void setJsonFlags(const QStringList &keys, bool enabled, QMap<QString, bool> &flags);
QStringList jsonObjectFromText(const std::optional<QString> &text);
QString jsonTextFromValue(const std::optional<QString> &text, const QStringList &keys, bool enabled);
QString flagsToText(const QMap<QString, bool> &flags);

// Merge patches of JSON objects: new keys, changed values, null for removed
// keys, nested objects as their own patch. Nothing when nothing changed.
std::optional<QJsonObject> dictionaryChanges(const std::optional<QJsonObject> &from,
                                             const std::optional<QJsonObject> &to);
bool jsonValuesEqual(const QJsonValue &a, const QJsonValue &b);
std::optional<QJsonObject> jsonDataChanges(const std::optional<QByteArray> &from,
                                           const std::optional<QByteArray> &to);
std::optional<QJsonObject> jsonTextChanges(const std::optional<QString> &from, const std::optional<QString> &to);
std::optional<QJsonObject> parseJsonObject(const QByteArray &utf8);

} // namespace tavrel::sync
