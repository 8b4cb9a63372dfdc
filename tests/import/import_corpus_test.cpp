// Extraction through the whole import: the sample documents go through the
// queue into a library, and the values stored on their documents are held
// to the floors the recognition tests hold for the same files.
#include "support/importfixture.h"

#include "import/kvimportsession.h"

#include "model/context/managedobjectcontext.h"
#include "model/records/settingsrecords.h"
#include "model/records/settingsschema.h"
#include "support/heldmodifierkeys.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <map>

using namespace importtest;

TEST(ImportCorpus, StoredValuesHoldTheRecognitionAccuracy)
{
    // Without the sample files the test is skipped, not failed.
    TAVREL_SKIP_WITHOUT_FIXTURES(QStringLiteral("invoices/truth.json"));
    const QString root = makeImportLibrary(QStringLiteral("corpus-lib"), LibraryKind::plain);
    ImportInstallation installation(QStringLiteral("corpus"), root, LibraryKind::plain);
    ASSERT_TRUE(installation.opened.library && installation.library().isReady());
    QFile f(testsupport::fixturePath(QStringLiteral("invoices/truth.json")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QJsonArray truth = QJsonDocument::fromJson(f.readAll()).array();
    QList<QUrl> files;
    for (const QJsonValue &v : truth)
        files << QUrl::fromLocalFile(testsupport::fixturePath(QStringLiteral("invoices/") + v.toObject().value(QStringLiteral("file")).toString()));
    // One session collects the messages of the whole batch, so an error in any document shows up
    // in the check below.
    const auto session = std::make_shared<tavrel::import::KVImportSession>(noModifierKeys());
    ASSERT_TRUE(runBatch(installation.importer(), files, session, 900000));
    EXPECT_EQ(session->errorMessages(), QStringList());

    // format → field → right answers, and the number of documents.
    std::map<std::string, std::map<std::string, int>> right;
    std::map<std::string, int> total;
    for (const QJsonValue &v : truth) {
        const QJsonObject t = v.toObject();
        const QString file = t.value(QStringLiteral("file")).toString();
        const std::string format = t.value(QStringLiteral("scanned")).toBool() ? "scanned" : "text";
        const auto doc = documentTitled(installation.library(), file);
        ASSERT_TRUE(doc) << file.toStdString();
        ++total[format];
        // A null in the truth means that nothing may be stored. Otherwise the numbers may differ
        // by less than half a cent, so a stored "119" matches "119.00". The truth must hold its
        // amounts as JSON strings, because toString() on a JSON number gives an empty text, which
        // reads as 0.
        const auto amount = [&](const std::optional<QString> &got, const QJsonValue &want) {
            if (want.isNull())
                return !got;
            return got && std::abs(got->toDouble() - want.toString().toDouble()) < 0.005;
        };
        // Net is what the stored gross leaves after the stored tax.
        std::optional<QString> net;
        // A gross of 119 and a tax of 19 give "100.00". Without a tax the net equals the gross,
        // and without a gross there is no net to compare.
        if (doc->gross)
            net = QString::number(doc->gross->toDouble() - (doc->tax ? doc->tax->toDouble() : 0.0), 'f', 2);
        // A missing tax counts as 0 when there is a gross, but stays missing when there is none.
        // The two null cases differ: an unknown currency in the truth accepts whatever was stored,
        // while an unknown IBAN demands that none was.
        const std::map<std::string, bool> fields{
            {"gross", amount(doc->gross, t.value(QStringLiteral("gross")))},
            {"net", amount(net, t.value(QStringLiteral("net")))},
            // A tax of 0 is stored as none.
            {"tax", amount(doc->tax ? doc->tax : doc->gross ? std::optional<QString>(QStringLiteral("0")) : std::nullopt,
                           t.value(QStringLiteral("tax")))},
            {"currency", t.value(QStringLiteral("currency")).isNull() || doc->currency == t.value(QStringLiteral("currency")).toString()},
            {"date", doc->date == QDate::fromString(t.value(QStringLiteral("date")).toString(), Qt::ISODate)},
            {"iban", t.value(QStringLiteral("iban")).isNull() ? doc->iban.isEmpty()
                                                              : doc->iban == t.value(QStringLiteral("iban")).toString()},
        };
        for (const auto &[field, ok] : fields) {
            // Adds 1 or 0. The entry is created even for a miss, so a field that was never right
            // is still printed, with 0.
            right[format][field] += ok;
            if (!ok)
                std::printf("  miss %s %s\n", qPrintable(file), field.c_str());
        }
    }
    // Printed ahead of the checks, so the counts can be read when one of them fails.
    for (const auto &[format, fields] : right) {
        std::string line = format + " documents through the import, of " + std::to_string(total[format]) + ":";
        for (const auto &[field, n] : fields)
            line += " " + field + "=" + std::to_string(n);
        std::printf("%s\n", line.c_str());
    }
    // The floors are plain counts and mean something only for this number of documents; samples
    // added to the truth file need both adjusted.
    ASSERT_EQ(total["text"], 15);
    ASSERT_EQ(total["scanned"], 15);
    // The floors of the recognition tests for the same files.
    const std::map<std::string, std::map<std::string, int>> floors{
        {"text", {{"gross", 15}, {"currency", 15}, {"date", 15}, {"iban", 15}}},
        {"scanned", {{"gross", 15}, {"currency", 15}, {"date", 15}, {"iban", 15}}},
    };
    // With 15 documents and a floor of 15, a single miss gives 14 and fails. Net and tax have no
    // floor here and are just reported.
    for (const auto &[format, fields] : floors)
        for (const auto &[field, floor] : fields)
            EXPECT_GE(right[format][field], floor) << format << " " << field;
}

// Every e-invoice of the corpus through the queue into a sealed library
// whose default currency is none of theirs and which takes no found
// currency: each stored document holds what its invoice states.
TEST(ImportCorpus, StoredEInvoicesHoldWhatTheyState)
{
    TAVREL_SKIP_WITHOUT_FIXTURES(QStringLiteral("einvoice/truth.json"));
    const QString root = makeImportLibrary(QStringLiteral("einvoice-corpus-lib"), LibraryKind::sealed);
    ImportInstallation installation(QStringLiteral("einvoice-corpus"), root, LibraryKind::sealed);
    ASSERT_TRUE(installation.opened.library && installation.library().isReady());
    {
        // Saved before the batch starts, so the import runs with the switch off. The scope also
        // lets go of this context before then.
        const auto moc = installation.library().moc();
        tavrel::model::qzSettingsSingleton(moc.get())->setSFeatureCurrency(false);
        moc->qzSaveAndHandleError();
    }
    QList<QUrl> files;
    std::map<QString, QJsonObject> truthOf;
    // Each folder has its own truth file, and the names in it are relative to that folder. The
    // skip above looks at the first one; a missing second file fails the test.
    for (const QString &folder : {QStringLiteral("einvoice/"), QStringLiteral("einvoice/zugferd-1.0/")}) {
        QFile f(testsupport::fixturePath(folder + QStringLiteral("truth.json")));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        for (const QJsonValue &v : QJsonDocument::fromJson(f.readAll()).array()) {
            const QString file = v.toObject().value(QStringLiteral("file")).toString();
            files << QUrl::fromLocalFile(testsupport::fixturePath(folder + file));
            // The key is the last part of the path, since the documents are looked up by that
            // title below. File names must therefore differ across both folders: a repeated one
            // would replace the earlier entry and leave one document unchecked.
            truthOf[QUrl(file).fileName()] = v.toObject();
        }
    }
    const auto session = std::make_shared<tavrel::import::KVImportSession>(noModifierKeys());
    ASSERT_TRUE(runBatch(installation.importer(), files, session, 900000));
    EXPECT_EQ(session->errorMessages(), QStringList());

    // A missing amount is right only when the truth reads as 0, which a null does as well. A
    // stored amount has the same half cent of tolerance as in the test above.
    const auto amount = [](const std::optional<QString> &got, const QJsonValue &want) {
        // A zero tax is stored as none.
        return got ? std::abs(got->toDouble() - want.toString().toDouble()) < 0.005 : want.toString().toDouble() == 0;
    };
    std::map<std::string, int> right;
    for (const auto &[file, t] : truthOf) {
        const auto doc = documentTitled(installation.library(), file);
        // ASSERT, as the fields below are read through this pointer; the file name tells which
        // document is missing.
        ASSERT_TRUE(doc) << file.toStdString();
        const std::map<std::string, bool> fields{
            {"gross", amount(doc->gross, t.value(QStringLiteral("grand_total")))},
            {"tax", amount(doc->tax, t.value(QStringLiteral("tax_total")))},
            {"date", doc->date == QDate::fromString(t.value(QStringLiteral("issue_date")).toString(), Qt::ISODate)},
            {"currency", doc->currency == t.value(QStringLiteral("currency")).toString()},
            {"iban", doc->iban == t.value(QStringLiteral("iban")).toString()},
        };
        for (const auto &[field, ok] : fields) {
            right[field] += ok;
            // There are no floors here: each miss fails the test. EXPECT lets the loops go on, so
            // one run lists all the wrong fields.
            EXPECT_TRUE(ok) << file.toStdString() << " " << field;
        }
    }
    // The total is the number of distinct file names, so a field that is right throughout shows
    // the same number.
    std::string line = "e-invoices through the import, of " + std::to_string(truthOf.size()) + ":";
    for (const auto &[field, n] : right)
        line += " " + field + "=" + std::to_string(n);
    std::printf("%s\n", line.c_str());
}
