#include "foundation/qzjson.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

namespace tavrel::foundation {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// Escape class of each ASCII byte: 0 plain, 1 short escape, 2 \u escape.
struct EscapeTable
{
    unsigned char kind[128]{};
    char shortForm[128]{};
    constexpr EscapeTable()
    {
        for (int c = 0; c < 0x20; ++c)
            kind[c] = 2;
        setShort('"', '"');
        setShort('\\', '\\');
        setShort('\b', 'b');
        setShort('\t', 't');
        setShort('\n', 'n');
        setShort('\f', 'f');
        setShort('\r', 'r');
    }
    constexpr void setShort(unsigned char c, char form)
    {
        kind[c] = 1;
        shortForm[c] = form;
    }
};
constexpr EscapeTable kEscapes;

// Both the writer's own buffer (std::string) and callers' QByteArray take
// the escaped text, through one set of rules.
template <class Out>
void appendRaw(Out &out, const char *bytes, std::size_t count)
{
    out.append(bytes, decltype(out.size())(count));
}

template <class Out>
void appendUtf8(Out &out, char32_t cp)
{
    if (cp < 0x80) {
        out.push_back(char(cp));
    } else if (cp < 0x800) {
        const char b[2] = {char(0xC0 | (cp >> 6)), char(0x80 | (cp & 0x3F))};
        appendRaw(out, b, 2);
    } else if (cp < 0x10000) {
        const char b[3] = {char(0xE0 | (cp >> 12)), char(0x80 | ((cp >> 6) & 0x3F)), char(0x80 | (cp & 0x3F))};
        appendRaw(out, b, 3);
    } else {
        const char b[4] = {char(0xF0 | (cp >> 18)), char(0x80 | ((cp >> 12) & 0x3F)),
                           char(0x80 | ((cp >> 6) & 0x3F)), char(0x80 | (cp & 0x3F))};
        appendRaw(out, b, 4);
    }
}

template <class Out>
void appendEscapedBody(Out &out, QStringView text)
{
    const char16_t *p = text.utf16();
    const char16_t *end = p + text.size();
    while (p < end) {
        // Keys and most values are plain ASCII: copy such a run straight from
        // UTF-16 into the buffer, one resize for the run.
        const char16_t *run = p;
        while (p < end && *p < 0x80 && kEscapes.kind[*p] == 0)
            ++p;
        if (p > run) {
            const auto start = out.size();
            out.resize(start + decltype(start)(p - run));
            char *dst = out.data() + start;
            for (const char16_t *q = run; q < p; ++q)
                *dst++ = char(*q);
        }
        if (p >= end)
            break;
        const char16_t c = *p++;
        if (c < 0x80) {
            if (kEscapes.kind[c] == 1) {
                const char b[2] = {'\\', kEscapes.shortForm[c]};
                appendRaw(out, b, 2);
            } else {
                const char b[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
                appendRaw(out, b, 6);
            }
            continue;
        }
        char32_t cp = c;
        if (c >= 0xD800 && c < 0xDC00 && p < end && *p >= 0xDC00 && *p < 0xE000) {
            cp = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(*p) - 0xDC00);
            ++p;
        } else if (c >= 0xD800 && c < 0xE000) {
            cp = 0xFFFD; // a lone surrogate has no UTF-8 form
        }
        appendUtf8(out, cp);
    }
}

template <class Out>
void appendJSONString(Out &out, QStringView text)
{
    out.push_back('"');
    appendEscapedBody(out, text);
    out.push_back('"');
}

// Keys made only of these characters sort the same as key text and as entry
// text ('"' sorts below all of them), so the map's own order is the output order.
bool isPlainKey(const QString &key)
{
    for (QChar ch : key) {
        const char16_t c = ch.unicode();
        if (c <= 0x22 || c >= 0x7F || c == '\\')
            return false;
    }
    return true;
}

void appendInt(std::string &out, std::int64_t v)
{
    char buffer[24];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
    out.append(buffer, r.ptr - buffer);
}

// Shortest text that reads back as the same double, in the notation
// JavaScript uses: plain digits for 1e-7 <= |x| < 1e21, an exponent otherwise.
void appendDouble(std::string &out, double d)
{
    if (!std::isfinite(d)) {
        out.append("null", 4);
        return;
    }
    if (d == 0) {
        out.push_back('0');
        return;
    }
    char buffer[400];
    const double magnitude = std::fabs(d);
    const auto format = (magnitude >= 1e-7 && magnitude < 1e21) ? std::chars_format::fixed
                                                                  : std::chars_format::scientific;
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, d, format);
    out.append(buffer, r.ptr - buffer);
}

} // namespace

// Reads the stored alternatives in place: the writer must not copy texts.
struct QzJSONWriterAccess
{
    static const QzJSONValue::Storage &storage(const QzJSONValue &v) { return v.m_value; }
};

namespace {

struct Writer
{
    std::string &out;
    bool omitAbsent;

    void write(const QzJSONValue &v)
    {
        using K = QzJSONValue::Kind;
        const auto &st = QzJSONWriterAccess::storage(v);
        switch (v.kind()) {
        case K::absent:
        case K::null:
            out.append("null", 4);
            return;
        case K::boolean:
            if (*std::get_if<bool>(&st))
                out.append("true", 4);
            else
                out.append("false", 5);
            return;
        case K::integer:
            appendInt(out, *std::get_if<std::int64_t>(&st));
            return;
        case K::real:
            appendDouble(out, *std::get_if<double>(&st));
            return;
        case K::decimal: {
            const Decimal &d = *std::get_if<Decimal>(&st);
            // A not-a-number decimal has no JSON form; null keeps the text valid.
            if (d.isNaN())
                out.append("null", 4);
            else
                d.appendTo(out);
            return;
        }
        case K::string:
            appendJSONString(out, *std::get_if<QString>(&st));
            return;
        case K::data:
            appendJSONString(out, qzBase64URLString(*std::get_if<QByteArray>(&st)));
            return;
        case K::url:
            appendJSONString(out, std::get_if<QUrl>(&st)->toString(QUrl::FullyEncoded));
            return;
        case K::array:
            writeArray(*std::get_if<QzJSONValue::Array>(&st));
            return;
        case K::object:
            writeObject(*std::get_if<QzJSONValue::Object>(&st));
            return;
        case K::encodable:
            if (const auto &e = v.encodable())
                write(e->qzJSONObject());
            else
                out.append("null", 4);
            return;
        case K::other: {
            const QVariant &o = v.otherValue();
            appendJSONString(out, o.canConvert<QString>() ? o.toString() : QString::fromLatin1(o.typeName()));
            return;
        }
        }
    }

    void writeArray(const QzJSONValue::Array &array)
    {
        out.push_back('[');
        bool first = true;
        for (const QzJSONValue &element : array) {
            if (omitAbsent && element.isAbsent())
                continue;
            if (!first)
                out.push_back(',');
            first = false;
            write(element);
        }
        out.push_back(']');
    }

    // Written in the map's own order in one pass; the first key that needs
    // the general ordering (see isPlainKey) rolls the object back.
    void writeObject(const QzJSONValue::Object &object)
    {
        out.push_back('{');
        const std::size_t start = out.size();
        bool first = true;
        for (const auto &[key, value] : object) {
            if (!isPlainKey(key)) {
                out.resize(start);
                writeSortedEntries(object);
                out.push_back('}');
                return;
            }
            if (omitAbsent && value.isAbsent())
                continue;
            if (!first)
                out.push_back(',');
            first = false;
            out.push_back('"');
            const auto *src = reinterpret_cast<const char16_t *>(key.utf16());
            for (qsizetype k = 0; k < key.size(); ++k)
                out.push_back(char(src[k]));
            out.append("\":", 2);
            write(value);
        }
        out.push_back('}');
    }

    // Entries are ordered by their whole text, compared by code point on the
    // composed (NFC) form: UTF-8 byte order is code point order.
    void writeSortedEntries(const QzJSONValue::Object &object)
    {
        std::vector<std::pair<std::string, std::string>> entries; // sort form, entry text
        entries.reserve(object.size());
        for (const auto &[key, value] : object) {
            if (omitAbsent && value.isAbsent())
                continue;
            std::string valueText;
            Writer inner{valueText, omitAbsent};
            inner.write(value);
            std::string entry;
            appendJSONString(entry, key);
            entry.push_back(':');
            entry += valueText;
            std::string sortForm;
            appendJSONString(sortForm, key.normalized(QString::NormalizationForm_C));
            sortForm.push_back(':');
            sortForm += valueText;
            entries.emplace_back(std::move(sortForm), std::move(entry));
        }
        // std::string compares bytes as unsigned char: code point order for UTF-8.
        std::sort(entries.begin(), entries.end(),
                  [](const auto &a, const auto &b) { return a.first < b.first; });
        bool first = true;
        for (const auto &e : entries) {
            if (!first)
                out.push_back(',');
            first = false;
            out += e.second;
        }
    }
};

} // namespace

void qzAppendJSONString(QByteArray &out, QStringView text)
{
    appendJSONString(out, text);
}

void qzAppendJSON(std::string &out, const QzJSONValue &value, bool omitAbsent)
{
    Writer{out, omitAbsent}.write(value);
}

QString qzBase64URLString(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QByteArray qzJSONStringifyUtf8(const QzJSONValue &value, bool omitAbsent)
{
    // One buffer per thread keeps its capacity between calls; the result is
    // copied out once. An encodable that itself calls the writer while the
    // buffer is in use gets a buffer of its own.
    thread_local std::string shared;
    thread_local bool sharedInUse = false;
    if (sharedInUse) {
        std::string own;
        Writer{own, omitAbsent}.write(value);
        return QByteArray(own.data(), qsizetype(own.size()));
    }
    sharedInUse = true;
    shared.clear();
    try {
        Writer{shared, omitAbsent}.write(value);
    } catch (...) {
        sharedInUse = false;
        throw;
    }
    sharedInUse = false;
    QByteArray out(shared.data(), qsizetype(shared.size()));
    if (shared.capacity() > (1u << 20))
        std::string().swap(shared);
    return out;
}

QString qzJSONStringify(const QzJSONValue &value, bool omitAbsent)
{
    return QString::fromUtf8(qzJSONStringifyUtf8(value, omitAbsent));
}

} // namespace tavrel::foundation

namespace tavrel::foundation {

QzJSONValue qzJSONSafeValue(const QzJSONValue &value)
{
    using K = QzJSONValue::Kind;
    switch (value.kind()) {
    case K::absent:
    case K::null:
        return {};
    case K::array: {
        QzJSONValue::Array out;
        for (const QzJSONValue &element : value.toArray()) {
            QzJSONValue safe = qzJSONSafeValue(element);
            if (!safe.isAbsent())
                out.push_back(std::move(safe));
        }
        return out;
    }
    case K::object: {
        QzJSONValue::Object out;
        for (const auto &[key, v] : value.toObject()) {
            QzJSONValue safe = qzJSONSafeValue(v);
            if (!safe.isAbsent())
                out.emplace(key, std::move(safe));
        }
        return out;
    }
    case K::real:
        // No JSON text holds NaN or an infinity.
        return std::isfinite(value.toDouble()) ? value : QzJSONValue();
    case K::decimal:
        return value.toDecimal().isNaN() ? QzJSONValue() : value;
    case K::data:
        return qzBase64URLString(value.toData());
    case K::url:
        return value.toUrl().toString(QUrl::FullyEncoded);
    case K::encodable:
        return value.encodable() ? value.encodable()->qzJSONObject() : QzJSONValue();
    case K::boolean:
    case K::integer:
    case K::string:
    case K::other:
        return value;
    }
    return value;
}

namespace {

bool serializable(const QzJSONValue &v)
{
    using K = QzJSONValue::Kind;
    switch (v.kind()) {
    case K::other:
    case K::data:
    case K::url:
    case K::encodable:
        return false;
    case K::real:
        return std::isfinite(v.toDouble());
    case K::decimal:
        return !v.toDecimal().isNaN();
    case K::array:
        return std::all_of(v.toArray().begin(), v.toArray().end(), serializable);
    case K::object:
        return std::all_of(v.toObject().begin(), v.toObject().end(),
                           [](const auto &entry) { return serializable(entry.second); });
    default:
        return true;
    }
}

} // namespace

std::optional<QString> qzJSONObjectToString(const QzJSONValue &value)
{
    const auto kind = value.kind();
    if (kind != QzJSONValue::Kind::object && kind != QzJSONValue::Kind::array)
        return std::nullopt;
    // Kinds a serializer refuses (dates, raw data, NaN) make the whole text fail
    // instead of being written in some made-up form.
    if (!serializable(value))
        return std::nullopt;
    return qzJSONStringify(value);
}

QHash<QString, QString> qzQueryParameters(const QUrl &url)
{
    QHash<QString, QString> result;
    if (!url.isValid() || !url.hasQuery())
        return result;
    const QString query = url.query(QUrl::FullyEncoded);
    for (QStringView item : QStringView(query).split(u'&')) {
        const qsizetype eq = item.indexOf(u'=');
        if (eq < 0) {
            result.remove(QUrl::fromPercentEncoding(item.toUtf8()));
            continue;
        }
        result.insert(QUrl::fromPercentEncoding(item.left(eq).toUtf8()),
                      QUrl::fromPercentEncoding(item.mid(eq + 1).toUtf8()));
    }
    return result;
}

} // namespace tavrel::foundation
