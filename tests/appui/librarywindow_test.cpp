// The library window of the started program on an X display of its own.
#include "appsession.h"
#include "xscreen.h"

#include "support/libraryfixture.h"

#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QFile>

namespace {

using appuitest::AppSession;
using appuitest::isReadyOn;
using appuitest::XScreen;

QRect geometryOf(AppSession &session, const QString &name)
{
    const QVariant answer = session.call(QStringLiteral("Geometry"), {name});
    QList<int> values;
    if (answer.userType() == qMetaTypeId<QDBusArgument>())
        answer.value<QDBusArgument>() >> values;
    else
        values = answer.value<QList<int>>();
    return values.size() == 4 ? QRect(values[0], values[1], values[2], values[3]) : QRect();
}

::testing::AssertionResult startOn(AppSession &session, const XScreen &screen, const QString &root)
{
    screen.showOn(session);
    session.env.insert(QStringLiteral("TAVREL_TEST_CONTROLS"), QStringLiteral("1"));
    session.start({root});
    if (!session.waitFor([&](const QJsonObject &s) { return isReadyOn(s, root); }))
        return ::testing::AssertionFailure() << "not ready: " << QJsonDocument(session.status()).toJson().toStdString();
    if (!testsupport::spinUntil([&] { return geometryOf(session, QStringLiteral("sidebar")).isValid(); }, 60000))
        return ::testing::AssertionFailure() << "no sidebar shown";
    if (!testsupport::spinUntil([&] { return !screen.windowsOf(session.app.processId()).isEmpty(); }, 60000))
        return ::testing::AssertionFailure() << "no X window";
    return ::testing::AssertionSuccess();
}

} // namespace

// The first document of an empty library shows in the window that stood
// there: no other X window takes its place (which would jump and come to
// the front of the program's other windows).
TEST(LibraryWindowOnX, StaysTheSameWindowWhenTheFirstDocumentArrives)
{
    XScreen screen;
    ASSERT_TRUE(screen.ready()) << "Xvfb, openbox and xdotool are needed";
    const QString root = librarytest::makeLibraryFolder(QStringLiteral("xwindow-first"));
    AppSession session(QStringLiteral("xwindow-first"));
    ASSERT_TRUE(session.busRunning());
    ASSERT_TRUE(startOn(session, screen, root));
    const QStringList before = screen.windowsOf(session.app.processId());
    ASSERT_EQ(before.size(), 1);

    const QString folder = testsupport::freshDir(QStringLiteral("xwindow-first-in"));
    const QString file = folder + QStringLiteral("/handed.pdf");
    ASSERT_TRUE(QFile::copy(testsupport::dataPath(QStringLiteral("invoices/doc-01.pdf")), file));
    // What a second start with the file hands over.
    session.call(QStringLiteral("OpenFiles"), {QStringList{file}});
    // Listed, and beside the list what shows it: its page, or the overview
    // of what came.
    ASSERT_TRUE(testsupport::spinUntil([&] {
        return geometryOf(session, QStringLiteral("KVPDFController")).isValid()
               || geometryOf(session, QStringLiteral("KVDashboardVue")).isValid();
    }, 60000));
    EXPECT_EQ(screen.windowsOf(session.app.processId()), before);
    EXPECT_TRUE(session.grab(QStringLiteral("xwindow-first-document.png")));
    session.call(QStringLiteral("Quit"));
    EXPECT_TRUE(session.app.waitForFinished(60000));
}

// The user sizes and moves the window; after Quit and a new start it
// stands where it was, as large.
TEST(LibraryWindowOnX, KeepsItsFrameAcrossARestart)
{
    XScreen screen;
    ASSERT_TRUE(screen.ready()) << "Xvfb, openbox and xdotool are needed";
    const QString root = librarytest::makeLibraryFolder(QStringLiteral("xwindow-frame"));
    AppSession session(QStringLiteral("xwindow-frame"));
    ASSERT_TRUE(session.busRunning());
    ASSERT_TRUE(startOn(session, screen, root));
    QString window = screen.windowsOf(session.app.processId()).value(0);
    const QRect opened = screen.geometryOf(window);
    // Through the window manager, as the user's drag of its edge and title.
    const QSize size(opened.width() - 180, opened.height() - 90);
    screen.xdotool({QStringLiteral("windowsize"), window, QString::number(size.width()), QString::number(size.height())});
    screen.xdotool({QStringLiteral("windowmove"), window, QStringLiteral("140"), QStringLiteral("90")});
    ASSERT_TRUE(testsupport::spinUntil([&] {
        const QRect now = screen.geometryOf(window);
        return now.size() == size && now.topLeft() != opened.topLeft();
    }, 20000));
    const QRect frame = screen.geometryOf(window);
    EXPECT_TRUE(session.grab(QStringLiteral("xwindow-frame-before.png")));
    session.call(QStringLiteral("Quit"));
    ASSERT_TRUE(session.app.waitForFinished(60000));

    ASSERT_TRUE(startOn(session, screen, root));
    window = screen.windowsOf(session.app.processId()).value(0);
    const QRect again = screen.geometryOf(window);
    EXPECT_EQ(again.size(), frame.size()) << again.width() << "x" << again.height();
    EXPECT_EQ(again.topLeft(), frame.topLeft()) << again.x() << "," << again.y();
    EXPECT_TRUE(session.grab(QStringLiteral("xwindow-frame-after.png")));
    session.call(QStringLiteral("Quit"));
    EXPECT_TRUE(session.app.waitForFinished(60000));
}
