#pragma once

#include "foundation/qzjsonvalue.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QUrl>

#include <optional>
#include <string>

namespace tavrel::foundation {

// The system's own compact JSON writer: identical values give identical bytes
// on every installation. Objects are sorted by their entry text (in practice:
// by key, a prefix first), keys and strings escaped alike, "/" and non-ASCII
// left as they are, booleans true/false, integers and decimals as plain digits,
// doubles as their shortest round-trip text (non-finite numbers as null), data
// as base64url without padding, URLs as their absolute text. With omitAbsent,
// absent object values and array elements are left out.
QString qzJSONStringify(const QzJSONValue &value, bool omitAbsent = false);
// The same text as UTF-8, without the conversion to QString.
QByteArray qzJSONStringifyUtf8(const QzJSONValue &value, bool omitAbsent = false);
// Appends the JSON string form of text (quotes included) to out.
void qzAppendJSONString(QByteArray &out, QStringView text);
// Appends what qzJSONStringifyUtf8 gives for value to out: a writer that
// puts many values into one text needs no buffer per value.
void qzAppendJSON(std::string &out, const QzJSONValue &value, bool omitAbsent = false);

// base64url without padding, as the writer puts data.
QString qzBase64URLString(const QByteArray &bytes);

// A copy that the platform serializer accepts: null and absent members and
// elements dropped, data as base64url text, URLs as text, encodables as their
// object, non-finite numbers dropped. Absent/null at top level give absent.
QzJSONValue qzJSONSafeValue(const QzJSONValue &value);

// Whole object through Qt's serializer (sorted keys, compact, "/" unescaped).
// nullopt for an absent value or one that is not an object or array.
std::optional<QString> qzJSONObjectToString(const QzJSONValue &value);
// Parses text leniently (comments, trailing commas, unquoted keys and
// single-quoted strings allowed); nullopt when it fails or is not an object.
std::optional<QzJSONValue::Object> qzJSONObjectFromString(const QString &text);

struct QzJSONReadOptions
{
    bool json5 = false;        // comments, trailing commas, unquoted keys, '…' strings
    bool decimals = false;     // non-integer numbers become exact Decimals from their text
};
// Parses one JSON value. Whole numbers that fit become integers, other numbers
// doubles (or Decimals, see options). nullopt on a syntax error; errorText
// then names the position.
std::optional<QzJSONValue> qzJSONParse(QByteArrayView utf8, const QzJSONReadOptions &options = {},
                                       QString *errorText = nullptr);

// The query of a URL as name → value (percent-decoded); a later item replaces
// an earlier one, an item without "=" removes the name.
QHash<QString, QString> qzQueryParameters(const QUrl &url);

} // namespace tavrel::foundation
