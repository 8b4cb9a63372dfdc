#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tavrel::exports {

// One PDF to join: what to call it in a message and the reader of its bytes.
struct PdfSource
{
    QString name;
    std::function<std::optional<QByteArray>()> bytes;
};

// Writes the sources' pages, in order, as one PDF file. A source that
// cannot be read or is no PDF stops the join with *error naming it, and no
// file is left; so does shouldStop.
// With duplex an empty page follows every source of an odd page count, so
// that each starts on a front side.
bool joinPdfs(const QList<PdfSource> &sources, const QString &path, QString *error,
              const std::function<bool()> &shouldStop = {}, const std::function<void()> &sourceDone = {}, bool duplex = false);

} // namespace tavrel::exports
