#pragma once

#include <QMimeType>
#include <QString>

namespace tavrel::foundation {

// The program's own pasteboard types, newest first in what the writer offers.
inline const QString qzPasteboardTypeV1 = QStringLiteral("com.quenfold.tavrel.pasteboard");
inline const QString qzPasteboardTypeV2 = QStringLiteral("com.quenfold.tavrel.pasteboard.2");
inline const QString qzPasteboardTypeV3 = QStringLiteral("com.quenfold.tavrel.pasteboard.3");
// The one own type that readers and sidebar drops accept.
inline const QString &documentPasteboardType = qzPasteboardTypeV3;

// Other applications' pasteboard data read on paste and drop.
inline const QString qzGrandTotalPasteboardType = QStringLiteral("com.mediaatelier.GrandTotal.interchangeRecords");
inline const QString qzMoneyMoneyPasteboardType = QStringLiteral("com.moneymoney-app.pasteboard");

// Content type identifiers of the program's files.
inline const QString qzLibraryPackageType = QStringLiteral("de.brannock.tavrel.library");
inline const QString qzLibraryPackageExtension = QStringLiteral("tavrelhub");
inline const QString qzOldLibraryPackageType = QStringLiteral("com.quenfold.tavrel.library");
inline const QString qzLibraryFolderType = QStringLiteral("de.brannock.tavrel.folder");
inline const QString qzImportPackageType = QStringLiteral("de.brannock.tavrel.import-package");
inline const QString qzImportJSONType = QStringLiteral("de.brannock.tavrel.import-json");
inline const QString qzOldImportType = QStringLiteral("com.quenfold.tavrel.import");

// The mail application's identifiers; this platform's type database knows
// neither, so each resolves through its fallbacks to a MIME type.
inline const QString qzMailEmlxIdentifier = QStringLiteral("com.apple.mail.emlx");
inline const QString qzMailEmailIdentifier = QStringLiteral("com.apple.mail.email");

// The type of a stored mail message: the identifier's own type, else the
// e-mail message type. Always valid.
QMimeType qzMailEmlxType();
// The mail application's e-mail type: the identifier's own type, else the
// type of "message/rfc822", else the e-mail message type. Always valid.
QMimeType qzMailEmailType();

} // namespace tavrel::foundation
