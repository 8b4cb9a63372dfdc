#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace tavrel::foundation {
class QzAlertPresenter;
class QzURLOpener;
class QzUserDefaults;
}

namespace tavrel::model {
class DocumentSchema;
}

namespace tavrel::web {

// The figures of a German VAT pre-return (Umsatzsteuer-Voranmeldung).
struct VatPreReturn
{
    QString year;                     // "Veranlagungsjahr"
    QString period;                   // "Voranmeldungszeitraum": "1"–"12", "41"–"44" or empty
    QMap<QString, QString> lineCodes; // "Kennziffern"
};

// The pre-return of the dashboard's documents, every amount in the
// library's currency: a document of another currency counts with its
// converted amounts, and one without them (no exchange rate) is not added
// as it stands but refused, by name, so that no two currencies are summed.
struct VatComputation
{
    std::optional<VatPreReturn> preReturn; // nothing: no documents, no dates, or refusals
    QStringList refused;                   // documents without a converted amount
};
VatComputation computeVatPreReturn(const QList<const tavrel::model::DocumentSchema *> &documents);

// The hand-off data set as an XML property list.
QByteArray vatPreReturnPropertyList(const VatPreReturn &preReturn);

// The dashboard's tax command. The tax-filing application of the other
// platform does not exist here: the data set is written as a
// ".steuerimport" file into a private folder and offered to the program
// registered for that file, else the folder is shown so the user can hand
// it on. The disclaimer is asked once; a refusal, a document without
// converted amounts and a failed write each tell the user and write nothing
// further. Main thread.
class VatPreReturnHandoff
{
public:
    enum class Outcome { declined, nothingToDo, refusedDocuments, writeFailed, opened, revealed };

    struct Services
    {
        std::shared_ptr<tavrel::foundation::QzAlertPresenter> alerts;
        std::shared_ptr<const tavrel::foundation::QzURLOpener> urlOpener;
        tavrel::foundation::QzUserDefaults *defaults = nullptr;
        // Whether a program is registered for the file at that path; by
        // default asked of xdg-mime.
        std::function<bool(const QString &path)> hasHandler;
        // Where the file goes; by default a private temporary folder.
        QString folder;
    };

    explicit VatPreReturnHandoff(Services services);

    Outcome run(const QList<const tavrel::model::DocumentSchema *> &documents);
    // The file the last run wrote.
    const QString &writtenFile() const { return m_written; }

    static bool xdgHandlerExists(const QString &path);

private:
    bool acceptDisclaimer();

    Services m_services;
    QString m_written;
};

} // namespace tavrel::web
