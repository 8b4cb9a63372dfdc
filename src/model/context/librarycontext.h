#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace tavrel::model {

class DocumentSchema;
class ExchangeRateUpdater;
class LibraryAssets;
class ManagedObjectContext;

// Reads the text of a PDF's pages. The PDF layer lies above the model: the
// application builds the reader once and hands it to every library it opens.
class PdfTextReader
{
public:
    virtual ~PdfTextReader() = default;
    virtual QString text(const QByteArray &pdf) const = 0;
};

// Renders a document with the export file-name template: a stem, maybe with
// folders, or nothing when the template gives none. The application builds
// it once and hands it to every library it opens.
class ExportNameRenderer
{
public:
    virtual ~ExportNameRenderer() = default;
    virtual std::optional<QString> render(const DocumentSchema &doc) const = 0;
};

// The open library as the record model sees it. The library document
// implements it and hands itself to the workspace of its records while it is
// open; a record finds it through its own context, never through a
// process-wide current library (two libraries may be open side by side).
class LibraryContext
{
public:
    virtual ~LibraryContext() = default;

    // The port of the library's running local web server; nothing while no
    // server runs (not started yet, or starting failed).
    virtual std::optional<int> webServerPort() const = 0;
    // The start of the addresses under which that server hands out the
    // documents' files ("/asset/<uid>" follows); nothing while none runs.
    virtual std::optional<QString> webServerAddress() const = 0;
    // The library's stored files; null when it has no storage.
    virtual LibraryAssets *assets() = 0;
    // The shared setting that makes the payment date a document's
    // significant date; nothing while the settings record is not at hand.
    virtual std::optional<bool> paymentDateSignificant() const = 0;
    // The text of a PDF stored in the library (a document's content when
    // nothing else gave it one); empty when the library reads no PDFs.
    virtual QString pdfText(const QByteArray &pdf) const = 0;
    // The document rendered with the library's export file-name template;
    // nothing when the library renders no names.
    virtual std::optional<QString> exportFileStem(const DocumentSchema &doc) const = 0;
    // The refresher of its foreign-currency documents' exchange rates; none
    // when no exchange-rate service serves the library.
    virtual std::shared_ptr<ExchangeRateUpdater> exchangeRateUpdater() const = 0;

    // The library whose records the context holds, or null (logged as
    // "#lib nil currentLibrary") for a store of no open library.
    static std::shared_ptr<LibraryContext> of(const ManagedObjectContext *context);
};

} // namespace tavrel::model
