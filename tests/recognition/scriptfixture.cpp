/*
 * Writes stand-alone scripts in the compressed form the script loader reads and builds PDF-like
 * documents for the tests. `writeScript` compresses and leaves the file to `writeRaw`, which also
 * stores bytes as they are.
 */
#include "scriptfixture.h"

#include <QDir>
#include <QFile>

#include <zlib.h>

namespace tavrel::recognition::test {

QString writeRaw(const QString &dir, const QString &name, const QByteArray &bytes)
{
    QDir().mkpath(dir);
    QFile f(dir + QLatin1Char('/') + name + QStringLiteral(".bin"));
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
    return dir;
}

QString writeScript(const QString &dir, const QString &name, const QByteArray &source)
{
    z_stream zs{};
    // Adding 16 to the window bits of 15 makes zlib write a gzip header and trailer.
    deflateInit2(&zs, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // Room for the worst case, since the single `deflate` call below must finish in one go.
    QByteArray out(int(deflateBound(&zs, uLong(source.size()))) + 32, Qt::Uninitialized);
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(source.constData()));
    zs.avail_in = uInt(source.size());
    zs.next_out = reinterpret_cast<Bytef *>(out.data());
    zs.avail_out = uInt(out.size());
    deflate(&zs, Z_FINISH);
    // Cuts the buffer to the bytes actually written, read before the stream is ended.
    out.resize(qsizetype(zs.total_out));
    deflateEnd(&zs);
    return writeRaw(dir, name, out);
}

SmartFoundDocument pdfDocument(std::vector<SmartFoundPage> pages, const QString &text)
{
    SmartFoundDocument doc;
    doc.author = QString();
    doc.creator = QString();
    doc.source = QStringLiteral("pdf");
    doc.text = text;
    doc.pages = std::move(pages);
    return doc;
}

} // namespace tavrel::recognition::test
