#pragma once

#include <QString>

#include <exception>

namespace tavrel::import {

// Why one import failed. The English text is also the localisation key and,
// with the document's title, the entry the batch reports.
enum class ImportErrorCode {
    objectNotFound,
    noPrivateMOC,
    documentCreationFailed,
    unsupportedFileType,
    emailWithoutData,
    emailProcessingFailed,
    fileHasNoContent,
    htmlConversionFailed,
    dataMissing,
    utiMissing,
    operationCancelled,
    iCloudDownloadTimeout,
    // Added: outcomes the import must not report as success.
    assetStoreFailed,
    urlNotAllowed,
    eInvoiceConversionFailed,
    fileReadFailed,
    damagedPDF,
    notARegularFile,
    fileTooLarge,
    redirectRefused,
    downloadTooLarge,
    downloadTimedOut,
    downloadFailed,
    pictureUnreadable,
    libraryReadOnly,
    attachedFileTooLarge,
    documentNotSaved,
};

QString importErrorEnglishText(ImportErrorCode code);

class ImportError : public std::exception
{
public:
    explicit ImportError(ImportErrorCode code, QString detail = QString()) : m_code(code), m_detail(std::move(detail)) {}
    ImportErrorCode code() const { return m_code; }
    // The localised text, with the detail (a file error) after it when given.
    QString description() const;
    const char *what() const noexcept override { return "import error"; }

private:
    ImportErrorCode m_code;
    QString m_detail;
};

} // namespace tavrel::import
