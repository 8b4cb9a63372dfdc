// The document list where the user meets it: the started program on a
// library another installation made. The test types a search, chooses
// filters, confirms with payment and reference numbers, merges two
// documents, prints the selection to a PDF file, trashes, puts back and
// deletes for good; what the program stored is then read back by the other
// installation. An edit made there meanwhile reaches the open list.
#include "appsession.h"
#include "documentsappfixture.h"

#include "library/kvtavrellibrary.h"
#include "model/context/managedobjectcontext.h"
#include "model/records/documentschema.h"
#include "model/records/settingsrecords.h"
#include "model/records/settingsschema.h"
#include "pdf/smartpdfdocument.h"
#include "settings/defaulttemplates.h"
#include "pdf/smartpdfpage.h"
#include "storage/qzlibraryassets.h"
#include "support/libraryfixture.h"
#include "support/pdffixtures.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

using appuitest::AppSession;
using appuitest::isReadyOn;
using tavrel::model::DocumentSchema;

const QStringList kTitles{QStringLiteral("Office chairs"), QStringLiteral("Train tickets"), QStringLiteral("Stromrechnung Januar"),
                          QStringLiteral("Stromrechnung Februar"), QStringLiteral("Hotel Adler")};

// Each document with a one-page PDF saying "Page of <title>", its date and
// its total; the two power
// bills hold the recognised text "Zählerstand", the train tickets a star.
QString makeLibrary(const QString &name, librarytest::Device &device, bool revisionSafety = false)
{
    const QString root = librarytest::makeLibraryFolder(name);
    librarytest::OpenedLibrary opened = librarytest::openLibrary(device, root);
    if (!opened.library || !opened.library->isReady())
        return {};
    tavrel::library::KVTavrelLibrary &library = *opened.library;
    const auto moc = library.moc();
    tavrel::model::SettingsSchema *settings = tavrel::model::qzSettingsSingleton(moc.get());
    settings->setSShowPayment(true);
    settings->setSShowReference(true);
    // The formatted print's stamp in the top left corner of every page.
    settings->setSTemplatePDFTopLeft(tavrel::settings::qzTemplateSerialize({QStringLiteral("Stamped by the library")}));
    if (revisionSafety)
        settings->setSRevisionSafetyMode(1);
    for (int i = 0; i < kTitles.size(); ++i) {
        auto *doc = DocumentSchema::qzInsert(moc.get(), QString(), kTitles[i]);
        doc->setDate(QDateTime(QDate(2026, 1, 10 + i), QTime(9, 0), Qt::UTC));
        if (kTitles[i].startsWith(QLatin1String("Strom")))
            doc->setContent(QStringLiteral("Zählerstand 4711 kWh"));
        doc->setStar(kTitles[i] == QLatin1String("Train tickets"));
        // An invoice's values, for the detail's found-value buttons.
        pdftest::PageSpec page = pdftest::textPage("Page of " + kTitles[i].toUtf8());
        page.content += "\n" + pdftest::textPage("Rechnungsdatum 1" + QByteArray::number(i) + ".01.2026", 100, 660).content;
        page.content += "\n" + pdftest::textPage("Gesamtbetrag 119,00 EUR", 100, 640).content;
        if (!documentsapptest::storeFile(library, *doc, pdftest::makePdf({page})))
            return {};
    }
    return documentsapptest::saveAndClose(library) ? root : QString();
}

struct Session
{
    explicit Session(const QString &name, const QString &locale = QStringLiteral("en_US.UTF-8")) : session(name)
    {
        session.env.insert(QStringLiteral("TAVREL_TEST_CONTROLS"), QStringLiteral("1"));
        session.env.insert(QStringLiteral("TAVREL_TEST_PRINT_TO"), printed());
        session.setLocale(locale);
    }
    QString printed() const { return session.home + QStringLiteral("/printed.pdf"); }
    bool press(const QString &control) { return session.call(QStringLiteral("Press"), {control}).toBool(); }
    // Holds once the control answers true (a check of the window's state).
    bool holds(const QString &control, int timeoutMs = 20000)
    {
        return testsupport::spinUntil([&] { return press(control); }, timeoutMs);
    }
    // The listed titles, once the window shows exactly these of kTitles.
    bool lists(QStringList wanted, int timeoutMs = 20000)
    {
        wanted.sort();
        return testsupport::spinUntil([&] { return listed() == wanted; }, timeoutMs);
    }
    QStringList listed()
    {
        QStringList shown;
        for (const QString &text : session.windowTexts())
            for (const QString &title : kTitles)
                if (text.startsWith(title) && !shown.contains(text))
                    shown << text;
        shown.sort();
        return shown;
    }
    AppSession session;
};

// A value as the other installation reads it after syncing.
std::optional<QString> valueOf(tavrel::library::KVTavrelLibrary &library, const QString &title, const QString &key)
{
    for (DocumentSchema *doc : library.moc()->qzFetchRecords<DocumentSchema>(tavrel::model::Predicate::format(
             QStringLiteral("title == %@ AND deleted_ <> TRUE"), {title})))
        return doc->value(key).isNull() ? std::nullopt : std::optional<QString>(doc->value(key).toString());
    return std::nullopt;
}

// The other installation's view of the library after the started program quit.
struct Reopened
{
    Reopened(librarytest::Device &device, const QString &root) : opened(librarytest::openLibrary(device, root)) {}
    tavrel::library::KVTavrelLibrary *library() const { return opened.library.get(); }
    DocumentSchema *document(const QString &title) const
    {
        const auto docs = opened.library->moc()->qzFetchRecords<DocumentSchema>(
            tavrel::model::Predicate::format(QStringLiteral("title == %@ AND deleted_ <> TRUE"), {title}));
        return docs.isEmpty() ? nullptr : docs.first();
    }
    // The rotation of the first page of the document's stored PDF.
    std::optional<int> firstPageRotation(const QString &title) const
    {
        const DocumentSchema *doc = document(title);
        if (!doc)
            return std::nullopt;
        const auto bytes = testsupport::offMainThread([&] { return opened.library->libraryAssets()->qzAssetDataForUrl(doc->asset()); });
        const auto pdf = bytes ? tavrel::pdf::SmartPDFDocument::fromData(*bytes) : nullptr;
        if (!pdf || pdf->pageCount() != 1)
            return std::nullopt;
        return pdf->smartPage(0)->rotation();
    }
    librarytest::OpenedLibrary opened;
};

// The session started on the library, with its list showing every document.
bool startOn(Session &s, const QString &root)
{
    if (!s.session.busRunning())
        return false;
    s.session.start({root});
    return s.session.waitFor([&](const QJsonObject &st) { return isReadyOn(st, root); }) && s.lists(kTitles, 60000);
}

} // namespace

TEST(DocumentListApp, SearchesFiltersConfirmsMergesPrintsAndTrashesInTheStartedProgram)
{
    librarytest::Device maker(QStringLiteral("docapp-maker"));
    const QString root = makeLibrary(QStringLiteral("docapp"), maker);
    ASSERT_FALSE(root.isEmpty());
    Session s(QStringLiteral("docapp"));
    ASSERT_TRUE(s.session.busRunning()) << "dbus-daemon is needed (package dbus)";
    s.session.start({root});
    ASSERT_TRUE(s.session.waitFor([&](const QJsonObject &st) { return isReadyOn(st, root); }));
    ASSERT_TRUE(s.lists(kTitles, 60000)) << s.listed().join(u'|').toStdString();
    EXPECT_TRUE(s.session.grab(QStringLiteral("documentsapp-list.png")));

    // Typed into the window's search field: the recognised text is searched.
    ASSERT_TRUE(s.session.call(QStringLiteral("SetText"), {QStringLiteral("searchField"), QStringLiteral("zählerstand")}).toBool());
    EXPECT_TRUE(s.lists({QStringLiteral("Stromrechnung Januar"), QStringLiteral("Stromrechnung Februar")}))
        << s.listed().join(u'|').toStdString();
    EXPECT_TRUE(s.session.grab(QStringLiteral("documentsapp-search.png")));
    ASSERT_TRUE(s.session.call(QStringLiteral("SetText"), {QStringLiteral("searchField"), QString()}).toBool());
    ASSERT_TRUE(s.lists(kTitles));

    // Every filter menu: an item narrows the list, All brings it back.
    ASSERT_TRUE(s.press(QStringLiteral("filter:filterFeatures:Starred")));
    EXPECT_TRUE(s.lists({QStringLiteral("Train tickets")})) << s.listed().join(u'|').toStdString();
    ASSERT_TRUE(s.press(QStringLiteral("filter:filterFeatures:All")));
    ASSERT_TRUE(s.press(QStringLiteral("filter:filterPeriod:2026")));
    EXPECT_TRUE(s.lists(kTitles));
    ASSERT_TRUE(s.press(QStringLiteral("filter:filterPeriod:2025")));
    EXPECT_TRUE(s.lists({}));
    ASSERT_TRUE(s.press(QStringLiteral("filter:filterPeriod:All")));
    for (const char *button : {"filterCategory", "filterContact", "filterTag"})
        EXPECT_TRUE(s.press(QStringLiteral("filter:%1:All").arg(QString::fromLatin1(button)))) << button;
    ASSERT_TRUE(s.lists(kTitles));

    // Confirmed and paid, each with the next reference number.
    ASSERT_TRUE(s.press(QStringLiteral("list:select:Office chairs|Hotel Adler")));
    ASSERT_TRUE(s.press(QStringLiteral("list:doConfirmAndPaid")));

    // The two power bills merged into the one the menu was opened on.
    ASSERT_TRUE(s.press(QStringLiteral("list:select:Stromrechnung Januar|Stromrechnung Februar")));
    ASSERT_TRUE(s.press(QStringLiteral("list:menu:Stromrechnung Januar")));
    ASSERT_TRUE(s.press(QStringLiteral("list:doMergeDocuments")));
    ASSERT_TRUE(testsupport::spinUntil([&] { return s.press(QStringLiteral("OK")); }, 20000)) << "the merge asks first";
    EXPECT_TRUE(s.lists({QStringLiteral("Hotel Adler"), QStringLiteral("Office chairs"), QStringLiteral("Stromrechnung Januar"),
                         QStringLiteral("Train tickets")}, 60000))
        << s.listed().join(u'|').toStdString();

    // Printed to a PDF file: the selected documents' pages, nothing else.
    ASSERT_TRUE(s.press(QStringLiteral("list:select:Office chairs|Train tickets")));
    ASSERT_TRUE(s.press(QStringLiteral("list:doPrint")));
    ASSERT_TRUE(testsupport::spinUntil([&] { return QFile::exists(s.printed()); }, 20000));
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {s.printed(), QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(30000)) << "pdftotext is needed (package poppler-utils)";
    const QString printed = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(printed.contains(QStringLiteral("Page of Office chairs"))) << printed.toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("Page of Train tickets")));
    EXPECT_FALSE(printed.contains(QStringLiteral("Page of Hotel Adler")));

    // Into the trash and back, then one deleted for good from the trash.
    ASSERT_TRUE(s.press(QStringLiteral("list:select:Train tickets|Hotel Adler")));
    ASSERT_TRUE(s.press(QStringLiteral("list:doTrash")));
    EXPECT_TRUE(s.lists({QStringLiteral("Office chairs"), QStringLiteral("Stromrechnung Januar")}));
    // The merged source went to the trash as well.
    ASSERT_TRUE(s.press(QStringLiteral("tree:trash")));
    EXPECT_TRUE(s.lists({QStringLiteral("Train tickets"), QStringLiteral("Hotel Adler"), QStringLiteral("Stromrechnung Februar")}))
        << s.listed().join(u'|').toStdString();
    ASSERT_TRUE(s.press(QStringLiteral("list:select:Train tickets")));
    ASSERT_TRUE(s.press(QStringLiteral("list:doTrashRestore")));
    EXPECT_TRUE(s.lists({QStringLiteral("Hotel Adler"), QStringLiteral("Stromrechnung Februar")}));
    ASSERT_TRUE(s.press(QStringLiteral("list:select:Hotel Adler")));
    ASSERT_TRUE(s.press(QStringLiteral("list:doTrashDeletePermanently")));
    ASSERT_TRUE(testsupport::spinUntil([&] { return s.press(QStringLiteral("OK")); }, 20000)) << "deleting for good asks first";
    EXPECT_TRUE(s.lists({QStringLiteral("Stromrechnung Februar")})) << s.listed().join(u'|').toStdString();
    EXPECT_TRUE(s.session.grab(QStringLiteral("documentsapp-trash.png")));
    ASSERT_TRUE(s.press(QStringLiteral("tree:all")));
    ASSERT_TRUE(s.lists({QStringLiteral("Office chairs"), QStringLiteral("Stromrechnung Januar"), QStringLiteral("Train tickets")}));

    // An edit on the other installation reaches the open list.
    {
        librarytest::OpenedLibrary other = librarytest::openLibrary(maker, root);
        ASSERT_TRUE(other.library && other.library->isReady());
        ASSERT_TRUE(librarytest::syncUntil(*other.library, [&] {
            return valueOf(*other.library, QStringLiteral("Office chairs"), QStringLiteral("confirmed")) == QStringLiteral("true");
        }));
        for (DocumentSchema *doc : other.library->moc()->qzFetchRecords<DocumentSchema>(
                 tavrel::model::Predicate::format(QStringLiteral("title == %@"), {QStringLiteral("Train tickets")})))
            doc->setTitle(QStringLiteral("Train tickets Berlin"));
        ASSERT_TRUE(other.library->saveDocument());
        other.library->close();
    }
    EXPECT_TRUE(testsupport::spinUntil([&] {
        return s.session.windowTexts().contains(QStringLiteral("Train tickets Berlin"));
    }, 90000)) << s.session.windowTexts().join(u'|').toStdString();
    s.session.call(QStringLiteral("Quit"));
    ASSERT_TRUE(s.session.app.waitForFinished(60000));

    // What the program stored, as the other installation reads it.
    librarytest::OpenedLibrary after = librarytest::openLibrary(maker, root);
    ASSERT_TRUE(after.library && after.library->isReady());
    tavrel::library::KVTavrelLibrary &lib = *after.library;
    ASSERT_TRUE(librarytest::syncUntil(lib, [&] {
        return valueOf(lib, QStringLiteral("Stromrechnung Februar"), QStringLiteral("archived")) == QStringLiteral("true")
               && !valueOf(lib, QStringLiteral("Hotel Adler"), QStringLiteral("title"));
    }));
    EXPECT_EQ(valueOf(lib, QStringLiteral("Office chairs"), QStringLiteral("confirmed")), QStringLiteral("true"));
    EXPECT_TRUE(valueOf(lib, QStringLiteral("Office chairs"), QStringLiteral("paymentDate")));
    EXPECT_TRUE(valueOf(lib, QStringLiteral("Office chairs"), QStringLiteral("name")));
    EXPECT_NE(valueOf(lib, QStringLiteral("Stromrechnung Januar"), QStringLiteral("archived")), QStringLiteral("true"));
    EXPECT_NE(valueOf(lib, QStringLiteral("Train tickets Berlin"), QStringLiteral("archived")), QStringLiteral("true"));
}

// The library window's main menu follows the shown list: its entries are
// on and off for the selection as the list's own menu has them, and a
// chosen one acts on the selection. The formatted print goes through the
// export's formatted form: every page framed and stamped.
TEST(DocumentListApp, MainMenuFollowsTheSelectionAndPrintsFormatted)
{
    librarytest::Device maker(QStringLiteral("docmenu-maker"));
    const QString root = makeLibrary(QStringLiteral("docmenu"), maker);
    ASSERT_FALSE(root.isEmpty());
    Session s(QStringLiteral("docmenu"));
    ASSERT_TRUE(startOn(s, root)) << s.listed().join(u'|').toStdString();

    struct Row
    {
        const char *command;
        bool whenNone;
        bool whenUnconfirmed;
    };
    // Nothing selected, then one unconfirmed document without a source.
    const Row rows[] = {{"doConfirm", false, true},       {"doUnconfirm", false, false}, {"doFlag", false, true},
                        {"doTrash", false, true},         {"doTrashRestore", false, false},
                        {"doMenuShowOriginalSourceFiles", false, false},
                        {"doMenuOpenFiles", false, true}, {"copy", false, true},       {"doPrint", true, true},
                        {"doPrintFormatted", true, true}, {"doExportPDF", true, true}, {"doExport", true, true},
                        {"doReport", true, true}};
    for (const Row &row : rows)
        EXPECT_EQ(s.press(QStringLiteral("mainmenu:on:%1").arg(QString::fromLatin1(row.command))), row.whenNone) << row.command;
    ASSERT_TRUE(s.press(QStringLiteral("list:select:Office chairs")));
    for (const Row &row : rows)
        EXPECT_EQ(s.press(QStringLiteral("mainmenu:on:%1").arg(QString::fromLatin1(row.command))), row.whenUnconfirmed) << row.command;

    ASSERT_TRUE(s.press(QStringLiteral("mainmenu:open:documentMenu")));
    EXPECT_TRUE(s.session.grab(QStringLiteral("documentsapp-document-menu.png")));
    ASSERT_TRUE(s.press(QStringLiteral("mainmenu:close")));

    // Chosen from the main menu, it confirms the selected document.
    ASSERT_TRUE(s.press(QStringLiteral("mainmenu:doConfirm")));
    ASSERT_TRUE(testsupport::spinUntil([&] {
        return s.press(QStringLiteral("list:select:Office chairs")) && s.press(QStringLiteral("mainmenu:on:doUnconfirm"));
    }, 20000)) << "the confirmed document can be unconfirmed";
    EXPECT_FALSE(s.press(QStringLiteral("mainmenu:on:doConfirm")));
    EXPECT_FALSE(s.press(QStringLiteral("mainmenu:doConfirm"))) << "a command that is off does nothing";

    ASSERT_TRUE(s.press(QStringLiteral("list:select:Office chairs|Hotel Adler")));
    ASSERT_TRUE(s.press(QStringLiteral("mainmenu:doPrintFormatted")));
    ASSERT_TRUE(testsupport::spinUntil([&] { return QFile::exists(s.printed()); }, 30000));
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {s.printed()});
    ASSERT_TRUE(info.waitForFinished(30000)) << "pdfinfo is needed (package poppler-utils)";
    const QString pages = QString::fromUtf8(info.readAllStandardOutput());
    EXPECT_TRUE(pages.contains(QStringLiteral("Pages:           2"))) << pages.toStdString();
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {s.printed(), QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString printed = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_EQ(printed.count(QStringLiteral("Stamped by the library")), 2) << printed.toStdString();
    s.session.call(QStringLiteral("Quit"));
    ASSERT_TRUE(s.session.app.waitForFinished(60000));

    Reopened after(maker, root);
    ASSERT_TRUE(after.library() && after.library()->isReady());
    ASSERT_TRUE(after.document(QStringLiteral("Office chairs")));
    EXPECT_TRUE(after.document(QStringLiteral("Office chairs"))->confirmed());
    EXPECT_FALSE(after.document(QStringLiteral("Hotel Adler"))->confirmed());
}

// The library window as the user meets it: the sidebar, the list, the detail
// of the selected document with its found values and the inspector beside
// it, in both appearances and both languages.
struct WindowLook
{
    const char *locale;
    unsigned scheme; // 1 dark, 2 light
    const char *png;
};

class DetailBesideTheList : public ::testing::TestWithParam<WindowLook>
{
};

TEST_P(DetailBesideTheList, ShowsTheSelectedDocumentWithItsInspector)
{
    const WindowLook &look = GetParam();
    librarytest::Device maker(QStringLiteral("detailapp-maker"));
    const QString root = makeLibrary(QStringLiteral("detailapp"), maker);
    ASSERT_FALSE(root.isEmpty());
    Session s(QStringLiteral("detailapp"), QString::fromLatin1(look.locale));
    ASSERT_TRUE(s.session.busRunning()) << "dbus-daemon is needed (package dbus)";
    appuitest::AppearancePortal portal(s.session.connection(), look.scheme);
    ASSERT_TRUE(portal.registered());
    ASSERT_TRUE(startOn(s, root)) << s.listed().join(u'|').toStdString();
    ASSERT_TRUE(s.press(QStringLiteral("list:select:Office chairs")));
    EXPECT_TRUE(s.holds(QStringLiteral("detail:shows:Office chairs"))) << "the detail shows the selected document's PDF";
    EXPECT_TRUE(s.holds(QStringLiteral("inspector:title:Office chairs"))) << "the inspector shows its title";
    EXPECT_TRUE(s.holds(QStringLiteral("detail:foundValues"))) << "the date and total found on the page";
    EXPECT_TRUE(s.session.grab(QString::fromLatin1(look.png)));
    // Another document selected: both follow.
    ASSERT_TRUE(s.press(QStringLiteral("list:select:Hotel Adler")));
    EXPECT_TRUE(s.holds(QStringLiteral("detail:shows:Hotel Adler")));
    EXPECT_TRUE(s.holds(QStringLiteral("inspector:title:Hotel Adler")));
    s.session.call(QStringLiteral("Quit"));
    ASSERT_TRUE(s.session.app.waitForFinished(60000));
}

INSTANTIATE_TEST_SUITE_P(Looks, DetailBesideTheList,
                         ::testing::Values(WindowLook{"en_US.UTF-8", 2, "detailapp-window-en-light.png"},
                                           WindowLook{"en_US.UTF-8", 1, "detailapp-window-en-dark.png"},
                                           WindowLook{"de_DE.UTF-8", 2, "detailapp-window-de-light.png"},
                                           WindowLook{"de_DE.UTF-8", 1, "detailapp-window-de-dark.png"}));

// A title typed into the inspector and a page turned in the detail reach the
// store, the page also when the program quits right after the turn.
TEST(DetailApp, InspectorAndPageEditsAreStoredAlsoWhenQuittingAtOnce)
{
    librarytest::Device maker(QStringLiteral("detailedit-maker"));
    const QString root = makeLibrary(QStringLiteral("detailedit"), maker);
    ASSERT_FALSE(root.isEmpty());
    Session s(QStringLiteral("detailedit"));
    ASSERT_TRUE(startOn(s, root)) << s.listed().join(u'|').toStdString();
    ASSERT_TRUE(s.press(QStringLiteral("list:select:Office chairs")));
    ASSERT_TRUE(s.holds(QStringLiteral("inspector:title:Office chairs")));
    ASSERT_TRUE(s.press(QStringLiteral("inspector:setTitle:Office chairs Q1")));
    EXPECT_TRUE(s.lists({QStringLiteral("Hotel Adler"), QStringLiteral("Office chairs Q1"), QStringLiteral("Stromrechnung Februar"),
                         QStringLiteral("Stromrechnung Januar"), QStringLiteral("Train tickets")}))
        << s.listed().join(u'|').toStdString();
    ASSERT_TRUE(s.press(QStringLiteral("list:select:Hotel Adler")));
    ASSERT_TRUE(s.holds(QStringLiteral("detail:shows:Hotel Adler")));
    ASSERT_TRUE(s.press(QStringLiteral("detail:rotate")));
    s.session.call(QStringLiteral("Quit"));
    ASSERT_TRUE(s.session.app.waitForFinished(60000));

    Reopened after(maker, root);
    ASSERT_TRUE(after.library() && after.library()->isReady());
    EXPECT_TRUE(after.document(QStringLiteral("Office chairs Q1")));
    EXPECT_FALSE(after.document(QStringLiteral("Office chairs")));
    EXPECT_EQ(after.firstPageRotation(QStringLiteral("Hotel Adler")), 90) << "the turned page was stored before the library closed";
}

// Under revision safety a confirmed document takes no edit, neither in the
// inspector nor as a page edit in the detail.
TEST(DetailApp, ConfirmedDocumentUnderRevisionSafetyRefusesEdits)
{
    librarytest::Device maker(QStringLiteral("detaillock-maker"));
    const QString root = makeLibrary(QStringLiteral("detaillock"), maker, true);
    ASSERT_FALSE(root.isEmpty());
    Session s(QStringLiteral("detaillock"));
    ASSERT_TRUE(startOn(s, root)) << s.listed().join(u'|').toStdString();
    ASSERT_TRUE(s.press(QStringLiteral("list:select:Train tickets")));
    ASSERT_TRUE(s.holds(QStringLiteral("detail:shows:Train tickets")));
    EXPECT_FALSE(s.press(QStringLiteral("inspector:readOnly"))) << "unconfirmed, the document takes edits";
    ASSERT_TRUE(s.press(QStringLiteral("list:doConfirm")));
    // Confirming moves on to the next unconfirmed document; back to this one.
    ASSERT_TRUE(testsupport::spinUntil([&] { return !s.press(QStringLiteral("inspector:title:Train tickets")); }, 20000));
    ASSERT_TRUE(s.press(QStringLiteral("list:select:Train tickets")));
    ASSERT_TRUE(s.holds(QStringLiteral("detail:shows:Train tickets")));
    EXPECT_TRUE(s.holds(QStringLiteral("inspector:readOnly")));
    EXPECT_TRUE(s.session.grab(QStringLiteral("detailapp-locked.png")));
    EXPECT_FALSE(s.press(QStringLiteral("inspector:setTitle:Train tickets changed")));
    EXPECT_FALSE(s.press(QStringLiteral("detail:rotate")));
    s.session.call(QStringLiteral("Quit"));
    ASSERT_TRUE(s.session.app.waitForFinished(60000));

    Reopened after(maker, root);
    ASSERT_TRUE(after.library() && after.library()->isReady());
    DocumentSchema *locked = after.document(QStringLiteral("Train tickets"));
    ASSERT_TRUE(locked);
    EXPECT_TRUE(locked->confirmed());
    EXPECT_EQ(after.firstPageRotation(QStringLiteral("Train tickets")), 0);
}

// The list's Export command opens the export sheet for the selection and
// writes its files into the chosen folder.
TEST(DetailApp, ExportThroughTheListsMenuWritesTheSelectedDocuments)
{
    librarytest::Device maker(QStringLiteral("exportapp-maker"));
    const QString root = makeLibrary(QStringLiteral("exportapp"), maker);
    ASSERT_FALSE(root.isEmpty());
    Session s(QStringLiteral("exportapp"));
    const QString folder = testsupport::freshDir(QStringLiteral("exportapp-out"));
    s.session.env.insert(QStringLiteral("TAVREL_TEST_EXPORT_TO"), folder);
    ASSERT_TRUE(startOn(s, root)) << s.listed().join(u'|').toStdString();
    ASSERT_TRUE(s.press(QStringLiteral("list:select:Office chairs|Hotel Adler")));
    ASSERT_TRUE(s.press(QStringLiteral("list:doExport")));
    ASSERT_TRUE(testsupport::spinUntil([&] { return s.press(QStringLiteral("CSV File")); }, 20000)) << "the export sheet opens";
    ASSERT_TRUE(s.press(QStringLiteral("JSON File")));
    ASSERT_TRUE(testsupport::spinUntil([&] { return s.press(QStringLiteral("confirmExport")); }, 20000));
    QStringList written;
    // The progress is asked first: the files are moved into the folder one by
    // one before it closes, so a listing made after it is gone is complete.
    ASSERT_TRUE(testsupport::spinUntil([&] {
        if (s.session.windowTexts().indexOf(QStringLiteral("Exporting…")) >= 0)
            return false;
        written.clear();
        QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            written << it.next();
        return !written.isEmpty();
    }, 60000));
    QString all;
    for (const QString &path : written) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            all += QString::fromUtf8(file.readAll());
    }
    EXPECT_TRUE(all.contains(QStringLiteral("Office chairs"))) << written.join(u'|').toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("Hotel Adler")));
    EXPECT_FALSE(all.contains(QStringLiteral("Train tickets"))) << "only the selection";
    const auto endsWith = [&](const char *suffix) {
        return std::any_of(written.begin(), written.end(), [&](const QString &p) { return p.endsWith(QLatin1String(suffix)); });
    };
    EXPECT_TRUE(endsWith(".csv") && endsWith(".json")) << written.join(u'|').toStdString();
    s.session.call(QStringLiteral("Quit"));
    ASSERT_TRUE(s.session.app.waitForFinished(60000));
}
