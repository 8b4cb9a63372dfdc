// The detail pane as the user meets it, shown headless over a real library
// (plain and sealed): a text invoice with its found-value buttons, clicks
// that store values, a locked document that refuses them, a selection taken
// as the title, a search with highlights, page edits read back from the
// store and undone. Pictures light and dark to detail-*.png beside the test.
#include "detailfixture.h"

#include "support/heldmodifierkeys.h"
#include "support/mupdfreference.h"
#include "support/pdffixtures.h"

#include "detail/ui/assetloadingoverlay.h"
#include "detail/ui/kvpdfbutton.h"
#include "detail/ui/kvpdfcontroller.h"
#include "detail/ui/kvpdfdetailviewcontroller.h"
#include "detail/ui/kvpdfdroptargetview.h"
#include "detail/ui/kvpdfview.h"
#include "detail/ui/pagerenderer.h"
#include "detail/ui/pdfcontrolsoverlay.h"

#include "common/testsupport.h"
#include "detail/pageeditqueue.h"
#include "documents/documentliststate.h"
#include "foundation/librarychanges.h"
#include "foundation/notificationcenter.h"
#include "foundation/notificationnames.h"
#include "foundation/userdefaults.h"
#include "model/context/kvundomanager.h"
#include "model/context/managedobjectcontext.h"
#include "model/records/documentschema.h"
#include "model/records/settingsrecords.h"
#include "model/records/settingsschema.h"
#include "model/records/taxrate.h"
#include "pdf/smartpdfdocument.h"
#include "pdf/smartpdfpage.h"
#include "uikit/appearance.h"
#include "uikit/localization.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstring>

using namespace tavrel::detail;
using namespace tavrel::detail::ui;
using tavrel::model::DocumentSchema;
using testsupport::dec;

namespace detailtest {
namespace {

QString pictureName(const QString &name, tavrel::uikit::Appearance look)
{
    return QStringLiteral("detail-%1-%2.png").arg(name, look == tavrel::uikit::Appearance::dark ? "dark" : "light");
}

QImage grab(QWidget *widget, const QString &file)
{
    QCoreApplication::processEvents();
    const QImage shot = widget->grab().toImage();
    EXPECT_TRUE(shot.save(QCoreApplication::applicationDirPath() + u'/' + file)) << file.toStdString();
    return shot;
}

class DetailPane : public DetailLibraryTest
{
protected:
    void SetUp() override
    {
        DetailLibraryTest::SetUp();
        tavrel::uikit::installStringTables(QLocale(QLocale::English));
        tavrel::uikit::applyAppearance(tavrel::uikit::Appearance::light);
        window = std::make_unique<QWidget>();
        window->resize(760, 900);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        pane = new KVPDFDetailViewController(first->opened.library->session(), *first->device->defaults, keys);
        pane->setListState(listState);
        layout->addWidget(pane);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override
    {
        window.reset();
        tavrel::uikit::applyAppearance(tavrel::uikit::Appearance::light);
    }

    // Shows the document and waits for its page and its found-value buttons.
    void show(const QString &uid, bool buttons = true)
    {
        pane->setDocuments({uid});
        ASSERT_TRUE(testsupport::spinUntil([&] { return pane->pdfView()->document() != nullptr; }, 20000));
        ASSERT_TRUE(testsupport::spinUntil([&] { return pane->pdfView()->visiblePagesRendered(); }, 20000));
        ASSERT_TRUE(testsupport::spinUntil([&] { return pane->pdfController()->renderCount() > 0; }, 30000));
        if (buttons) {
            ASSERT_FALSE(pane->pdfController()->buttons().isEmpty());
        }
    }

    template <class Kind>
    KVPDFButton *button(const std::function<bool(const Kind &)> &matches = {})
    {
        for (KVPDFButton *b : pane->pdfController()->buttons())
            if (const auto *e = dynamic_cast<const Kind *>(b->element().get()); e && (!matches || matches(*e)))
                return b;
        return nullptr;
    }
    KVPDFButton *grossButton()
    {
        return button<KVFoundNumber>([](const KVFoundNumber &n) { return n.decimalNumber() == dec("119.00"); });
    }

    std::optional<importtest::StoredDocument> stored(const QString &uid)
    {
        for (const auto &doc : importtest::storedDocuments(library()))
            if (doc.uid == uid)
                return doc;
        return std::nullopt;
    }

    // Drags across the first line of the first page, as the user selects it;
    // the line's place in the view (empty when the page has no text).
    QRectF selectFirstLine()
    {
        KVPDFView *view = pane->pdfView();
        const tavrel::pdf::PageText *text = view->renderer().textNow(0);
        if (!text || text->lines.empty())
            return {};
        const auto g = view->geometryOf(0);
        const QRectF line = g->toView(text->lines.front().bounds.translated(-text->mediaBox.topLeft()));
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, QPoint(int(line.left()) + 1, int(line.center().y())));
        QMouseEvent move(QEvent::MouseMove, QPointF(line.right() - 1, line.center().y()),
                         view->viewport()->mapToGlobal(QPointF(line.right() - 1, line.center().y())), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &move);
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, QPoint(int(line.right()) - 1, int(line.center().y())));
        return line;
    }

    // Runs the context menu's entry of that title.
    bool trigger(QMenu &menu, const QString &title)
    {
        for (QAction *action : menu.actions()) {
            if (action->text() == title && action->isEnabled() && action->isVisible()) {
                action->trigger();
                return true;
            }
            if (action->menu() && trigger(*action->menu(), title))
                return true;
        }
        return false;
    }

    // With the pointer over the PDF, a click on the floating controls' menu
    // button and one on the entry of that title in the menu it opens; then,
    // until it answers true, `next` is asked again and again (it answers a
    // panel the entry opens). True when the entry was chosen and `next` done.
    bool chooseFromPageMenu(const QString &title, const std::function<bool()> &next = {})
    {
        KVPDFView *view = pane->pdfView();
        PDFControlsOverlay *controls = pane->pdfController()->controls();
        bool chose = false, done = !next;
        QTimer steps;
        steps.setInterval(50);
        QObject::connect(&steps, &QTimer::timeout, [&] {
            if (chose) {
                done = done || next();
                return;
            }
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            for (QAction *a : menu ? menu->actions() : QList<QAction *>())
                if (a->text() == title && a->isEnabled()) {
                    chose = true;
                    // Clicked outside this timer's call: a panel the entry
                    // opens waits in a loop of its own, where the timer must
                    // fire again.
                    const QPoint at = menu->actionGeometry(a).center();
                    QTimer::singleShot(0, menu, [menu, at] { QTest::mouseClick(menu, Qt::LeftButton, {}, at); });
                }
        });
        steps.start();
        QMouseEvent moved(QEvent::MouseMove, QPointF(200, 300), view->viewport()->mapToGlobal(QPointF(200, 300)), Qt::NoButton,
                          Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &moved);
        if (!controls->isShown())
            return false;
        QTest::mouseClick(controls->button(QStringLiteral("pdfMenu")), Qt::LeftButton);
        return chose && done;
    }

    HeldModifierKeys keys;
    std::unique_ptr<QWidget> window;
    KVPDFDetailViewController *pane = nullptr;
    // The window's search text, as the list beside the pane hands it over.
    std::shared_ptr<tavrel::documents::DocumentListState> listState = std::make_shared<tavrel::documents::DocumentListState>();
};

TEST_P(DetailPane, ClicksOnFoundValuesOfATextInvoiceAreStored)
{
    const QString uid = document(QStringLiteral("Invoice"), textInvoice())->uid();
    show(uid);
    KVPDFButton *gross = grossButton();
    ASSERT_TRUE(gross);
    EXPECT_TRUE(pane->pdfView()->viewport()->rect().contains(gross->geometry())) << "the button is over the page";
    QTest::mouseClick(gross, Qt::LeftButton);
    KVPDFButton *date = button<KVFoundDate>();
    ASSERT_TRUE(date);
    QTest::mouseClick(date, Qt::LeftButton);
    KVPDFButton *iban = button<KVFoundIBAN>();
    ASSERT_TRUE(iban);
    QTest::mouseClick(iban, Qt::LeftButton);
    const auto doc = stored(uid);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->gross, QStringLiteral("119"));
    EXPECT_EQ(doc->date, QDate(2024, 3, 12));
    EXPECT_EQ(doc->iban, QLatin1String(kInvoiceIban));
    // The next render marks the values the document holds now.
    ASSERT_TRUE(testsupport::spinUntil([&] {
        KVPDFButton *b = grossButton();
        return b && b->highlight().highlighted;
    }, 10000));
}

TEST_P(DetailPane, ALockedDocumentRefusesFoundValues)
{
    DocumentSchema *doc = document(QStringLiteral("Locked"), textInvoice());
    lock(*doc);
    show(doc->uid());
    QTest::mouseClick(grossButton(), Qt::LeftButton);
    QTest::mouseClick(button<KVFoundIBAN>(), Qt::LeftButton);
    EXPECT_FALSE(stored(doc->uid())->gross);
    EXPECT_TRUE(stored(doc->uid())->iban.isEmpty()) << "the IBAN too honours the lock";
    const std::unique_ptr<QMenu> menu = pane->contextMenu(QPoint(100, 100));
    for (QAction *a : menu->actions())
        EXPECT_NE(a->text(), QStringLiteral("PDF Document")) << "no page edits on a locked document";
    EXPECT_FALSE(pane->pdfController()->controls()->button(QStringLiteral("pdfMenu"))->isVisibleTo(pane));
}

TEST_P(DetailPane, ASelectionBecomesTheTitle)
{
    const QString uid = document(QStringLiteral("Selecting"), textInvoice())->uid();
    show(uid);
    KVPDFView *view = pane->pdfView();
    const QRectF line = selectFirstLine();
    ASSERT_FALSE(line.isEmpty());
    EXPECT_EQ(KVValueActions::collapsedSelection(view->selectionText()), QStringLiteral("Muster GmbH"));
    const std::unique_ptr<QMenu> menu = pane->contextMenu(line.center().toPoint());
    ASSERT_TRUE(trigger(*menu, QStringLiteral("Set selection as title")));
    EXPECT_EQ(stored(uid)->title, QStringLiteral("Muster GmbH"));
}

// "Payment with purpose" asks the document's inspector to pay, with the
// selected text as the reason; without an amount to pay it is not offered.
TEST_P(DetailPane, ASelectionIsThePurposeOfAPayment)
{
    const QString uid = document(QStringLiteral("Paying"), textInvoice())->uid();
    show(uid);
    QStringList asked;
    const auto token = tavrel::foundation::QzNotificationCenter::defaultCenter().addObserver(
        tavrel::foundation::qz_shouldPerformPayment, tavrel::foundation::QzNotificationQueue::posting,
        [&](const tavrel::foundation::QzNotification &n) { asked << n.object.toString(); });
    QRectF line = selectFirstLine();
    ASSERT_FALSE(line.isEmpty());
    EXPECT_FALSE(trigger(*pane->contextMenu(line.center().toPoint()), QStringLiteral("Payment with purpose")))
        << "no amount yet";
    QTest::mouseClick(grossButton(), Qt::LeftButton);
    ASSERT_TRUE(stored(uid)->gross);
    line = selectFirstLine();
    EXPECT_TRUE(trigger(*pane->contextMenu(line.center().toPoint()), QStringLiteral("Payment with purpose")));
    tavrel::foundation::QzNotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_EQ(asked, QStringList{QStringLiteral("Muster GmbH")});
}

TEST_P(DetailPane, TheSearchedWordIsHighlightedInAnyCase)
{
    const QString uid = document(QStringLiteral("Searching"), textInvoice())->uid();
    listState->setSearchString(QStringLiteral("total"));
    show(uid, false);
    KVPDFView *view = pane->pdfView();
    ASSERT_TRUE(testsupport::spinUntil([&] { return !view->searchHighlights().empty(); }, 10000));
    ASSERT_EQ(view->searchHighlights().size(), 1u) << "one \"Total\" on the page";
    EXPECT_GT(view->searchHighlights().front().pageRect.top(), 670);
    listState->setSearchString(QString());
    EXPECT_TRUE(testsupport::spinUntil([&] { return view->searchHighlights().empty(); }, 10000));
}

TEST_P(DetailPane, PageEditsAreStoredReadBackAndUndone)
{
    const QString uid = document(QStringLiteral("Pages"), numberedPages(3))->uid();
    show(uid, false);
    const auto storedPages = [&] {
        QStringList pages;
        if (const auto pdf = storedPdf(uid))
            for (const auto &p : pdf->smartPages())
                pages << QStringLiteral("%1@%2").arg(p->string().trimmed()).arg(p->rotation());
        return pages;
    };
    const auto edit = [&](int page, const QString &title) {
        QSignalSpy stored(&pane->pageEditQueue(), &PageEditQueue::stored);
        pane->pdfView()->goToPage(page);
        const std::unique_ptr<QMenu> menu = pane->contextMenu(pane->pdfView()->geometryOf(page)->viewRect().center().toPoint());
        EXPECT_TRUE(trigger(*menu, title)) << title.toStdString();
        EXPECT_TRUE(stored.wait(20000)) << title.toStdString();
    };
    edit(0, QStringLiteral("Rotate page to the right"));
    EXPECT_EQ(storedPages(), (QStringList{"Page 1@90", "Page 2@0", "Page 3@0"}));
    edit(2, QStringLiteral("Move page up"));
    EXPECT_EQ(storedPages(), (QStringList{"Page 1@90", "Page 3@0", "Page 2@0"}));
    edit(0, QStringLiteral("Remove page"));
    EXPECT_EQ(storedPages(), (QStringList{"Page 3@0", "Page 2@0"}));
    EXPECT_EQ(pane->pdfView()->pageCount(), 2) << "the view shows the edit";

    tavrel::model::KVUndoManager *undo = library().moc()->undoManager();
    ASSERT_TRUE(undo && undo->canUndo());
    undo->undo();
    ASSERT_TRUE(library().moc()->qzSaveAndHandleError());
    EXPECT_EQ(storedPages(), (QStringList{"Page 1@90", "Page 3@0", "Page 2@0"})) << "the removal undone";
    EXPECT_TRUE(testsupport::spinUntil([&] { return pane->pdfView()->pageCount() == 3; }, 20000)) << "and shown";
}

// "Append PDF document..." chosen from the floating controls' menu, a file
// picked in the panel: a file the PDF cannot take is said in words (its
// name and why), while the document keeps its pages; a readable file adds
// its pages (every page of a scan saved as one TIFF) and says nothing.
TEST_P(DetailPane, AnAppendedFileThatCannotBeReadIsToldInWords)
{
    const QString uid = document(QStringLiteral("Appended"), numberedPages(2))->uid();
    show(uid, false);
    const QString folder = testsupport::freshDir(QStringLiteral("append"));
    struct Row
    {
        const char *name;
        QString file;
        QByteArray bytes;
        int pages; // shown and stored afterwards
        bool told;
    };
    const std::vector<Row> rows = {
        {"text named as a PDF", QStringLiteral("broken.pdf"), QByteArray("this is no PDF"), 2, true},
        {"a PDF cut off after its header", QStringLiteral("cut.pdf"), numberedPages(1).left(120), 2, true},
        {"a picture that is none", QStringLiteral("photo.png"), QByteArray("\x89PNG garbage", 12), 2, true},
        {"a readable PDF of one page", QStringLiteral("good.pdf"), numberedPages(1), 3, false},
        {"a TIFF scan of three pages: every page", QStringLiteral("scan.tif"),
         testsupport::fileBytes(testsupport::dataPath(QStringLiteral("detail/three-page-scan.tif"))), 6, false},
    };
    KVPDFView *view = pane->pdfView();
    for (const Row &row : rows) {
        const QString path = importtest::fileWith(folder, row.file, row.bytes);
        const size_t alertsBefore = first->device->scriptedAlerts->records().size();
        // The person picks the menu's entry, then names the file in the panel.
        bool named = false;
        ASSERT_TRUE(chooseFromPageMenu(QStringLiteral("Append PDF document..."), [&] {
            QFileDialog *panel = nullptr;
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *d = qobject_cast<QFileDialog *>(w); d && d->isVisible())
                    panel = d;
            auto *name = panel ? panel->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")) : nullptr;
            if (!name)
                return false;
            named = true;
            QTimer::singleShot(0, name, [name, path] {
                name->setFocus();
                QTest::keyClicks(name, path);
                QTest::keyClick(name, Qt::Key_Return);
            });
            return true;
        })) << row.name;
        ASSERT_TRUE(named) << row.name;
        EXPECT_EQ(view->pageCount(), row.pages) << row.name << ": shown";
        EXPECT_TRUE(pane->pageEditQueue().finish(std::chrono::seconds(20))) << row.name;
        const auto pdf = storedPdf(uid);
        ASSERT_TRUE(pdf) << row.name;
        EXPECT_EQ(pdf->pageCount(), row.pages) << row.name << ": stored";
        const auto records = first->device->scriptedAlerts->records();
        ASSERT_EQ(records.size(), alertsBefore + (row.told ? 1 : 0)) << row.name;
        if (row.told) {
            const auto &said = records.back();
            EXPECT_TRUE(said.message.contains(row.file)) << row.name << ": " << said.message.toStdString();
            EXPECT_FALSE(said.informativeText.value_or(QString()).isEmpty()) << row.name << ": says why";
        }
    }
}

// A page moved with its found values: their buttons go with it, and at no
// moment does a button of the moved page sit on the page that took its
// place (where it would mark, and on a click take, a value that page does
// not show).
TEST_P(DetailPane, FoundValueButtonsGoWithAMovedPage)
{
    const auto pdf = tavrel::pdf::SmartPDFDocument::fromData(textInvoice());
    const auto plain = tavrel::pdf::SmartPDFDocument::fromData(numberedPages(1));
    ASSERT_TRUE(pdf && plain && pdf->insertPage(plain->smartPage(0)->clone(), 1));
    const QString uid = document(QStringLiteral("Moved"), *pdf->dataRepresentation())->uid();
    show(uid);
    KVPDFView *view = pane->pdfView();
    KVPDFController *controller = pane->pdfController();
    QSignalSpy rendered(controller, &KVPDFController::overlaysRendered);
    view->setDisplayMode(KVPDFView::singlePageContinuous); // both pages in one column
    ASSERT_TRUE(rendered.wait(20000));
    // The pages the buttons are laid over, by where they stand.
    const auto pagesUnderButtons = [&] {
        QSet<int> pages;
        for (KVPDFButton *b : controller->buttons())
            for (int page = 0; page < view->pageCount(); ++page)
                if (view->geometryOf(page)->viewRect().contains(QRectF(b->geometry()).center()))
                    pages << page;
        return pages;
    };
    ASSERT_EQ(pagesUnderButtons(), QSet<int>{0});
    ASSERT_TRUE(grossButton());

    rendered.clear();
    ASSERT_TRUE(chooseFromPageMenu(QStringLiteral("Move page down")));
    ASSERT_EQ(view->pageCount(), 2);
    EXPECT_FALSE(pagesUnderButtons().contains(0)) << "no button on the page that took the moved page's place";
    ASSERT_TRUE(rendered.wait(20000));
    EXPECT_EQ(pagesUnderButtons(), QSet<int>{1}) << "the buttons stand on the moved page";
    KVPDFButton *gross = grossButton();
    ASSERT_TRUE(gross);
    EXPECT_EQ(gross->foundValue().pageIndex, 1);
}

// Requests for a render coalesce: five within 0.2 s make one.
TEST_P(DetailPane, ABurstOfRenderRequestsRendersOnce)
{
    show(document(QStringLiteral("Burst"), textInvoice())->uid());
    const int before = pane->pdfController()->renderCount();
    // Five saves of a value the page marks, as the sync engine announces them.
    tavrel::foundation::LibraryChanges changes;
    changes.records.push_back({QStringLiteral("d1"), QStringLiteral("DocumentSchema"),
                               tavrel::foundation::LibraryChanges::Kind::updated, {QStringLiteral("gross")}});
    for (int i = 0; i < 5; ++i)
        tavrel::foundation::QzNotificationCenter::defaultCenter().post(tavrel::foundation::qz_didUpdateRecords,
                                                                       QVariant::fromValue(changes));
    QSignalSpy rendered(pane->pdfController(), &KVPDFController::overlaysRendered);
    ASSERT_TRUE(rendered.wait(10000));
    EXPECT_EQ(pane->pdfController()->renderCount(), before + 1);
    EXPECT_FALSE(rendered.wait(600)) << "no second render follows";
}

// Hovering a found value tells the inspector rows which field to tint.
TEST_P(DetailPane, HoveringAFoundValuePostsTheFieldToHighlight)
{
    show(document(QStringLiteral("Hover"), textInvoice())->uid());
    std::vector<QVariantMap> posted;
    const auto token = tavrel::foundation::QzNotificationCenter::defaultCenter().addObserver(
        tavrel::foundation::qz_shouldUpdateValueHighlights, tavrel::foundation::QzNotificationQueue::posting,
        [&](const tavrel::foundation::QzNotification &n) { posted.push_back(n.userInfo); });
    struct Row
    {
        KVPDFButton *button;
        bool taxKey;
        const char *name;
    };
    const std::vector<Row> rows = {{grossButton(), false, "gross"}, {grossButton(), true, "tax"},
                                   {button<KVFoundDate>(), false, "date"}, {button<KVFoundIdentifier>(), false, "ident"}};
    for (const Row &row : rows) {
        ASSERT_TRUE(row.button) << row.name;
        keys.optionHeld = row.taxKey;
        posted.clear();
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), row.button->mapToGlobal(QPointF(1, 1)));
        QApplication::sendEvent(row.button, &enter);
        ASSERT_EQ(posted.size(), 1u) << row.name;
        EXPECT_EQ(posted.front().value(QStringLiteral("name")).toString(), QLatin1String(row.name));
        EXPECT_EQ(pane->isPointerInsideOfButton(), 1);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(row.button, &leave);
        ASSERT_EQ(posted.size(), 2u) << row.name;
        EXPECT_EQ(posted.back().value(QStringLiteral("name")).toString(), QString());
        EXPECT_EQ(pane->isPointerInsideOfButton(), 0);
    }
    keys.optionHeld = false;
    tavrel::foundation::QzNotificationCenter::defaultCenter().removeObserver(token);
}

// The found-value buttons stay on their values when the page turns.
TEST_P(DetailPane, FoundValueButtonsFollowTheTurnedPage)
{
    const QString uid = document(QStringLiteral("Turning"), textInvoice())->uid();
    show(uid);
    const QRect upright = grossButton()->geometry();
    EXPECT_GT(upright.width(), upright.height());
    QSignalSpy rendered(pane->pdfController(), &KVPDFController::overlaysRendered);
    ASSERT_EQ(pane->doPageEdit(PageEdit::rotateRight), ActionOutcome::changed);
    ASSERT_TRUE(rendered.wait(20000));
    KVPDFButton *gross = grossButton();
    ASSERT_TRUE(gross);
    EXPECT_GT(gross->geometry().height(), gross->geometry().width()) << "the value now runs down the page";
    // Its box on the turned page is where the page's own text of the value is drawn.
    KVPDFView *view = pane->pdfView();
    const tavrel::pdf::PageText *text = view->renderer().textNow(0);
    ASSERT_TRUE(text);
    const qsizetype at = text->text.indexOf(QStringLiteral("119.00"));
    ASSERT_GE(at, 0);
    const QRectF drawn = view->geometryOf(0)->toView(text->boundsForRange(int(at), 6).translated(-text->mediaBox.topLeft()));
    EXPECT_TRUE(QRectF(gross->geometry()).adjusted(-2, -2, 2, 2).contains(drawn.center()));
}

// A file dropped on the zone of a document without one becomes its file.
TEST_P(DetailPane, AFileDroppedOnTheZoneBecomesTheDocumentsFile)
{
    DocumentSchema *doc = document(QStringLiteral("Dropped"), {});
    const QString uid = doc->uid();
    pane->setDocuments({uid});
    ASSERT_TRUE(pane->dropTarget()->isVisibleTo(pane));
    const QString path = importtest::fileWith(testsupport::freshDir(QStringLiteral("drop")), QStringLiteral("dropped.pdf"), textInvoice());
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pane->dropTarget(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(50, 50), Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pane->dropTarget(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_TRUE(testsupport::spinUntil([&] {
        const auto stored = this->stored(uid);
        return stored && !stored->asset.isEmpty();
    }, 60000)) << "the file is imported into this document";
}

// Over a found amount the menu offers the amount and one tax entry per
// configured rate; on a locked document it offers neither, while a found
// IBAN's entries stay (and refuse with the lock).
TEST_P(DetailPane, TheMenuOverAFoundValueOffersItsCommands)
{
    tavrel::model::SettingsSchema *settings = library().settingsShare();
    ASSERT_TRUE(settings);
    tavrel::model::qzSetTaxRates(*settings, {{QStringLiteral("a"), tavrel::model::TaxRate(19)}, {QStringLiteral("b"), tavrel::model::TaxRate(7)}});
    ASSERT_TRUE(library().moc()->qzSaveAndHandleError());
    const QList<double> rates = tavrel::model::qzTaxRatesList(*settings);
    DocumentSchema *doc = document(QStringLiteral("Menu"), textInvoice());
    doc->setGross(dec("119"));
    show(doc->uid());
    const auto titlesOver = [&](KVPDFButton *b) {
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), b->mapToGlobal(QPointF(1, 1)));
        QApplication::sendEvent(b, &enter);
        const std::unique_ptr<QMenu> menu = pane->contextMenu(b->geometry().center());
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(b, &leave);
        QStringList titles;
        for (QAction *a : menu->actions())
            titles << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return titles;
    };
    QStringList expected{QStringLiteral("Set Amount")};
    for (const double rate : rates)
        expected << QStringLiteral("Set Tax as %1%").arg(QLocale().toString(rate));
    expected << QStringLiteral("-");
    EXPECT_EQ(titlesOver(button<KVFoundNumber>([](const KVFoundNumber &n) { return n.decimalNumber() == dec("19.00"); })).mid(0, expected.size()),
              expected);
    // The tax entry of 19 % records the found 19.00 as the tax of that rate.
    KVPDFButton *tax = button<KVFoundNumber>([](const KVFoundNumber &n) { return n.decimalNumber() == dec("19.00"); });
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), tax->mapToGlobal(QPointF(1, 1)));
    QApplication::sendEvent(tax, &enter);
    const std::unique_ptr<QMenu> menu = pane->contextMenu(tax->geometry().center());
    ASSERT_TRUE(trigger(*menu, QStringLiteral("Set Tax as %1%").arg(QLocale().toString(19.0))));
    EXPECT_EQ(stored(doc->uid())->tax, QStringLiteral("19"));

    lock(*doc);
    const QStringList lockedAmount = titlesOver(grossButton());
    EXPECT_EQ(lockedAmount.first(), QStringLiteral("-")) << "no value entries on a locked document";
    EXPECT_FALSE(lockedAmount.contains(QStringLiteral("Set selection as title")));
    const QStringList lockedIban = titlesOver(button<KVFoundIBAN>());
    EXPECT_EQ(lockedIban.mid(0, 2), (QStringList{QStringLiteral("Set IBAN"), QStringLiteral("Set IBAN for Contact")}));
}

// The floating controls come with the pointer over a shown PDF, fade 2 s
// after it rests, go at once when it leaves, and never come while switched off.
TEST_P(DetailPane, TheFloatingControlsFollowThePointer)
{
    KVPDFView *view = pane->pdfView();
    PDFControlsOverlay *controls = pane->pdfController()->controls();
    const auto move = [&] {
        QMouseEvent moved(QEvent::MouseMove, QPointF(200, 300), view->viewport()->mapToGlobal(QPointF(200, 300)), Qt::NoButton,
                          Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &moved);
    };
    move();
    EXPECT_FALSE(controls->isShown()) << "no PDF on show";
    show(document(QStringLiteral("Controls"), textInvoice())->uid());
    move();
    EXPECT_TRUE(controls->isShown());
    EXPECT_FALSE(controls->testAttribute(Qt::WA_TransparentForMouseEvents)) << "takes clicks while shown";
    QTest::mouseClick(controls->button(QStringLiteral("twoPagesContinuous")), Qt::LeftButton);
    EXPECT_EQ(view->displayMode(), KVPDFView::twoUpContinuous);
    EXPECT_TRUE(testsupport::spinUntil([&] { return !controls->isShown(); }, 5000)) << "fades after resting";
    EXPECT_TRUE(controls->testAttribute(Qt::WA_TransparentForMouseEvents)) << "clicks reach the PDF while hidden";
    move();
    ASSERT_TRUE(controls->isShown());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(view->viewport(), &leave);
    EXPECT_TRUE(testsupport::spinUntil([&] { return !controls->isShown(); }, 1000)) << "gone when the pointer leaves";
    pane->pdfController()->setPdfControlsEnabled(false);
    move();
    EXPECT_FALSE(controls->isShown()) << "switched off";
    pane->pdfController()->setPdfControlsEnabled(true);
}

// A document's file that cannot be read shows the failure overlay, whose
// retry reads it again.
TEST_P(DetailPane, AFileThatCannotBeReadShowsTheFailureWithARetry)
{
    DocumentSchema *doc = document(QStringLiteral("Missing"), {});
    doc->setAsset(QStringLiteral("asset:missing.pdf?c=0&i=9999&n=missing.pdf&s=10&t=application%2Fpdf"));
    ASSERT_TRUE(library().moc()->qzSaveAndHandleError());
    pane->setDocuments({doc->uid()});
    AssetLoadingOverlay *overlay = pane->pdfController()->loadingOverlay();
    ASSERT_TRUE(testsupport::spinUntil([&] { return pane->pdfController()->assetLoadingState() == tavrel::storage::QzAssetLoadingState::failed; }, 20000));
    EXPECT_TRUE(overlay->retryButton()->isVisibleTo(pane));
    QTest::mouseClick(overlay->retryButton(), Qt::LeftButton);
    EXPECT_TRUE(testsupport::spinUntil([&] { return pane->pdfController()->assetLoadingState() == tavrel::storage::QzAssetLoadingState::failed; }, 20000));
    EXPECT_EQ(pane->pdfView()->document(), nullptr);
}

TEST_P(DetailPane, ADocumentWithoutAFileShowsTheDropZone)
{
    DocumentSchema *doc = document(QStringLiteral("No file"), {});
    pane->setDocuments({doc->uid()});
    EXPECT_TRUE(pane->dropTarget()->isVisibleTo(pane));
    EXPECT_FALSE(pane->dropTarget()->isLocked());
    pane->setDocuments({});
    lock(*doc);
    pane->setDocuments({doc->uid()});
    EXPECT_TRUE(pane->dropTarget()->isLocked());
}

// In a pane narrower than its line the drop zone wraps its words: nothing
// it draws reaches the pane's edges, where a cut line would.
TEST(DropZone, WrapsItsTextInANarrowPane)
{
    for (const int width : {240, 320, 600}) {
        SCOPED_TRACE(width);
        KVPDFDropTargetView zone;
        zone.resize(width, 420);
        const QImage picture = zone.grab().toImage();
        const auto columnIsPlain = [&](int x) {
            for (int y = 0; y < picture.height(); ++y)
                if (picture.pixel(x, y) != picture.pixel(x, 0))
                    return false;
            return true;
        };
        EXPECT_TRUE(columnIsPlain(1));
        EXPECT_TRUE(columnIsPlain(picture.width() - 2));
    }
}

// Pictures of the pane, light and dark (on the plain library only).
TEST_P(DetailPane, Pictures)
{
    if (GetParam() != importtest::LibraryKind::plain)
        GTEST_SKIP() << "the pictures are the same for a sealed library";
    const QString invoice = document(QStringLiteral("Invoice"), textInvoice())->uid();
    const QString pages = document(QStringLiteral("Pages"), numberedPages(5))->uid();
    DocumentSchema *missing = document(QStringLiteral("Missing"), {});
    missing->setAsset(QStringLiteral("asset:missing.pdf?c=0&i=9999&n=missing.pdf&s=10&t=application%2Fpdf"));
    ASSERT_TRUE(library().moc()->qzSaveAndHandleError());
    // The scanned invoice and the e-invoice come in through the import, as a user's do.
    ASSERT_TRUE(importtest::runBatch(first->importer(), {QUrl::fromLocalFile(testsupport::dataPath(QStringLiteral("invoices/doc-03.pdf"))),
                                                          QUrl::fromLocalFile(testsupport::dataPath(QStringLiteral("einvoice/EN16931_Einfach.pdf")))}));
    QString scanned, einvoice;
    for (const auto &d : importtest::storedDocuments(library())) {
        if (d.ocr)
            scanned = d.uid;
        else if (d.uid != invoice && d.uid != pages && d.uid != missing->uid() && !d.asset.isEmpty())
            einvoice = d.uid;
    }
    ASSERT_FALSE(scanned.isEmpty());
    ASSERT_FALSE(einvoice.isEmpty());
    KVPDFView *view = pane->pdfView();
    for (const auto look : {tavrel::uikit::Appearance::light, tavrel::uikit::Appearance::dark}) {
        tavrel::uikit::applyAppearance(look);
        const auto file = [&](const char *name) { return pictureName(QString::fromLatin1(name), look); };
        view->setDisplayMode(KVPDFView::singlePage);
        view->setAutoScales(true);
        show(invoice);
        grab(window.get(), file("text-invoice"));
        KVPDFButton *gross = grossButton();
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), gross->mapToGlobal(QPointF(2, 2)));
        QApplication::sendEvent(gross, &enter);
        EXPECT_EQ(pane->currentElement(), gross->element());
        grab(window.get(), file("hovered-button"));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(gross, &leave);
        EXPECT_EQ(pane->currentElement(), nullptr);

        QTest::mouseMove(view->viewport(), QPoint(200, 300));
        QMouseEvent moved(QEvent::MouseMove, QPointF(200, 300), view->viewport()->mapToGlobal(QPointF(200, 300)), Qt::NoButton,
                          Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &moved);
        PDFControlsOverlay *controls = pane->pdfController()->controls();
        ASSERT_TRUE(testsupport::spinUntil([&] { return controls->opacity() > 0.99; }, 5000));
        grab(window.get(), file("floating-controls"));
        controls->hideNow();
        ASSERT_TRUE(testsupport::spinUntil([&] { return controls->opacity() < 0.01; }, 5000));

        ASSERT_TRUE(view->selectText(QStringLiteral("Muster GmbH")));
        const QPoint at = view->geometryOf(0)->viewRect().center().toPoint();
        const std::unique_ptr<QMenu> menu = pane->contextMenu(at);
        menu->popup(view->viewport()->mapToGlobal(at));
        QCoreApplication::processEvents();
        QImage shot = window->grab().toImage();
        {
            QPainter painter(&shot);
            painter.drawPixmap(menu->pos() - window->mapToGlobal(QPoint(0, 0)), menu->grab());
        }
        EXPECT_TRUE(shot.save(QCoreApplication::applicationDirPath() + u'/' + file("context-menu")));
        menu->close();
        view->clearSelection();

        show(scanned);
        // The recognised text of the scan carries the found values; the
        // import took the gross from it, so its button is marked.
        KVPDFButton *scannedGross =
            button<KVFoundNumber>([](const KVFoundNumber &n) { return n.decimalNumber() == dec("364.32"); });
        ASSERT_TRUE(scannedGross);
        EXPECT_TRUE(scannedGross->highlight().highlighted);
        EXPECT_TRUE(button<KVFoundIBAN>());
        grab(window.get(), file("scanned-invoice"));
        show(einvoice);
        grab(window.get(), file("einvoice"));

        pane->setDocuments({missing->uid()});
        ASSERT_TRUE(testsupport::spinUntil([&] { return pane->pdfController()->assetLoadingState() == tavrel::storage::QzAssetLoadingState::failed; }, 20000));
        grab(window.get(), file("failure-overlay"));
        pane->pdfController()->setAssetLoadingState(tavrel::storage::QzAssetLoadingState::loading);
        grab(window.get(), file("loading-overlay"));

        const char *modeNames[] = {"mode-single", "mode-single-continuous", "mode-two-up", "mode-two-up-continuous"};
        for (int mode = 0; mode < 4; ++mode) {
            view->setDisplayMode(KVPDFView::DisplayMode(mode));
            show(pages, false);
            ASSERT_TRUE(testsupport::spinUntil([&] { return view->visiblePagesRendered(); }, 20000));
            grab(window.get(), file(modeNames[mode]));
            pane->setDocuments({});
        }
        pane->setDocuments({});
    }
}

// The display is read from the defaults at set-up without being written
// back; the first change is kept.
TEST(PDFViewDefaults, AreReadAtSetUpAndWrittenOnlyByAChange)
{
    tavrel::foundation::QzUserDefaults defaults(testsupport::freshDir(QStringLiteral("defaults")) + QStringLiteral("/defaults.plist"));
    KVPDFView fresh(&defaults);
    EXPECT_EQ(fresh.displayMode(), KVPDFView::singlePage);
    EXPECT_TRUE(fresh.autoScales()) << "a first start fits the page into the pane";
    EXPECT_FALSE(defaults.hasPersistentValue(QStringLiteral("PDFDisplayMode")));
    EXPECT_FALSE(defaults.hasPersistentValue(QStringLiteral("PDFAutoScales")));
    fresh.setDisplayMode(KVPDFView::twoUpContinuous);
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("PDFDisplayMode")), 3);
    fresh.setAutoScales(false);
    KVPDFView next(&defaults);
    EXPECT_EQ(next.displayMode(), KVPDFView::twoUpContinuous);
    EXPECT_FALSE(next.autoScales()) << "a stored choice wins over the factory setting";
}

// An automatically scaled page fits the part of the view it is seen in:
// where fitting the width makes the pages just taller than the view, the
// vertical scroll bar that comes takes its room from the width, and the page
// must not then reach under it or bring a horizontal scroll bar. Heights
// are tried one pixel apart about the one where that happens.
struct FitRow
{
    const char *name;
    KVPDFView::DisplayMode mode;
    int pages;
    int width;
};

class AutoScaledPages : public ::testing::TestWithParam<FitRow>
{
};

TEST_P(AutoScaledPages, FitTheVisibleViewport)
{
    const FitRow &row = GetParam();
    tavrel::foundation::QzUserDefaults defaults(testsupport::freshDir(QStringLiteral("fit")) + QStringLiteral("/defaults.plist"));
    KVPDFView view(&defaults);
    view.setDisplayMode(row.mode);
    view.setAutoScales(true);
    view.setDocument(tavrel::pdf::SmartPDFDocument::fromData(numberedPages(row.pages)));
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // A4 fitted to the width with the view's margins and spacing of 12 points.
    const int columns = row.mode == KVPDFView::twoUp || row.mode == KVPDFView::twoUpContinuous ? 2 : 1;
    const double pageWidth = (row.width - 24 - 12 * (columns - 1)) / double(columns);
    const int critical = int(std::lround(pageWidth * 842.0 / 595.0 + 24));
    for (int height = critical - 40; height <= critical + 40; ++height) {
        SCOPED_TRACE(height);
        view.resize(row.width, height);
        QCoreApplication::processEvents();
        EXPECT_EQ(view.horizontalScrollBar()->maximum(), 0);
        EXPECT_FALSE(view.horizontalScrollBar()->isVisible());
        for (const int page : view.visiblePages())
            EXPECT_LE(view.geometryOf(page)->viewRect().right(), view.viewport()->width() + 0.5) << "page " << page;
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, AutoScaledPages,
                         ::testing::Values(FitRow{"onePageContinuous", KVPDFView::singlePageContinuous, 1, 340},
                                           FitRow{"threePagesContinuous", KVPDFView::singlePageContinuous, 3, 340},
                                           FitRow{"twoUpContinuous", KVPDFView::twoUpContinuous, 3, 700},
                                           FitRow{"onePageSingle", KVPDFView::singlePage, 1, 340},
                                           FitRow{"twoUp", KVPDFView::twoUp, 2, 700}),
                         [](const auto &info) { return std::string(info.param.name); });

// What the view paints of a page is MuPDF's own drawing of it, pixel for
// pixel within rounding: a text invoice, and a page of pattern fills whose
// tiles, drawn through text over coloured ground, MuPDF's pixmaps with alpha
// would punch holes into.
TEST(PDFViewPixels, ThePaintedPageIsMuPDFsDrawingOfIt)
{
    struct Source
    {
        const char *name;
        QByteArray bytes;
    };
    QFile invoice(testsupport::dataPath(QStringLiteral("invoices/doc-03.pdf")));
    ASSERT_TRUE(invoice.open(QIODevice::ReadOnly));
    const Source sources[] = {{"text-invoice", invoice.readAll()}, {"pattern-fills", pdftest::patternFillsPdf()}};
    for (const Source &source : sources) {
        SCOPED_TRACE(source.name);
        KVPDFView view(nullptr);
        view.resize(900, 1250);
        view.setScaleFactor(100.0 / 72); // the whole page in sight
        view.setDocument(tavrel::pdf::SmartPDFDocument::fromData(source.bytes));
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        ASSERT_TRUE(testsupport::spinUntil([&] { return view.visiblePagesRendered(); }, 30000));
        const QImage painted = view.viewport()->grab().toImage();
        painted.save(QCoreApplication::applicationDirPath() + QStringLiteral("/detail-pixels-%1.png").arg(source.name));
        // Drawn at its place rounded to a pixel, at the size rounded.
        const auto g = view.geometryOf(0);
        const QRect page(g->viewRect().topLeft().toPoint(), g->viewSize().toSize());
        ASSERT_TRUE(view.viewport()->rect().contains(page));
        const QImage reference = pdftest::mupdfRender(source.bytes, 0, page.size());
        ASSERT_FALSE(reference.isNull());
        const pdftest::PixelDifference d = pdftest::compareColours(painted.copy(page), reference, 2);
        EXPECT_EQ(d.overTolerance, 0) << "largest difference " << d.largest;
        EXPECT_EQ(d.notOpaque, 0);
    }
}

// The view paints opaquely, so each pixel must get a fill: where a page lies
// at a fractional place its render covers whole pixels rounded from it, and
// the ground must reach up to that render, not stop at the page's outer
// pixels (which showed as lines of leftover memory down the page's edges).
// Sizes a pixel apart put the pages at different fractions.
struct EdgeRow
{
    const char *name;
    KVPDFView::DisplayMode mode;
    int pages;
    QSize size;
};

class PageEdges : public ::testing::TestWithParam<EdgeRow>
{
};

TEST_P(PageEdges, TheGroundReachesUpToTheRender)
{
    const EdgeRow &row = GetParam();
    KVPDFView view(nullptr);
    view.setDisplayMode(row.mode);
    view.setAutoScales(true);
    view.resize(row.size);
    view.setDocument(tavrel::pdf::SmartPDFDocument::fromData(numberedPages(row.pages)));
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_TRUE(testsupport::spinUntil([&] { return view.visiblePagesRendered(); }, 30000));
    const QImage painted = view.viewport()->grab().toImage();
    painted.save(QCoreApplication::applicationDirPath() + QStringLiteral("/detail-page-edges-%1.png").arg(QString::fromLatin1(row.name)));
    const QRgb ground = view.palette().color(QPalette::Mid).rgb();
    for (const int page : view.visiblePages()) {
        SCOPED_TRACE(page);
        const QRectF rect = view.geometryOf(page)->viewRect();
        const QRect render(QPoint(int(std::lround(rect.left())), int(std::lround(rect.top()))),
                           QSize(int(std::lround(rect.width())), int(std::lround(rect.height()))));
        int leftovers = 0;
        // The column beside each side and the row above, short of the shadow below.
        for (int y = render.top(); y < render.bottom() - 2; ++y)
            for (const int x : {render.left() - 1, render.right() + 1})
                leftovers += painted.rect().contains(x, y) && painted.pixel(x, y) != ground;
        for (int x = render.left(); x <= render.right(); ++x)
            leftovers += painted.rect().contains(x, render.top() - 1) && painted.pixel(x, render.top() - 1) != ground;
        EXPECT_EQ(leftovers, 0) << "page at " << rect.left() << "," << rect.top();
        const QRect seen = render & painted.rect();
        EXPECT_EQ(painted.pixel(seen.topLeft() + QPoint(3, 3)), qRgb(255, 255, 255)) << "the page itself is drawn";
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, PageEdges,
                         ::testing::Values(EdgeRow{"single600", KVPDFView::singlePage, 1, {600, 800}},
                                           EdgeRow{"single601", KVPDFView::singlePage, 1, {601, 803}},
                                           EdgeRow{"single603", KVPDFView::singlePage, 1, {603, 790}},
                                           EdgeRow{"twoUp701", KVPDFView::twoUp, 2, {701, 600}},
                                           EdgeRow{"continuous455", KVPDFView::singlePageContinuous, 3, {455, 900}}),
                         [](const auto &info) { return std::string(info.param.name); });

// A page's render reaches the window as the same bytes whichever way it is
// copied there: the view copies its rows itself, in bands on several
// threads, where the painter draws straight into an image of the render's
// format, and leaves every other device to Qt. Painted into such an image
// at an offset and for part of the view only, it must touch exactly the
// pixels Qt's own drawing does (the same view painted into an image of
// another format, which Qt draws); and the window's own backing store must
// hold what a grab of the view shows.
struct PaintedRegionRow
{
    const char *name;
    QPoint offset;
    QRegion region; // of the viewport, empty for all of it
};

// The text invoice's first page shown whole, its render in.
void showInvoiceRendered(KVPDFView &view)
{
    QFile invoice(testsupport::dataPath(QStringLiteral("invoices/doc-03.pdf")));
    ASSERT_TRUE(invoice.open(QIODevice::ReadOnly));
    view.resize(900, 1250);
    view.setScaleFactor(100.0 / 72);
    view.setDocument(tavrel::pdf::SmartPDFDocument::fromData(invoice.readAll()));
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_TRUE(testsupport::spinUntil([&] { return view.visiblePagesRendered(); }, 30000));
}

class RenderCopies : public ::testing::TestWithParam<PaintedRegionRow>
{
};

TEST_P(RenderCopies, TouchExactlyWhatQtsDrawingTouches)
{
    const PaintedRegionRow &row = GetParam();
    KVPDFView view(nullptr);
    showInvoiceRendered(view);
    if (::testing::Test::HasFatalFailure())
        return;
    const QSize size = view.viewport()->size() + QSize(40, 30);
    const auto paint = [&](QImage::Format format) {
        QImage into(size, format);
        into.fill(QColor(18, 52, 86));
        view.viewport()->render(&into, row.offset, row.region);
        return into.convertToFormat(QImage::Format_RGB32);
    };
    const QImage copied = paint(QImage::Format_RGB32);
    const QImage byQt = paint(QImage::Format_ARGB32_Premultiplied);
    copied.save(QCoreApplication::applicationDirPath() + QStringLiteral("/detail-render-copy-%1.png").arg(QString::fromLatin1(row.name)));
    ASSERT_EQ(copied.size(), byQt.size());
    int differing = 0;
    for (int y = 0; y < copied.height(); ++y)
        differing += std::memcmp(copied.constScanLine(y), byQt.constScanLine(y), size_t(copied.width()) * 4) != 0;
    EXPECT_EQ(differing, 0) << "rows that differ";
    const QRegion painted = (row.region.isEmpty() ? QRegion(view.viewport()->rect()) : row.region)
                            & view.geometryOf(0)->viewRect().toAlignedRect();
    ASSERT_FALSE(painted.isEmpty());
    EXPECT_NE(copied.pixel(painted.begin()->center() + row.offset), qRgb(18, 52, 86)) << "the page is painted";
}

INSTANTIATE_TEST_SUITE_P(Rows, RenderCopies,
                         ::testing::Values(PaintedRegionRow{"whole", {0, 0}, {}}, PaintedRegionRow{"offset", {17, 9}, {}},
                                           PaintedRegionRow{"bandsAndCorner", {5, 3},
                                                   QRegion(0, 300, 900, 211) + QRegion(40, 20, 90, 70)
                                                       + QRegion(600, 900, 333, 500)},
                                           // Every place of a row in the window's 16-byte lines,
                                           // and strips narrower than one, in a whole page's copy.
                                           PaintedRegionRow{"offsetByTwo", {2, 1}, {}},
                                           PaintedRegionRow{"offsetByThree", {3, 2}, {}},
                                           PaintedRegionRow{"narrowStripsBesideBand", {2, 5},
                                                   QRegion(0, 0, 900, 400) + QRegion(301, 500, 3, 400)
                                                       + QRegion(451, 950, 1, 200) + QRegion(452, 700, 1, 150)
                                                       + QRegion(120, 420, 5, 60)}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(PDFViewWindow, TheBackingStoreHoldsWhatAGrabShows)
{
    KVPDFView view(nullptr);
    showInvoiceRendered(view);
    if (::testing::Test::HasFatalFailure())
        return;
    view.viewport()->repaint();
    const QImage shown = view.screen()->grabWindow(view.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage grabbed = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), grabbed.size());
    EXPECT_TRUE(shown == grabbed);
}

// A render arriving paints its page again, and only when the page is in
// sight: a neighbour rendered ahead of scrolling repainted the whole view
// (the page on screen copied into the window once more) for nothing.
class PaintCount : public QObject
{
public:
    explicit PaintCount(QWidget *widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

TEST(PDFViewPaints, ARenderPaintsItsPageOnlyWhenInSight)
{
    KVPDFView view(nullptr);
    view.setDisplayMode(KVPDFView::singlePageContinuous);
    view.resize(600, 800); // the second page starts below the view
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    PaintCount count(view.viewport());
    const int &paints = count.paints;
    QSignalSpy rendered(&view.renderer(), &PageRenderer::pageRendered);
    // The paints up to the moment each render is in.
    int atShown = -1, before = -1;
    QObject::connect(&view.renderer(), &PageRenderer::pageRendered, &view, [&](int page) {
        (page == 0 ? atShown : before) = paints;
    });
    view.setDocument(tavrel::pdf::SmartPDFDocument::fromData(numberedPages(3)));
    ASSERT_EQ(view.visiblePages(), QList<int>{0});
    ASSERT_TRUE(testsupport::spinUntil([&] { return rendered.count() >= 1; }, 30000));
    ASSERT_EQ(rendered.at(0).at(0).toInt(), 0);
    ASSERT_TRUE(testsupport::spinUntil([&] { return paints > atShown; }, 30000))
        << "the page in sight is painted once its render is in";
    ASSERT_TRUE(testsupport::spinUntil([&] { return before >= 0; }, 30000)) << "the neighbour was not asked for";
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(paints, before) << "the neighbour's render painted the view";
}

// At the highest zoom a page is shown, rendered once: its render was larger
// than the render cache keeps, so it was never kept, never drawn, and asked
// for again at every paint. The render smaller than the page is drawn scaled
// up over the whole page.
TEST(PDFViewZoom, AtTheHighestZoomThePageIsShownAndRenderedOnce)
{
    KVPDFView view(nullptr);
    view.resize(1000, 1300);
    view.setScaleFactor(8.0);
    view.setDocument(tavrel::pdf::SmartPDFDocument::fromData(numberedPages(1)));
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QSignalSpy rendered(&view.renderer(), &PageRenderer::pageRendered);
    ASSERT_TRUE(testsupport::spinUntil([&] { return view.visiblePagesRendered(); }, 30000));
    EXPECT_FALSE(rendered.wait(600)) << "rendered again";
    EXPECT_EQ(rendered.count(), 1);
    const QImage painted = view.viewport()->grab().toImage();
    painted.save(QCoreApplication::applicationDirPath() + QStringLiteral("/detail-highest-zoom.png"));
    // The page's top left corner in sight, the page over the rest.
    const QRectF page = view.geometryOf(0)->viewRect();
    const QPoint inside(int(page.left()) + 40, int(page.top()) + 40);
    EXPECT_EQ(painted.pixel(inside), qRgb(255, 255, 255));
    EXPECT_EQ(painted.pixel(painted.width() - 1, painted.height() - 1), qRgb(255, 255, 255));
    EXPECT_EQ(painted.pixel(2, 2), view.palette().color(QPalette::Mid).rgb()) << "the ground in the margin";
}

// A page slow to draw (a million tiny fills) is shown blank, white within
// the grey around it, until its render is in; documents passed through while
// it draws are freed, not kept until it ends. Picture to
// detail-slow-page-placeholder.png.
TEST(PDFViewDocuments, ASlowPageShowsBlankAndDocumentsPassedMeanwhileAreFreed)
{
    const QByteArray fills = qCompress(QByteArray("0 0 1 1 re f\n").repeated(3000000), 1).mid(4);
    auto slow = tavrel::pdf::SmartPDFDocument::fromData(pdftest::makePdfFromObjects({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R >>",
        pdftest::stream("/Filter /FlateDecode", fills),
    }));
    ASSERT_TRUE(slow);
    KVPDFView view(nullptr);
    view.resize(600, 800);
    view.setAutoScales(true);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.setDocument(slow);
    std::weak_ptr<tavrel::pdf::SmartPDFDocument> slowLeft = slow;
    slow.reset();
    QCoreApplication::processEvents();
    const QImage placeholder = view.viewport()->grab().toImage();
    placeholder.save(QCoreApplication::applicationDirPath() + QStringLiteral("/detail-slow-page-placeholder.png"));
    ASSERT_FALSE(view.visiblePagesRendered()) << "the page drew too fast for this test";
    const QRect page = view.geometryOf(0)->viewRect().toAlignedRect();
    EXPECT_EQ(placeholder.pixel(page.center()), qRgb(255, 255, 255));
    EXPECT_EQ(placeholder.pixel(page.left() + 3, page.top() + 3), qRgb(255, 255, 255));
    EXPECT_EQ(placeholder.pixel(2, page.center().y()), view.palette().color(QPalette::Mid).rgb()) << "the ground beside the page";

    std::vector<std::weak_ptr<tavrel::pdf::SmartPDFDocument>> passed;
    for (int i = 0; i < 6; ++i) {
        auto next = tavrel::pdf::SmartPDFDocument::fromData(numberedPages(1));
        passed.push_back(next);
        view.setDocument(next);
    }
    EXPECT_TRUE(testsupport::spinUntil([&] { return passed[0].expired() && passed[1].expired(); }, 20000));
    EXPECT_FALSE(slowLeft.expired()) << "the slow page drew before the passed documents could be told apart";
    ASSERT_TRUE(testsupport::spinUntil([&] { return view.visiblePagesRendered(); }, 30000));
    view.setDocument(nullptr);
    EXPECT_TRUE(testsupport::spinUntil([&] { return slowLeft.expired(); }, 60000)) << "kept after its drawing ended";
    for (const auto &left : passed)
        EXPECT_TRUE(testsupport::spinUntil([&] { return left.expired(); }, 10000));
}

// The document shown before is let go off the main thread once the next
// one's first page is drawn; when nothing is to be drawn (the view emptied),
// it is let go all the same.
TEST(PDFViewDocuments, TheDocumentShownBeforeIsFreedWhetherOrNotAPageIsDrawnNext)
{
    for (const bool another : {true, false}) {
        SCOPED_TRACE(another ? "another document" : "none");
        KVPDFView view(nullptr);
        view.resize(600, 800);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        auto first = tavrel::pdf::SmartPDFDocument::fromData(numberedPages(2));
        const std::weak_ptr<tavrel::pdf::SmartPDFDocument> firstLeft = first;
        view.setDocument(std::move(first));
        view.setDocument(another ? tavrel::pdf::SmartPDFDocument::fromData(numberedPages(1)) : nullptr);
        EXPECT_TRUE(testsupport::spinUntil([&] { return firstLeft.expired(); }, 20000)) << "the document before is kept";
        EXPECT_EQ(view.pageCount(), another ? 1 : 0);
        if (another) {
            EXPECT_TRUE(testsupport::spinUntil([&] { return view.visiblePagesRendered(); }, 30000));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, DetailPane, ::testing::Values(importtest::LibraryKind::plain, importtest::LibraryKind::sealed),
                         [](const auto &info) { return info.param == importtest::LibraryKind::plain ? "plain" : "sealed"; });

} // namespace
} // namespace detailtest
