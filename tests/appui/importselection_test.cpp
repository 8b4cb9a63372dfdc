// What the library window selects while documents arrive: of a batch the
// user brought in, the first document, once; from an observed folder, none.
#include "shellinprocess.h"

#include "documents/kvdocumentarraycontroller.h"
#include "documents/ui/kvdocumentlistviewcontroller.h"
#include "import/queue/importmodules.h"
#include "import/queue/kvimport.h"
#include "import/ui/observedfolderspane.h"
#include "model/context/managedobjectcontext.h"
#include "model/records/documentschema.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QPdfWriter>
#include <QTest>
#include <QToolButton>

using namespace shelltest;

namespace {

// A one-page PDF of its own text, so that no two of them are duplicates.
void writePdf(const QString &path, const QString &text)
{
    QPdfWriter writer(path);
    QPainter painter(&writer);
    QFont font = painter.font();
    font.setPointSize(24);
    painter.setFont(font);
    painter.drawText(QRect(0, 0, writer.width(), writer.height() / 4), Qt::AlignCenter, text);
}

QStringList pdfsIn(const QString &folder, int count, const QString &prefix)
{
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        paths << folder + QStringLiteral("/%1-%2.pdf").arg(prefix).arg(i + 1);
        writePdf(paths.last(), QStringLiteral("%1 receipt number %2").arg(prefix).arg(i + 1));
    }
    return paths;
}

tavrel::documents::ui::KVDocumentListViewController *shownList(QWidget *window)
{
    tavrel::documents::ui::KVDocumentListViewController *list = nullptr;
    for (auto *shown : window->findChildren<tavrel::documents::ui::KVDocumentListViewController *>())
        if (shown->isVisibleTo(window))
            list = shown;
    return list;
}

// Every document that became the selection, in order, each time it did.
struct SelectionRecorder
{
    explicit SelectionRecorder(QWidget *window) : m_window(window)
    {
        m_token = tavrel::foundation::QzNotificationCenter::defaultCenter().addObserver(
            tavrel::foundation::qz_didUpdateDocumentsSelection, tavrel::foundation::QzNotificationQueue::main,
            [this](const tavrel::foundation::QzNotification &) { note(); });
    }
    ~SelectionRecorder() { tavrel::foundation::QzNotificationCenter::defaultCenter().removeObserver(m_token); }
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
    QPointer<QWidget> m_window;
    tavrel::foundation::QzNotificationCenter::Token m_token;
};

// The files dropped onto the window, as the window system hands a drop over.
void dropOnto(QWidget *window, const QStringList &paths)
{
    QMimeData data;
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls << QUrl::fromLocalFile(path);
    data.setUrls(urls);
    const QPointF at = QPointF(window->rect().center());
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

void PrintTo(const ArrivalRow &row, std::ostream *out) { *out << row.name; }

class ImportSelection : public ::testing::TestWithParam<ArrivalRow> {};

} // namespace

TEST_P(ImportSelection, MovesOnceForTheUsersBatchAndNeverForAnObservedFolder)
{
    const ArrivalRow &row = GetParam();
    const QString name = QStringLiteral("importselection-") + QString::fromLatin1(row.name);
    ShellInProcess shell(name);
    const auto library = shell.openLibrary(name + QStringLiteral("-lib"));
    ASSERT_TRUE(library);
    tavrel::sidebar::ui::KVMainViewController *main = shownMainView();
    ASSERT_TRUE(main);
    QWidget *window = main->window();
    const QString inbox = testsupport::freshDir(name + QStringLiteral("-in"));
    if (row.arrival == Arrival::observedFolder) {
        tavrel::settings::ui::LibrarySettingsView *view = shownSettings(*main);
        ASSERT_TRUE(view);
        view->selectTab(tavrel::settings::ui::LibrarySettingsTab::observedFolders);
        auto *pane = view->findChild<tavrel::import::ObservedFoldersPane *>();
        ASSERT_TRUE(pane);
        pane->setFolderChooser([inbox](QWidget *) { return std::optional<QUrl>(QUrl::fromLocalFile(inbox)); });
        pane->addButton()->click();
        ASSERT_TRUE(testsupport::spinUntil([&] { return library->modules()->observedFolderCount() == 1; }, 10000));
    }
    // The document the user looks at when the files come.
    const QString looked = librarytest::addDocument(*library, QStringLiteral("Looked at"));
    tavrel::foundation::QzNotificationCenter::defaultCenter().post(tavrel::foundation::qz_shouldSelectTreeNode, QStringLiteral("all"));
    tavrel::documents::ui::KVDocumentListViewController *list = nullptr;
    ASSERT_TRUE(testsupport::spinUntil([&] {
        list = shownList(window);
        return list && list->itemView()->model() && list->itemView()->model()->rowCount() == 1;
    }, 20000));
    QAbstractItemView *rows = list->itemView();
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, Qt::NoModifier, rows->visualRect(rows->model()->index(0, 0)).center());
    ASSERT_TRUE(testsupport::spinUntil([&] {
        const auto selected = list->arrayController()->selectedObjects();
        return selected.size() == 1 && selected.first()->uid() == looked;
    }));

    SelectionRecorder recorder(window);
    recorder.note();
    constexpr int kFiles = 6;
    int announced = 0;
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
    tavrel::foundation::QzNotificationCenter::defaultCenter().removeObserver(token);
    ASSERT_TRUE(arrived) << announced;
    // What the last announcement set off has run once the sidebar answers.
    ASSERT_TRUE(testsupport::spinUntil([&] { return shownList(window) != nullptr; }));
    recorder.note();

    QStringList imported;
    for (tavrel::model::BaseSchema *doc : library->moc()->qzFetch(u"DocumentSchema"))
        if (doc->uid() != looked)
            imported << doc->uid();
    ASSERT_EQ(imported.size(), kFiles);
    if (row.arrival == Arrival::dropped) {
        ASSERT_EQ(recorder.chosen.size(), 2) << recorder.chosen.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(recorder.chosen.first(), looked);
        EXPECT_TRUE(imported.contains(recorder.chosen.last()));
    } else {
        EXPECT_EQ(recorder.chosen.join(QLatin1Char(' ')).toStdString(), looked.toStdString());
    }
    EXPECT_TRUE(window->grab().save(QString::fromUtf8(TAVREL_GRAB_DIR) + QStringLiteral("/import-selection-%1.png").arg(QString::fromLatin1(row.name))));
}

INSTANTIATE_TEST_SUITE_P(Arrivals, ImportSelection,
                         ::testing::Values(ArrivalRow{"dropped", Arrival::dropped},
                                           ArrivalRow{"observed_folder", Arrival::observedFolder}),
                         [](const auto &info) { return std::string(info.param.name); });
