// The import panel's name field and keys, typed as a user types them:
// what it hands over, and when it opens a folder instead.
#include "importpanelrow.h"

#include "import/ui/importpanel.h"

#include "common/testsupport.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QTest>

namespace {

using tavrel::import::ui::ImportPanel;

// Drives an ImportPanel with simulated keys and clicks over a small folder, and checks whether it
// accepted with the right URLs, moved to a folder or stayed where it was. One suite types into the
// name field, the other picks rows in the list; both share the fixture folder and this set of
// outcomes. Their tables give names relative to that folder, which the tests turn into absolute
// file URLs and compare in order.
enum class Then { imports, opens, staysOpen };

struct TypedRow
{
    const char *name;
    // "<home>" stands for the folder the panel shows.
    const char *typed;
    // A Qt::Key value, cast back when it is pressed; the rows use both Return and Enter.
    int key;
    Then then;
    // Imported, or the folder opened, relative to the panel's folder.
    QStringList expected;
};

class ImportPanelTyped : public ::testing::TestWithParam<TypedRow>
{
};

// Builds a folder of its own for each name, holding "a.pdf", a second PDF with quotes in its name,
// and "Receipts" with "April" inside it. The expectations in both tables rest on exactly these
// entries.
QString fixtureFolder(const QString &name)
{
    const QString folder = testsupport::freshDir(QStringLiteral("importpanel-") + name);
    QDir(folder).mkpath(QStringLiteral("Receipts/April"));
    QFile::copy(testsupport::dataPath(QStringLiteral("invoices/doc-01.pdf")), folder + QStringLiteral("/a.pdf"));
    QFile::copy(testsupport::dataPath(QStringLiteral("invoices/doc-03.pdf")), folder + QStringLiteral("/b \"draft\".pdf"));
    return folder;
}

} // namespace

TEST_P(ImportPanelTyped, TakesWhatTheFieldNames)
{
    const TypedRow &row = GetParam();
    const QString folder = fixtureFolder(QString::fromLatin1(row.name));
    ImportPanel panel;
    panel.setDirectory(folder);
    panel.show();
    // A widget has keyboard focus only in the active window, so the focus check below would fail
    // if it ran before activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    QLineEdit *field = panel.nameField();
    ASSERT_TRUE(field->hasFocus());
    // The placeholder is replaced before typing, so "<home>/a.pdf" reaches the field as an
    // absolute path.
    QTest::keyClicks(field, QString::fromUtf8(row.typed).replace(QStringLiteral("<home>"), folder));
    QTest::keyClick(field, Qt::Key(row.key));

    QList<QUrl> expected;
    // cleanPath drops a trailing slash, so the expected "Receipts/April" is written without the
    // one that the row types.
    for (const QString &name : row.expected)
        expected << QUrl::fromLocalFile(QDir::cleanPath(folder + QLatin1Char('/') + name));
    switch (row.then) {
    case Then::imports:
        EXPECT_EQ(panel.result(), QDialog::Accepted);
        // The lists are compared element by element, so the order of the names counts as well.
        EXPECT_EQ(panel.selectedUrls(), expected);
        break;
    case Then::opens:
        EXPECT_TRUE(panel.isVisible());
        // value(0) yields an empty URL when a row expects nothing, so such a row would fail the
        // comparison instead of reading past the end of the list.
        EXPECT_EQ(panel.directory().toStdString(), expected.value(0).toLocalFile().toStdString());
        EXPECT_TRUE(field->text().isEmpty()) << field->text().toStdString();
        break;
    case Then::staysOpen:
        EXPECT_TRUE(panel.isVisible());
        // An open dialog has not been accepted yet; together with the visibility check this shows
        // that the key neither took the files nor closed the panel.
        EXPECT_NE(panel.result(), QDialog::Accepted);
        EXPECT_EQ(panel.directory().toStdString(), folder.toStdString());
        // The text stays, selected, to be mended.
        EXPECT_EQ(field->selectedText(), field->text());
        break;
    }
}

// A folder's fate depends on its company: "Receipts" alone is opened, while the same folder named
// beside "a.pdf" is imported with it. Names typed together are each put in quotes.
INSTANTIATE_TEST_SUITE_P(
    Rows, ImportPanelTyped,
    ::testing::Values(
        TypedRow{"FileAndFolderQuoted", "\"a.pdf\" \"Receipts\"", Qt::Key_Return, Then::imports,
                 {QStringLiteral("a.pdf"), QStringLiteral("Receipts")}},
        TypedRow{"OneFileByName", "a.pdf", Qt::Key_Enter, Then::imports, {QStringLiteral("a.pdf")}},
        TypedRow{"FolderAloneOpens", "Receipts", Qt::Key_Return, Then::opens, {QStringLiteral("Receipts")}},
        TypedRow{"FullPathOfAFolderOpens", "<home>/Receipts/April/", Qt::Key_Return, Then::opens,
                 {QStringLiteral("Receipts/April")}},
        TypedRow{"FullPathOfAFile", "<home>/a.pdf", Qt::Key_Return, Then::imports, {QStringLiteral("a.pdf")}},
        TypedRow{"MissingName", "c.pdf", Qt::Key_Return, Then::staysOpen, {}},
        // One name mistyped among good ones: nothing goes, rather than a
        // batch without it.
        TypedRow{"OneOfTwoMissing", "\"a.pdf\" \"c.pdf\"", Qt::Key_Return, Then::staysOpen, {}}),
    [](const auto &info) { return std::string(info.param.name); });

namespace {

enum class Pick { clicks, doubleClickFile, doubleClickFolder, upKey };

struct PickRow
{
    const char *name;
    Pick pick;
    Then then;
    QStringList expected;
};

class ImportPanelPicked : public ::testing::TestWithParam<PickRow>
{
};

} // namespace

// Rows picked with the mouse and the keys of the list.
TEST_P(ImportPanelPicked, TakesTheRowsPicked)
{
    const PickRow &row = GetParam();
    const QString folder = fixtureFolder(QStringLiteral("picked-") + QString::fromLatin1(row.name));
    ImportPanel panel;
    // The panel is first set to "Receipts", and every pick but upKey then moves on to the fixture
    // folder. That leaves upKey one level down, with an enclosing folder to go to.
    panel.setDirectory(folder + QStringLiteral("/Receipts"));
    if (row.pick != Pick::upKey)
        panel.setDirectory(folder);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    QAbstractItemView *view = panel.listView();
    // Gives the centre of a named row, in viewport coordinates. The panel may still be reading the
    // folder, so the row is looked up again for up to ten seconds until its index is valid.
    const auto at = [&](const QString &name) {
        QModelIndex index;
        testsupport::spinUntil([&] { return (index = appuitest::listedRow(panel, name)).isValid(); }, 10000);
        return view->visualRect(index).center();
    };
    switch (row.pick) {
    case Pick::clicks: {
        // The name holding quotes of its own still names its file.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at(QStringLiteral("b \"draft\".pdf")));
        // Control adds the row to the selection, where a plain click would replace it. "Receipts"
        // is clicked second but expected first, so the URLs do not follow the order of the clicks.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, at(QStringLiteral("Receipts")));
        // Return in the list takes the rows; it does not open the folder.
        QTest::keyClick(view, Qt::Key_Return);
        break;
    }
    case Pick::doubleClickFile: {
        // The position is taken once, so the click and the double click land on the same spot.
        const QPoint file = at(QStringLiteral("a.pdf"));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, file);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, file);
        break;
    }
    case Pick::doubleClickFolder: {
        const QPoint receipts = at(QStringLiteral("Receipts"));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, receipts);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, receipts);
        break;
    }
    case Pick::upKey:
        QTest::keyClick(view, Qt::Key_Up, Qt::AltModifier);
        break;
    }

    QList<QUrl> expected;
    for (const QString &name : row.expected)
        expected << QUrl::fromLocalFile(QDir::cleanPath(folder + QLatin1Char('/') + name));
    // The rows of this table only import or open, so the other branch checks for an opened folder.
    if (row.then == Then::imports) {
        EXPECT_EQ(panel.result(), QDialog::Accepted);
        EXPECT_EQ(panel.selectedUrls(), expected);
    } else {
        EXPECT_TRUE(panel.isVisible());
        EXPECT_EQ(panel.directory().toStdString(), expected.value(0).toLocalFile().toStdString());
    }
}

// The empty name in the last row stands for the fixture folder itself: the folder plus "/" is
// cleaned back to the folder.
INSTANTIATE_TEST_SUITE_P(
    Rows, ImportPanelPicked,
    ::testing::Values(PickRow{"FileAndFolder", Pick::clicks, Then::imports,
                              {QStringLiteral("Receipts"), QStringLiteral("b \"draft\".pdf")}},
                      PickRow{"DoubleClickedFile", Pick::doubleClickFile, Then::imports, {QStringLiteral("a.pdf")}},
                      PickRow{"DoubleClickedFolderOpens", Pick::doubleClickFolder, Then::opens, {QStringLiteral("Receipts")}},
                      PickRow{"AltUpGoesToTheEnclosingFolder", Pick::upKey, Then::opens, {QString()}}),
    [](const auto &info) { return std::string(info.param.name); });
