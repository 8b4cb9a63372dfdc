// What the library window selects while documents arrive: of a batch the
// user brought in, the first document, once; from an observed folder, none.
// And how it paints meanwhile: once a frame, ending on the batch's last state.
#include "shellinprocess.h"

#include "documents/kvdocumentarraycontroller.h"
#include "documents/ui/kvdocumentlistviewcontroller.h"
#include "import/queue/importmodules.h"
#include "import/queue/kvimport.h"
#include "import/ui/observedfolderspane.h"
#include "sidebar/ui/importprogresscontrols.h"
#include "model/context/managedobjectcontext.h"
#include "model/records/documentschema.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QMimeData>
#include <QPainter>
#include <QPdfWriter>
#include <QScreen>
#include <QTest>
#include <QToolButton>

using namespace shelltest;

namespace {

// A one-page PDF of its own text, so that no two of them are duplicates.
void writePdf(const QString &path, const QString &text)
{
    // The painter is declared after the writer and so destroyed before it, which ends the drawing
    // while the writer still exists. The PDF is complete only when this function has returned.
    QPdfWriter writer(path);
    QPainter painter(&writer);
    QFont font = painter.font();
    font.setPointSize(24);
    painter.setFont(font);
    painter.drawText(QRect(0, 0, writer.width(), writer.height() / 4), Qt::AlignCenter, text);
}

// Prefix and number go into both the file name and the text: for "dropped", the first file is
// "dropped-1.pdf" and reads "dropped receipt number 1". The files are written straight into the
// folder, so for an observed folder this call is itself the arrival.
QStringList pdfsIn(const QString &folder, int count, const QString &prefix)
{
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        paths << folder + QStringLiteral("/%1-%2.pdf").arg(prefix).arg(i + 1);
        writePdf(paths.last(), QStringLiteral("%1 receipt number %2").arg(prefix).arg(i + 1));
    }
    return paths;
}

// Finds the list visible within the window, or null when none is. Should several be visible, the
// last one found is returned. Callers ask again on each poll instead of keeping the pointer, since
// another list may be shown by then.
tavrel::documents::ui::KVDocumentListViewController *shownList(QWidget *window)
{
    tavrel::documents::ui::KVDocumentListViewController *list = nullptr;
    for (auto *shown : window->findChildren<tavrel::documents::ui::KVDocumentListViewController *>())
        if (shown->isVisibleTo(window))
            list = shown;
    return list;
}

// The window of a new library the shell opened, or none.
tavrel::sidebar::ui::KVMainViewController *openedMainView(ShellInProcess &shell, const QString &name,
                                                         std::shared_ptr<tavrel::library::KVTavrelLibrary> &library)
{
    library = shell.openLibrary(name + QStringLiteral("-lib"));
    // A library that failed to open gives null here too, so callers need to check only the
    // returned view. The library itself reaches them through the reference.
    return library ? shownMainView() : nullptr;
}

// Every document that became the selection, in order, each time it did.
struct SelectionRecorder
{
    explicit SelectionRecorder(QWidget *window) : m_window(window)
    {
        // The callback holds this recorder's address, so the destructor has to remove the observer
        // before the recorder goes. Delivery is asked for on the main queue because note() reads
        // widgets.
        m_token = tavrel::foundation::QzNotificationCenter::defaultCenter().addObserver(
            tavrel::foundation::qz_didUpdateDocumentsSelection, tavrel::foundation::QzNotificationQueue::main,
            [this](const tavrel::foundation::QzNotification &) { note(); });
    }
    ~SelectionRecorder() { tavrel::foundation::QzNotificationCenter::defaultCenter().removeObserver(m_token); }
    // Adds the selected document's uid only when exactly one is selected and it differs from the
    // last one added. Selections of A, nothing, A, B, A are therefore kept as A, B, A: passing
    // through an empty selection does not count as a move.
    void note()
    {
        auto *list = m_window ? shownList(m_window) : nullptr;
        const auto selected = list ? list->arrayController()->selectedObjects() : QList<tavrel::model::DocumentSchema *>{};
        const QString uid = selected.size() == 1 ? selected.first()->uid() : QString();
        if (!uid.isEmpty() && (chosen.isEmpty() || chosen.last() != uid))
            chosen << uid;
    }
    QStringList chosen;

private:
    // Turns null when the window is destroyed, so a notification arriving after that finds no list
    // and records nothing.
    QPointer<QWidget> m_window;
    tavrel::foundation::QzNotificationCenter::Token m_token;
};

// The files dropped onto the window, as the window system hands a drop over.
void dropOnto(QWidget *window, const QStringList &paths)
{
    // The events carry only a pointer to this data. sendEvent returns after the event has been
    // handled, so the data outlives all three.
    QMimeData data;
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls << QUrl::fromLocalFile(path);
    data.setUrls(urls);
    const QPointF at = QPointF(window->rect().center());
    // Enter, move and drop are sent in the order a real drag has, so that a window which prepares
    // on the enter is ready for the drop. All three use the window's centre.
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &enter);
    QDragMoveEvent move(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &move);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &drop);
}

enum class Arrival { dropped, observedFolder };

struct ArrivalRow
{
    const char *name;
    Arrival arrival;
};

// googletest finds this by argument-dependent lookup and prints the row's name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const ArrivalRow &row, std::ostream *out) { *out << row.name; }

class ImportSelection : public ::testing::TestWithParam<ArrivalRow> {};

} // namespace

TEST_P(ImportSelection, MovesOnceForTheUsersBatchAndNeverForAnObservedFolder)
{
    const ArrivalRow &row = GetParam();
    const QString name = QStringLiteral("importselection-") + QString::fromLatin1(row.name);
    ShellInProcess shell(name);
    std::shared_ptr<tavrel::library::KVTavrelLibrary> library;
    tavrel::sidebar::ui::KVMainViewController *main = openedMainView(shell, name, library);
    ASSERT_TRUE(main);
    QWidget *window = main->window();
    const QString inbox = testsupport::freshDir(name + QStringLiteral("-in"));
    // An observed folder is set up through the settings pane, as a user would do it, before the
    // recorder starts.
    if (row.arrival == Arrival::observedFolder) {
        tavrel::settings::ui::LibrarySettingsView *view = shownSettings(*main);
        ASSERT_TRUE(view);
        view->selectTab(tavrel::settings::ui::LibrarySettingsTab::observedFolders);
        auto *pane = view->findChild<tavrel::import::ObservedFoldersPane *>();
        ASSERT_TRUE(pane);
        // The chooser is replaced by one that answers at once with the inbox, so the click on the
        // add button needs nobody to pick a folder.
        pane->setFolderChooser([inbox](QWidget *) { return std::optional<QUrl>(QUrl::fromLocalFile(inbox)); });
        pane->addButton()->click();
        // The inbox is still empty at this point. Waiting for the count to reach 1 makes sure that
        // the files written later arrive in a folder already being observed.
        ASSERT_TRUE(testsupport::spinUntil([&] { return library->modules()->observedFolderCount() == 1; }, 10000));
    }
    // The document the user looks at when the files come.
    const QString looked = librarytest::addDocument(*library, QStringLiteral("Looked at"));
    tavrel::foundation::QzNotificationCenter::defaultCenter().post(tavrel::foundation::qz_shouldSelectTreeNode, QStringLiteral("all"));
    tavrel::documents::ui::KVDocumentListViewController *list = nullptr;
    // The list is looked up on every poll, because selecting the node may bring up another one,
    // and its model may not be set yet. One row means that the added document is listed.
    ASSERT_TRUE(testsupport::spinUntil([&] {
        list = shownList(window);
        return list && list->itemView()->model() && list->itemView()->model()->rowCount() == 1;
    }, 20000));
    QAbstractItemView *rows = list->itemView();
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, Qt::NoModifier, rows->visualRect(rows->model()->index(0, 0)).center());
    // The click has to have taken effect before the recorder starts, or the first uid recorded
    // might not be the document looked at.
    ASSERT_TRUE(testsupport::spinUntil([&] {
        const auto selected = list->arrayController()->selectedObjects();
        return selected.size() == 1 && selected.first()->uid() == looked;
    }));

    SelectionRecorder recorder(window);
    // The observer hears only of later changes, so the present selection is noted by hand. The
    // record starts with the document looked at.
    recorder.note();
    constexpr int kFiles = 6;
    int announced = 0;
    // Registered before any file is dropped or written, so that no import goes uncounted.
    const auto token = tavrel::foundation::QzNotificationCenter::defaultCenter().addObserver(
        tavrel::foundation::qz_didImportItem, tavrel::foundation::QzNotificationQueue::main,
        [&](const tavrel::foundation::QzNotification &) { ++announced; });
    if (row.arrival == Arrival::dropped) {
        const QString source = testsupport::freshDir(name + QStringLiteral("-source"));
        dropOnto(window, pdfsIn(source, kFiles, QStringLiteral("dropped")));
    } else {
        pdfsIn(inbox, kFiles, QStringLiteral("observed"));
    }
    const bool arrived = testsupport::spinUntil([&] { return announced == kFiles; }, 120000);
    // The callback counts into a local variable, so it is removed before the assertion below can
    // leave the test. That is why the outcome of the wait is kept in a variable first.
    tavrel::foundation::QzNotificationCenter::defaultCenter().removeObserver(token);
    ASSERT_TRUE(arrived) << announced;
    // What the last announcement set off has run once the sidebar answers.
    ASSERT_TRUE(testsupport::spinUntil([&] { return shownList(window) != nullptr; }));
    // Picks up a selection whose notification has not been delivered yet. If nothing changed, the
    // uid equals the last one and is not added again.
    recorder.note();

    QStringList imported;
    // The library now holds the document looked at and the six files; leaving out the first must
    // give exactly kFiles, so neither a lost file nor an extra one passes.
    for (tavrel::model::BaseSchema *doc : library->moc()->qzFetch(u"DocumentSchema"))
        if (doc->uid() != looked)
            imported << doc->uid();
    ASSERT_EQ(imported.size(), kFiles);
    if (row.arrival == Arrival::dropped) {
        // Two entries mean one move: the document looked at, then one of the imported six. Had the
        // selection moved again with a later file, there would be three. Any of the six is
        // accepted as the second entry.
        ASSERT_EQ(recorder.chosen.size(), 2) << recorder.chosen.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(recorder.chosen.first(), looked);
        EXPECT_TRUE(imported.contains(recorder.chosen.last()));
    } else {
        // The joined record must be the one uid alone; a single move to an imported document would
        // append a second.
        EXPECT_EQ(recorder.chosen.join(QLatin1Char(' ')).toStdString(), looked.toStdString());
    }
    EXPECT_TRUE(window->grab().save(QString::fromUtf8(TAVREL_GRAB_DIR) + QStringLiteral("/import-selection-%1.png").arg(QString::fromLatin1(row.name))));
}

// The moments the window's widgets were painted through a paint of their
// window while a batch ran (a held-back ask never reaches a widget).
class BatchPaints : public QObject
{
public:
    BatchPaints(QWidget *window, const tavrel::sidebar::ui::KVImportProgressControls *progress)
        : m_window(window), m_progress(progress)
    {
        m_clock.start();
        // A filter on the application sees events before their receivers do, whichever widget they
        // are for, so the widgets need no filter of their own.
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~BatchPaints() override { QCoreApplication::instance()->removeEventFilter(this); }
    std::vector<qint64> atNs;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Counts an update request only for a widget of this window and only while the pacer is
        // engaged, so paints before and after the batch are left out. The order of the checks
        // matters: the cast is valid only once isWidgetType() has said yes, and the pacer may be
        // asked only while the controls exist.
        if (event->type() == QEvent::UpdateRequest && watched->isWidgetType() && m_progress
            && static_cast<QWidget *>(watched)->window() == m_window && m_progress->paintPacer().engaged())
            atNs.push_back(m_clock.nsecsElapsed());
        // The event is passed on, so watching does not alter the painting being measured.
        return false;
    }

private:
    QPointer<QWidget> m_window;
    QPointer<const tavrel::sidebar::ui::KVImportProgressControls> m_progress;
    QElapsedTimer m_clock;
};

// Each saved document of a batch asked the list, the counts and the progress
// to be painted again, and each ask was a paint of the window: the main
// thread painted between the saves the import workers wait for.
TEST(ImportPaints, AreOnceAFrameWhileABatchRunsAndEndOnItsLastState)
{
    const QString name = QStringLiteral("importpaints");
    ShellInProcess shell(name);
    std::shared_ptr<tavrel::library::KVTavrelLibrary> library;
    tavrel::sidebar::ui::KVMainViewController *main = openedMainView(shell, name, library);
    ASSERT_TRUE(main);
    QWidget *window = main->window();
    librarytest::addDocument(*library, QStringLiteral("Already here"));
    tavrel::foundation::QzNotificationCenter::defaultCenter().post(tavrel::foundation::qz_shouldSelectTreeNode, QStringLiteral("all"));
    // The list has to be up with its one document before the batch, so that the paints of opening
    // it are over when measuring begins.
    ASSERT_TRUE(testsupport::spinUntil([&] {
        auto *list = shownList(window);
        return list && list->itemView()->model() && list->itemView()->model()->rowCount() == 1;
    }, 20000));
    const auto *progress = window->findChild<tavrel::sidebar::ui::KVImportProgressControls *>();
    ASSERT_TRUE(progress);

    constexpr int kFiles = 24;
    const QString source = testsupport::freshDir(name + QStringLiteral("-source"));
    // All PDFs are written before the measuring starts, so making them on this thread does not
    // stretch the gaps between paints.
    const QStringList paths = pdfsIn(source, kFiles, QStringLiteral("paced"));
    int announced = 0;
    const auto token = tavrel::foundation::QzNotificationCenter::defaultCenter().addObserver(
        tavrel::foundation::qz_didImportItem, tavrel::foundation::QzNotificationQueue::main,
        [&](const tavrel::foundation::QzNotification &) { ++announced; });
    BatchPaints paints(window, progress);
    dropOnto(window, paths);
    const bool arrived = testsupport::spinUntil([&] { return announced == kFiles; }, 120000);
    tavrel::foundation::QzNotificationCenter::defaultCenter().removeObserver(token);
    ASSERT_TRUE(arrived) << announced;
    // A frame is 16 ms and a paint may come 1 ms early: a gap of 15,000,000 ns passes, one of
    // 14,000,000 ns fails. The loop starts at 1 because the first paint has none before it.
    constexpr qint64 frameNs = 16'000'000, slackNs = 1'000'000;
    for (std::size_t i = 1; i < paints.atNs.size(); ++i)
        EXPECT_GE(paints.atNs[i] - paints.atNs[i - 1], frameNs - slackNs) << "paint " << i << " of " << paints.atNs.size();

    // What the last saves asked for is painted once the batch is over: the
    // window shows what painting it afresh shows.
    int rows = 0;
    // The 24 files join the document already there, so up to 25 rows are expected, and -1 stands
    // for no list or model. The pacer must have let go too, since a paint could still be held back
    // while it is engaged.
    ASSERT_TRUE(testsupport::spinUntil([&] {
        auto *list = shownList(window);
        rows = list && list->itemView()->model() ? list->itemView()->model()->rowCount() : -1;
        return rows >= kFiles && !progress->paintPacer().engaged();
    }, 20000)) << rows << " rows";
    // One image is read from the screen, the other has the window paint itself anew. Both are
    // converted to the same pixel format, as images of different formats would not compare equal.
    const auto shown = [&] { return window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32); };
    const auto painted = [&] { return window->grab().toImage().convertToFormat(QImage::Format_RGB32); };
    // The screen may lag behind the last paint, so both images are taken again on each try until
    // they match or ten seconds have passed.
    EXPECT_TRUE(testsupport::spinUntil([&] { return shown() == painted(); }, 10000));
    EXPECT_TRUE(shown().save(QString::fromUtf8(TAVREL_GRAB_DIR) + QStringLiteral("/import-paints-after-batch.png")));
}

// The names serve as test names and as parts of folder and picture names, hence the underscore in
// "observed_folder": googletest does not take a hyphen there.
INSTANTIATE_TEST_SUITE_P(Arrivals, ImportSelection,
                         ::testing::Values(ArrivalRow{"dropped", Arrival::dropped},
                                           ArrivalRow{"observed_folder", Arrival::observedFolder}),
                         [](const auto &info) { return std::string(info.param.name); });
