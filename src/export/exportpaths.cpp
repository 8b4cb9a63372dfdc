#include "export/exportpaths.h"

#include "storage/qzpromisedfilenames.h"

#include <QDir>
#include <QFileInfo>

namespace tavrel::exports {

QString cleanRelativePath(const QString &path, int maxSegment)
{
    // Backslashes separate folders on the systems a library syncs to.
    QString unified = path;
    unified.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString sanitized = tavrel::storage::qzSanitizeRelativeFilePath(unified);
    QStringList segments = sanitized.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < segments.size(); ++i) {
        QString &segment = segments[i];
        if (segment.size() <= maxSegment)
            continue;
        const bool last = i == segments.size() - 1;
        const qsizetype dot = segment.lastIndexOf(QLatin1Char('.'));
        const QString extension = last && dot > 0 && segment.size() - dot <= 10 ? segment.mid(dot) : QString();
        segment = segment.left(maxSegment - extension.size()).trimmed() + extension;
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
