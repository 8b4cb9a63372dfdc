// The change history of a document edited on two installations, in the
// history web view over the built web application; and what the page may
// open: web and mail addresses after the user agreed, the shown
// document's own files, nothing else.
#include "webuitestsupport.h"

#include "web/ui/appschemes.h"
#include "web/ui/kvhistorywebviewcontroller.h"

#include "web/qzmessagebridge.h"

#include "support/libraryfixture.h"
#include "support/recordingurlopener.h"

#include "common/testsupport.h"

#include "foundation/decimal.h"
#include "foundation/qzalert.h"
#include "library/kvtavrellibrary.h"
#include "model/context/managedobjectcontext.h"
#include "model/records/documentschema.h"
#include "model/records/documentvalues.h"
#include "model/records/localschema.h"
#include "model/records/settingsschema.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace tavrel::web::ui;
using tavrel::model::DocumentSchema;

namespace {

// One call of the screen's openDocumentFile callback. Tests read these records to see which
// document the page asked for, without a real file being opened.
struct Opened
{
    QString uid;
    // The callback's second argument, kept as it came; a click on the file in the history is
    // expected to give false.
    bool original;
};

// Opens one library folder on two devices, one after the other, so the document has a change from
// each before the screen is built over the office's library. Tests change the record further
// through opened, save it and call emitCurrentHistory again.
class HistoryView : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both devices open this same folder, which is how the laptop's saved document reaches the
        // office.
        root = librarytest::makeLibraryFolder(QStringLiteral("webui-history-lib"));
        // Made on the laptop ...
        {
            // Lives only in this block, so the laptop's library is closed and released before the
            // office opens the folder.
            librarytest::OpenedLibrary made = librarytest::openLibrary(laptop, root);
            // A failed ASSERT here leaves SetUp, and gtest then skips the test body but still runs
            // TearDown, which therefore has to cope with a screen that was not made.
            ASSERT_TRUE(made.library && made.library->isReady());
            // Each computer's settings carry the name its user gave it.
            tavrel::model::LocalSchema::qzInsert(made.library->moc().get(), laptop.deviceId, QStringLiteral("Laptop"));
            uid = librarytest::addDocument(*made.library, QStringLiteral("Invoice 3001"));
            auto *doc = DocumentSchema::qzGetRecord(made.library->moc().get(), uid);
            doc->setAsset(QStringLiteral("asset://own-file"));
            // A second document with a file of its own, so that a test can ask for an asset
            // address that exists in this library but does not belong to the shown document.
            other = librarytest::addDocument(*made.library, QStringLiteral("Someone else's"));
            DocumentSchema::qzGetRecord(made.library->moc().get(), other)->setAsset(QStringLiteral("asset://not-this-one"));
            // Saving takes two steps, the context first and then the library; the tests keep this
            // order after every edit.
            ASSERT_TRUE(made.library->moc()->qzSaveAndHandleError());
            ASSERT_TRUE(made.library->saveDocument());
            made.library->close();
        }
        // ... and changed in the office.
        opened = librarytest::openLibrary(office, root);
        ASSERT_TRUE(opened.library && opened.library->isReady());
        // The laptop's record need not be there as soon as the library opens, so this waits until
        // it can be found. The lookup below uses its result without a null check and relies on
        // this wait.
        ASSERT_TRUE(librarytest::syncUntil(*opened.library,
                                           [&] { return DocumentSchema::qzGetRecord(opened.library->moc().get(), uid) != nullptr; }));
        tavrel::model::LocalSchema::qzInsert(opened.library->moc().get(), office.deviceId, QStringLiteral("Office"));
        auto *doc = DocumentSchema::qzGetRecord(opened.library->moc().get(), uid);
        doc->setTitle(QStringLiteral("Invoice 3001 (corrected)"));
        // The address the history shows as a link; the first test clicks it and expects exactly
        // this URL in the opener.
        doc->setUrlString(QStringLiteral("https://shop.example/orders/3001"));
        ASSERT_TRUE(opened.library->moc()->qzSaveAndHandleError());
        ASSERT_TRUE(opened.library->saveDocument());

        tavrel::web::WebAppServices services;
        // The library, opener and alerts are shared with the fixture, so tests can change records,
        // queue answers and read what was opened while the screen uses the same objects.
        services.library = opened.library;
        services.urlOpener = opener;
        services.alerts = alerts;
        HistoryOpening opening;
        // Captures the fixture itself, so the screen holding this callback must not outlive it.
        opening.openDocumentFile = [this](const QString &documentUid, bool original) { openedFiles.push_back({documentUid, original}); };
        screen = std::make_unique<KVHistoryWebViewController>(services, opening);
        screen->resize(760, 620);
        screen->setCurrentDocument(uid);
        screen->show();
        // Hands the current history to the page. Tests that save further changes call it again
        // before they look at the page.
        screen->emitCurrentHistory();
    }
    void TearDown() override
    {
        // The screen goes before the library it was built over; the order matters because it still
        // holds services and a callback that refer to this fixture.
        screen.reset();
        opened = {};
    }

    // Members are destroyed in reverse order, so the devices, declared first, outlive the library
    // opened on them and the screen.
    librarytest::Device laptop{QStringLiteral("webui-history-laptop")};
    librarytest::Device office{QStringLiteral("webui-history-office")};
    QString root;
    QString uid;
    QString other;
    librarytest::OpenedLibrary opened;
    std::shared_ptr<RecordingURLOpener> opener = std::make_shared<RecordingURLOpener>();
    // Answers questions from a queue instead of showing a dialog, and records what was asked.
    std::shared_ptr<tavrel::foundation::QzScriptedAlertPresenter> alerts =
        std::make_shared<tavrel::foundation::QzScriptedAlertPresenter>();
    std::vector<Opened> openedFiles;
    std::unique_ptr<KVHistoryWebViewController> screen;
};

// Follows the page from the rendered changes to its two ways out, the web link and the document's
// file, each of which ends in a recorder of the fixture.
TEST_F(HistoryView, ShowsTheChangesOfBothInstallations)
{
    ASSERT_TRUE(screen->page());
    // Kept as script text so that a condition can be appended to it, as in the wait below.
    const QString count = QStringLiteral("document.querySelectorAll('[data-test=\"transaction\"]').length");
    // The page renders on its own time, so the test polls for at least one change from each
    // device. On failure the page's visible text is printed.
    ASSERT_TRUE(webuitest::waitFor(screen->page(), count + QStringLiteral(" >= 2")))
        << webuitest::evaluate(screen->page(), QStringLiteral("document.body.innerText")).toString().toStdString();
    const QString text = webuitest::evaluate(screen->page(), QStringLiteral("document.body.innerText")).toString();
    EXPECT_TRUE(text.contains(QStringLiteral("Invoice 3001 (corrected)"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("https://shop.example/orders/3001"))) << text.toStdString();
    // The Set drops repeated names, as one device may have made several of the listed changes.
    const QStringList devices =
        webuitest::evaluate(screen->page(), QStringLiteral("[...new Set([...document.querySelectorAll('[data-test=\"device\"]')].map((e) => e.textContent))]"))
            .toStringList();
    EXPECT_EQ(devices.size(), 2) << devices.join(u'|').toStdString();
    EXPECT_TRUE(devices.contains(QStringLiteral("by Laptop")) && devices.contains(QStringLiteral("by Office")))
        << devices.join(u'|').toStdString();
    EXPECT_FALSE(webuitest::grabTo(screen.get(), QStringLiteral("webui-history.png")).isNull());

    // The link in the change line asks first, then opens in the browser.
    alerts->queueAnswer(true);
    // The click itself has no value, so the trailing 1 gives the script a plain result to return.
    webuitest::evaluate(screen->page(), QStringLiteral("document.querySelector('[data-test=\"link\"]').click(); 1"));
    // The click reaches the screen asynchronously, so the opener is polled rather than read at
    // once.
    ASSERT_TRUE(testsupport::spinUntil([&] { return !opener->opened().isEmpty(); }, 10000));
    EXPECT_EQ(opener->opened().constFirst(), QUrl(QStringLiteral("https://shop.example/orders/3001")));
    ASSERT_FALSE(alerts->records().empty());
    // Shows that the user was really asked, and by a yes-or-no question; the opened address alone
    // would not prove it.
    EXPECT_EQ(alerts->records().front().kind, tavrel::foundation::QzScriptedAlertPresenter::Kind::confirm);

    // The shown document's file opens through the list's way.
    webuitest::evaluate(screen->page(), QStringLiteral("document.querySelector('[data-test=\"open-asset\"]').click(); 1"));
    ASSERT_TRUE(testsupport::spinUntil([&] { return !openedFiles.empty(); }, 10000));
    EXPECT_EQ(openedFiles.front().uid, uid);
    EXPECT_FALSE(openedFiles.front().original);
}

// A foreign invoice converted in the office: its gross stays in dollars,
// while the converted amount is in the library's euros, and the rate the
// division gave is read as a quoted rate, not as thirty digits.
TEST_F(HistoryView, ShowsTheConvertedAmountInTheLibrarysCurrency)
{
    tavrel::model::ManagedObjectContext *moc = opened.library->moc().get();
    // The library's currency differs from the document's, so a page that used the wrong one of the
    // two would show the wrong sign.
    opened.library->settingsShare()->setValue(u"sCurrency", QStringLiteral("EUR"));
    auto *doc = DocumentSchema::qzGetRecord(moc, uid);
    doc->setCurrencyCode(QStringLiteral("USD"));
    tavrel::model::qzSetGross(*doc, *tavrel::foundation::Decimal::fromString(u"1969.80"));
    doc->setAmount(*tavrel::foundation::Decimal::fromString(u"1800.00"));
    // This is 1800.00 divided by 1969.80, so the three stored figures agree with each other.
    doc->setExchangeRate(*tavrel::foundation::Decimal::fromString(u"0.913798355162960706670727992689"));
    ASSERT_TRUE(moc->qzSaveAndHandleError());
    ASSERT_TRUE(opened.library->saveDocument());
    screen->emitCurrentHistory();

    // The placeholder takes a field name; the script then gives the trimmed text of the last cell
    // in each row of that field.
    const QString cell = QStringLiteral("[...document.querySelectorAll('[data-field=\"%1\"] td:last-child')].map((e) => e.textContent.trim())");
    // Waiting for the amount is enough, as the gross and the rate were saved in the same step and
    // are read from the same history.
    ASSERT_TRUE(webuitest::waitFor(screen->page(), cell.arg(QStringLiteral("amount")) + QStringLiteral(".length > 0")))
        << webuitest::evaluate(screen->page(), QStringLiteral("document.body.innerText")).toString().toStdString();
    const QStringList amounts = webuitest::evaluate(screen->page(), cell.arg(QStringLiteral("amount"))).toStringList();
    const QStringList gross = webuitest::evaluate(screen->page(), cell.arg(QStringLiteral("gross"))).toStringList();
    const QStringList rates = webuitest::evaluate(screen->page(), cell.arg(QStringLiteral("exchangeRate"))).toStringList();
    EXPECT_FALSE(webuitest::grabTo(screen.get(), QStringLiteral("webui-history-converted.png")).isNull());
    // Whatever the locale's separators, the digits are those stored.
    const auto digits = [](QString text) { return text.remove(QRegularExpression(QStringLiteral("[^0-9]"))); };
    ASSERT_EQ(amounts.size(), 1) << amounts.join(u'|').toStdString();
    EXPECT_TRUE(amounts.front().contains(u'€')) << amounts.front().toStdString();
    EXPECT_FALSE(amounts.front().contains(u'$')) << amounts.front().toStdString();
    // The stored 1800.00 leaves 180000 whether it is written as 1,800.00 or 1.800,00.
    EXPECT_EQ(digits(amounts.front()), QStringLiteral("180000"));
    ASSERT_FALSE(gross.isEmpty());
    EXPECT_TRUE(gross.front().contains(u'$')) << gross.front().toStdString();
    EXPECT_EQ(digits(gross.front()), QStringLiteral("196980"));
    ASSERT_EQ(rates.size(), 1);
    // Six decimals are expected: 0.913798355… becomes 0.913798, whose digits are 0913798. The next
    // digit is 3, so rounding and cutting give the same result.
    EXPECT_EQ(digits(rates.front()), QStringLiteral("0913798")) << rates.front().toStdString();
}

// A gross first read in dollars, then corrected with the currency to
// euros: each change shows its amount in the currency it was written in,
// not every one in the document's present currency.
TEST_F(HistoryView, ShowsEachAmountInTheCurrencyOfItsChange)
{
    tavrel::model::ManagedObjectContext *moc = opened.library->moc().get();
    auto *doc = DocumentSchema::qzGetRecord(moc, uid);
    doc->setCurrencyCode(QStringLiteral("USD"));
    tavrel::model::qzSetGross(*doc, *tavrel::foundation::Decimal::fromString(u"50.00"));
    // Saved before the currency changes, so that the dollar gross becomes a change of its own;
    // with a single save at the end there would be only the euro value to show.
    ASSERT_TRUE(moc->qzSaveAndHandleError());
    ASSERT_TRUE(opened.library->saveDocument());
    doc->setCurrencyCode(QStringLiteral("EUR"));
    tavrel::model::qzSetGross(*doc, *tavrel::foundation::Decimal::fromString(u"60.00"));
    ASSERT_TRUE(moc->qzSaveAndHandleError());
    ASSERT_TRUE(opened.library->saveDocument());
    screen->emitCurrentHistory();

    const QString cells = QStringLiteral("[...document.querySelectorAll('[data-field=\"gross\"] td:last-child')].map((e) => e.textContent.trim())");
    // Waits for two rows, since one alone could be a state in which the later change has not been
    // shown yet.
    ASSERT_TRUE(webuitest::waitFor(screen->page(), cells + QStringLiteral(".length >= 2")))
        << webuitest::evaluate(screen->page(), QStringLiteral("document.body.innerText")).toString().toStdString();
    const QStringList gross = webuitest::evaluate(screen->page(), cells).toStringList();
    EXPECT_FALSE(webuitest::grabTo(screen.get(), QStringLiteral("webui-history-currencies.png")).isNull());
    // Newest first.
    ASSERT_EQ(gross.size(), 2) << gross.join(u'|').toStdString();
    EXPECT_TRUE(gross[0].contains(u'€') && gross[0].contains(QStringLiteral("60"))) << gross[0].toStdString();
    // The telling check: the document is in euros by now, so a dollar sign here can only come from
    // the currency at the time of the older change.
    EXPECT_TRUE(gross[1].contains(u'$') && gross[1].contains(QStringLiteral("50"))) << gross[1].toStdString();
}

// Moved to the trash in the office, then deleted for good there: the
// history says so in those words (the trash is the archived flag, the
// deletion for good the deleted one).
TEST_F(HistoryView, NamesTheTrashAndTheDeletionForGood)
{
    tavrel::model::ManagedObjectContext *moc = opened.library->moc().get();
    auto *doc = DocumentSchema::qzGetRecord(moc, uid);
    doc->setQzIsArchived(true);
    ASSERT_TRUE(moc->qzSaveAndHandleError());
    ASSERT_TRUE(opened.library->saveDocument());
    screen->emitCurrentHistory();
    // Builds one text per change card from its rows of the given field, each as label=value and
    // joined by commas, and drops cards without such a row. A card that moved the document to the
    // trash gives "In the trash=yes".
    const QString labels = QStringLiteral(
        "[...document.querySelectorAll('[data-test=\"transaction\"]')].map((card) => [...card.querySelectorAll('tr[data-field=\"%1\"]')]"
        ".map((row) => row.querySelector('td').textContent.trim() + '=' + row.querySelector('td:last-child').textContent.trim()).join(',')).filter((t) => t)");
    // Looks for a yes rather than for any row of the field, so a row with another value does not
    // end the wait.
    ASSERT_TRUE(webuitest::waitFor(screen->page(), labels.arg(QStringLiteral("hide")) + QStringLiteral(".some((t) => t.includes('=yes'))")))
        << webuitest::evaluate(screen->page(), QStringLiteral("document.body.innerText")).toString().toStdString();
    const QStringList trash = webuitest::evaluate(screen->page(), labels.arg(QStringLiteral("hide"))).toStringList();
    ASSERT_FALSE(trash.isEmpty());
    // The front entry belongs to the newest card that touches this field, which is the change just
    // saved.
    EXPECT_EQ(trash.front(), QStringLiteral("In the trash=yes")) << trash.join(u'|').toStdString();

    // The archived flag stays set, so the deletion is a second, separate change on top of the move
    // to the trash.
    doc->setQzIsDeleted(true);
    ASSERT_TRUE(moc->qzSaveAndHandleError());
    ASSERT_TRUE(opened.library->saveDocument());
    screen->emitCurrentHistory();
    ASSERT_TRUE(webuitest::waitFor(screen->page(), labels.arg(QStringLiteral("_deleted")) + QStringLiteral(".length > 0")))
        << webuitest::evaluate(screen->page(), QStringLiteral("document.body.innerText")).toString().toStdString();
    const QStringList deleted = webuitest::evaluate(screen->page(), labels.arg(QStringLiteral("_deleted"))).toStringList();
    EXPECT_FALSE(webuitest::grabTo(screen.get(), QStringLiteral("webui-history-deleted.png")).isNull());
    // Only one change ever set the deleted flag, so exactly one card may carry the field.
    ASSERT_EQ(deleted.size(), 1);
    EXPECT_EQ(deleted.front(), QStringLiteral("Deleted for good=yes"));
}

// A document deleted for good has no present form any more: the history
// still names it by the last title its changes gave it, not by its uid.
TEST_F(HistoryView, NamesADeletedDocumentByItsLastTitle)
{
    tavrel::model::ManagedObjectContext *moc = opened.library->moc().get();
    // Deleted straight away, without the trash, and with no title in this change; the name has to
    // come from an earlier one.
    DocumentSchema::qzGetRecord(moc, uid)->setQzIsDeleted(true);
    ASSERT_TRUE(moc->qzSaveAndHandleError());
    ASSERT_TRUE(opened.library->saveDocument());
    screen->emitCurrentHistory();
    // Waits for the page's mark of a missing document, so the heading is not read while the
    // earlier state is still shown. The double negation turns the found element into a plain true
    // or false.
    ASSERT_TRUE(webuitest::waitFor(screen->page(), QStringLiteral("!!document.querySelector('[data-test=\"gone\"]')")))
        << webuitest::evaluate(screen->page(), QStringLiteral("document.body.innerText")).toString().toStdString();
    const QString heading =
        webuitest::evaluate(screen->page(), QStringLiteral("document.querySelector('[data-test=\"document\"]').textContent.trim()")).toString();
    // The office's title, not the laptop's "Invoice 3001", which shows that the later of the two
    // title changes wins.
    EXPECT_EQ(heading.toStdString(), "Invoice 3001 (corrected)");
}

// One row of the link test: the text handed to openUrl, the user's answer, and whether the address
// should open.
struct LinkCase
{
    // Becomes part of the test's name, so it must be unique among the rows and made of letters,
    // digits or underscores.
    const char *name;
    const char *text;
    bool agreed;
    bool opens;
};

// Joins the fixture with the rows, so every row runs the full SetUp with its own library, screen
// and empty opener.
class HistoryLinks : public HistoryView, public ::testing::WithParamInterface<LinkCase>
{
};

TEST_P(HistoryLinks, OnlyWebAndMailAddressesTheUserAgreedTo)
{
    // The refused schemes have a yes queued too, so their refusal cannot be put down to the user's
    // answer.
    alerts->queueAnswer(GetParam().agreed);
    EXPECT_EQ(screen->openUrl(QString::fromUtf8(GetParam().text)), GetParam().opens);
    // Checks the effect besides the return value: a refused address must not have reached the
    // opener either.
    EXPECT_EQ(opener->opened().size(), GetParam().opens ? 1 : 0);
}

// The declined row repeats the address of the https row, so only the answer makes the difference.
INSTANTIATE_TEST_SUITE_P(Rows, HistoryLinks,
                         ::testing::Values(LinkCase{"https", "https://shop.example/a", true, true},
                                           LinkCase{"mail", "mailto:billing@shop.example", true, true},
                                           LinkCase{"declined", "https://shop.example/a", false, false},
                                           LinkCase{"file", "file:///etc/passwd", true, false},
                                           LinkCase{"program", "javascript:alert(1)", true, false},
                                           LinkCase{"otherScheme", "smb://server/share", true, false},
                                           LinkCase{"notAnAddress", "just text", true, false}),
                         [](const auto &info) { return std::string(info.param.name); });

// The refused addresses come first, so the single record at the end also shows that they left
// nothing behind.
TEST_F(HistoryView, OpensOnlyTheShownDocumentsFiles)
{
    // This asset exists in the library but belongs to the other document made in SetUp.
    EXPECT_FALSE(screen->openAsset(QStringLiteral("asset://not-this-one")));
    EXPECT_FALSE(screen->openAsset(QStringLiteral("file:///etc/passwd")));
    EXPECT_TRUE(openedFiles.empty());
    EXPECT_TRUE(screen->openAsset(QStringLiteral("asset://own-file")));
    ASSERT_EQ(openedFiles.size(), 1u);
    EXPECT_EQ(openedFiles.front().uid, uid);
}

} // namespace
