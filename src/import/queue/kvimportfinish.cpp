/*
 * Ends a batch by turning what its session gathered into a desktop notification, an alert and a
 * save. Documents are not handed over directly: they are fetched again from the store by the
 * import date they share with the session. One of them supplies the notification's uid and
 * picture, the latter rendered from its stored PDF into the library's temporary folder.
 * Notification and alert are optional and independent of each other, while the save and the signal
 * end every run that finds the library open.
 */
#include "import/queue/importnotifier.h"
#include "import/importcontract.h"
#include "import/operation/importassets.h"
#include "import/queue/kvimport.h"

#include "library/librarysession.h"

#include "foundation/log.h"
#include "foundation/qzalert.h"
#include "foundation/qzstrings.h"
#include "model/records/documentschema.h"
#include "model/records/documentvalues.h"
#include "model/context/managedobjectcontext.h"
#include "model/predicates/predicate.h"
#include "model/records/sourceschema.h"
#include "pdf/smartpdfdocument.h"
#include "pdf/smartpdfpage.h"
#include "storage/qzlibraryassets.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QUuid>

namespace tavrel::import {

namespace {

// Gives nothing as soon as one step fails, from a document without an asset to an image that can't
// be written; the caller delivers its notification all the same.
std::optional<QString> thumbnailFile(const tavrel::library::LibrarySession &library, const tavrel::model::DocumentSchema &doc)
{
    if (doc.asset().isEmpty())
        return std::nullopt;
    const auto bytes = readStoredAsset(library, doc.asset());
    if (!bytes)
        return std::nullopt;
    const auto pdf = tavrel::pdf::SmartPDFDocument::fromData(*bytes);
    const auto page = pdf ? pdf->smartPage(0) : nullptr;
    if (!page)
        return std::nullopt;
    const QImage rendered = page->thumbnail72DPI(QSizeF(256, 256));
    if (rendered.isNull())
        return std::nullopt;
    // A new QImage holds uninitialised pixels and this format has no alpha, so the white fill must
    // come before the drawing.
    QImage onWhite(rendered.size(), QImage::Format_RGB32);
    onWhite.fill(Qt::white);
    // The painter is a temporary, so painting has ended by the end of this statement and the image
    // is free to be saved.
    QPainter(&onWhite).drawImage(0, 0, rendered);
    // The picture shows a page of the document, which may come from a sealed
    // library: it lies with the library's other plain copies, which go when
    // the library closes (and at the next start after a crash).
    const auto assets = library.libraryAssets();
    const auto folder = assets ? assets->getTmpFolder() : std::nullopt;
    if (!folder)
        return std::nullopt;
    const QString path = QDir(*folder).filePath(QStringLiteral("receipt_") + QUuid::createUuid().toString(QUuid::WithoutBraces) +
                                                QStringLiteral(".png"));
    if (!onWhite.save(path, "PNG")) {
        QZ_LOG_WARNING(QStringLiteral("Failed to create notification attachment: could not write the image"));
        return std::nullopt;
    }
    return path;
}

} // namespace

void KVImport::finishImportSession(const ImportSessionPtr &session)
{
    const auto library = this->openSession();
    if (!session || !library || library->isClosing() || library->isClosed() || !library->storeContext()) {
        // Listeners hear of the end even when the library is gone; only a null session, which has
        // no id to report, ends silently.
        if (session)
            emit batchFinished(session->id());
        return;
    }
    // Holds the context for the rest of the method, since the code below works through a raw
    // pointer.
    const std::shared_ptr<tavrel::model::ManagedObjectContext> held = library->storeContext();
    tavrel::model::ManagedObjectContext *moc = held.get();
    if (session->importCount() >= 1 && (session->sourceID || session->userNotify)) {
        const auto docs = moc->qzFetchRecords<tavrel::model::DocumentSchema>(
            tavrel::model::Predicate::format(QStringLiteral("importGroupDate == %@"), {session->date()}));
        if (!docs.isEmpty()) {
            // The fetch asks for no order, so in a batch of three the title counts 3 while uid and
            // picture come from whichever document is first.
            const tavrel::model::DocumentSchema &doc = *docs.first();
            using tavrel::foundation::qzLocalized;
            ImportNotification n;
            n.identifier = QStringLiteral("import-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
            if (session->importCount() == 1) {
                n.title = doc.title().isEmpty() ? qzLocalized(QStringLiteral("Receipt Imported")) : doc.title();
                n.subtitle = qzLocalized(QStringLiteral("%1: %2"))
                                 .arg(tavrel::model::dateString(doc), tavrel::model::grossWithCurrencyString(doc).value_or(QString()));
            } else {
                n.title = tavrel::foundation::qzLocalizedCount(QStringLiteral("%n receipts imported"), int(session->importCount()));
            }
            if (!doc.uid().isEmpty())
                n.userInfo.insert(QStringLiteral("uid"), doc.uid());
            if (session->sourceID)
                if (const auto *source = tavrel::model::SourceSchema::qzGetRecord(moc, *session->sourceID))
                    n.body = qzLocalized(QStringLiteral("From tracker: %1")).arg(source->title());
            n.imagePath = thumbnailFile(*library, doc);
            QString error;
            // A failed delivery is only logged, so the alert and the save still follow.
            if (!notifier()->deliver(n, &error))
                QZ_LOG_WARNING(QStringLiteral("Failed to deliver notification: ") + error);
        }
    }
    const QStringList errors = session->errorMessages();
    if (!session->sourceID && !errors.isEmpty()) {
        // The title counts all errors but the text lists at most ten: with 12 errors it says 12
        // and shows the first 10.
        tavrel::foundation::qzShowAlert(
            *library->alerts(), tavrel::foundation::qzLocalizedCount(QString(contract::failedEntriesKey), int(errors.size())),
            errors.mid(0, 10).join(QLatin1Char('\n')));
    }
    library->saveDocument();
    emit batchFinished(session->id());
}

} // namespace tavrel::import
