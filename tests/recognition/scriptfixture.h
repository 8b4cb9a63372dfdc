#pragma once

#include <QByteArray>
#include <QString>

namespace recognition::test {

// Writes `source` gzip-compressed as <dir>/<name>.bin and returns dir.
QString writeScript(const QString &dir, const QString &name, const QByteArray &source);
QString writeRaw(const QString &dir, const QString &name, const QByteArray &bytes);

} // namespace recognition::test
