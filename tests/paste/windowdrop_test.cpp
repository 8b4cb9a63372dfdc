// What is dragged onto a library window, through the pasteboard reader the
// application installs.
#include "pastefixture.h"

#include "import/ui/librarywindowdrops.h"

#include "library/ui/tavrelwindow.h"
#include "model/records/documentschema.h"

#include "common/logcapture.h"
#include "common/testsupport.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>

#include <gtest/gtest.h>

namespace {

using namespace pastetest;
using tavrel::library::ui::KVTavrelWindowController;

// Puts a shown library window on top of the base fixture's library. A test sends its data through
// drag() and then looks at what arrived in lib.
class WindowDrop : public OneLibraryTest
{
protected:
    void prepare() override
    {
        controller = KVTavrelWindowController::create(lib->library(), tavrel::import::ui::makeLibraryWindowDrops());
        ASSERT_TRUE(controller && controller->window());
        controller->window()->show();
    }

    // Drags the data over the window's middle: whether the window offers to
    // copy it, and, when it does, whether the drop was taken.
    std::pair<bool, bool> drag(const QMimeData &data)
    {
        QWidget *window = controller->window();
        const QPoint middle = window->rect().center();
        // Copy and move are both on offer, so the window has to settle on copy itself; accepting
        // the drag as a move counts as not offered.
        QDragEnterEvent enter(middle, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &enter);
        const bool offered = enter.isAccepted() && enter.dropAction() == Qt::CopyAction;
        // A refused drag gets no drop event, as in a real drag. {true, false} therefore means
        // offered but not taken.
        if (!offered)
            return {false, false};
        QDropEvent drop(QPointF(middle), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &drop);
        return {true, drop.isAccepted()};
    }

    QList<tavrel::model::DocumentSchema *> documents() const { return documentsOf(*lib->library()); }

    std::shared_ptr<KVTavrelWindowController> controller;
};

TEST_F(WindowDrop, ADroppedPdfFileBecomesADocumentOfTheWindowsLibrary)
{
    const QString folder = testsupport::freshDir(QStringLiteral("window-drop"));
    const QString file = folder + QStringLiteral("/dropped invoice.pdf");
    writeFile(file, samplePdf());
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(file)});
    EXPECT_EQ(drag(data), std::make_pair(true, true));
    // An accepted drop does not mean a finished import, so the queue is drained on each poll until
    // the one document has its asset and is idle.
    ASSERT_TRUE(testsupport::spinUntil([&] {
        lib->drainImports();
        const auto docs = documents();
        return docs.size() == 1 && !docs.first()->asset().isEmpty() && !docs.first()->busy();
    }, 60000));
    EXPECT_EQ(documents().first()->title(), QStringLiteral("dropped invoice.pdf"));
}

TEST_F(WindowDrop, TextIsRefusedAndItsTypesAreLogged)
{
    // Starts capturing before the drag, because the refusal is logged while the event is handled.
    testsupport::LogCapture log;
    QMimeData data;
    data.setText(QStringLiteral("some selected words"));
    EXPECT_EQ(drag(data), std::make_pair(false, false));
    EXPECT_TRUE(log.contains(QStringLiteral("Unsupported pasteboard types: (text/plain)")));
    // The log may name the types but must not carry the dragged text.
    EXPECT_FALSE(log.contains(QStringLiteral("some selected words")));
    // Drained first, so an import queued by mistake would show up as a document in the next check.
    lib->drainImports();
    EXPECT_TRUE(documents().isEmpty());
}

} // namespace
