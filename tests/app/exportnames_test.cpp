#include "app/appservices.h"

#include "model/records/documentschema.h"
#include "model/records/documentvalues.h"
#include "model/context/libraryassets.h"
#include "model/context/managedobjectcontext.h"
#include "sync/qzsyncmanager.h"

#include "support/libraryfixture.h"

#include <gtest/gtest.h>

using namespace librarytest;

// The export file name of a document starts with the day it shows, on the
// installation that set the day and on one that received the document: a
// day the other installation stores is read as that day, not as the UTC date
// of the instant that holds it. Runs in the zone the process has; ctest runs
// it again east and west of UTC.
TEST(ExportFileNames, CarryTheSameDayOnTheInstallationThatReceivedTheDocument)
{
    Device deviceA(QStringLiteral("exportA"));
    Device deviceB(QStringLiteral("exportB"));
    // The names the application renders, handed to each library it opens.
    deviceA.exportNames = deviceB.exportNames = tavrel::app::makeAppServices().exportNames;
    const QString root = makeLibraryFolder(QStringLiteral("exportnames-lib"));
    const QDate days[] = {QDate(2024, 1, 1),  QDate(2024, 2, 29), QDate(2024, 3, 31),
                          QDate(2024, 6, 15), QDate(2024, 10, 27), QDate(2024, 12, 31)};
    QStringList uids;
    QStringList sentNames;
    {
        OpenedLibrary a = openLibrary(deviceA, root);
        ASSERT_TRUE(a.library && a.library->isReady());
        tavrel::model::ManagedObjectContext *moc = a.library->moc().get();
        for (const QDate &day : days) {
            tavrel::model::DocumentSchema *doc = tavrel::model::qzNewDocument(moc);
            doc->setTitle(QStringLiteral("Rechnung"));
            // As a date picker gives it: the start of the local day.
            tavrel::model::setDayDate(*doc, day.startOfDay());
            uids << doc->uid();
        }
        moc->qzSaveAndHandleError();
        a.library->sync()->waitForWrites();
        for (const QString &uid : uids)
            sentNames << tavrel::model::qzPromisedFileName(*tavrel::model::DocumentSchema::qzGetRecord(moc, uid));
        a.library->close();
    }
    OpenedLibrary b = openLibrary(deviceB, root);
    ASSERT_TRUE(b.library && b.library->isReady());
    tavrel::model::ManagedObjectContext *moc = b.library->moc().get();
    ASSERT_TRUE(syncUntil(*b.library, [&] {
        for (const QString &uid : uids)
            if (!tavrel::model::DocumentSchema::qzGetRecord(moc, uid))
                return false;
        return true;
    }));
    for (qsizetype i = 0; i < uids.size(); ++i) {
        const QString day = days[i].toString(Qt::ISODate);
        const QString received = tavrel::model::qzPromisedFileName(*tavrel::model::DocumentSchema::qzGetRecord(moc, uids[i]));
        EXPECT_TRUE(sentNames[i].startsWith(day + QStringLiteral(" Rechnung"))) << sentNames[i].toStdString();
        EXPECT_TRUE(received.startsWith(day + QStringLiteral(" Rechnung"))) << received.toStdString();
    }
    b.library->close();
}
