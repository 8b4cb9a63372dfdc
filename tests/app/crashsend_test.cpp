// Crash and error reports leave the computer only with the user's consent,
// only to the https address of the settings, and a report stays until the
// address has taken it. The address here is a server on this computer,
// with a certificate of an authority the test makes.
#include "app/crashreporter.h"
#include "app/crashreportsender.h"

#include "foundation/userdefaults.h"

#include "common/testsupport.h"
#include "support/reportinbox.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QSslConfiguration>

#include <algorithm>
#include <memory>

using namespace tavrel::app;

namespace {

// A file that cannot be opened reads as empty.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Looks for both suffixes, since uncaught exceptions and errors are reported under different
// kinds; other files in the folder are not counted.
QStringList reportsIn(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("*.crash"), QStringLiteral("*.error")}, QDir::Files, QDir::Name);
}

// Runs one sending to its end.
std::pair<QStringList, QStringList> sendAll(CrashReportSender &sender)
{
    // Connected before sendPending, because the signal may already come during that call. The
    // isEmpty check covers this case: wait() alone would then wait for a second signal until its
    // 30 seconds ran out.
    QSignalSpy finished(&sender, &CrashReportSender::finished);
    sender.sendPending();
    if (finished.isEmpty() && !finished.wait(30000)) {
        ADD_FAILURE() << "the sending did not finish";
        return {};
    }
    // The signal carries two lists: the reports sent and the reports kept.
    return {finished.first().at(0).toStringList(), finished.first().at(1).toStringList()};
}

// notAsked is not the same as refused: for it setConsent is never called, while refused calls it
// with false.
enum class Consent { notAsked, granted, refused };

struct SendRow
{
    const char *name;
    Consent consent;
    // Chooses the server as well as the scheme: "https" takes the TLS inbox, anything else the
    // plain one.
    const char *scheme; // of the address in the settings; null: no address
    bool trustsServer;  // the test's authority added to the requests
    bool taken;         // the https server has the reports and they are gone
    // Lets GoogleTest print the row's name instead of the raw bytes of the struct.
    friend void PrintTo(const SendRow &row, std::ostream *os) { *os << row.name; }
};

class CrashReportSending : public ::testing::TestWithParam<SendRow>
{
};

} // namespace

TEST_P(CrashReportSending, OnlyWithConsentAndAnHttpsAddress)
{
    const SendRow &row = GetParam();
    const QString dir = testsupport::freshDir(QStringLiteral("crashsend-") + QString::fromLatin1(row.name));
    const QString folder = dir + QStringLiteral("/reports");
    tavrel::foundation::QzUserDefaults defaults(dir + QStringLiteral("/d.json"));
    CrashReporter reporter(folder, defaults);
    // Consent is not set yet, and both reports are written all the same: it governs the sending,
    // not the writing.
    const QString crash = reporter.writeReport(QStringLiteral("uncaught exception"));
    const QString error = reporter.writeReport(QStringLiteral("error at import.cpp:12"), QStringLiteral("error"));
    ASSERT_FALSE(crash.isEmpty());
    ASSERT_FALSE(error.isEmpty());
    // Read now, because the files are gone once the server has taken them.
    const QList<QByteArray> written{contentOf(crash), contentOf(error)};

    // Both servers are there in each row, so a report that goes to the wrong one is seen too.
    ReportInbox https(true);
    ReportInbox plain(false);
    if (row.consent != Consent::notAsked)
        reporter.setConsent(row.consent == Consent::granted);
    if (row.scheme)
        defaults.setValue(QStringLiteral("CrashReportAddress"),
                          (QLatin1String(row.scheme) == QLatin1String("https") ? https : plain).address(row.scheme));
    CrashReportSender sender(reporter);
    // Without this the certificate of the test's authority is unknown to the requests, and the
    // connection fails before a report is handed over.
    if (row.trustsServer)
        sender.setSslConfiguration(https.trusting());

    const auto [sent, kept] = sendAll(sender);
    // Holds for each row, also where consent is given and the address names this very server.
    EXPECT_TRUE(plain.bodies().isEmpty());
    if (row.taken) {
        QList<QByteArray> received = https.bodies();
        // Sorted on both sides, since the order in which the reports arrive is not part of the
        // rule.
        std::sort(received.begin(), received.end());
        QList<QByteArray> expected = written;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(received, expected);
        EXPECT_EQ(sent.size(), 2);
        EXPECT_TRUE(kept.isEmpty());
        EXPECT_TRUE(reportsIn(folder).isEmpty());
    } else {
        EXPECT_TRUE(https.bodies().isEmpty());
        EXPECT_TRUE(sent.isEmpty());
        // Nothing was taken, so both the crash and the error report must still be on disk.
        EXPECT_EQ(reportsIn(folder).size(), 2);
    }
}

// Only the first row meets every condition; each other row changes one of them.
// "plain_http_address", for example, has consent and the trusted authority but names the plain
// server: nothing arrives and two reports stay.
INSTANTIATE_TEST_SUITE_P(
    Rows, CrashReportSending,
    ::testing::Values(SendRow{"consent_and_https", Consent::granted, "https", true, true},
                      SendRow{"not_asked", Consent::notAsked, "https", true, false},
                      SendRow{"refused", Consent::refused, "https", true, false},
                      SendRow{"plain_http_address", Consent::granted, "http", true, false},
                      SendRow{"no_address", Consent::granted, nullptr, true, false},
                      // The product trusts the system's authorities alone.
                      SendRow{"server_of_an_unknown_authority", Consent::granted, "https", false, false}),
    [](const auto &info) { return std::string(info.param.name); });

// A report the address did not take waits for the next start, which sends it.
TEST(CrashReportResending, AReportNotTakenIsSentAtTheNextStart)
{
    const QString dir = testsupport::freshDir(QStringLiteral("crashsend-again"));
    const QString folder = dir + QStringLiteral("/reports");
    tavrel::foundation::QzUserDefaults defaults(dir + QStringLiteral("/d.json"));
    ReportInbox https(true);
    // The inbox still records the body it refuses, so an attempt can be told from no attempt.
    https.answerWith(503);
    defaults.setValue(QStringLiteral("CrashReportAddress"), https.address("https"));
    QByteArray written;
    {
        // The first reporter and sender are gone at the end of the block, as at the end of a run;
        // folder and defaults carry over.
        CrashReporter reporter(folder, defaults);
        reporter.setConsent(true);
        const QString crash = reporter.writeReport(QStringLiteral("uncaught exception"));
        written = contentOf(crash);
        CrashReportSender sender(reporter);
        sender.setSslConfiguration(https.trusting());
        const auto [sent, kept] = sendAll(sender);
        EXPECT_TRUE(sent.isEmpty());
        EXPECT_EQ(kept, QStringList{crash});
        EXPECT_EQ(https.bodies(), QList<QByteArray>{written});
        EXPECT_EQ(reportsIn(folder).size(), 1);
    }
    https.answerWith(200);
    CrashReporter next(folder, defaults);
    // Consent is not given again here: it has to come from the defaults the first reporter used.
    CrashReportSender sender(next);
    sender.setSslConfiguration(https.trusting());
    const auto [sent, kept] = sendAll(sender);
    EXPECT_EQ(sent.size(), 1);
    EXPECT_TRUE(kept.isEmpty());
    // Holds the refused attempt and the accepted one, with the same bytes: the report was not
    // altered while it waited.
    EXPECT_EQ(https.bodies(), (QList<QByteArray>{written, written}));
    EXPECT_TRUE(reportsIn(folder).isEmpty());
}
