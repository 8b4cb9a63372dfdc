// A PDF whose own text holds few letters goes through text recognition; when
// the recognition reads nothing on its pages, the document keeps what its
// own text said.
#include "support/libraryfixture.h"
#include "appsession.h"
#include "common/testsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

using appuitest::AppSession;
using appuitest::isReadyOn;

// Imports one PDF per row into a fresh library through an app session, then exports the library
// and compares the exported text and date with the row. The steps depend on their order: the
// session starts on the library, must report it ready, and only then takes the import, the export
// and the request to quit. Results are read from exit codes and JSON answers, so a failure prints
// the answer it came from.
struct OwnText
{
    const char *file;
    const char *text;
    const char *day;
};

class AppUiImportOwnText : public ::testing::TestWithParam<OwnText> {};

TEST_P(AppUiImportOwnText, KeepsTheTextAndDateOfAPageRecognitionCannotRead)
{
    const OwnText &row = GetParam();
    const QString file = QString::fromLatin1(row.file);
    // The row's file names the library, inbox and session, so the rows share no folder:
    // "hatched-values.pdf" gives "appui-owntext-hatched-values".
    const QString name = QStringLiteral("appui-owntext-") + QString(file).remove(QStringLiteral(".pdf"));
    const QString root = librarytest::makeLibraryFolder(name);
    ASSERT_FALSE(root.isEmpty());
    const QString inbox = testsupport::freshDir(name + QStringLiteral("-inbox"));
    ASSERT_TRUE(QFile::copy(testsupport::dataPath(QStringLiteral("import/owntext/") + file), inbox + QLatin1Char('/') + file));

    AppSession session(name);
    ASSERT_TRUE(session.busRunning()) << "dbus-daemon is needed (package dbus)";
    session.start({root});
    ASSERT_TRUE(session.waitFor([&](const QJsonObject &s) { return isReadyOn(s, root); }));
    const auto [code, answer] =
        session.run({QStringLiteral("import"), QStringLiteral("--type"), QStringLiteral("path"), inbox + QLatin1Char('/') + file},
                    300000);
    ASSERT_EQ(code, 0) << answer.toStdString();
    // The exit code alone would not tell how many files went in, so the answer's own count must be
    // 1.
    EXPECT_EQ(QJsonDocument::fromJson(answer).object().value(QStringLiteral("imported")).toInt(), 1) << answer.toStdString();

    const auto [exportCode, json] = session.run({QStringLiteral("export")}, 120000);
    ASSERT_EQ(exportCode, 0);
    QJsonObject item;
    // The title looked for is the file name with its extension. Without a match the item stays
    // empty, and the assertion below prints the whole export.
    for (const QJsonValue &v : QJsonDocument::fromJson(json).object().value(QStringLiteral("items")).toArray())
        if (v.toObject().value(QStringLiteral("title")).toString() == file)
            item = v.toObject();
    ASSERT_FALSE(item.isEmpty()) << json.toStdString();
    // Only the ends are trimmed: the two spaces between "12.03.2024" and "119,00 EUR" have to come
    // through unchanged.
    EXPECT_EQ(item.value(QStringLiteral("text")).toString().trimmed().toStdString(), row.text)
        << QJsonDocument(item).toJson().toStdString();
    // Only the start is compared, so a time of day may follow "2024-03-12".
    EXPECT_TRUE(item.value(QStringLiteral("date")).toString().startsWith(QLatin1String(row.day)))
        << QJsonDocument(item).toJson().toStdString();
    session.call(QStringLiteral("Quit"));
    ASSERT_TRUE(session.app.waitForFinished(60000));
}

INSTANTIATE_TEST_SUITE_P(Pages, AppUiImportOwnText,
                         ::testing::Values(OwnText{"invisible-values.pdf", "12.03.2024  119,00 EUR", "2024-03-12"},
                                           OwnText{"hatched-values.pdf", "12.03.2024  119,00 EUR", "2024-03-12"}),
                         [](const auto &info) {
                             // googletest takes only letters, digits and underscores here:
                             // "hatched-values.pdf" becomes "hatched_values_pdf".
                             std::string name = info.param.file;
                             for (char &c : name)
                                 if (c == '-' || c == '.')
                                     c = '_';
                             return name;
                         });

} // namespace
