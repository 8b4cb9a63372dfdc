/*
 * Turns an import error's code into readable text: the fixed English sentence is chosen first,
 * then localised, and the detail is appended last. The text is built anew at each call, not when
 * the error is thrown.
 */
#include "import/operation/importerror.h"

#include "foundation/qzstrings.h"

namespace tavrel::import {

// The result is also the key given to qzLocalized, so rewording a sentence here needs the same
// change in the translations, or they no longer match.
QString importErrorEnglishText(ImportErrorCode code)
{
    // Without a default label, a compiler with switch warnings on can report an enumerator that
    // has no text.
    switch (code) {
    case ImportErrorCode::objectNotFound: return QStringLiteral("Did not find object to update.");
    case ImportErrorCode::noPrivateMOC: return QStringLiteral("Private MOC not found");
    case ImportErrorCode::documentCreationFailed: return QStringLiteral("Could not create document schema");
    case ImportErrorCode::unsupportedFileType: return QStringLiteral("Unsupported file type");
    case ImportErrorCode::emailWithoutData: return QStringLiteral("Email without data");
    case ImportErrorCode::emailProcessingFailed:
        return QStringLiteral("Email has not been handled due to internal error. Please contact support for help.");
    case ImportErrorCode::fileHasNoContent: return QStringLiteral("File has no content");
    case ImportErrorCode::htmlConversionFailed: return QStringLiteral("HTML to PDF conversion did fail");
    case ImportErrorCode::dataMissing: return QStringLiteral("Data missing");
    case ImportErrorCode::utiMissing: return QStringLiteral("UTI missing");
    case ImportErrorCode::operationCancelled: return QStringLiteral("Operation was cancelled");
    case ImportErrorCode::iCloudDownloadTimeout: return QStringLiteral("iCloud download timeout");
    case ImportErrorCode::assetStoreFailed: return QStringLiteral("The file could not be stored in the library");
    case ImportErrorCode::urlNotAllowed: return QStringLiteral("This address cannot be imported");
    case ImportErrorCode::eInvoiceConversionFailed: return QStringLiteral("The e-invoice could not be read");
    case ImportErrorCode::fileReadFailed: return QStringLiteral("The file could not be read");
    case ImportErrorCode::damagedPDF: return QStringLiteral("The PDF file is damaged and cannot be opened");
    case ImportErrorCode::notARegularFile: return QStringLiteral("Only regular files can be imported");
    case ImportErrorCode::fileTooLarge: return QStringLiteral("The file is larger than an import may be");
    case ImportErrorCode::redirectRefused: return QStringLiteral("The address forwarded to an address that cannot be imported");
    case ImportErrorCode::downloadTooLarge: return QStringLiteral("The download is larger than an import may be");
    case ImportErrorCode::downloadTimedOut: return QStringLiteral("The server did not answer in time");
    case ImportErrorCode::downloadFailed: return QStringLiteral("The download failed");
    case ImportErrorCode::pictureUnreadable: return QStringLiteral("The picture could not be read");
    case ImportErrorCode::libraryReadOnly: return QStringLiteral("The library cannot be written to");
    case ImportErrorCode::attachedFileTooLarge: return QStringLiteral("The file attached to the PDF is larger than an import may be");
    case ImportErrorCode::documentNotSaved: return QStringLiteral("The document could not be saved");
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer; the
    // caller gets an empty string, not an exception.
    return QString();
}

// what() returns one fixed text for every code, so a handler that reports the reason has to call
// this.
QString ImportError::description() const
{
    // The detail stays out of the key, which would otherwise differ for each file error and find
    // no translation.
    const QString text = tavrel::foundation::qzLocalized(importErrorEnglishText(m_code));
    // For fileReadFailed with the detail "Permission denied" the English result is "The file could
    // not be read (Permission denied)"; an empty detail leaves no empty brackets.
    return m_detail.isEmpty() ? text : text + QStringLiteral(" (") + m_detail + QLatin1Char(')');
}

} // namespace tavrel::import
