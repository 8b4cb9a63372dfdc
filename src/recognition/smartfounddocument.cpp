#include "recognition/smartfounddocument.h"

#include "foundation/log.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace recognition {

namespace {

struct JsonFault
{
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

QString SmartFoundDocument::jsonString(bool pretty) const
{
    return asText(toData(pretty));
}

} // namespace recognition
