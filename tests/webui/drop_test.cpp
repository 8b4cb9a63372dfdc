// Files dragged onto a web view go where a drop on the library window
// goes, and never reach the page; outside a library window they are refused.
#include "web/ui/dropwebview.h"

#include "support/recordingdropreader.h"

#include "common/testsupport.h"

#include "library/ui/tavrelwindow.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QVBoxLayout>
#include <QWindow>

using tavrel::web::ui::DropWebView;

namespace {

// Drags the file onto the middle of the view the way the window system
// does (to the window, which finds the widget there that takes drops), and
// tells whether the drop was taken.
bool dropFile(DropWebView &view, const QString &path)
{
    EXPECT_TRUE(testsupport::spinUntil([&] { return view.focusProxy() != nullptr; }, 10000));
    QWindow *target = view.window()->windowHandle();
    EXPECT_TRUE(target);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    const QPoint at = view.mapTo(view.window(), view.rect().center());
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

TEST(DropWebView, InTheLibraryWindowTheWindowImportsTheDrop)
{
    auto reader = std::make_shared<RecordingDropReader>();
    tavrel::library::ui::KVTavrelWindow window(reader);
    auto *view = new DropWebView(window.mainView());
    window.mainView()->setLayout(new QVBoxLayout);
    window.mainView()->layout()->addWidget(view);
    view->setHtml(QStringLiteral("<p>page</p>"));
    window.resize(600, 400);
    window.show();
    EXPECT_TRUE(dropFile(*view, QStringLiteral("/tmp/invoice.pdf")));
    EXPECT_EQ(reader->read(), QStringList{QStringLiteral("/tmp/invoice.pdf")});
}

TEST(DropWebView, ElsewhereTheDropIsRefused)
{
    QWidget window;
    auto *view = new DropWebView(&window);
    view->setHtml(QStringLiteral("<p>page</p>"));
    window.resize(600, 400);
    window.show();
    EXPECT_FALSE(dropFile(*view, QStringLiteral("/tmp/invoice.pdf")));
}

} // namespace
