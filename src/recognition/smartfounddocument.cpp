#include "recognition/smartfounddocument.h"

#include "foundation/log.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace tavrel::recognition {

namespace {

struct JsonFault : std::runtime_error
{
    explicit JsonFault(const QString &text) : std::runtime_error(text.toStdString()), description(text) {}
    QString description;
};

// ---- writing ----

class Writer
{
public:
    void number(QJsonObject &o, const char *key, const std::optional<double> &v)
    {
        if (!v)
            return;
        if (!std::isfinite(*v))
            throw JsonFault{QStringLiteral("invalidValue: non-finite number under \"%1\"").arg(QLatin1String(key))};
        o.insert(QLatin1String(key), *v);
    }
    static void text(QJsonObject &o, const char *key, const std::optional<QString> &v)
    {
        if (v)
            o.insert(QLatin1String(key), *v);
    }
    static void flag(QJsonObject &o, const char *key, const std::optional<bool> &v)
    {
        if (v)
            o.insert(QLatin1String(key), *v);
    }

    QJsonObject box(const SmartFoundBox &b)
    {
        QJsonObject o;
        number(o, "x", b.x);
        number(o, "y", b.y);
        number(o, "w", b.w);
        number(o, "h", b.h);
        return o;
    }
    QJsonObject size(const SmartFoundSize &s)
    {
        QJsonObject o;
        number(o, "h", s.h);
        number(o, "w", s.w);
        return o;
    }
    QJsonObject font(const SmartFoundFont &f)
    {
        QJsonObject o;
        text(o, "name", f.name);
        number(o, "size", f.size);
        flag(o, "bold", f.bold);
        flag(o, "caps", f.caps);
        flag(o, "italic", f.italic);
        flag(o, "mono", f.mono);
        flag(o, "serif", f.serif);
        flag(o, "underline", f.underline);
        return o;
    }
    QJsonObject item(const SmartFoundItem &i)
    {
        QJsonObject o;
        if (i.box)
            o.insert(QLatin1String("box"), box(*i.box));
        if (i.font)
            o.insert(QLatin1String("font"), font(*i.font));
        text(o, "text", i.text);
        number(o, "bl", i.bl);
        number(o, "cf", i.cf);
        return o;
    }
    QJsonObject page(const SmartFoundPage &p)
    {
        QJsonObject o;
        if (p.size)
            o.insert(QLatin1String("size"), size(*p.size));
        if (p.items) {
            QJsonArray a;
            for (const auto &i : *p.items)
                a.append(item(i));
            o.insert(QLatin1String("items"), a);
        }
        if (p.fonts) {
            QJsonArray a;
            for (const auto &f : *p.fonts)
                a.append(font(f));
            o.insert(QLatin1String("fonts"), a);
        }
        number(o, "dpi", p.dpi);
        return o;
    }
    QJsonObject document(const SmartFoundDocument &d)
    {
        QJsonObject o;
        text(o, "author", d.author);
        text(o, "creator", d.creator);
        text(o, "source", d.source);
        text(o, "text", d.text);
        if (d.pages) {
            QJsonArray a;
            for (const auto &p : *d.pages)
                a.append(page(p));
            o.insert(QLatin1String("pages"), a);
        }
        return o;
    }
};

// Writes the same members in the same order as Writer, but as text at once:
// building the object tree and converting UTF-8 back to UTF-16 cost more
// than the script takes to read a two-page document.
class TextWriter
{
public:
    explicit TextWriter(qsizetype reserve) { out.reserve(reserve); }
    QString out;

    void document(const SmartFoundDocument &d)
    {
        Object o(*this);
        o.text("author", d.author);
        o.text("creator", d.creator);
        o.text("source", d.source);
        o.text("text", d.text);
        members(o, "pages", d.pages, &TextWriter::page);
    }

private:
    struct Object
    {
        explicit Object(TextWriter &w) : w(w) { w.out += QLatin1Char('{'); }
        ~Object() { w.out += QLatin1Char('}'); }
        Object(const Object &) = delete;
        Object &operator=(const Object &) = delete;
        void key(const char *name)
        {
            if (!first)
                w.out += QLatin1Char(',');
            first = false;
            w.out += QLatin1Char('"');
            w.out += QLatin1String(name);
            w.out += QLatin1String("\":");
        }
        void number(const char *name, const std::optional<double> &v)
        {
            if (!v)
                return;
            if (!std::isfinite(*v))
                throw JsonFault{QStringLiteral("invalidValue: non-finite number under \"%1\"").arg(QLatin1String(name))};
            key(name);
            w.number(*v);
        }
        void text(const char *name, const std::optional<QString> &v)
        {
            if (!v)
                return;
            key(name);
            w.string(*v);
        }
        void flag(const char *name, const std::optional<bool> &v)
        {
            if (!v)
                return;
            key(name);
            w.out += *v ? QLatin1String("true") : QLatin1String("false");
        }
        TextWriter &w;
        bool first = true;
    };

    template<typename T>
    void array(const std::vector<T> &values, void (TextWriter::*write)(const T &))
    {
        out += QLatin1Char('[');
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (i)
                out += QLatin1Char(',');
            (this->*write)(values[i]);
        }
        out += QLatin1Char(']');
    }

    template<typename T>
    void member(Object &o, const char *name, const std::optional<T> &value, void (TextWriter::*write)(const T &))
    {
        if (!value)
            return;
        o.key(name);
        (this->*write)(*value);
    }
    template<typename T>
    void members(Object &o, const char *name, const std::optional<std::vector<T>> &values, void (TextWriter::*write)(const T &))
    {
        if (!values)
            return;
        o.key(name);
        array(*values, write);
    }

    void number(double v)
    {
        char buffer[32];
        const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
        out += QLatin1String(buffer, qsizetype(r.ptr - buffer));
    }

    void string(const QString &s)
    {
        static const char hex[] = "0123456789abcdef";
        out += QLatin1Char('"');
        const QChar *c = s.constData();
        const QChar *end = c + s.size();
        while (c != end) {
            const QChar *run = c;
            // Plain characters go over in one piece.
            while (c != end && c->unicode() >= 0x20 && *c != QLatin1Char('"') && *c != QLatin1Char('\\') && !c->isSurrogate())
                ++c;
            out.append(run, c - run);
            if (c == end)
                break;
            const char16_t u = c->unicode();
            if (c->isHighSurrogate() && c + 1 != end && c[1].isLowSurrogate()) {
                out.append(c, 2);
                c += 2;
                continue;
            }
            ++c;
            switch (u) {
            case u'"': out += QLatin1String("\\\""); break;
            case u'\\': out += QLatin1String("\\\\"); break;
            case u'\n': out += QLatin1String("\\n"); break;
            case u'\r': out += QLatin1String("\\r"); break;
            case u'\t': out += QLatin1String("\\t"); break;
            case u'\b': out += QLatin1String("\\b"); break;
            case u'\f': out += QLatin1String("\\f"); break;
            default: {
                // Other controls, and a surrogate without its partner, which
                // the script then holds as the same single code unit.
                const char escape[] = {'\\', 'u', hex[(u >> 12) & 0xf], hex[(u >> 8) & 0xf], hex[(u >> 4) & 0xf], hex[u & 0xf]};
                out += QLatin1String(escape, 6);
            }
            }
        }
        out += QLatin1Char('"');
    }

    void box(const SmartFoundBox &b)
    {
        Object o(*this);
        o.number("x", b.x);
        o.number("y", b.y);
        o.number("w", b.w);
        o.number("h", b.h);
    }
    void size(const SmartFoundSize &s)
    {
        Object o(*this);
        o.number("h", s.h);
        o.number("w", s.w);
    }
    void font(const SmartFoundFont &f)
    {
        Object o(*this);
        o.text("name", f.name);
        o.number("size", f.size);
        o.flag("bold", f.bold);
        o.flag("caps", f.caps);
        o.flag("italic", f.italic);
        o.flag("mono", f.mono);
        o.flag("serif", f.serif);
        o.flag("underline", f.underline);
    }
    void item(const SmartFoundItem &i)
    {
        Object o(*this);
        member(o, "box", i.box, &TextWriter::box);
        member(o, "font", i.font, &TextWriter::font);
        o.text("text", i.text);
        o.number("bl", i.bl);
        o.number("cf", i.cf);
    }
    void page(const SmartFoundPage &p)
    {
        Object o(*this);
        member(o, "size", p.size, &TextWriter::size);
        members(o, "items", p.items, &TextWriter::item);
        members(o, "fonts", p.fonts, &TextWriter::font);
        o.number("dpi", p.dpi);
    }
};

QByteArray serialise(const QJsonObject &o, bool pretty)
{
    QByteArray bytes = QJsonDocument(o).toJson(pretty ? QJsonDocument::Indented : QJsonDocument::Compact);
    if (pretty) {
        if (bytes.endsWith('\n'))
            bytes.chop(1);
        return bytes;
    }
    // Outside strings compact JSON holds no slash, so every slash is inside a
    // text; the compact form escapes them like the platform writer readers
    // were written against.
    bytes.replace("/", "\\/");
    return bytes;
}

// ---- reading ----

class Reader
{
public:
    static QJsonObject object(const QJsonValue &v, const QString &path)
    {
        if (!v.isObject())
            throw JsonFault{QStringLiteral("typeMismatch: expected an object at %1").arg(path)};
        return v.toObject();
    }
    static bool missing(const QJsonObject &o, const char *key)
    {
        const QJsonValue v = o.value(QLatin1String(key));
        return v.isUndefined() || v.isNull();
    }
    static std::optional<double> number(const QJsonObject &o, const char *key, const QString &path)
    {
        if (missing(o, key))
            return std::nullopt;
        const QJsonValue v = o.value(QLatin1String(key));
        if (!v.isDouble())
            throw JsonFault{QStringLiteral("typeMismatch: expected a number at %1.%2").arg(path, QLatin1String(key))};
        return v.toDouble();
    }
    static std::optional<QString> text(const QJsonObject &o, const char *key, const QString &path)
    {
        if (missing(o, key))
            return std::nullopt;
        const QJsonValue v = o.value(QLatin1String(key));
        if (!v.isString())
            throw JsonFault{QStringLiteral("typeMismatch: expected a string at %1.%2").arg(path, QLatin1String(key))};
        return v.toString();
    }
    static std::optional<bool> flag(const QJsonObject &o, const char *key, const QString &path)
    {
        if (missing(o, key))
            return std::nullopt;
        const QJsonValue v = o.value(QLatin1String(key));
        if (!v.isBool())
            throw JsonFault{QStringLiteral("typeMismatch: expected a flag at %1.%2").arg(path, QLatin1String(key))};
        return v.toBool();
    }
    template<typename T, typename F>
    static std::optional<std::vector<T>> list(const QJsonObject &o, const char *key, const QString &path, F element)
    {
        if (missing(o, key))
            return std::nullopt;
        const QJsonValue v = o.value(QLatin1String(key));
        if (!v.isArray())
            throw JsonFault{QStringLiteral("typeMismatch: expected an array at %1.%2").arg(path, QLatin1String(key))};
        std::vector<T> out;
        const QJsonArray a = v.toArray();
        out.reserve(std::size_t(a.size()));
        for (qsizetype i = 0; i < a.size(); ++i)
            out.push_back(element(a.at(i), QStringLiteral("%1.%2[%3]").arg(path, QLatin1String(key)).arg(i)));
        return out;
    }

    static SmartFoundBox box(const QJsonValue &v, const QString &path)
    {
        const QJsonObject o = object(v, path);
        SmartFoundBox b;
        b.x = number(o, "x", path);
        b.y = number(o, "y", path);
        b.w = number(o, "w", path);
        b.h = number(o, "h", path);
        return b;
    }
    static SmartFoundSize size(const QJsonValue &v, const QString &path)
    {
        const QJsonObject o = object(v, path);
        SmartFoundSize s;
        s.h = number(o, "h", path);
        s.w = number(o, "w", path);
        return s;
    }
    static SmartFoundFont font(const QJsonValue &v, const QString &path)
    {
        const QJsonObject o = object(v, path);
        SmartFoundFont f;
        f.name = text(o, "name", path);
        f.size = number(o, "size", path);
        f.bold = flag(o, "bold", path);
        f.caps = flag(o, "caps", path);
        f.italic = flag(o, "italic", path);
        f.mono = flag(o, "mono", path);
        f.serif = flag(o, "serif", path);
        f.underline = flag(o, "underline", path);
        return f;
    }
    template<typename T, typename F>
    static std::optional<T> record(const QJsonObject &o, const char *key, const QString &path, F read)
    {
        if (missing(o, key))
            return std::nullopt;
        return read(o.value(QLatin1String(key)), path + QLatin1Char('.') + QLatin1String(key));
    }
    static SmartFoundItem item(const QJsonValue &v, const QString &path)
    {
        const QJsonObject o = object(v, path);
        SmartFoundItem i;
        i.box = record<SmartFoundBox>(o, "box", path, &Reader::box);
        i.font = record<SmartFoundFont>(o, "font", path, &Reader::font);
        i.text = text(o, "text", path);
        i.bl = number(o, "bl", path);
        i.cf = number(o, "cf", path);
        return i;
    }
    static SmartFoundPage page(const QJsonValue &v, const QString &path)
    {
        const QJsonObject o = object(v, path);
        SmartFoundPage p;
        p.size = record<SmartFoundSize>(o, "size", path, &Reader::size);
        p.items = list<SmartFoundItem>(o, "items", path, &Reader::item);
        p.fonts = list<SmartFoundFont>(o, "fonts", path, &Reader::font);
        p.dpi = number(o, "dpi", path);
        return p;
    }
    static SmartFoundDocument document(const QJsonValue &v, const QString &path)
    {
        const QJsonObject o = object(v, path);
        SmartFoundDocument d;
        d.author = text(o, "author", path);
        d.creator = text(o, "creator", path);
        d.source = text(o, "source", path);
        d.text = text(o, "text", path);
        d.pages = list<SmartFoundPage>(o, "pages", path, &Reader::page);
        return d;
    }
};

template<typename T, typename F>
std::optional<T> readTop(const QByteArray &json, F read)
{
    try {
        if (json.isEmpty())
            throw JsonFault{QStringLiteral("dataCorrupted: the input is empty")};
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
        if (error.error != QJsonParseError::NoError)
            throw JsonFault{QStringLiteral("dataCorrupted: %1 at offset %2").arg(error.errorString()).arg(error.offset)};
        if (!doc.isObject())
            throw JsonFault{QStringLiteral("typeMismatch: the top-level value is not an object")};
        return read(QJsonValue(doc.object()), QStringLiteral("$"));
    } catch (const JsonFault &fault) {
        QZ_LOG_WARNING(QStringLiteral("Thrown error: ") + fault.description);
        return std::nullopt;
    }
}

template<typename F>
std::optional<QByteArray> writeTop(bool pretty, F build)
{
    try {
        return serialise(build(), pretty);
    } catch (const JsonFault &fault) {
        QZ_LOG_WARNING(QStringLiteral("Thrown error: ") + fault.description);
        return std::nullopt;
    }
}

QString asText(const std::optional<QByteArray> &bytes)
{
    if (!bytes)
        return QStringLiteral("{}");
    // Our own writer only emits UTF-8; an invalid sequence would mean a bug,
    // and then the safe answer is the empty object.
    const QString s = QString::fromUtf8(*bytes);
    if (s.toUtf8() != *bytes)
        return QStringLiteral("{}");
    return s;
}

} // namespace

std::optional<QRectF> SmartFoundBox::rectValue() const
{
    if (!x || !y || !w || !h)
        return std::nullopt;
    return QRectF(*x, *y, *w, *h);
}

std::optional<QSizeF> SmartFoundSize::sizeValue() const
{
    if (!w || !h)
        return std::nullopt;
    return QSizeF(*w, *h);
}

std::optional<SmartFoundPage> SmartFoundPage::fromJsonData(const QByteArray &json)
{
    return readTop<SmartFoundPage>(json, &Reader::page);
}

std::optional<QByteArray> SmartFoundPage::toData(bool pretty) const
{
    return writeTop(pretty, [this] { return Writer().page(*this); });
}

QString SmartFoundPage::jsonString(bool pretty) const
{
    return asText(toData(pretty));
}

std::optional<SmartFoundDocument> SmartFoundDocument::fromJsonData(const QByteArray &json)
{
    return readTop<SmartFoundDocument>(json, &Reader::document);
}

std::optional<QByteArray> SmartFoundDocument::toData(bool pretty) const
{
    return writeTop(pretty, [this] { return Writer().document(*this); });
}

std::optional<QString> SmartFoundDocument::toScriptText() const
{
    try {
        // About a hundred characters a word is what a word box takes.
        qsizetype words = 0;
        if (pages)
            for (const auto &p : *pages)
                words += p.items ? qsizetype(p.items->size()) : 0;
        TextWriter w(256 + words * 100 + (text ? text->size() : 0));
        w.document(*this);
        return std::move(w.out);
    } catch (const JsonFault &fault) {
        QZ_LOG_WARNING(QStringLiteral("Thrown error: ") + fault.description);
        return std::nullopt;
    }
}

QString SmartFoundDocument::jsonString(bool pretty) const
{
    return asText(toData(pretty));
}

} // namespace tavrel::recognition
