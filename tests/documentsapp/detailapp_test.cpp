// The document detail where the user meets it: the started program on a
// library another installation made. Found values are clicked into the
// document, a selection becomes its title, a searched word is highlighted,
// pages are turned, moved and removed and the removal undone through the
// Edit menu, the View menu sets the PDF view's display; what the program
// stored is read back by the other installation from the shared folder.
#include "appsession.h"
#include "documentsappfixture.h"

#include "library/kvtavrellibrary.h"
#include "model/context/managedobjectcontext.h"
#include "model/records/documentschema.h"
#include "model/records/settingsrecords.h"
#include "model/records/settingsschema.h"
#include "pdf/smartpdfdocument.h"
#include "pdf/smartpdfpage.h"
#include "storage/qzlibraryassets.h"
#include "support/libraryfixture.h"
#include "support/pdffixtures.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

using appuitest::AppSession;
using appuitest::isReadyOn;
using tavrel::model::DocumentSchema;

const QString kInvoice = QStringLiteral("Muster invoice");
const QString kLocked = QStringLiteral("Confirmed invoice");
const QString kPages = QStringLiteral("Three pages");
const QString kIban = QStringLiteral("DE89370400440532013000");

// A page of these lines of 12-point text, top down from 760.
pdftest::PageSpec linesPage(const QList<QByteArray> &lines)
{
    pdftest::PageSpec page;
    page.content = "BT /F1 12 Tf 72 760 Td 16 TL\n";
    for (const QByteArray &line : lines)
        page.content += "(" + line + ") Tj T*\n";
    page.content += "ET\n";
    return page;
}

QByteArray invoicePdf()
{
    return pdftest::makePdf({linesPage({"Muster GmbH", "Invoice No. RE-2024-17", "Date: 12.03.2024", "Total 119.00 EUR",
                                        "IBAN DE89 3704 0044 0532 0130 00"})});
}

struct Made
{
    QString root;
    QHash<QString, QString> uids; // by the title they were made with
};

// A text invoice, the same invoice confirmed under revision safety, and a
// document of three pages "Page 1" to "Page 3".
Made makeLibrary(const QString &name, librarytest::Device &device)
{
    Made made{librarytest::makeLibraryFolder(name), {}};
    librarytest::OpenedLibrary opened = librarytest::openLibrary(device, made.root);
    if (!opened.library || !opened.library->isReady())
        return {};
    tavrel::library::KVTavrelLibrary &library = *opened.library;
    const auto moc = library.moc();
    tavrel::model::qzSettingsSingleton(moc.get())->setSRevisionSafetyMode(1);
    const std::vector<std::pair<QString, QByteArray>> files{
        {kInvoice, invoicePdf()},
        {kLocked, invoicePdf()},
        {kPages, pdftest::makePdf({pdftest::textPage("Page 1"), pdftest::textPage("Page 2"), pdftest::textPage("Page 3")})}};
    for (const auto &[title, pdf] : files) {
        auto *doc = DocumentSchema::qzInsert(moc.get(), QString(), title);
        doc->setDate(QDateTime(QDate(2026, 1, 10), QTime(9, 0), Qt::UTC));
        // The list's search looks in the recognised text: the invoice stays listed.
        doc->setContent(QStringLiteral("Muster GmbH Total 119.00 EUR"));
        doc->setConfirmed(title == kLocked);
        made.uids.insert(title, doc->uid());
        if (!documentsapptest::storeFile(library, *doc, pdf))
            return {};
    }
    return documentsapptest::saveAndClose(library) ? made : Made{};
}

struct Session
{
    explicit Session(const QString &name) : session(name)
    {
        session.env.insert(QStringLiteral("TAVREL_TEST_CONTROLS"), QStringLiteral("1"));
        session.setLocale(QStringLiteral("en_US.UTF-8"));
    }
    bool press(const QString &control) { return session.call(QStringLiteral("Press"), {control}).toBool(); }
    bool holds(const QString &control, int timeoutMs = 20000)
    {
        return testsupport::spinUntil([&] { return press(control); }, timeoutMs);
    }
    // Started on the library with the document selected, its PDF shown and
    // (when it has any) its found values placed.
    bool startOn(const QString &root, const QString &title, bool foundValues = true)
    {
        if (!session.busRunning())
            return false;
        session.start({root});
        return session.waitFor([&](const QJsonObject &st) { return isReadyOn(st, root); })
               && testsupport::spinUntil([&] { return press(QStringLiteral("list:select:") + title); }, 60000)
               && holds(QStringLiteral("detail:shows:") + title) && (!foundValues || holds(QStringLiteral("detail:foundValues"), 30000));
    }
    bool quit()
    {
        session.call(QStringLiteral("Quit"));
        return session.app.waitForFinished(60000);
    }
    AppSession session;
};

// The library another installation ("<name>-maker") made, and the session
// of this program to start on it.
struct MadeAndStarted
{
    explicit MadeAndStarted(const QString &name) : maker(name + QStringLiteral("-maker")), made(makeLibrary(name, maker)), session(name) {}
    librarytest::Device maker;
    Made made;
    Session session;
};

// The library as the other installation reads it from the shared folder.
struct Reopened
{
    Reopened(librarytest::Device &device, const QString &root) : opened(librarytest::openLibrary(device, root)) {}
    tavrel::library::KVTavrelLibrary &library() const { return *opened.library; }
    DocumentSchema *document(const QString &uid) const
    {
        return DocumentSchema::qzGetRecord(opened.library->moc().get(), uid);
    }
    // The pages of the stored file, each as its text and rotation ("Page 2@90").
    QStringList pages(const QString &uid) const
    {
        QStringList out;
        const DocumentSchema *doc = document(uid);
        if (!doc)
            return out;
        const auto bytes = testsupport::offMainThread([&] { return opened.library->libraryAssets()->qzAssetDataForUrl(doc->asset()); });
        if (const auto pdf = bytes ? tavrel::pdf::SmartPDFDocument::fromData(*bytes) : nullptr)
            for (const auto &page : pdf->smartPages())
                out << QStringLiteral("%1@%2").arg(page->string().trimmed()).arg(page->rotation());
        return out;
    }
    librarytest::OpenedLibrary opened;
};

} // namespace

// Clicking the found gross, date and IBAN writes them into the document; the
// confirmed document under revision safety refuses them. A selection of the
// page becomes the title.
TEST(DetailInTheStartedProgram, FoundValuesAndASelectionAreStored)
{
    MadeAndStarted setup(QStringLiteral("detailvalues"));
    auto &[maker, made, s] = setup;
    const QString &root = made.root;
    ASSERT_FALSE(root.isEmpty());
    ASSERT_TRUE(s.startOn(root, kLocked)) << "dbus-daemon is needed (package dbus)";
    EXPECT_TRUE(s.holds(QStringLiteral("detail:fits"))) << "the page fits into the pane beside the list";
    EXPECT_TRUE(s.session.grab(QStringLiteral("detailapp-found-values.png")));
    EXPECT_TRUE(s.press(QStringLiteral("detail:click:Click to set value '119.00'")));
    EXPECT_TRUE(s.press(QStringLiteral("detail:click:Click to set IBAN '%1'").arg(kIban)));

    ASSERT_TRUE(s.press(QStringLiteral("list:select:") + kInvoice));
    ASSERT_TRUE(s.holds(QStringLiteral("detail:shows:") + kInvoice));
    ASSERT_TRUE(s.holds(QStringLiteral("detail:foundValues")));
    EXPECT_TRUE(s.press(QStringLiteral("detail:click:Click to set value '119.00'")));
    EXPECT_TRUE(s.press(QStringLiteral("detail:click:Click to set date '3/12/24'")));
    EXPECT_TRUE(s.press(QStringLiteral("detail:click:Click to set IBAN '%1'").arg(kIban)));
    ASSERT_TRUE(s.press(QStringLiteral("detail:select:Muster GmbH")));
    ASSERT_TRUE(s.press(QStringLiteral("detail:menu:Set selection as title")));
    EXPECT_TRUE(testsupport::spinUntil([&] { return s.session.windowTexts().contains(QStringLiteral("Muster GmbH")); }, 20000))
        << "the list shows the new title";
    EXPECT_TRUE(s.holds(QStringLiteral("inspector:title:Muster GmbH"))) << "and so does the inspector";
    ASSERT_TRUE(s.quit());

    Reopened after(maker, root);
    ASSERT_TRUE(after.opened.library && after.library().isReady());
    ASSERT_TRUE(librarytest::syncUntil(after.library(), [&] {
        const DocumentSchema *doc = after.document(made.uids[kInvoice]);
        return doc && doc->title() == QStringLiteral("Muster GmbH");
    }));
    const DocumentSchema *invoice = after.document(made.uids[kInvoice]);
    ASSERT_TRUE(invoice);
    ASSERT_TRUE(invoice->gross());
    EXPECT_EQ(invoice->gross()->toFixedString(2), QStringLiteral("119.00"));
    EXPECT_EQ(invoice->date().toUTC().date(), QDate(2024, 3, 12));
    EXPECT_EQ(invoice->iban(), kIban);
    const DocumentSchema *locked = after.document(made.uids[kLocked]);
    ASSERT_TRUE(locked);
    EXPECT_FALSE(locked->gross()) << "the confirmed document takes no value";
    EXPECT_TRUE(locked->iban().isEmpty()) << "the IBAN too honours the lock";
}

// The word typed into the window's search field is highlighted on the page.
TEST(DetailInTheStartedProgram, TheSearchedWordIsHighlighted)
{
    MadeAndStarted setup(QStringLiteral("detailsearch"));
    auto &[maker, made, s] = setup;
    const QString &root = made.root;
    ASSERT_FALSE(root.isEmpty());
    ASSERT_TRUE(s.startOn(root, kInvoice));
    EXPECT_TRUE(s.press(QStringLiteral("detail:highlights:0")));
    ASSERT_TRUE(s.session.call(QStringLiteral("SetText"), {QStringLiteral("searchField"), QStringLiteral("total")}).toBool());
    EXPECT_TRUE(s.holds(QStringLiteral("detail:highlights:1"))) << "one \"Total\" on the page, found in any case";
    EXPECT_TRUE(s.holds(QStringLiteral("detail:shows:") + kInvoice));
    EXPECT_TRUE(s.session.grab(QStringLiteral("detailapp-search.png")));
    ASSERT_TRUE(s.session.call(QStringLiteral("SetText"), {QStringLiteral("searchField"), QString()}).toBool());
    EXPECT_TRUE(s.holds(QStringLiteral("detail:highlights:0")));
    ASSERT_TRUE(s.quit());
}

// Turned, moved and removed pages are stored; Edit ▸ Undo brings the removed
// page back; the other installation receives the file as it was left.
TEST(DetailInTheStartedProgram, PageEditsAndTheirUndoReachTheOtherInstallation)
{
    MadeAndStarted setup(QStringLiteral("detailpages"));
    auto &[maker, made, s] = setup;
    const QString &root = made.root;
    ASSERT_FALSE(root.isEmpty());
    ASSERT_TRUE(s.startOn(root, kPages, false));
    ASSERT_TRUE(s.holds(QStringLiteral("detail:pages:3")));
    const auto edit = [&](int page, const QString &title) {
        SCOPED_TRACE(title.toStdString());
        EXPECT_TRUE(s.press(QStringLiteral("detail:page:%1").arg(page)));
        EXPECT_TRUE(s.press(QStringLiteral("detail:menu:") + title));
        EXPECT_TRUE(s.holds(QStringLiteral("detail:stored")));
    };
    edit(0, QStringLiteral("Rotate page to the right"));
    edit(2, QStringLiteral("Move page up"));
    edit(0, QStringLiteral("Remove page"));
    EXPECT_TRUE(s.holds(QStringLiteral("detail:pages:2"))) << "the view shows the removal";
    ASSERT_TRUE(s.press(QStringLiteral("menu:Edit:Undo")));
    EXPECT_TRUE(s.holds(QStringLiteral("detail:pages:3"))) << "and the page back";
    EXPECT_TRUE(s.session.grab(QStringLiteral("detailapp-pages.png")));
    ASSERT_TRUE(s.quit());

    Reopened after(maker, root);
    ASSERT_TRUE(after.opened.library && after.library().isReady());
    const QStringList expected{QStringLiteral("Page 1@90"), QStringLiteral("Page 3@0"), QStringLiteral("Page 2@0")};
    const QString &uid = made.uids[kPages];
    EXPECT_TRUE(librarytest::syncUntil(after.library(), [&] { return after.pages(uid) == expected; }))
        << after.pages(uid).join(u'|').toStdString();
}

// A file dragged onto the shown PDF goes where it goes when dragged onto the
// library window: it becomes a new document of the library.
TEST(DetailInTheStartedProgram, AFileDroppedOnThePdfBecomesANewDocument)
{
    MadeAndStarted setup(QStringLiteral("detaildrop"));
    auto &[maker, made, s] = setup;
    ASSERT_FALSE(made.root.isEmpty());
    ASSERT_TRUE(s.startOn(made.root, kInvoice));
    const QString dropped = testsupport::dataPath(QStringLiteral("invoices/doc-01.pdf"));
    ASSERT_TRUE(s.press(QStringLiteral("detail:drop:") + dropped)) << "the window takes the file";
    Reopened after(maker, made.root);
    const auto liveDocuments = [&] {
        return after.library().moc()->qzFetchRecords<DocumentSchema>(tavrel::model::Predicate::format(QStringLiteral("deleted_ <> TRUE"), {})).size();
    };
    ASSERT_TRUE(after.opened.library && after.library().isReady());
    // The program imports the file in its own time: the other installation
    // syncs until the document has reached the shared folder.
    EXPECT_TRUE(testsupport::spinUntil(
        [&] { return librarytest::syncUntil(after.library(), [&] { return liveDocuments() == 4; }); }, 120000))
        << liveDocuments();
    ASSERT_TRUE(s.quit());
}

// The View menu's display entries, checked as the view stands and off
// without a shown PDF; the floating controls' switch is kept.
struct MenuRow
{
    const char *entry;
    const char *control; // the detail's control that tells the outcome
    bool holds;
};

class DetailViewMenu : public ::testing::TestWithParam<MenuRow>
{
};

TEST_P(DetailViewMenu, SetsTheDisplayOfThePdfView)
{
    const MenuRow &row = GetParam();
    const QString entry = QString::fromLatin1(row.entry);
    MadeAndStarted setup(QStringLiteral("detailmenu"));
    auto &[maker, made, s] = setup;
    ASSERT_FALSE(made.root.isEmpty());
    ASSERT_TRUE(s.session.busRunning());
    s.session.start({made.root});
    ASSERT_TRUE(s.session.waitFor([&](const QJsonObject &st) { return isReadyOn(st, made.root); }));
    // With nothing selected the dashboard stands where the detail goes.
    ASSERT_TRUE(s.holds(QStringLiteral("dashboard:shows:"), 60000)) << "the list and the dashboard beside it are shown";
    if (entry != QLatin1String("Show PDF Controls")) {
        EXPECT_FALSE(s.press(QStringLiteral("menu:View:") + entry)) << "off without a shown PDF";
    }
    ASSERT_TRUE(testsupport::spinUntil([&] { return s.press(QStringLiteral("list:select:") + kPages); }, 60000));
    ASSERT_TRUE(s.holds(QStringLiteral("detail:shows:") + kPages));
    EXPECT_TRUE(s.press(QStringLiteral("menuChecked:View:Single Page"))) << "the first start shows one page at a time";
    EXPECT_TRUE(s.press(QStringLiteral("menuChecked:View:Automatically Resize"))) << "scaled to fit";
    EXPECT_TRUE(s.press(QStringLiteral("menuChecked:View:Show PDF Controls")));
    ASSERT_TRUE(s.press(QStringLiteral("menu:View:") + entry));
    EXPECT_EQ(s.press(QString::fromLatin1(row.control)), row.holds);
    if (entry.startsWith(QLatin1String("Single")) || entry.startsWith(QLatin1String("Two"))) {
        EXPECT_TRUE(s.press(QStringLiteral("menuChecked:View:") + entry)) << "the chosen mode is checked";
    }
    EXPECT_TRUE(s.session.grab(QStringLiteral("detailapp-menu-%1.png").arg(entry.toLower().replace(u' ', u'-'))));
    ASSERT_TRUE(s.quit());
}

INSTANTIATE_TEST_SUITE_P(Entries, DetailViewMenu,
                         ::testing::Values(MenuRow{"Single Page Continuous", "detail:mode:1", true},
                                           MenuRow{"Two Pages", "detail:mode:2", true},
                                           MenuRow{"Two Pages Continuous", "detail:mode:3", true},
                                           MenuRow{"Automatically Resize", "detail:fits", false},
                                           MenuRow{"Actual Size", "detail:fits", false},
                                           MenuRow{"Show PDF Controls", "detail:controls", false}),
                         [](const auto &info) {
                             QString name = QString::fromLatin1(info.param.entry);
                             return name.remove(u' ').toStdString();
                         });
