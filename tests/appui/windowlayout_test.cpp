// The library window in the size it opens with, as the shell opens it: what
// its panes show fits them.
#include "shellinprocess.h"

#include "detail/ui/kvpdfview.h"
#include "detail/ui/pdfcontrolsoverlay.h"
#include "model/context/managedobjectcontext.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QFile>
#include <QSplitter>
#include <QTest>
#include <QToolButton>

using namespace shelltest;

namespace {

QString grabPath(const QString &name) { return QString::fromUtf8(TAVREL_GRAB_DIR) + QLatin1Char('/') + name; }

// The one library window, once the handed PDF is its selected document.
QWidget *windowShowingAHandedPdf(ShellInProcess &shell, const QString &name)
{
    const auto library = shell.openLibrary(name + QStringLiteral("-lib"));
    if (!library)
        return nullptr;
    const QString folder = testsupport::freshDir(name + QStringLiteral("-in"));
    const QString file = folder + QStringLiteral("/handed.pdf");
    if (!QFile::copy(testsupport::dataPath(QStringLiteral("invoices/doc-01.pdf")), file))
        return nullptr;
    shell.delegate.openFiles({file});
    tavrel::sidebar::ui::KVMainViewController *main = shownMainView();
    return main ? main->window() : nullptr;
}

tavrel::detail::ui::KVPDFView *shownPdf(QWidget *window)
{
    tavrel::detail::ui::KVPDFView *shown = nullptr;
    testsupport::spinUntil([&] {
        for (auto *view : window->findChildren<tavrel::detail::ui::KVPDFView *>())
            if (view->isVisibleTo(window) && view->pageCount() > 0)
                shown = view;
        return shown != nullptr;
    }, 60000);
    return shown;
}

struct BarRow
{
    const char *name;
    // The divider between the page and the inspector pushed as far left
    // as it goes before the pointer comes over the page.
    bool narrowest;
};

void PrintTo(const BarRow &row, std::ostream *out) { *out << row.name; }

class FloatingBar : public ::testing::TestWithParam<BarRow> {};

} // namespace

// Every button of the bar over the page stays inside the page's pane.
TEST_P(FloatingBar, KeepsEveryButtonInsideThePane)
{
    const BarRow &row = GetParam();
    const QString name = QStringLiteral("floatingbar-") + QString::fromLatin1(row.name);
    ShellInProcess shell(name);
    QWidget *window = windowShowingAHandedPdf(shell, name);
    ASSERT_TRUE(window);
    tavrel::detail::ui::KVPDFView *pdf = shownPdf(window);
    ASSERT_TRUE(pdf);
    if (row.narrowest) {
        QSplitter *split = nullptr;
        for (QWidget *up = pdf->parentWidget(); up && !split; up = up->parentWidget())
            split = qobject_cast<QSplitter *>(up);
        ASSERT_TRUE(split);
        const int before = pdf->width();
        split->setSizes({0, split->width()});
        ASSERT_LT(pdf->width(), before);
    }
    auto *bar = pdf->findChild<tavrel::detail::ui::PDFControlsOverlay *>();
    ASSERT_TRUE(bar);
    // The pointer moves beside the page, where no found value takes it, as
    // long as the bar takes to come.
    int step = 0;
    ASSERT_TRUE(testsupport::spinUntil([&] {
        QTest::mouseMove(pdf->viewport(), QPoint(3 + step++ % 2, pdf->viewport()->height() / 2));
        return bar->isShown() && bar->opacity() == 1.0;
    }));
    // The part of the page's pane the window shows.
    const QRect pane = pdf->viewport()->visibleRegion().boundingRect().translated(pdf->viewport()->pos());
    const QList<QToolButton *> buttons = bar->findChildren<QToolButton *>();
    ASSERT_FALSE(buttons.isEmpty());
    for (QToolButton *button : buttons) {
        if (!button->isVisibleTo(bar))
            continue;
        const QRect place(button->mapTo(pdf, QPoint(0, 0)), button->size());
        EXPECT_TRUE(pane.contains(place)) << button->objectName().toStdString() << " at " << place.x() << ".."
                                          << place.right() << " in a pane " << pane.x() << ".." << pane.right();
    }
    EXPECT_TRUE(window->grab().save(grabPath(QStringLiteral("floating-bar-%1.png").arg(QString::fromLatin1(row.name)))));
}

INSTANTIATE_TEST_SUITE_P(Panes, FloatingBar,
                         ::testing::Values(BarRow{"default_window", false}, BarRow{"narrowest_pane", true}),
                         [](const auto &info) { return std::string(info.param.name); });

namespace {

// The visible list's item view and the splitter it stands in.
std::pair<QAbstractItemView *, QSplitter *> shownListSplit(QWidget *window)
{
    for (auto *split : window->findChildren<QSplitter *>(QStringLiteral("documentListSplit")))
        if (split->isVisibleTo(window))
            if (auto *view = qobject_cast<QAbstractItemView *>(split->widget(0)))
                return {view, split};
    return {nullptr, nullptr};
}

} // namespace

// The divider between the list and what stands beside it stays where the
// user dragged it, when the program starts again on the library.
TEST(ListDivider, StaysWhereTheUserLeftItAtTheNextStart)
{
    const QString home = testsupport::freshDir(QStringLiteral("listdivider-home"));
    const QString root = librarytest::makeLibraryFolder(QStringLiteral("listdivider-lib"));
    int dragged = 0;
    for (int start = 0; start < 2; ++start) {
        ShellInProcess shell(home, 0);
        const auto library = shell.openLibraryAt(root);
        ASSERT_TRUE(library);
        if (start == 0)
            librarytest::addDocument(*library, QStringLiteral("Office chairs"));
        tavrel::sidebar::ui::KVMainViewController *main = shownMainView();
        ASSERT_TRUE(main);
        tavrel::foundation::QzNotificationCenter::defaultCenter().post(tavrel::foundation::qz_shouldSelectTreeNode,
                                                                       QStringLiteral("all"));
        std::pair<QAbstractItemView *, QSplitter *> shown;
        ASSERT_TRUE(testsupport::spinUntil([&] {
            shown = shownListSplit(main->window());
            return shown.first && shown.first->model()->rowCount() == 1 && shown.first->width() > 0;
        }, 20000));
        auto [view, split] = shown;
        if (start == 0) {
            // The user drags the divider 90 points to the right.
            const int before = view->width();
            QSplitterHandle *handle = split->handle(1);
            const QPoint from = handle->rect().center();
            QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, from);
            QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(90, 0)), handle->mapToGlobal(QPointF(from + QPoint(90, 0))),
                             Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(handle, &move);
            QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, from + QPoint(90, 0));
            ASSERT_TRUE(testsupport::spinUntil([&] { return view->width() == before + 90; })) << view->width() << " from " << before;
            dragged = view->width();
            EXPECT_TRUE(main->window()->grab().save(grabPath(QStringLiteral("list-divider-dragged.png"))));
        } else {
            EXPECT_TRUE(testsupport::spinUntil([&] { return view->width() == dragged; })) << view->width() << " for " << dragged;
            EXPECT_TRUE(main->window()->grab().save(grabPath(QStringLiteral("list-divider-again.png"))));
        }
        shell.delegate.libraryController().currentDocument()->close();
    }
}
