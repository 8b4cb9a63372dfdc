#include "export/exportpaths.h"

#include "storage/qzpromisedfilenames.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace tavrel::exports {

namespace {

// At most maxBytes of the text's UTF-8 from its start (or its end), never
// inside a character.
QString cutToBytes(const QString &text, qsizetype maxBytes, bool fromEnd)
{
    qsizetype bytes = 0;
    qsizetype kept = 0;
    const qsizetype n = text.size();
    while (kept < n) {
        const qsizetype at = fromEnd ? n - 1 - kept : kept;
        // A pair of surrogates is one character of four bytes.
        const bool pair = fromEnd ? at > 0 && text[at].isLowSurrogate() && text[at - 1].isHighSurrogate()
                                  : at + 1 < n && text[at].isHighSurrogate() && text[at + 1].isLowSurrogate();
        const char16_t c = text[at].unicode();
        const qsizetype size = pair ? 4 : c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
        if (bytes + size > maxBytes)
            break;
        bytes += size;
        kept += pair ? 2 : 1;
    }
    return fromEnd ? text.right(kept) : text.left(kept);
}

// A name too long for its folder keeps its beginning and its end: a
// template ends a name with what tells documents apart (an id, the number
// that makes it unique), and begins it with what sorts it.
QString shortened(const QString &segment, qsizetype maxBytes, bool last)
{
    const qsizetype dot = segment.lastIndexOf(QLatin1Char('.'));
    const QString extension = last && dot > 0 && segment.size() - dot <= 10 ? segment.mid(dot) : QString();
    const QString stem = segment.left(segment.size() - extension.size());
    static const QString cut = QStringLiteral("~");
    const qsizetype room = maxBytes - extension.toUtf8().size() - cut.toUtf8().size();
    if (room <= 0)
        return cutToBytes(segment, maxBytes, false);
    const QString tail = cutToBytes(stem, std::min<qsizetype>(room / 3, 40), true);
    const QString head = cutToBytes(stem, room - tail.toUtf8().size(), false);
    return head.trimmed() + cut + tail.trimmed() + extension;
}

} // namespace

QString cleanRelativePath(const QString &path, int maxSegment)
{
    // Backslashes separate folders on the systems a library syncs to.
    QString unified = path;
    unified.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString sanitized = tavrel::storage::qzSanitizeRelativeFilePath(unified);
    QStringList segments = sanitized.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < segments.size(); ++i) {
        // File systems count a name's length in bytes.
        if (segments[i].toUtf8().size() > maxSegment)
            segments[i] = shortened(segments[i], maxSegment, i == segments.size() - 1);
    }
    segments.removeIf([](const QString &s) { return s.isEmpty() || s == QLatin1String(".") || s == QLatin1String(".."); });
    return segments.join(QLatin1Char('/'));
}

std::optional<QString> pathInsideFolder(const QString &folder, const QString &relativePath)
{
    const QString cleaned = cleanRelativePath(relativePath);
    if (cleaned.isEmpty())
        return std::nullopt;
    const QString base = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QString joined = QDir::cleanPath(base + QLatin1Char('/') + cleaned);
    if (!joined.startsWith(base + QLatin1Char('/')))
        return std::nullopt;
    // A folder of the path that already exists may be a link to elsewhere.
    const QString realBase = QFileInfo(base).canonicalFilePath();
    QString probe = QFileInfo(joined).absolutePath();
    while (!QFileInfo::exists(probe) && probe.size() > base.size())
        probe = QFileInfo(probe).absolutePath();
    const QString realProbe = QFileInfo(probe).canonicalFilePath();
    if (!realBase.isEmpty() && realProbe != realBase && !realProbe.startsWith(realBase + QLatin1Char('/')))
        return std::nullopt;
    return joined;
}

} // namespace tavrel::exports
