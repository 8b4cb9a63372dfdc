#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// An independent reading of written PDF bytes against the rules of PDF/A-2b
// that this system's output can break: parsed with MuPDF's own API, not with
// the writer's code. No Debian or npm package ships a PDF/A validator.
namespace pdftest {

// Every rule the bytes break, one line each; empty for a conforming file.
QStringList archivalFaults(const QByteArray &pdf);

// A document's information dictionary entry ("" when absent).
QString infoEntry(const QByteArray &pdf, const char *key);
// The metadata packet, empty when the catalog has none.
QByteArray metadataPacket(const QByteArray &pdf);

// The bytes written again by MuPDF with RC4 encryption and an empty user
// password (so they open without one).
QByteArray encryptedCopy(const QByteArray &pdf);

} // namespace pdftest

namespace pdftest {
// The bytes written again by MuPDF with one information entry set.
QByteArray withInfoEntry(const QByteArray &pdf, const char *key, const char *value);
} // namespace pdftest
