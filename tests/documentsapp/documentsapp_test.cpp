// The document list where the user meets it: the started program on a
// library another installation made. The test types a search, chooses
// filters, confirms with payment and reference numbers, merges two
// documents, prints the selection to a PDF file, trashes, puts back and
// deletes for good; what the program stored is then read back by the other
// installation. An edit made there meanwhile reaches the open list.
#include "appsession.h"

#include "library/kvtavrellibrary.h"
#include "model/context/managedobjectcontext.h"
#include "model/records/documentschema.h"
#include "model/records/settingsrecords.h"
#include "model/records/settingsschema.h"
#include "storage/qzlibraryassets.h"
#include "support/libraryfixture.h"
#include "support/pdffixtures.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

using appuitest::AppSession;
using appuitest::isReadyOn;
using tavrel::model::DocumentSchema;

const QStringList kTitles{QStringLiteral("Office chairs"), QStringLiteral("Train tickets"), QStringLiteral("Stromrechnung Januar"),
                          QStringLiteral("Stromrechnung Februar"), QStringLiteral("Hotel Adler")};

// Each document with a one-page PDF saying "Page of <title>"; the two power
// bills hold the recognised text "Zählerstand", the train tickets a star.
QString makeLibrary(const QString &name, librarytest::Device &device)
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
    for (int i = 0; i < kTitles.size(); ++i) {
        auto *doc = DocumentSchema::qzInsert(moc.get(), QString(), kTitles[i]);
        doc->setDate(QDateTime(QDate(2026, 1, 10 + i), QTime(9, 0), Qt::UTC));
        if (kTitles[i].startsWith(QLatin1String("Strom")))
            doc->setContent(QStringLiteral("Zählerstand 4711 kWh"));
        doc->setStar(kTitles[i] == QLatin1String("Train tickets"));
        const QByteArray pdf = pdftest::makePdf({pdftest::textPage("Page of " + kTitles[i].toUtf8())});
        const auto asset = testsupport::offMainThread([&] {
            return library.libraryAssets()->qzAssetStoreInLibrary(pdf, kTitles[i] + QStringLiteral(".pdf"),
                                                                 QStringLiteral("application/pdf"), {});
        });
        if (!asset)
            return {};
        doc->setAsset(*asset);
    }
    if (!moc->qzSaveAndHandleError() || !library.saveDocument())
        return {};
    library.close();
    return root;
}

struct Session
{
    explicit Session(const QString &name) : session(name)
    {
        session.env.insert(QStringLiteral("TAVREL_TEST_CONTROLS"), QStringLiteral("1"));
        session.env.insert(QStringLiteral("TAVREL_TEST_PRINT_TO"), printed());
        session.setLocale(QStringLiteral("en_US.UTF-8"));
    }
    QString printed() const { return session.home + QStringLiteral("/printed.pdf"); }
    bool press(const QString &control) { return session.call(QStringLiteral("Press"), {control}).toBool(); }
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
