#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// An asset is one stored document file. Records name it only by its asset URL:
//   asset:///<clientId>/<index>/<name>?t=<type>&s=<size>&d=<checksum>
// with every text part percent-encoded over A-Z a-z 0-9 - . _ ~ .
namespace tavrel::storage {

inline const QString qzDefaultMimeType = QStringLiteral("application/octet-stream");

// What describes bytes before they get a place in a library.
struct AssetContent
{
    qint64 size = 0;
    QString type;
    QString name;
    QString checksum;

    AssetContent() = default;
    AssetContent(const QByteArray &data, const std::optional<QString> &name, const std::optional<QString> &type);
    // Throws QzStorageException(ioFailed) when the file cannot be read.
    static AssetContent fromFile(const QString &fileUrl);

    QJsonObject toJson() const;
    static std::optional<AssetContent> fromJson(const QJsonObject &object);
    bool operator==(const AssetContent &) const = default;
};

struct AssetInfo
{
    QString clientId;
    qint64 index = 0;
    qint64 size = 0;
    QString type;
    QString checksum;
    QString name;

    QString assetUrl() const;
    // The key under which verification and the duplicate check know it.
    QString key() const { return clientId + QLatin1Char('.') + QString::number(index); }

    QJsonObject toJson() const;
    static std::optional<AssetInfo> fromJson(const QJsonObject &object);
    bool operator==(const AssetInfo &) const = default;
};

QString makeAssetUrl(const QString &clientId, qint64 index, const AssetContent &content);

// Never throws; a text that is an URL but no valid asset URL is logged.
std::optional<AssetInfo> assetInfoFromAssetUrl(const std::optional<QString> &text);

// Percent-encoding with the asset URL's allowed characters.
QString qzAssetUrlEncode(const QString &text);

// base64url SHA-256 of the file, read in 1 MiB chunks; throws QzStorageException(ioFailed).
QString fileChecksum(const QString &fileUrl);

// Accepts the padded and unpadded form; an undecodable text is a mismatch.
bool verifyAssetChecksum(const QByteArray &data, const QString &checksum);

// MIME type by name and content, and the usual extension of a MIME type
// (nothing for unknown types).
std::optional<QString> qzMimeForFile(const QString &fileUrl);
std::optional<QString> qzExtensionForMime(const QString &mimeType);

} // namespace tavrel::storage
