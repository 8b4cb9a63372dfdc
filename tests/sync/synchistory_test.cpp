// An entry's lines across installations, read back from the transaction
// files of a library folder the way the engine stores them.
#include "sync/synchistory.h"
#include "sync/syncfilestore.h"
#include "sync/synctransaction.h"

#include "common/logcapture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

using tavrel::sync::FolderFileStore;
using tavrel::sync::SyncHistoryTransaction;

// Builds one change line of a transaction. The fields go in first, so `_id`, `_type` and `_v`
// replace fields of the same name. Without a version, `_v` is left out altogether.
QJsonObject line(const QString &uid, std::optional<int> version, const QJsonObject &fields = {})
{
    QJsonObject change = fields;
    change.insert(QStringLiteral("_id"), uid);
    change.insert(QStringLiteral("_type"), QStringLiteral("DocumentSchema"));
    if (version)
        change.insert(QStringLiteral("_v"), *version);
    return change;
}

class ChainFolder
{
public:
    ChainFolder() : files(dir.path()) {}
    // Stores one transaction file under the client's folder. An empty `device` becomes no value at
    // all, so the header then names no device and the reader has to find it elsewhere.
    void write(const QString &client, std::int64_t index, const std::vector<QJsonObject> &lines, std::int64_t time,
               const QString &device = QString())
    {
        files.writeSealed(tavrel::sync::transactionPath(client, index, files.fileExtension()),
                          tavrel::sync::buildTransactionData(lines, time, std::nullopt,
                                                             device.isEmpty() ? std::nullopt : std::optional<QString>(device)));
    }
    QString path(const QString &client, std::int64_t index)
    {
        return files.filePath(tavrel::sync::transactionPath(client, index, files.fileExtension()));
    }

    // `dir` must stay declared before `files`: it is built first, so its path exists when `files`
    // takes it, and it is removed last.
    QTemporaryDir dir;
    FolderFileStore files;
};

// Flattens each line to client.index@time:title/device, with "-" where no device is known, so one
// list comparison covers the order and these fields together.
QStringList summary(const std::vector<SyncHistoryTransaction> &lines)
{
    QStringList out;
    for (const auto &l : lines)
        out << l.cid + QLatin1Char('.') + QString::number(l.idx) + QLatin1Char('@') + QString::number(l.ts) + QLatin1Char(':') +
                   l.change.value(QStringLiteral("title")).toString() + QLatin1Char('/') + l.did.value_or(QStringLiteral("-"));
    return out;
}

TEST(SyncHistory, LinesOfTheEntryFromEveryInstallation)
{
    ChainFolder folder;
    const QString doc = QStringLiteral("DOC1");
    folder.write(QStringLiteral("clientA"), 0,
                 {line(doc, 1, {{QStringLiteral("title"), QStringLiteral("first")}, {QStringLiteral("contact"), QStringLiteral("C1")}}),
                  line(QStringLiteral("OTHER"), 1, {{QStringLiteral("category"), QStringLiteral("K1")}})},
                 100, QStringLiteral("deviceA-from-header"));
    // This file holds no line of DOC1, so clientA.1 must be absent from the result while clientA.2
    // still follows.
    folder.write(QStringLiteral("clientA"), 1, {line(QStringLiteral("OTHER"), 2)}, 110);
    // Two lines for DOC1 in one file, one of them without a version. Only "second", which has
    // version 2, is expected back.
    folder.write(QStringLiteral("clientA"), 2,
                 {line(doc, 2, {{QStringLiteral("title"), QStringLiteral("second")},
                                {QStringLiteral("tags"), QJsonObject{{QStringLiteral("T1"), true}}}}),
                  line(doc, std::nullopt, {{QStringLiteral("title"), QStringLiteral("no version")}})},
                 120);
    folder.write(QStringLiteral("clientB"), 0, {line(doc, 3, {{QStringLiteral("title"), QStringLiteral("from B")}})}, 130);

    tavrel::sync::SyncHistoryNames names;
    // The map supplies the device for clientB, whose file names none. clientA.0 takes its device
    // from the header, and clientA.2 has neither source and ends up as "-".
    const auto lines = tavrel::sync::loadEntryLines(folder.files, doc, {{QStringLiteral("clientB"), QStringLiteral("deviceB")}},
                                                   {}, &names);
    EXPECT_EQ(summary(lines), (QStringList{"clientA.0@100:first/deviceA-from-header", "clientA.2@120:second/-",
                                           "clientB.0@130:from B/deviceB"}));
    EXPECT_EQ(names.contacts, QSet<QString>{QStringLiteral("C1")});
    EXPECT_EQ(names.categories, QSet<QString>{QStringLiteral("K1")}) << "names of other entries' lines of the files read";
    // Tags are stored as an object, and the name collected is its key, T1.
    EXPECT_EQ(names.tags, QSet<QString>{QStringLiteral("T1")});
}

// One way to damage the middle file of a chain of three, with the log text expected for it.
struct BrokenRow
{
    const char *name;
    const char *logged;
    std::function<void(ChainFolder &)> breakIt; // breaks clientA.1
};

class BrokenFiles : public ::testing::TestWithParam<BrokenRow>
{
};

TEST_P(BrokenFiles, AreLoggedAndPassedOver)
{
    ChainFolder folder;
    const QString doc = QStringLiteral("DOC1");
    // Gives files 0, 1 and 2 the titles "0", "1" and "2", versions 1 to 3 and times 100 to 102.
    // With file 1 broken, the lines at 100 and 102 must remain.
    for (int i = 0; i < 3; ++i)
        folder.write(QStringLiteral("clientA"), i, {line(doc, i + 1, {{QStringLiteral("title"), QString::number(i)}})}, 100 + i);
    GetParam().breakIt(folder);
    testsupport::LogCapture log;
    // The 3 for clientA is one past its last index, 2. The missing row needs index 1 to be looked
    // for although no such file is on disk.
    const auto lines = tavrel::sync::loadEntryLines(folder.files, doc, {}, {{QStringLiteral("clientA"), 3}});
    EXPECT_EQ(summary(lines), (QStringList{"clientA.0@100:0/-", "clientA.2@102:2/-"}));
    if (*GetParam().logged) {
        EXPECT_TRUE(log.contains(QString::fromLatin1(GetParam().logged)));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, BrokenFiles,
    ::testing::Values(BrokenRow{"missing", "#history Could not read transaction clientA.1",
                                [](ChainFolder &f) { QFile::remove(f.path(QStringLiteral("clientA"), 1)); }},
                      BrokenRow{"bodyDamaged", "#history Error reading transaction clientA.1: ",
                                [](ChainFolder &f) {
                                    QFile file(f.path(QStringLiteral("clientA"), 1));
                                    // A failed ASSERT leaves this lambda only. The test body would
                                    // go on and then fail on its own checks.
                                    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
                                    QByteArray bytes = file.readAll();
                                    file.close();
                                    // Swaps the quoted title of file 1 for another of equal
                                    // length. The file stays present and keeps its size, so this
                                    // row expects the "Error reading" message and not "Could not
                                    // read".
                                    bytes.replace("\"1\"", "\"X\"");
                                    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
                                    file.write(bytes);
                                }}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
