#pragma once

#include "storage/qzcrypto.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <optional>

// Builds transaction file content the way the sync engine writes it: a
// compact JSON header, a newline, then one change per line.
inline QByteArray makeTransaction(const std::optional<QString> &previousHash, const QList<QJsonObject> &changes,
                                  qint64 time = 1700000000)
{
    QByteArray body;
    for (qsizetype i = 0; i < changes.size(); ++i) {
        if (i > 0)
            body += '\n';
        body += QJsonDocument(changes[i]).toJson(QJsonDocument::Compact);
    }
    QJsonObject header{{"c", tavrel::storage::qzChecksumText(body)}, {"s", qint64(body.size())}, {"t", time}, {"v", 1}};
    if (previousHash)
        header.insert("p", *previousHash);
    return QJsonDocument(header).toJson(QJsonDocument::Compact) + '\n' + body;
}

inline QJsonObject documentChange(const QString &uid, const QString &assetUrl)
{
    return QJsonObject{{"_id", uid}, {"_type", "DocumentSchema"}, {"_v", 1}, {"asset", assetUrl}};
}
