/*
 * Encodes and decodes the header line of a transaction file and parses whole files into their
 * changes. The parser finds the header, compares the body with it if asked, then takes the body
 * line by line. Trouble with the header or the comparison throws, while a body line that is no
 * JSON only has its number recorded. If the caller names keys for exact numbers, the raw text of
 * each object line is scanned a second time to recover digits lost in the first parse.
 */
#include "storage/transactionfile.h"

#include "foundation/decimal.h"
#include "foundation/qzjson.h"
#include "storage/jsonfields_p.h"
#include "storage/qzcrypto.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace tavrel::storage {

namespace {

// The text of the number at `at` (JSON number characters).
QByteArrayView numberAt(QByteArrayView line, qsizetype at)
{
    // Goes by characters and not by grammar, which is enough because the line has already parsed
    // as JSON. From the 1 in "12.5e3,": takes 12.5e3 and stops at the comma.
    qsizetype end = at;
    while (end < line.size()) {
        const char c = line[end];
        if (!((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'))
            break;
        ++end;
    }
    return line.sliced(at, end - at);
}

bool isBlank(char c)
{
    // No line feed here, since the body is cut at line feeds before a line arrives.
    return c == ' ' || c == '\t' || c == '\r';
}

// Numbers under the chosen keys whose digits the parser's double lost get
// their digits back from the line, as text. Only top-level members whose
// keys are written without escapes.
void restoreExactNumbers(QByteArrayView line, QJsonObject &object, const std::function<bool(const QString &)> &chosen)
{
    // The scan below is needed only if a chosen key holds a number; otherwise the object stays as
    // parsed.
    bool any = false;
    for (auto it = object.begin(); it != object.end() && !any; ++it)
        any = it.value().isDouble() && chosen(it.key());
    if (!any)
        return;
    // Depth 1 is the inside of the outer object. Strings are consumed whole further down, so
    // brackets inside them do not change the count.
    int depth = 0;
    qsizetype i = 0;
    const qsizetype n = line.size();
    while (i < n) {
        const char c = line[i];
        if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            --depth;
        } else if (c == '"') {
            const qsizetype start = ++i;
            bool escaped = false;
            while (i < n && line[i] != '"') {
                if (line[i] == '\\') {
                    escaped = true;
                    // Steps over the character after a backslash, so an escaped quote does not end
                    // the string.
                    ++i;
                }
                ++i;
            }
            const QByteArrayView text = line.sliced(start, std::min(i, n) - start);
            qsizetype j = i + 1;
            while (j < n && isBlank(line[j]))
                ++j;
            // A string with no colon after it is a value, and one at another depth is no top-level
            // key. Scanning resumes at j itself, so a bracket standing there is still counted.
            if (depth != 1 || escaped || j >= n || line[j] != ':') {
                i = j;
                continue;
            }
            ++j;
            while (j < n && isBlank(line[j]))
                ++j;
            i = j;
            // When the value is no number, i already stands on its first character, so the main
            // loop handles an opening bracket or quote as usual.
            if (j >= n || !(line[j] == '-' || (line[j] >= '0' && line[j] <= '9')))
                continue;
            const QByteArrayView literal = numberAt(line, j);
            i = j + literal.size();
            const QString key = QString::fromUtf8(text);
            const QJsonValue value = object.value(key);
            if (!value.isDouble() || !chosen(key))
                continue;
            const auto exact = tavrel::foundation::Decimal::fromString(QString::fromLatin1(literal));
            // 9007199254740993 becomes 9007199254740992 as a double, so the two differ and the
            // member is replaced by its digits as text. 12 equals its double and stays a number.
            if (exact && !exact->isNaN() && *exact != tavrel::foundation::Decimal::fromDouble(value.toDouble()))
                object.insert(key, exact->toString());
            continue;
        }
        ++i;
    }
}

} // namespace

QString describe(QzTransactionError error)
{
    switch (error) {
    case QzTransactionError::invalidChecksum: return QStringLiteral("invalidChecksum");
    case QzTransactionError::invalidHeader: return QStringLiteral("invalidHeader");
    case QzTransactionError::dataCorruption: return QStringLiteral("dataCorruption");
    case QzTransactionError::missingData: return QStringLiteral("missingData");
    }
    // Reached only by a value outside the enum. With no default case, compilers can warn when a
    // new enumerator is not handled.
    return QStringLiteral("unknown");
}

// The bytes are kept in a member because what() hands out a pointer into them.
QzTransactionException::QzTransactionException(QzTransactionError error)
    : m_error(error), m_what(describe(error).toUtf8())
{
}

QString QzTransactionException::description() const
{
    return describe(m_error);
}

QByteArray QzTransactionHeader::encode() const
{
    // Put together by hand because QJsonObject would not promise this key order to later
    // maintainers. With c "ab", s 12, t 5, v 1 and nothing optional the result is
    // {"c":"ab","s":12,"t":5,"v":1}. The closing line feed is left to the caller.
    QByteArray out = "{\"c\":";
    tavrel::foundation::qzAppendJSONString(out, c);
    if (did) {
        out += ",\"did\":";
        tavrel::foundation::qzAppendJSONString(out, *did);
    }
    if (p) {
        out += ",\"p\":";
        tavrel::foundation::qzAppendJSONString(out, *p);
    }
    // One without the other is not written, matching decode, which accepts them only as a pair.
    if (r && rp) {
        out += ",\"r\":" + QByteArray::number(*r);
        out += ",\"rp\":";
        tavrel::foundation::qzAppendJSONString(out, *rp);
    }
    out += ",\"s\":" + QByteArray::number(s);
    out += ",\"t\":" + QByteArray::number(t);
    out += ",\"v\":" + QByteArray::number(v);
    out += '}';
    return out;
}

std::optional<QzTransactionHeader> QzTransactionHeader::decode(QByteArrayView line)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(line.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    QzTransactionHeader h;
    const QJsonValue c = o.value(QLatin1String("c"));
    if (!c.isString() || !qzReadJsonInteger(o.value(QLatin1String("s")), h.s)
        || !qzReadJsonInteger(o.value(QLatin1String("t")), h.t) || !qzReadJsonInteger(o.value(QLatin1String("v")), h.v)
        || !qzReadOptionalJsonText(o, "did", h.did) || !qzReadOptionalJsonText(o, "p", h.p))
        return std::nullopt;
    h.c = c.toString();
    // Both or neither: a file naming no hash cannot take a damaged file's
    // place, whatever else it says.
    qint64 replaced = 0;
    // Read into locals first, so a half-valid pair leaves the header untouched. Such a pair does
    // not reject the header, which is then returned without r and rp. An r of 0 is accepted, a
    // negative one is not.
    std::optional<QString> replacedHash;
    if (qzReadJsonInteger(o.value(QLatin1String("r")), replaced) && qzReadOptionalJsonText(o, "rp", replacedHash)
        && replacedHash && replaced >= 0) {
        h.r = replaced;
        h.rp = replacedHash;
    }
    return h;
}

QzTransactionFile parseTransactionFile(QByteArrayView data, bool verifyBody,
                                       const std::function<bool(const QString &key)> &exactNumbers)
{
    if (data.isEmpty())
        throw QzTransactionException(QzTransactionError::missingData);
    qsizetype start = 0;
    while (start < data.size() && data[start] == '\n')
        ++start;
    if (start == data.size())
        throw QzTransactionException(QzTransactionError::invalidHeader);
    // The line feed is required even when the header text is complete, so a file cut off just
    // before it is rejected.
    const qsizetype headerEnd = data.indexOf('\n', start);
    if (headerEnd < 0)
        throw QzTransactionException(QzTransactionError::invalidHeader);
    const auto header = QzTransactionHeader::decode(data.sliced(start, headerEnd - start));
    if (!header)
        throw QzTransactionException(QzTransactionError::invalidHeader);
    const QByteArrayView body = data.sliced(headerEnd + 1);
    if (verifyBody) {
        // s counts bytes after the header's line feed, including the body's own line feeds:
        // "{}\n[]\n" needs s to be 6.
        if (body.size() != header->s)
            throw QzTransactionException(QzTransactionError::dataCorruption);
        if (qzChecksumText(QByteArray::fromRawData(body.data(), body.size())) != header->c)
            throw QzTransactionException(QzTransactionError::invalidChecksum);
    }
    QzTransactionFile file;
    file.header = *header;
    qsizetype pos = 0;
    int lineNumber = 0;
    // The <= lets an empty body or the end after a final line feed pass once as an empty line. For
    // "{}\n", pos goes 0, 3, 4 and the loop ends; a last line without a line feed is still taken.
    while (pos <= body.size()) {
        qsizetype end = body.indexOf('\n', pos);
        if (end < 0)
            end = body.size();
        const QByteArrayView line = body.sliced(pos, end - pos);
        pos = end + 1;
        if (line.isEmpty())
            continue;
        // Empty lines are not counted, so in "{}\n\nx\n" the unreadable x is number 2, not 3.
        ++lineNumber;
        QJsonParseError error{};
        // The parser copies what it keeps, so the line is lent, not copied.
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromRawData(line.data(), line.size()), &error);
        if (error.error != QJsonParseError::NoError || doc.isNull()) {
            file.unreadableLines.append(lineNumber);
            continue;
        }
        if (doc.isObject()) {
            QJsonObject object = doc.object();
            // An empty function tests false, so callers that pass none get the numbers as parsed.
            if (exactNumbers)
                restoreExactNumbers(line, object, exactNumbers);
            file.lines.push_back(object);
        } else {
            file.lines.push_back(doc.array());
        }
    }
    return file;
}

} // namespace tavrel::storage
