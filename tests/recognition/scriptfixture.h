#pragma once

#include "recognition/smartfounddocument.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace tavrel::recognition::test {

// Writes `source` gzip-compressed as <dir>/<name>.bin and returns dir.
QString writeScript(const QString &dir, const QString &name, const QByteArray &source);
QString writeRaw(const QString &dir, const QString &name, const QByteArray &bytes);

// A document of text-layer pages as the PDF layer gives it: no author or
// creator, source "pdf", the whole text.
SmartFoundDocument pdfDocument(std::vector<SmartFoundPage> pages, const QString &text);

} // namespace tavrel::recognition::test
