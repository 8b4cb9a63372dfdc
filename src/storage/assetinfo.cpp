/*
 * Describes document files by size, type, name and checksum, and converts these descriptions to
 * and from JSON and asset URLs. An AssetContent covers the bytes alone; with a client id and an
 * index it becomes an AssetInfo, whose URL makeAssetUrl writes and assetInfoFromAssetUrl takes
 * apart. Those two must change together, since the reader relies on the path order and query
 * letters the writer uses. Malformed URLs and JSON give an empty optional, while a file that
 * cannot be hashed throws QzStorageException.
 */
#include "storage/assetinfo.h"

#include "foundation/log.h"
#include "foundation/qzjson.h"
#include "storage/qzcrypto.h"
#include "storage/qzstorageerror.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QStringDecoder>

#include <limits>

namespace tavrel::storage {

namespace {

// Bytes that qzAssetUrlEncode leaves as they are. The ASCII ranges are spelled out; a
// locale-dependent test such as isalnum could let further bytes through unescaped.
bool isAllowed(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
           || c == '_' || c == '~';
}

// Characters a URL text may hold at all (RFC 3986 unreserved, reserved and
// the percent sign); anything else makes the text no URL.
bool isUrlCharacter(char c)
{
    static const QByteArray extra = QByteArrayLiteral("-._~:/?#[]@!$&'()*+,;=%");
    return isAllowed(c) || extra.contains(c);
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Gives bytes, not text, since one character can span several escapes: "%C3%A9" becomes two bytes
// that only utf8() joins into one letter. A '%' without two hex digits behind it fails the whole
// input, and a '+' stays a plus.
std::optional<QByteArray> percentDecode(const QByteArray &in)
{
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] != '%') {
            out.append(in[i]);
            continue;
        }
        // Both digits must lie inside the input: for "%4" at i = 0, i + 2 equals the size 2, so
        // decoding fails before it reads past the end.
        if (i + 2 >= in.size())
            return std::nullopt;
        const int hi = hexValue(in[i + 1]);
        const int lo = hexValue(in[i + 2]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out.append(char(hi * 16 + lo));
        i += 2;
    }
    return out;
}

std::optional<QString> utf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() returns a lazy object, and the conversion to QString does the work; hasError()
    // means something only after it. Being stateless, the decoder also reports a sequence cut off
    // at the end as an error.
    QString s = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return s;
}

// Takes ASCII digits with an optional sign. The check by hand refuses a lone sign and the
// surrounding spaces that toLongLong alone would ignore; a value outside qint64 gives nothing.
std::optional<qint64> parseDecimal(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    qsizetype i = 0;
    if (text[0] == QLatin1Char('+') || text[0] == QLatin1Char('-'))
        i = 1;
    if (i == text.size())
        return std::nullopt;
    for (qsizetype j = i; j < text.size(); ++j)
        if (text[j] < QLatin1Char('0') || text[j] > QLatin1Char('9'))
            return std::nullopt;
    bool ok = false;
    const qint64 v = (text[0] == QLatin1Char('+') ? text.mid(1) : text).toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return v;
}

bool readInt(const QJsonObject &o, const char *key, qint64 &out)
{
    const QJsonValue v = o.value(QLatin1String(key));
    // toInteger() gives 0 for a number with a fraction, so 2.5 is compared with 0 and refused,
    // while 3.0 equals 3 and passes.
    if (!v.isDouble() || v.toDouble() != double(v.toInteger()))
        return false;
    out = v.toInteger();
    return true;
}

// An absent key reads as an undefined value, which is no string, so it fails like a wrong kind and
// leaves out untouched.
bool readText(const QJsonObject &o, const char *key, QString &out)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isString())
        return false;
    out = v.toString();
    return true;
}

} // namespace

QString qzAssetUrlEncode(const QString &text)
{
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray bytes = text.toUtf8();
    QString out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        if (isAllowed(c)) {
            out.append(QLatin1Char(c));
        } else {
            // Where char is signed, a byte such as 0xC3 is negative and would index outside the
            // table. As unsigned it splits into 12 and 3, giving "%C3".
            const auto u = static_cast<unsigned char>(c);
            out.append(QLatin1Char('%'));
            out.append(QLatin1Char(hex[u >> 4]));
            out.append(QLatin1Char(hex[u & 15]));
        }
    }
    return out;
}

// The default type stands in only for an absent type; an empty string that was passed in is kept.
AssetContent::AssetContent(const QByteArray &data, const std::optional<QString> &name_, const std::optional<QString> &type_)
    : size(data.size()), type(type_.value_or(qzDefaultMimeType)), name(name_.value_or(QString())),
      checksum(qzChecksumText(data))
{
}

// Despite its name, fileUrl goes to QFile and QFileInfo as it is, so it has to be a path they can
// open.
AssetContent AssetContent::fromFile(const QString &fileUrl)
{
    AssetContent c;
    c.type = qzMimeForFile(fileUrl).value_or(qzDefaultMimeType);
    c.name = QFileInfo(fileUrl).fileName();
    c.checksum = fileChecksum(fileUrl);
    // fileChecksum has already thrown for an unreadable file, so this check catches one that
    // vanished since then.
    const QFileInfo info(fileUrl);
    if (!info.exists())
        throw QzStorageException(QzStorageError::ioFailed, QStringLiteral("no file ") + fileUrl);
    c.size = info.size();
    return c;
}

QJsonObject AssetContent::toJson() const
{
    return QJsonObject{{QStringLiteral("size"), size}, {QStringLiteral("type"), type},
                       {QStringLiteral("name"), name}, {QStringLiteral("checksum"), checksum}};
}

// All four fields must be present and of the right kind; one bad field discards the whole object.
std::optional<AssetContent> AssetContent::fromJson(const QJsonObject &o)
{
    AssetContent c;
    if (!readInt(o, "size", c.size) || !readText(o, "type", c.type) || !readText(o, "name", c.name)
        || !readText(o, "checksum", c.checksum))
        return std::nullopt;
    return c;
}

QJsonObject AssetInfo::toJson() const
{
    return QJsonObject{{QStringLiteral("clientId"), clientId}, {QStringLiteral("index"), index},
                       {QStringLiteral("size"), size},         {QStringLiteral("type"), type},
                       {QStringLiteral("checksum"), checksum}, {QStringLiteral("name"), name}};
}

std::optional<AssetInfo> AssetInfo::fromJson(const QJsonObject &o)
{
    AssetInfo a;
    if (!readText(o, "clientId", a.clientId) || !readInt(o, "index", a.index) || !readInt(o, "size", a.size)
        || !readText(o, "type", a.type) || !readText(o, "checksum", a.checksum) || !readText(o, "name", a.name))
        return std::nullopt;
    return a;
}

QString makeAssetUrl(const QString &clientId, qint64 index, const AssetContent &content)
{
    return QStringLiteral("asset:///") + qzAssetUrlEncode(clientId) + QLatin1Char('/') + QString::number(index)
           + QLatin1Char('/') + qzAssetUrlEncode(content.name) + QStringLiteral("?t=") + qzAssetUrlEncode(content.type)
           + QStringLiteral("&s=") + QString::number(content.size) + QStringLiteral("&d=")
           + qzAssetUrlEncode(content.checksum);
}

QString AssetInfo::assetUrl() const
{
    AssetContent c;
    c.size = size;
    c.type = type;
    c.name = name;
    c.checksum = checksum;
    return makeAssetUrl(clientId, index, c);
}

// Cuts at '#', '?' and '&' before decoding, so these characters, when escaped inside a name or
// type, are not taken for separators.
std::optional<AssetInfo> assetInfoFromAssetUrl(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    if (text->isEmpty())
        return std::nullopt;
    const QByteArray raw = text->toUtf8();
    for (char c : raw)
        if (!isUrlCharacter(c))
            return std::nullopt;

    // scheme ":" hier-part [ "?" query ] [ "#" fragment ]
    QString scheme;
    qsizetype pos = 0;
    {
        qsizetype i = 0;
        const auto isAlpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
        if (!raw.isEmpty() && isAlpha(raw[0])) {
            i = 1;
            while (i < raw.size() && (isAlpha(raw[i]) || (raw[i] >= '0' && raw[i] <= '9') || raw[i] == '+'
                                      || raw[i] == '-' || raw[i] == '.'))
                ++i;
            if (i < raw.size() && raw[i] == ':') {
                scheme = QString::fromLatin1(raw.left(i));
                pos = i + 1;
            }
        }
    }
    if (scheme != QLatin1String("asset")) {
        QZ_LOG_WARNING(QStringLiteral("Expected protocol 'asset', found '") + scheme + QLatin1Char('\''));
        return std::nullopt;
    }
    QByteArray rest = raw.mid(pos);
    // The fragment goes first, because a '?' behind the '#' belongs to it and starts no query.
    const qsizetype hash = rest.indexOf('#');
    if (hash >= 0)
        rest.truncate(hash);
    QByteArray query;
    bool hasQuery = false;
    const qsizetype q = rest.indexOf('?');
    if (q >= 0) {
        query = rest.mid(q + 1);
        hasQuery = true;
        rest.truncate(q);
    }
    // Drops the host part: "///ab/3/x" has an empty one and leaves "/ab/3/x". Without a further
    // slash no path remains, and the piece count below refuses it.
    if (rest.startsWith("//")) {
        const qsizetype slash = rest.indexOf('/', 2);
        rest = slash >= 0 ? rest.mid(slash) : QByteArray();
    }
    // The path is decoded before it is split, so "%2F" in a name separates pieces just as '/'
    // does; the loop that builds nameBytes puts the slashes back.
    const auto decodedPath = percentDecode(rest);
    if (!decodedPath)
        return std::nullopt;
    QList<QByteArray> pieces;
    for (const QByteArray &piece : decodedPath->split('/'))
        if (!piece.isEmpty())
            pieces << piece;
    if (pieces.size() < 2) {
        QZ_LOG_WARNING(QStringLiteral("only %1 parts found").arg(pieces.size()));
        return std::nullopt;
    }
    AssetInfo info;
    // Bytes that are no UTF-8 give an empty client id here, and likewise an empty name below,
    // without refusing the URL.
    info.clientId = utf8(pieces[0]).value_or(QString());
    const auto index = parseDecimal(QString::fromUtf8(pieces[1]));
    if (!index) {
        QZ_LOG_WARNING(QStringLiteral("index is missing or wrong type"));
        return std::nullopt;
    }
    info.index = *index;
    QByteArray nameBytes;
    for (qsizetype i = 2; i < pieces.size(); ++i) {
        if (i > 2)
            nameBytes.append('/');
        nameBytes.append(pieces[i]);
    }
    info.name = utf8(nameBytes).value_or(QString());

    QHash<QString, QString> items;
    if (hasQuery && !query.isEmpty()) {
        for (const QByteArray &item : query.split('&')) {
            // Only the first '=' separates, so a value may hold more of them. For a repeated key
            // the last item counts, and a bare key removes an earlier value: "s=5&s" ends without
            // a size.
            const qsizetype eq = item.indexOf('=');
            const auto name = percentDecode(eq >= 0 ? item.left(eq) : item);
            if (!name)
                continue;
            const QString key = utf8(*name).value_or(QString());
            if (eq < 0) {
                items.remove(key);
                continue;
            }
            const auto value = percentDecode(item.mid(eq + 1));
            // An undecodable value is kept as empty text. For "s" the number parser then refuses
            // it; for "t" it suppresses the default type, as the key is present.
            items.insert(key, value ? utf8(*value).value_or(QString()) : QString());
        }
    }
    const auto size = items.contains(QStringLiteral("s")) ? parseDecimal(items.value(QStringLiteral("s"))) : std::nullopt;
    if (!size) {
        QZ_LOG_WARNING(QStringLiteral("Size is missing!"));
        return std::nullopt;
    }
    info.size = *size;
    info.type = items.contains(QStringLiteral("t")) ? items.value(QStringLiteral("t")) : qzDefaultMimeType;
    if (!items.contains(QStringLiteral("d"))) {
        QZ_LOG_WARNING(QStringLiteral("Checksum is missing!"));
        return std::nullopt;
    }
    info.checksum = items.value(QStringLiteral("d"));
    return info;
}

// An empty file adds nothing to the stream and still gets a checksum. A directory is refused
// explicitly.
QString fileChecksum(const QString &fileUrl)
{
    QFile file(fileUrl);
    if (!file.open(QIODevice::ReadOnly) || QFileInfo(fileUrl).isDir())
        throw QzStorageException(QzStorageError::ioFailed, QStringLiteral("cannot read %1: %2").arg(fileUrl, file.errorString()));
    QzSha256Stream sha;
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(chunk.data(), chunk.size());
        if (n < 0)
            throw QzStorageException(QzStorageError::ioFailed, QStringLiteral("cannot read %1: %2").arg(fileUrl, file.errorString()));
        if (n == 0)
            break;
        // Only the first n bytes are valid: the buffer starts uninitialized and later holds
        // leftovers of the previous chunk.
        sha.add(chunk.constData(), n);
    }
    return tavrel::foundation::qzBase64URLString(sha.finish());
}

// Compares the decoded hash bytes, not the texts, so different spellings of one hash agree. An
// empty checksum matches no data.
bool verifyAssetChecksum(const QByteArray &data, const QString &checksum)
{
    const auto decoded = qzDecodeBase64Loose(checksum);
    return decoded && !checksum.isEmpty() && *decoded == qzSha256(data);
}

// Qt's fallback type counts as unknown, which leaves the choice of a default to the caller, as
// fromFile does.
std::optional<QString> qzMimeForFile(const QString &fileUrl)
{
    static QMimeDatabase db;
    const QMimeType type = db.mimeTypeForFile(fileUrl);
    if (!type.isValid() || type.isDefault())
        return std::nullopt;
    return type.name();
}

// The suffix comes without a dot, such as "pdf" for "application/pdf".
std::optional<QString> qzExtensionForMime(const QString &mimeType)
{
    static QMimeDatabase db;
    const QMimeType type = db.mimeTypeForName(mimeType);
    if (!type.isValid() || type.isDefault() || type.preferredSuffix().isEmpty())
        return std::nullopt;
    return type.preferredSuffix();
}

} // namespace tavrel::storage
