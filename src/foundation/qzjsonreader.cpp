#include "foundation/qzjson.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace tavrel::foundation {

namespace {

// Nesting beyond this is refused: text from outside must not be able to
// exhaust the stack.
constexpr int kMaxDepth = 512;

// -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)? exactly, as JSON has it.
bool isStrictNumber(const char *p, const char *end)
{
    auto digit = [&](const char *q) { return q < end && *q >= '0' && *q <= '9'; };
    if (p < end && *p == '-')
        ++p;
    if (!digit(p))
        return false;
    if (*p == '0')
        ++p;
    else
        while (digit(p))
            ++p;
    if (p < end && *p == '.') {
        ++p;
        if (!digit(p))
            return false;
        while (digit(p))
            ++p;
    }
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p < end && (*p == '+' || *p == '-'))
            ++p;
        if (!digit(p))
            return false;
        while (digit(p))
            ++p;
    }
    return p == end;
}

class Reader
{
public:
    Reader(QByteArrayView text, const QzJSONReadOptions &options)
        : m_p(text.data()), m_begin(text.data()), m_end(text.data() + text.size()), m_options(options)
    {
    }

    std::optional<QzJSONValue> parseDocument(QString *errorText)
    {
        skipSpace();
        std::optional<QzJSONValue> value = parseValue(0);
        if (value) {
            skipSpace();
            if (m_p != m_end)
                fail("unexpected text after the value");
        }
        if (!m_error.isEmpty()) {
            if (errorText)
                *errorText = QStringLiteral("%1 at offset %2").arg(m_error).arg(m_errorAt);
            return std::nullopt;
        }
        return value;
    }

private:
    // Keeps the first error; converts to any empty optional.
    std::nullopt_t fail(const char *what)
    {
        if (m_error.isEmpty()) {
            m_error = QString::fromLatin1(what);
            m_errorAt = m_p - m_begin;
        }
        return std::nullopt;
    }

    void skipSpace()
    {
        for (;;) {
            while (m_p < m_end && (*m_p == ' ' || *m_p == '\t' || *m_p == '\n' || *m_p == '\r'))
                ++m_p;
            if (!m_options.json5 || m_p + 1 >= m_end || *m_p != '/')
                return;
            if (m_p[1] == '/') {
                while (m_p < m_end && *m_p != '\n')
                    ++m_p;
            } else if (m_p[1] == '*') {
                const char *close = m_p + 2;
                while (close + 1 < m_end && !(close[0] == '*' && close[1] == '/'))
                    ++close;
                if (close + 1 >= m_end) {
                    fail("unterminated comment");
                    m_p = m_end;
                    return;
                }
                m_p = close + 2;
            } else {
                return;
            }
        }
    }

    bool consumeWord(const char *word)
    {
        const std::size_t n = std::strlen(word);
        if (std::size_t(m_end - m_p) >= n && std::memcmp(m_p, word, n) == 0) {
            m_p += n;
            return true;
        }
        return false;
    }

    std::optional<QzJSONValue> parseValue(int depth)
    {
        if (depth > kMaxDepth)
            return fail("nesting too deep");
        if (m_p >= m_end)
            return fail("unexpected end of text");
        const char c = *m_p;
        if (c == '{')
            return parseObject(depth);
        if (c == '[')
            return parseArray(depth);
        if (c == '"' || (m_options.json5 && c == '\'')) {
            auto s = parseString();
            if (!s)
                return std::nullopt;
            return QzJSONValue(std::move(*s));
        }
        if (consumeWord("true"))
            return QzJSONValue(true);
        if (consumeWord("false"))
            return QzJSONValue(false);
        if (consumeWord("null"))
            return QzJSONValue(QzJSONValue::Null{});
        if (c == '-' || (c >= '0' && c <= '9') || (m_options.json5 && (c == '+' || c == '.')))
            return parseNumber();
        return fail("unexpected character");
    }

    std::optional<QzJSONValue> parseObject(int depth)
    {
        ++m_p; // '{'
        QzJSONValue::Object object;
        skipSpace();
        if (m_p < m_end && *m_p == '}') {
            ++m_p;
            return QzJSONValue(std::move(object));
        }
        for (;;) {
            skipSpace();
            if (m_options.json5 && m_p < m_end && *m_p == '}') { // trailing comma
                ++m_p;
                return QzJSONValue(std::move(object));
            }
            std::optional<QString> key;
            if (m_p < m_end && (*m_p == '"' || (m_options.json5 && *m_p == '\'')))
                key = parseString();
            else if (m_options.json5)
                key = parseIdentifier();
            else
                return fail("expected a key");
            if (!key)
                return std::nullopt;
            skipSpace();
            if (m_p >= m_end || *m_p != ':')
                return fail("expected ':'");
            ++m_p;
            skipSpace();
            auto value = parseValue(depth + 1);
            if (!value)
                return std::nullopt;
            object.insert_or_assign(std::move(*key), std::move(*value));
            skipSpace();
            if (m_p < m_end && *m_p == ',') {
                ++m_p;
                continue;
            }
            if (m_p < m_end && *m_p == '}') {
                ++m_p;
                return QzJSONValue(std::move(object));
            }
            return fail("expected ',' or '}'");
        }
    }

    std::optional<QzJSONValue> parseArray(int depth)
    {
        ++m_p; // '['
        QzJSONValue::Array array;
        skipSpace();
        if (m_p < m_end && *m_p == ']') {
            ++m_p;
            return QzJSONValue(std::move(array));
        }
        for (;;) {
            skipSpace();
            if (m_options.json5 && m_p < m_end && *m_p == ']') {
                ++m_p;
                return QzJSONValue(std::move(array));
            }
            auto value = parseValue(depth + 1);
            if (!value)
                return std::nullopt;
            array.push_back(std::move(*value));
            skipSpace();
            if (m_p < m_end && *m_p == ',') {
                ++m_p;
                continue;
            }
            if (m_p < m_end && *m_p == ']') {
                ++m_p;
                return QzJSONValue(std::move(array));
            }
            return fail("expected ',' or ']'");
        }
    }

    std::optional<QString> parseIdentifier()
    {
        const char *start = m_p;
        while (m_p < m_end) {
            const unsigned char c = static_cast<unsigned char>(*m_p);
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$'
                || c >= 0x80)
                ++m_p;
            else
                break;
        }
        if (m_p == start || (*start >= '0' && *start <= '9'))
            return fail("expected a key");
        return QString::fromUtf8(start, m_p - start);
    }

    int hexValue(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    std::optional<QString> parseString()
    {
        const char quote = *m_p++;
        QString out;
        const char *run = m_p;
        auto flush = [&] {
            if (m_p > run)
                out.append(QString::fromUtf8(run, m_p - run));
        };
        while (m_p < m_end) {
            const char c = *m_p;
            if (c == quote) {
                flush();
                ++m_p;
                return out;
            }
            if (static_cast<unsigned char>(c) < 0x20)
                return fail("control character in string");
            if (c != '\\') {
                ++m_p;
                continue;
            }
            flush();
            ++m_p;
            if (m_p >= m_end)
                break;
            const char e = *m_p++;
            switch (e) {
            case '"': out.append(QLatin1Char('"')); break;
            case '\\': out.append(QLatin1Char('\\')); break;
            case '/': out.append(QLatin1Char('/')); break;
            case 'b': out.append(QChar(0x08)); break;
            case 'f': out.append(QChar(0x0C)); break;
            case 'n': out.append(QLatin1Char('\n')); break;
            case 'r': out.append(QLatin1Char('\r')); break;
            case 't': out.append(QLatin1Char('\t')); break;
            case 'u': {
                if (m_end - m_p < 4)
                    return fail("bad \\u escape");
                int code = 0;
                for (int i = 0; i < 4; ++i) {
                    const int h = hexValue(m_p[i]);
                    if (h < 0)
                        return fail("bad \\u escape");
                    code = code * 16 + h;
                }
                m_p += 4;
                out.append(QChar(char16_t(code)));
                break;
            }
            default:
                if (m_options.json5 && (e == '\'' || e == '\n')) {
                    if (e == '\'')
                        out.append(QLatin1Char('\''));
                    break;
                }
                return fail("bad escape");
            }
            run = m_p;
        }
        return fail("unterminated string");
    }

    std::optional<QzJSONValue> parseNumber()
    {
        const char *start = m_p;
        if (*m_p == '-' || *m_p == '+')
            ++m_p;
        bool integral = true;
        while (m_p < m_end && ((*m_p >= '0' && *m_p <= '9') || *m_p == '.' || *m_p == 'e' || *m_p == 'E'
                               || ((*m_p == '+' || *m_p == '-') && (m_p[-1] == 'e' || m_p[-1] == 'E')))) {
            if (*m_p == '.' || *m_p == 'e' || *m_p == 'E')
                integral = false;
            ++m_p;
        }
        const char *textStart = *start == '+' ? start + 1 : start;
        const std::size_t length = std::size_t(m_p - textStart);
        if (!m_options.json5 && !isStrictNumber(textStart, m_p))
            return fail("bad number");
        if (integral && length < 19) {
            std::int64_t v = 0;
            const auto r = std::from_chars(textStart, m_p, v);
            if (r.ec == std::errc() && r.ptr == m_p)
                return QzJSONValue(v);
            return fail("bad number");
        }
        // The exact value from the text decides: whole numbers that fit become
        // integers ("2.0", "1e3" included), the rest doubles or decimals.
        const auto exact = Decimal::fromString(QString::fromLatin1(textStart, qsizetype(length)));
        if (!exact)
            return fail("bad number");
        if (const auto whole = exact->toInt64(); whole && Decimal(*whole) == *exact)
            return QzJSONValue(*whole);
        if (m_options.decimals)
            return QzJSONValue(*exact);
        double d = 0;
        const auto r = std::from_chars(textStart, m_p, d);
        if (r.ec == std::errc::result_out_of_range)
            return fail("number out of range");
        if (r.ec != std::errc()) {
            // from_chars refuses "5." and ".5", which the lenient form allows.
            d = exact->toDouble();
        }
        return QzJSONValue(d);
    }

    const char *m_p;
    const char *m_begin;
    const char *m_end;
    const QzJSONReadOptions &m_options;
    QString m_error;
    qsizetype m_errorAt = 0;
};

} // namespace

std::optional<QzJSONValue> qzJSONParse(QByteArrayView utf8, const QzJSONReadOptions &options, QString *errorText)
{
    return Reader(utf8, options).parseDocument(errorText);
}

std::optional<QzJSONValue::Object> qzJSONObjectFromString(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    QzJSONReadOptions options;
    options.json5 = true;
    auto value = qzJSONParse(utf8, options);
    if (!value || value->kind() != QzJSONValue::Kind::object)
        return std::nullopt;
    return value->toObject();
}

} // namespace tavrel::foundation
