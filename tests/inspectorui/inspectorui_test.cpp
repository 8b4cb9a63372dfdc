// The inspector as the user meets it, over a real library: every row edited
// in English and German, the lock of revision safety and its unlocking, a
// foreign-currency document, the payment code and the completing combo box,
// grabbed light and dark, in English and German, to inspector-*.png.
#include <gtest/gtest.h>

#include "inspector/documentunlock.h"
#include "inspector/paymentcode.h"
#include "inspector/ui/completingcombobox.h"
#include "inspector/ui/datefield.h"
#include "inspector/ui/infofooter.h"
#include "inspector/ui/kvhostedinforows.h"
#include "inspector/ui/kvinfotagstokenfield.h"
#include "inspector/ui/qzlistedview.h"
#include "inspector/ui/kvinspectorviewcontroller.h"

#include "common/testsupport.h"
#include "foundation/qzdates.h"
#include "model/context/appworkspace.h"
#include "model/context/managedobjectcontext.h"
#include "model/records/contactschema.h"
#include "model/records/documentcontacts.h"
#include "model/records/documentlock.h"
#include "model/records/documentschema.h"
#include "model/records/documenttags.h"
#include "model/records/documenttaxdetails.h"
#include "model/records/documentvalues.h"
#include "model/records/settingsrecords.h"
#include "model/records/settingsschema.h"
#include "model/records/tagschema.h"
#include "settings/defaulttemplates.h"
#include "foundation/notificationcenter.h"
#include "foundation/notificationnames.h"
#include "support/heldmodifierkeys.h"
#include "support/libraryfixture.h"
#include "support/recordingurlopener.h"
#include "uikit/appearance.h"
#include "uikit/localization.h"

#include <QAbstractItemView>

#include <algorithm>
#include <ostream>
#include <QCalendarWidget>
#include <QComboBox>
#include <QCompleter>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

namespace inspector = tavrel::inspector;
namespace uikit = tavrel::uikit;
using tavrel::foundation::Decimal;
using tavrel::model::DocumentSchema;

namespace {

// No banking application on this desktop.
class NoHandlers final : public inspector::SchemeHandlers
{
public:
    // The scheme asked for is ignored: every scheme gets the empty string, which stands for "no
    // handler". EveryHandler further down is the counterpart that names a handler for each scheme.
    QString defaultHandler(const QString &) const override { return QString(); }
};

// Base of the fixtures that need a library. SetUp opens a real library and fills its settings; a
// test then makes its documents, builds the view with makeView() or by hand when it needs a file
// chooser, and hands the documents over with setDocuments(). What the view would ask of the
// desktop goes to the recording members below, so a test can read it back.
class InspectorLibrary : public ::testing::Test
{
protected:
    // The fatal assertions here stop the test body from running when the library did not open,
    // which is why the tests use moc and settings without checking them. TearDown still runs in
    // that case.
    void SetUp() override
    {
        device = std::make_unique<librarytest::Device>(QStringLiteral("inspectorui"));
        opened = librarytest::openLibrary(*device, librarytest::makeLibraryFolder(QStringLiteral("inspector-lib")));
        ASSERT_TRUE(opened.library && opened.library->isReady());
        moc = opened.library->moc().get();
        // invoice() writes EUR too, so its documents are in the library's own currency; the one
        // document in USD is then the foreign one.
        moc->workspace()->setDefaultCurrency(QStringLiteral("EUR"));
        settings = opened.library->settingsShare();
        ASSERT_TRUE(settings);
        tavrel::model::qzSetTaxRates(*settings, {{QStringLiteral("7"), tavrel::model::TaxRate(7)},
                                                 {QStringLiteral("19"), tavrel::model::TaxRate(19)}});
        settings->setSShowPayment(true);
        // This account is the paying side of the SEPA files. The SEPA test reads the IBAN back
        // from the written file, so the two have to stay equal.
        settings->setSSepaDebitorName(QStringLiteral("Brannock Consulting"));
        settings->setSSepaDebitorIBAN(QStringLiteral("DE89370400440532013000"));
        moc->qzSaveAndHandleError();
    }
    // The library may be missing here, because gtest calls TearDown after a failed SetUp as well;
    // hence the check before closing it.
    void TearDown() override
    {
        // The view was built on the library's session, so it goes before the library is closed.
        view.reset();
        if (opened.library)
            opened.library->close();
    }
    // The locale decides how amounts and days are typed and shown, so it is set before a document
    // is. The view is shown because QWidget::isVisible() is true only inside a shown window, and
    // many tests ask for it. chooseSepaFile stays unset here; tests that write a SEPA file fill
    // their own services.
    void makeView(const QLocale &locale = QLocale(QLocale::English, QLocale::UnitedStates))
    {
        inspector::ui::InspectorServices services;
        services.keys = &keys;
        services.urlOpener = &opener;
        services.schemeHandlers = &handlers;
        // Only the text of a message is kept, not its first argument. Tests print the collected
        // texts when a payment fails, or check that there are none.
        services.tell = [this](const QString &, const QString &text) { told << text; };
        view = std::make_unique<inspector::ui::KVInspectorViewController>(opened.library->session(), services);
        view->setDisplayLocale(locale);
        view->resize(420, 820);
        view->show();
    }
    // Makes and saves another document on every call, so a test can have several. The numbers
    // belong together: 119.00 gross with 19.00 tax at 19 percent leaves 100.00 net. It is not
    // confirmed, so it starts out editable in either mode.
    DocumentSchema *invoice()
    {
        DocumentSchema *doc = tavrel::model::qzNewDocument(moc);
        doc->setTitle(QStringLiteral("Hosting December"));
        doc->setName(QStringLiteral("RE-2026-1207"));
        doc->setGross(Decimal::fromString(u"119.00"));
        doc->setCurrencyCode(QStringLiteral("EUR"));
        // Noon is far from both ends of the day, so a shift of a few hours between time zones
        // still reads back as 7 December.
        doc->setDate(tavrel::foundation::qzDayAtNoon(QDate(2026, 12, 7)));
        doc->setIban(QStringLiteral("DE02120300000000202051"));
        tavrel::model::qzSetTaxDetail(*doc, 19, Decimal::fromString(u"19.00"));
        // Comes after the tax detail is set, so that the sum is taken with the 19.00 in it.
        tavrel::model::qzTaxUpdateSum(*doc);
        tavrel::model::qzAssignContactWithTitle(*doc, QStringLiteral("Hosting GmbH"));
        tavrel::model::qzAssignCategoryWithTitle(*doc, QStringLiteral("IT"));
        tavrel::model::qzSetTags(*doc, {QStringLiteral("server"), QStringLiteral("2026")});
        doc->setNotes(QStringLiteral("Monthly hosting of the web shop."));
        moc->qzSaveAndHandleError();
        return doc;
    }
    void commit(QWidget *field)
    {
        QTest::keyClick(field, Qt::Key_Tab);
        QCoreApplication::processEvents();
    }
    // Replaces the field's text by real key presses and then reports the edit as finished. The old
    // text is selected first so that the first key overwrites it; with an empty text no key is
    // pressed and the old text would stay.
    void type(QLineEdit *field, const QString &text)
    {
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
        // Emits the signal by its name instead of relying on the focus leaving the field, which
        // would need an active window. The rows take their value on this signal.
        QMetaObject::invokeMethod(field, "editingFinished");
        QCoreApplication::processEvents();
    }

    // Members are destroyed in reverse order, so the device outlives the library opened on it, and
    // the view at the end goes before the services it holds pointers to.
    std::unique_ptr<librarytest::Device> device;
    librarytest::OpenedLibrary opened;
    // Borrowed from the library, as is settings below: both are taken in SetUp and not deleted by
    // the fixture.
    tavrel::model::ManagedObjectContext *moc = nullptr;
    tavrel::model::SettingsSchema *settings = nullptr;
    HeldModifierKeys keys;
    RecordingURLOpener opener;
    NoHandlers handlers;
    QStringList told;
    std::unique_ptr<inspector::ui::KVInspectorViewController> view;
};

// One locale's spelling of the same three values: 1234.50 gross, 197.11 tax and 14 December 2026.
// The test can therefore expect the same document whatever the locale.
struct LocaleRow
{
    // Becomes the end of the test's name, where gtest takes only letters, digits and underscores.
    const char *name;
    QLocale locale;
    const char *gross;
    const char *tax;
    const char *day;
};

class InspectorEdits : public InspectorLibrary, public ::testing::WithParamInterface<LocaleRow>
{
};

} // namespace

// The expectations read the document object itself straight after typing; nothing is saved in
// between. What is tested is that each row writes through to the document, not that the library
// stores it.
TEST_P(InspectorEdits, EveryRowWritesTheDocument)
{
    const LocaleRow &row = GetParam();
    DocumentSchema *doc = invoice();
    makeView(row.locale);
    view->setDocuments({doc});
    type(view->titleField(), QStringLiteral("Hosting January"));
    type(view->referenceField(), QStringLiteral("RE-2027-0001"));
    type(view->grossField(), QString::fromUtf8(row.gross));
    type(view->taxField(19), QString::fromUtf8(row.tax));
    type(view->dateField()->lineEdit(), QString::fromUtf8(row.day));
    // The tokens go back with Backspace; typed titles become tokens.
    view->tagsField()->lineEdit()->setFocus();
    // invoice() gives the document two tags, and each Backspace in the empty field takes one token
    // away.
    for (int i = 0; i < 2; ++i)
        QTest::keyClick(view->tagsField()->lineEdit(), Qt::Key_Backspace);
    EXPECT_TRUE(view->tagsField()->tokens().isEmpty());
    // The comma ends the first token while typing; the rest becomes the second one through the
    // editingFinished that type() sends.
    type(view->tagsField()->lineEdit(), QStringLiteral("server, hosting"));
    type(view->contactField()->lineEdit(), QStringLiteral("Host"));  // completes the one title it starts
    type(view->categoryField()->lineEdit(), QStringLiteral("Office"));  // a new category
    EXPECT_EQ(doc->title(), QStringLiteral("Hosting January"));
    EXPECT_EQ(doc->name(), QStringLiteral("RE-2027-0001"));
    EXPECT_EQ(doc->gross(), Decimal::fromString(u"1234.50"));
    // The typed tax fits the typed gross: 1234.50 × 19 / 119 is 197.105 and a little, which rounds
    // to 197.11.
    EXPECT_EQ(tavrel::model::taxForRate(*doc, 19), Decimal::fromString(u"197.11"));
    EXPECT_EQ(tavrel::foundation::qzCalendarDay(doc->date()), QDate(2026, 12, 14));
    EXPECT_EQ(tavrel::model::qzTagsAsCommaSeparatedString(*doc).split(QStringLiteral(", ")).size(), 2);
    EXPECT_EQ(tavrel::model::qzContactTitle(*doc), QStringLiteral("Hosting GmbH"));
    EXPECT_EQ(tavrel::model::qzCategoryTitle(*doc), QStringLiteral("Office"));

    // A typo keeps the day and marks the field.
    type(view->dateField()->lineEdit(), QStringLiteral("31/31/2026x"));
    EXPECT_EQ(tavrel::foundation::qzCalendarDay(doc->date()), QDate(2026, 12, 14));
    EXPECT_TRUE(view->dateField()->isMarked());
    // The calendar sets the day through the same setter.
    view->dateField()->calendar()->setSelectedDate(QDate(2026, 12, 20));
    // setSelectedDate() moves the selection but does not emit clicked(), which QCalendarWidget
    // sends for the mouse alone. The test sends it itself, as a click on the day would.
    emit view->dateField()->calendar()->clicked(QDate(2026, 12, 20));
    EXPECT_EQ(tavrel::foundation::qzCalendarDay(doc->date()), QDate(2026, 12, 20));
    EXPECT_FALSE(view->dateField()->isMarked());
}

// The separators trade places between the two rows, so an amount read in the wrong locale would
// not give 1234.50. The year has two digits on purpose: "26" has to become 2026, while Qt by
// itself reads such years into the 1900s.
INSTANTIATE_TEST_SUITE_P(
    Inspector, InspectorEdits,
    ::testing::Values(LocaleRow{"enUS", QLocale(QLocale::English, QLocale::UnitedStates), "1,234.50", "197.11", "12/14/26"},
                      LocaleRow{"deDE", QLocale(QLocale::German, QLocale::Germany), "1.234,50", "197,11", "14.12.26"}),
    [](const auto &info) { return std::string(info.param.name); });

// The lock needs both the revision safety mode and a confirmed document; the next test shows that
// a confirmed document alone is not locked. Unlocking takes the confirmation back and leaves the
// mode on, so the footer goes from unlock to finalize and not to a plain confirm.
TEST_F(InspectorLibrary, ALockedDocumentRefusesEveryRowUntilUnlockedWithAReason)
{
    DocumentSchema *doc = invoice();
    settings->setSRevisionSafetyMode(1);
    doc->setConfirmed(true);
    moc->qzSaveAndHandleError();
    makeView();
    view->setDocuments({doc});
    ASSERT_EQ(view->footer()->state().kind, inspector::FooterState::Kind::unlock);
    EXPECT_TRUE(view->titleField()->isReadOnly());
    EXPECT_FALSE(view->contactField()->isEnabled());
    // Even a row that slipped past its read-only state writes nothing.
    EXPECT_EQ(inspector::editGross(*doc, QStringLiteral("1"), QLocale::c()), inspector::EditResult::locked);
    // The edit functions are called directly, past the widgets, to show that the lock is kept
    // below the user interface as well. The values themselves are well-formed, so the refusal
    // comes from the lock and not from reading them.
    EXPECT_EQ(inspector::editTags(*doc, {QStringLiteral("x")}), inspector::EditResult::locked);
    EXPECT_EQ(inspector::editDay(*doc, QDate(2020, 1, 1)), inspector::EditResult::locked);
    EXPECT_EQ(doc->gross(), Decimal::fromString(u"119.00"));

    view->footer()->actionButton()->click();
    inspector::ui::KVUnlockPopover *popover = view->footer()->unlockPopover();
    ASSERT_TRUE(popover->isVisible());
    EXPECT_FALSE(popover->unlockButton()->isEnabled()) << "no unlocking without a reason";
    QTest::keyClicks(popover->reasonField(), QStringLiteral("Gross mistyped"));
    // QAbstractButton::click() does nothing on a disabled button, so the document being
    // unconfirmed afterwards also shows that typing a reason enabled it.
    popover->unlockButton()->click();
    EXPECT_FALSE(doc->confirmed());
    // Exactly one entry: opening the popover logs nothing by itself, only the unlocking does,
    // together with the typed reason.
    ASSERT_EQ(inspector::qzUnlockLog(*doc).size(), 1);
    EXPECT_EQ(inspector::qzUnlockLog(*doc)[0].reason, QStringLiteral("Gross mistyped"));
    EXPECT_EQ(view->footer()->state().kind, inspector::FooterState::Kind::finalize);
    EXPECT_FALSE(view->titleField()->isReadOnly());
}

// Neither refresh() nor setDocuments() is called after the mode changes, so the view has to notice
// the saved settings by itself.
TEST_F(InspectorLibrary, SwitchingTheModeLocksTheShownDocument)
{
    DocumentSchema *doc = invoice();
    doc->setConfirmed(true);
    moc->qzSaveAndHandleError();
    makeView();
    view->setDocuments({doc});
    ASSERT_EQ(view->footer()->state().kind, inspector::FooterState::Kind::confirmed);
    settings->setSRevisionSafetyMode(1);
    moc->qzSaveAndHandleError();
    // The notice of the save reaches the view through the event loop, so the test turns the loop
    // until the footer changes, for ten seconds at most.
    EXPECT_TRUE(testsupport::spinUntil([&] { return view->footer()->state().kind == inspector::FooterState::Kind::unlock; }, 10000));
    EXPECT_TRUE(view->titleField()->isReadOnly());
}

TEST_F(InspectorLibrary, TagsStayWithoutTheDocumentsLibrary)
{
    DocumentSchema *doc = invoice();
    const QString before = tavrel::model::qzTagsAsCommaSeparatedString(*doc);
    // The document and its context stay alive; only the workspace's way to the library is cut.
    opened.library->moc()->workspace()->setLibrary(nullptr);
    // An empty list would take every tag away if it were carried out, so any partial write would
    // show in the comparison below.
    EXPECT_EQ(inspector::editTags(*doc, {}), inspector::EditResult::noLibrary);
    EXPECT_EQ(tavrel::model::qzTagsAsCommaSeparatedString(*doc), before);
}

namespace {

// One case of footerState(): mode, showPayment, receipt and option go in; kind, title and paid are
// what has to come out.
struct FooterRow
{
    const char *name;
    int mode;
    bool showPayment;
    // False turns the document into the kind "document"; true leaves it as invoice() made it.
    bool receipt;
    // Handed to footerState() as its last argument, so no key has to be held down for the test.
    bool option;
    inspector::FooterState::Kind kind;
    const char *title;
    bool paid;
};

class FooterStates : public InspectorLibrary, public ::testing::WithParamInterface<FooterRow>
{
};

} // namespace

// No view is made: the footer's state follows from the document, the settings object and the
// option flag alone, and the test asks for it directly.
TEST_P(FooterStates, PayOnlyWhereTheTitleSaysSo)
{
    const FooterRow &row = GetParam();
    settings->setSRevisionSafetyMode(qint16(row.mode));
    settings->setSShowPayment(row.showPayment);
    DocumentSchema *doc = invoice();
    if (!row.receipt)
        doc->setDoctype(QStringLiteral("document"));
    const inspector::FooterState state = inspector::footerState(*doc, settings, row.option);
    EXPECT_EQ(state.kind, row.kind);
    EXPECT_EQ(state.title, QString::fromLatin1(row.title));
    EXPECT_EQ(state.paidOnConfirm, row.paid);
}

// The first row has all that "paid" needs: a receipt, payments shown and the option. Each of the
// next three takes one of these away and falls back to "Confirm and Next". The last row has all
// three again, but revision safety comes first and gives finalize without paying.
INSTANTIATE_TEST_SUITE_P(
    Inspector, FooterStates,
    ::testing::Values(
        FooterRow{"receiptWithOption", 0, true, true, true, inspector::FooterState::Kind::confirm, "Confirm and Paid", true},
        FooterRow{"plainDocumentWithOption", 0, true, false, true, inspector::FooterState::Kind::confirm, "Confirm and Next", false},
        FooterRow{"paymentsHiddenWithOption", 0, false, true, true, inspector::FooterState::Kind::confirm, "Confirm and Next", false},
        FooterRow{"receiptWithoutOption", 0, true, true, false, inspector::FooterState::Kind::confirm, "Confirm and Next", false},
        FooterRow{"revisionSafetyWithOption", 1, true, true, true, inspector::FooterState::Kind::finalize, "gobd.finalize", false}),
    [](const auto &info) { return std::string(info.param.name); });

namespace {

// One look for the pictures. The name goes into the file names as it is and, with its hyphen
// replaced, into the test names.
struct Look
{
    const char *name;
    uikit::Appearance appearance;
    QLocale locale;
};

class InspectorPictures : public InspectorLibrary, public ::testing::WithParamInterface<Look>
{
protected:
    // Appearance and string tables belong to the whole application and are set before the test
    // builds its view, so the view is made with them in place.
    void SetUp() override
    {
        InspectorLibrary::SetUp();
        uikit::applyAppearance(GetParam().appearance);
        uikit::installStringTables(GetParam().locale);
    }
    // The view goes first, with the base fixture. Then the application returns to English and
    // light, because later tests in the same process compare English texts such as "No history to
    // show.".
    void TearDown() override
    {
        InspectorLibrary::TearDown();
        uikit::installStringTables(QLocale(QLocale::English));
        uikit::applyAppearance(uikit::Appearance::light);
    }
    // Saves a picture of the view. Popups are windows of their own and are missing from
    // view->grab(), so a visible overlay is painted on top where it stands on the screen. A hidden
    // overlay is left out, and whatever reaches past the view's edges is cut off.
    QImage grab(const char *what, QWidget *overlay = nullptr)
    {
        QCoreApplication::processEvents();
        QImage shot = view->grab().toImage();
        if (overlay && overlay->isVisible()) {
            QPainter painter(&shot);
            // The two windows share only screen coordinates, so the overlay's corner goes to
            // global coordinates and from there into the view's.
            painter.drawPixmap(view->mapFromGlobal(overlay->mapToGlobal(QPoint(0, 0))), overlay->grab());
        }
        // Lands beside the test program. The invoice in the first look gives
        // inspector-invoice-light-en.png, and another run overwrites it.
        const QString file = QCoreApplication::applicationDirPath() +
                             QStringLiteral("/inspector-%1-%2.png").arg(QString::fromLatin1(what), QString::fromLatin1(GetParam().name));
        EXPECT_TRUE(shot.save(file)) << file.toStdString();
        return shot;
    }
};

} // namespace

// One document is taken through the states in turn, eight pictures for each look. The order
// matters: locking comes after the payment and the completion, since both need rows that can still
// be used.
TEST_P(InspectorPictures, OfEveryState)
{
    DocumentSchema *doc = invoice();
    makeView(GetParam().locale);
    view->setDocuments({doc});
    grab("invoice");
    // The payment date's calendar beside its field.
    view->paymentDateField()->showPopover();
    grab("payment-calendar", view->paymentDateField()->popover());
    view->paymentDateField()->closePopover();

    // The combo box completing a contact.
    tavrel::model::qzAssignContactWithTitle(*invoice(), QStringLiteral("Hosteurope"));
    moc->qzSaveAndHandleError();
    // The document is set again after the save, so that the contact row is filled while both
    // contacts starting with "Host" exist.
    view->setDocuments({doc});
    view->contactField()->lineEdit()->setFocus();
    view->contactField()->lineEdit()->clear();
    // Plain key clicks and not type(), because type() would finish the edit and write a contact,
    // while the picture needs the popup open.
    QTest::keyClicks(view->contactField()->lineEdit(), QStringLiteral("Host"));
    QAbstractItemView *popup = view->contactField()->completer()->popup();
    EXPECT_TRUE(testsupport::spinUntil([&] { return popup->isVisible(); }, 2000));
    // One is the contact that every invoice() has, the other came with the extra document made
    // just above.
    EXPECT_EQ(view->contactField()->completer()->completionCount(), 2);
    grab("completing", popup);
    popup->hide();

    // The payment code in its row.
    view->setDocuments({doc});
    // The target is looked up by its data and not by its label, so the same line works with the
    // German string tables.
    view->paymentTargetField()->setCurrentIndex(view->paymentTargetField()->findData(QStringLiteral("sepa_qr")));
    view->payButton()->click();
    ASSERT_TRUE(view->paymentCode()->isVisible());
    // A missing code is reported with what the view told the user, which is where the reason for a
    // refused payment would be.
    EXPECT_FALSE(view->paymentCode()->pixmap().isNull()) << told.join(QLatin1Char('\n')).toStdString();
    grab("payment-code");

    // A foreign-currency document with its converted amount.
    DocumentSchema *foreign = invoice();
    foreign->setCurrencyCode(QStringLiteral("USD"));
    // The rate is euros per dollar, turned around from 1.0961 dollars per euro: 1 / 1.0961 is
    // about 0.9123, and 119.00 USD times that gives the 108.57 set as the amount below.
    foreign->setExchangeRate(Decimal(1) / *Decimal::fromString(u"1.0961"));
    foreign->setExchangeRateDate(foreign->date());
    foreign->setAmount(Decimal::fromString(u"108.57"));
    moc->qzSaveAndHandleError();
    view->setDocuments({foreign});
    EXPECT_TRUE(view->convertedField()->isVisible());
    grab("foreign");

    // Locked, and the unlock popover.
    settings->setSRevisionSafetyMode(1);
    doc->setConfirmed(true);
    moc->qzSaveAndHandleError();
    view->setDocuments({doc});
    grab("locked");
    view->footer()->actionButton()->click();
    // The reason is typed only for the picture. The popover is hidden again without pressing its
    // button, so the document stays locked.
    QTest::keyClicks(view->footer()->unlockPopover()->reasonField(), QStringLiteral("Reference"));
    grab("unlock", view->footer()->unlockPopover());
    view->footer()->unlockPopover()->hide();

    // The history's place, before the history view is handed in.
    view->setShowingHistory(true);
    grab("history");
    view->setShowingHistory(false);
}

INSTANTIATE_TEST_SUITE_P(Inspector, InspectorPictures,
                         ::testing::Values(Look{"light-en", uikit::Appearance::light, QLocale(QLocale::English, QLocale::UnitedStates)},
                                           Look{"dark-en", uikit::Appearance::dark, QLocale(QLocale::English, QLocale::UnitedStates)},
                                           Look{"light-de", uikit::Appearance::light, QLocale(QLocale::German, QLocale::Germany)},
                                           Look{"dark-de", uikit::Appearance::dark, QLocale(QLocale::German, QLocale::Germany)}),
                         [](const auto &info) {
                             std::string name = info.param.name;
                             // gtest refuses hyphens in test names, so "light-en" becomes
                             // "light_en" here; the picture files keep the hyphen.
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

namespace {

// A row switch of the library's settings and the control of the row it governs.
struct SwitchRow
{
    // Used twice: as the key under which the settings hold the switch, so the test can unset it,
    // and as the test's name. It has to match the stored name exactly.
    const char *name;
    void (tavrel::model::SettingsSchema::*set)(const bool &);
    // A function and not a widget, because the view does not exist yet when the table is built.
    // The test also calls it again after each refresh, so it never holds on to a control of rows
    // that were made anew.
    QWidget *(*control)(inspector::ui::KVInspectorViewController &);
    // Unset, the row shows as a new library has it: every row but the ID,
    // which a new library leaves unset and so hidden.
    bool unsetShows = true;
};

class RowSwitches : public InspectorLibrary, public ::testing::WithParamInterface<SwitchRow>
{
};

QWidget *titleControl(inspector::ui::KVInspectorViewController &v) { return v.titleField(); }
QWidget *referenceControl(inspector::ui::KVInspectorViewController &v) { return v.referenceField(); }
QWidget *taxControl(inspector::ui::KVInspectorViewController &v) { return v.taxField(19); }
QWidget *contactControl(inspector::ui::KVInspectorViewController &v) { return v.contactField(); }
QWidget *categoryControl(inspector::ui::KVInspectorViewController &v) { return v.categoryField(); }
QWidget *tagsControl(inspector::ui::KVInspectorViewController &v) { return v.tagsField(); }
QWidget *notesControl(inspector::ui::KVInspectorViewController &v) { return v.notesField(); }
// The payment switch is judged by the payment date and the bank switch by the pay button, as each
// governs a row of its own.
QWidget *paymentControl(inspector::ui::KVInspectorViewController &v) { return v.paymentDateField(); }
QWidget *bankControl(inspector::ui::KVInspectorViewController &v) { return v.payButton(); }
QWidget *idControl(inspector::ui::KVInspectorViewController &v) { return v.idLabel(); }

} // namespace

// A switch has three states: unset, off and on. Unset is not the same as off, so an unset value
// must not be read as false; the test goes through all three on one view.
TEST_P(RowSwitches, AnUnsetSwitchShowsTheRowAndOnlyOneTurnedOffHidesIt)
{
    const SwitchRow &row = GetParam();
    DocumentSchema *doc = invoice();
    // A library whose settings never stored the switch.
    settings->setValue(QString::fromLatin1(row.name), QVariant());
    moc->qzSaveAndHandleError();
    makeView();
    view->setDocuments({doc});
    // Two questions on purpose: isRowShown() is the view's own decision, isVisible() is what Qt
    // really shows. They have to agree in each state.
    EXPECT_EQ(view->isRowShown(row.control(*view)), row.unsetShows) << "unset";
    EXPECT_EQ(row.control(*view)->isVisible(), row.unsetShows);

    (settings->*row.set)(false);
    moc->qzSaveAndHandleError();
    // Asks for the new state at once instead of waiting for the notice of the save to come through
    // the event loop.
    view->refresh();
    EXPECT_FALSE(view->isRowShown(row.control(*view))) << "off";
    EXPECT_FALSE(row.control(*view)->isVisible());
    // The rows every document has stay.
    EXPECT_TRUE(view->kindField()->isVisible());
    EXPECT_TRUE(view->dateField()->isVisible());

    (settings->*row.set)(true);
    moc->qzSaveAndHandleError();
    view->refresh();
    EXPECT_TRUE(row.control(*view)->isVisible()) << "on";
}

// Each line ties a stored name to its setter and to a control in the row it governs. A new switch
// needs all three; the last line is the only one whose row is hidden while unset.
INSTANTIATE_TEST_SUITE_P(
    Inspector, RowSwitches,
    ::testing::Values(SwitchRow{"sShowTitle", &tavrel::model::SettingsSchema::setSShowTitle, titleControl},
                      SwitchRow{"sShowReference", &tavrel::model::SettingsSchema::setSShowReference, referenceControl},
                      SwitchRow{"sShowTax", &tavrel::model::SettingsSchema::setSShowTax, taxControl},
                      SwitchRow{"sShowContact", &tavrel::model::SettingsSchema::setSShowContact, contactControl},
                      SwitchRow{"sShowCategory", &tavrel::model::SettingsSchema::setSShowCategory, categoryControl},
                      SwitchRow{"sShowTag", &tavrel::model::SettingsSchema::setSShowTag, tagsControl},
                      SwitchRow{"sShowNotes", &tavrel::model::SettingsSchema::setSShowNotes, notesControl},
                      SwitchRow{"sShowPayment", &tavrel::model::SettingsSchema::setSShowPayment, paymentControl},
                      SwitchRow{"sShowBank", &tavrel::model::SettingsSchema::setSShowBank, bankControl},
                      SwitchRow{"sShowID", &tavrel::model::SettingsSchema::setSShowID, idControl, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(InspectorLibrary, APlainDocumentHasNoAmountOrPaymentRows)
{
    DocumentSchema *doc = invoice();
    // The ID row shows once switched on.
    settings->setSShowID(true);
    moc->qzSaveAndHandleError();
    makeView();
    view->setDocuments({doc});
    // Makes sure the amount row was there before, so that its absence below comes from the change
    // of kind.
    ASSERT_TRUE(view->isRowShown(view->grossField()));
    view->kindField()->setCurrentIndex(view->kindField()->findData(QStringLiteral("document")));
    // activated() is sent by QComboBox only when the user chooses; setCurrentIndex() does not send
    // it. The test sends it, since a change made by code alone would not count as an edit.
    emit view->kindField()->activated(view->kindField()->currentIndex());
    QCoreApplication::processEvents();
    ASSERT_FALSE(doc->doctype().isEmpty());
    // The fields are of different classes, and the braces need one common type to loop over, hence
    // the casts to QWidget.
    for (QWidget *amountRow : {static_cast<QWidget *>(view->grossField()), static_cast<QWidget *>(view->taxField(19)),
                               static_cast<QWidget *>(view->paymentDateField()), static_cast<QWidget *>(view->payButton())})
        EXPECT_FALSE(view->isRowShown(amountRow));
    for (QWidget *kept : {static_cast<QWidget *>(view->titleField()), static_cast<QWidget *>(view->dateField()),
                          static_cast<QWidget *>(view->tagsField()), static_cast<QWidget *>(view->idLabel())})
        EXPECT_TRUE(view->isRowShown(kept));
    // The kind row was made anew for the changed document and shows it.
    EXPECT_EQ(view->kindField()->currentData().toString(), QStringLiteral("document"));
}

// Follows one document's tags through completion, typing, Backspace, the token's button and
// finally the lock. After each change the document is compared with the field, because tokens have
// to reach the document without any further confirmation.
TEST_F(InspectorLibrary, TagTokensCompleteFromTheLibrarysLiveTags)
{
    DocumentSchema *doc = invoice();
    // Title, archived, deleted. Every title but "travel" starts with "Ta" once case and accent are
    // set aside, so the archived and the deleted one can be missing from the popup only because of
    // their flags.
    for (const auto &[title, archived, deleted] : {std::tuple{"Tax", false, false}, std::tuple{"travel", false, false},
                                                   std::tuple{"Taxi", true, false}, std::tuple{"Tabs", false, true},
                                                   std::tuple{"Täfelung", false, false}}) {
        auto *tag = tavrel::model::TagSchema::qzInsert(moc, QString(), QString::fromUtf8(title));
        tag->setArchived(archived);
        tag->setDeleted_(deleted);
    }
    moc->qzSaveAndHandleError();
    makeView();
    view->setDocuments({doc});
    inspector::ui::KVInfoTagsTokenField *tags = view->tagsField();
    // The tokens come sorted: invoice() sets "server" before "2026".
    EXPECT_EQ(tags->tokens(), (QStringList{QStringLiteral("2026"), QStringLiteral("server")}));

    tags->lineEdit()->setFocus();
    QTest::keyClicks(tags->lineEdit(), QStringLiteral("ta"));
    // What the popup lists.
    QAbstractItemModel *listed = tags->completer()->completionModel();
    QStringList offered;
    // completionModel() holds only the matches for what is typed, not the whole list of tags, so
    // its rows are the popup's rows.
    for (int row = 0; row < listed->rowCount(); ++row)
        offered << listed->index(row, 0).data().toString();
    EXPECT_TRUE(tags->completer()->popup()->isVisible());
    // Neither the archived Taxi nor the deleted Tabs; nor travel, which does
    // not begin so; Täfelung does, but for its accent.
    EXPECT_EQ(offered, (QStringList{QStringLiteral("Tax"), QStringLiteral("Täfelung")}));

    // A comma ends the token; the document has the tag at once.
    QTest::keyClicks(tags->lineEdit(), QStringLiteral("x,"));
    EXPECT_EQ(tags->tokens().size(), 3);
    // What was typed is "tax" in small letters, and contains() minds the case: finding "Tax" shows
    // that the library's existing tag was taken with its own spelling.
    EXPECT_TRUE(tavrel::model::qzTagsAsCommaSeparatedString(*doc).contains(QStringLiteral("Tax")));
    // Backspace in the empty field takes the last token back.
    const auto docTags = [doc]() -> QStringList { return tavrel::model::qzTagsAsCommaSeparatedString(*doc).split(QStringLiteral(", "), Qt::SkipEmptyParts); };
    QStringList left = tags->tokens();
    left.removeLast();
    QTest::keyClick(tags->lineEdit(), Qt::Key_Backspace);
    EXPECT_EQ(tags->tokens(), left);
    QStringList stored = docTags();
    // Both lists are sorted before comparing, so only the set of tags counts and not the order in
    // which the document gives them.
    stored.sort();
    left.sort();
    EXPECT_EQ(stored, left);
    // A token's cross takes it away too.
    ASSERT_EQ(tags->tokenButtons().size(), 2);
    // The first token's button is pressed, so the last token is the one that has to remain.
    const QString kept = tags->tokens().last();
    tags->tokenButtons().first()->click();
    EXPECT_EQ(docTags(), QStringList{kept});

    // A locked document's tokens stay as they are.
    settings->setSRevisionSafetyMode(1);
    doc->setConfirmed(true);
    moc->qzSaveAndHandleError();
    // The field fetched at the start is still used after this refresh, so the refresh has to keep
    // the same widget for the shown document.
    view->refresh();
    EXPECT_TRUE(tags->lineEdit()->isReadOnly());
    EXPECT_FALSE(tags->tokenButtons().first()->isEnabled());
    QTest::keyClick(tags->lineEdit(), Qt::Key_Backspace);
    EXPECT_EQ(docTags(), QStringList{kept});
}

namespace {

struct HighlightRow
{
    // The kind of value as the notice names it; the test compares it with the names in its own
    // list of fields.
    const char *name;
    QWidget *(*field)(inspector::ui::KVInspectorViewController &);
};

class ValueHighlights : public InspectorLibrary, public ::testing::WithParamInterface<HighlightRow>
{
};

QWidget *grossControl(inspector::ui::KVInspectorViewController &v) { return v.grossField(); }
QWidget *dateControl(inspector::ui::KVInspectorViewController &v) { return v.dateField()->lineEdit(); }

// Posts the notice the view listens to. A name picks the field that gets the colour, and the other
// fields get the normal one; an empty name picks none, which puts all of them back to normal.
void postHighlight(const QString &name, const QColor &color, const QColor &normal)
{
    tavrel::foundation::QzNotificationCenter::defaultCenter().post(
        tavrel::foundation::qz_shouldUpdateValueHighlights, QVariant(),
        {{QStringLiteral("name"), name}, {QStringLiteral("color"), color}, {QStringLiteral("defaultColor"), normal}});
}

} // namespace

TEST_P(ValueHighlights, TheFieldAFoundValueFillsTakesItsColour)
{
    DocumentSchema *doc = invoice();
    makeView();
    view->setDocuments({doc});
    const QColor found(255, 200, 0);
    const QColor normal(250, 250, 250);
    postHighlight(QString::fromLatin1(GetParam().name), found, normal);
    // All four fields are checked in each case and not just the one named, so a highlight that
    // spills over to a neighbour, or a field left out of the reset, is found.
    const QList<std::pair<const char *, QWidget *>> fields{{"ident", view->titleField()},
                                                           {"date", view->dateField()->lineEdit()},
                                                           {"gross", view->grossField()},
                                                           {"tax", view->taxField(19)}};
    for (const auto &[kind, field] : fields)
        EXPECT_EQ(field->palette().color(QPalette::Base), qstrcmp(kind, GetParam().name) == 0 ? found : normal) << kind;
    // Leaving the value gives every field its normal colour back.
    postHighlight(QString(), QColor(), normal);
    EXPECT_EQ(GetParam().field(*view)->palette().color(QPalette::Base), normal);
}

INSTANTIATE_TEST_SUITE_P(Inspector, ValueHighlights,
                         ::testing::Values(HighlightRow{"ident", titleControl}, HighlightRow{"date", dateControl},
                                           HighlightRow{"gross", grossControl}, HighlightRow{"tax", taxControl}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(InspectorLibrary, PaymentWithPurposePaysWithTheSelectedText)
{
    DocumentSchema *doc = invoice();
    QStringList chosen;
    // The process id keeps two runs at the same time from writing into one folder.
    const QString folder = QDir::temp().filePath(QStringLiteral("inspectorui-purpose-%1").arg(QCoreApplication::applicationPid()));
    QDir().mkpath(folder);
    inspector::ui::InspectorServices services;
    services.keys = &keys;
    services.urlOpener = &opener;
    services.schemeHandlers = &handlers;
    services.tell = [this](const QString &, const QString &text) { told << text; };
    // Called when a SEPA file is about to be written, so the length of chosen tells how many
    // payments were started. The first call adds one name and returns purpose-1.xml.
    services.chooseSepaFile = [&](const QString &name) {
        chosen << name;
        return QDir(folder).filePath(QStringLiteral("purpose-%1.xml").arg(chosen.size()));
    };
    view = std::make_unique<inspector::ui::KVInspectorViewController>(opened.library->session(), services);
    view->paymentTargetField()->setCurrentIndex(view->paymentTargetField()->findData(QStringLiteral("sepa")));
    view->setDocuments({doc});
    auto &center = tavrel::foundation::QzNotificationCenter::defaultCenter();
    center.post(tavrel::foundation::qz_shouldPerformPayment, QStringLiteral("Invoice 4711 of März"));
    // Checked right after the post without turning the event loop, so the payment has to run
    // within the post itself.
    ASSERT_EQ(chosen.size(), 1) << told.join(QLatin1Char('\n')).toStdString();
    QFile written(QDir(folder).filePath(QStringLiteral("purpose-1.xml")));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // The file is compared as bytes: the ä of "März" has to be the two UTF-8 bytes c3 a4.
    EXPECT_TRUE(written.readAll().contains("<Ustrd>Invoice 4711 of M\xc3\xa4rz</Ustrd>"));

    // Anything but a text pays nothing; nor does a document without a payment row.
    center.post(tavrel::foundation::qz_shouldPerformPayment, QVariant(42));
    doc->setDoctype(QStringLiteral("document"));
    view->refresh();
    center.post(tavrel::foundation::qz_shouldPerformPayment, QStringLiteral("Invoice 4711"));
    // Still the one call from before: neither the number nor the text on a document of the kind
    // "document" got as far as asking for a file.
    EXPECT_EQ(chosen.size(), 1);
    QDir(folder).removeRecursively();
}

TEST_F(InspectorLibrary, TheHistorySwitchShowsTheHistorysPlace)
{
    DocumentSchema *doc = invoice();
    makeView();
    view->setDocuments({doc});
    QSignalSpy toggled(view.get(), &inspector::ui::KVInspectorViewController::historyToggled);
    QToolButton *historySwitch = nullptr;
    QToolButton *infoSwitch = nullptr;
    // The buttons have no accessors, so they are told apart by their text: "i" is the info switch
    // and the other one the history switch. A third tool button in the footer would be taken for
    // the history switch here.
    for (QToolButton *button : view->footer()->findChildren<QToolButton *>())
        (button->text() == QStringLiteral("i") ? infoSwitch : historySwitch) = button;
    ASSERT_TRUE(historySwitch && infoSwitch);
    historySwitch->click();
    EXPECT_EQ(toggled.size(), 1);
    EXPECT_TRUE(view->isShowingHistory());
    EXPECT_FALSE(view->titleField()->isVisible());
    // A plain note until the history view is handed in.
    const QList<QLabel *> notes = view->findChildren<QLabel *>();
    EXPECT_TRUE(std::any_of(notes.begin(), notes.end(), [](QLabel *l) { return l->isVisible() && l->text() == QStringLiteral("No history to show."); }));

    auto *history = new QLabel(QStringLiteral("history of the document"));
    // Handed in while the history is showing, so it has to appear at once in place of the note,
    // without switching back and forth.
    view->setHistoryWidget(history);
    EXPECT_TRUE(history->isVisible());
    EXPECT_EQ(view->historyWidget(), history);
    infoSwitch->click();
    EXPECT_FALSE(view->isShowingHistory());
    EXPECT_FALSE(history->isVisible());
    EXPECT_TRUE(view->titleField()->isVisible());
}

// While documents arrive (an import saves each on its own) the shown
// document's rows are not built again: the place the user clicked in a
// field stays. A change of the shown document, or of a record another
// document's rows name, still rebuilds them.
TEST_F(InspectorLibrary, TheRowsStayWhileOtherDocumentsArrive)
{
    DocumentSchema *doc = invoice();
    DocumentSchema *other = DocumentSchema::qzInsert(moc, QString(), QStringLiteral("Older"));
    moc->qzSaveAndHandleError();
    makeView();
    view->setDocuments({doc});
    auto &center = tavrel::foundation::QzNotificationCenter::defaultCenter();
    int viewNotices = 0;
    // Counts the notices that tell the views about saved records. Without it the cases in which
    // the rows stay could pass simply because no notice had come yet.
    const auto token = center.addObserver(tavrel::foundation::qz_didUpdateRecords, tavrel::foundation::QzNotificationQueue::main,
                                          [&](const tavrel::foundation::QzNotification &) { ++viewNotices; });
    const struct
    {
        const char *name;
        std::function<void()> save;
        bool rowsStay;
    } rows[] = {
        {"a new document", [&] { DocumentSchema::qzInsert(moc, QString(), QStringLiteral("Arrived"))->setDoctype(QStringLiteral("receipt")); }, true},
        {"another document archived", [&] { other->setQzIsArchived(true); }, true},
        {"the shown document's kind", [&] { doc->setDoctype(QStringLiteral("receipt")); }, false},
        {"the shown document's contact deleted",
         [&] { tavrel::model::ContactSchema::qzGetRecord(moc, doc->contact())->setQzIsDeleted(true); }, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Fetched again in every round, because a round that builds the rows anew may replace the
        // field.
        QLineEdit *title = view->titleField();
        title->setFocus();
        QTest::keyClick(title, Qt::Key_Home);
        // Home and then one step right puts the cursor at 1, which is neither end of the text. A
        // field filled again has its cursor at the end, at 16 for "Hosting December", so the
        // position tells whether the row was touched.
        QTest::keyClick(title, Qt::Key_Right);
        ASSERT_EQ(title->cursorPosition(), 1);
        viewNotices = 0;
        row.save();
        moc->qzSaveAndHandleError();
        ASSERT_TRUE(testsupport::spinUntil([&] { return viewNotices > 0; }, 10000)) << "the views were told";
        // What the notice set off has run two turns later.
        bool turned = false;
        QTimer::singleShot(0, [&] { QTimer::singleShot(0, [&] { turned = true; }); });
        ASSERT_TRUE(testsupport::spinUntil([&] { return turned; }));
        if (row.rowsStay)
            EXPECT_EQ(view->titleField()->cursorPosition(), 1);
        else
            EXPECT_EQ(view->titleField()->cursorPosition(), view->titleField()->text().size()) << "the rows were built again";
    }
    // The observer writes to the local counter, so it has to be gone before the test returns.
    center.removeObserver(token);
}

namespace {

// Runs a tool to its end, for a minute at most, and returns what it printed. Errors are merged
// into the output so that a failed expectation can show them. exitCode receives the tool's own
// code after a normal end and -1 after a crash.
QString runTool(const QString &program, const QStringList &arguments, int *exitCode)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    process.waitForFinished(60000);
    *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromUtf8(process.readAll());
}

} // namespace

// Three payable documents and one income are paid with a single click: the income is named in a
// message and the others go into one file. The file is then read back with other programs where
// these are installed, so it is not judged by our own reading alone.
TEST_F(InspectorLibrary, OneSepaFilePaysTheSelectedDocumentsAndNamesTheRefusedOne)
{
    QList<DocumentSchema *> selected;
    for (const char *gross : {"119.00", "23.80", "1234.56"}) {
        DocumentSchema *doc = invoice();
        doc->setGross(Decimal::fromString(QString::fromLatin1(gross)));
        doc->setReference(QStringLiteral("RE-%1").arg(QString::fromLatin1(gross)));
        // The library's transfer reason is the document's title.
        doc->setTitle(doc->reference());
        selected << doc;
    }
    DocumentSchema *income = invoice();
    income->setTitle(QStringLiteral("Our own invoice"));
    income->setCredit(true);
    // Put between the payable ones and not at the end, so that a refusal in the middle must not
    // stop the documents after it.
    selected.insert(1, income);
    moc->qzSaveAndHandleError();

    settings->setSTemplateBankReason(tavrel::settings::qzDefaultTemplateBankReason());
    moc->qzSaveAndHandleError();
    const QString folder = testsupport::freshDir(QStringLiteral("inspectorui-sepa3"));
    const QString file = folder + QStringLiteral("/sepa.xml");
    inspector::ui::InspectorServices services;
    services.keys = &keys;
    services.schemeHandlers = &handlers;
    services.tell = [this](const QString &, const QString &text) { told << text; };
    services.chooseSepaFile = [&](const QString &) { return file; };
    view = std::make_unique<inspector::ui::KVInspectorViewController>(opened.library->session(), services);
    view->setDocuments(selected);
    view->paymentTargetField()->setCurrentIndex(view->paymentTargetField()->findData(QStringLiteral("sepa")));
    view->payButton()->click();
    ASSERT_TRUE(QFile::exists(file)) << told.join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].startsWith(QStringLiteral("Our own invoice: "))) << told[0].toStdString();

    int code = 0;
    const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    // Optional, and checks only that the file is well-formed XML; --noout keeps the document
    // itself out of the output.
    if (!xmllint.isEmpty()) {
        const QString said = runTool(xmllint, {QStringLiteral("--noout"), file}, &code);
        EXPECT_EQ(code, 0) << said.toStdString();
    }
    const QString aqbanking = QStandardPaths::findExecutable(QStringLiteral("aqbanking-cli"));
    if (aqbanking.isEmpty())
        GTEST_SKIP() << "aqbanking-cli is not installed (Debian aqbanking-tools)";
    // A configuration folder of the test's own, so the tool neither reads nor changes the user's
    // banking setup.
    const QString config = folder + QStringLiteral("/aqbanking");
    const QString context = folder + QStringLiteral("/transfers.ctx");
    QString said = runTool(aqbanking, {QStringLiteral("-n"), QStringLiteral("--cfgdir=") + config, QStringLiteral("import"), QStringLiteral("-f"), file,
                                       QStringLiteral("--importer=xml"), QStringLiteral("--profile=pain_001_001_03"), QStringLiteral("-c"), context},
                           &code);
    ASSERT_EQ(code, 0) << said.toStdString();
    said = runTool(aqbanking, {QStringLiteral("--cfgdir=") + config, QStringLiteral("listtrans"), QStringLiteral("-c"), context}, &code);
    ASSERT_EQ(code, 0) << said.toStdString();
    QStringList amounts;
    QStringList reasons;
    for (const QString &line : said.split(QLatin1Char('\n'))) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        // Fields are separated by tabs and the reason is the eighth one, so shorter lines are not
        // transfers and are passed over.
        if (fields.size() < 8)
            continue;
        amounts << fields[1];
        reasons << fields[7];
        // Field 4 is the paying account from SetUp, fields 5 and 6 are the receiver's name and
        // IBAN from invoice().
        EXPECT_EQ(fields[4], QStringLiteral("DE89370400440532013000"));
        EXPECT_EQ(fields[5], QStringLiteral("Hosting GmbH"));
        EXPECT_EQ(fields[6], QStringLiteral("DE02120300000000202051"));
    }
    // The order counts: it is the order of selection with the income left out.
    EXPECT_EQ(amounts, (QStringList{QStringLiteral("119.00"), QStringLiteral("23.80"), QStringLiteral("1234.56")})) << said.toStdString();
    EXPECT_EQ(reasons, (QStringList{QStringLiteral("RE-119.00"), QStringLiteral("RE-23.80"), QStringLiteral("RE-1234.56")}));
}

namespace {

// Rows of these heights in a list of 200 points, scrolled to y before the
// rows are given again: where the list stands after.
struct ScrollRow
{
    const char *name;
    // The new heights of the first rows. Fewer than five leave the last rows out; more than five
    // would reach past the rows the test makes.
    QList<int> heights;
    int scrolledTo;
    int expected;
};

class ListedViewScroll : public ::testing::TestWithParam<ScrollRow>
{
};

} // namespace

TEST_P(ListedViewScroll, KeepsItsPlaceAsFarAsTheContentAllows)
{
    const ScrollRow &row = GetParam();
    inspector::ui::QzListedView list;
    list.resize(300, 200);
    QList<QWidget *> rows;
    // Five rows of 100 are 500 points in a list of 200, so the list can scroll to 300 and every
    // starting offset in the table can really be reached.
    for (const int height : {100, 100, 100, 100, 100}) {
        auto *view = new QWidget(list.documentView());
        view->setFixedHeight(height);
        rows << view;
    }
    list.show();
    list.setViewControllers(rows);
    QCoreApplication::processEvents();
    list.restoreScrollPosition({0, row.scrolledTo});
    QList<QWidget *> shorter;
    for (qsizetype i = 0; i < row.heights.size(); ++i) {
        rows[i]->setFixedHeight(row.heights[i]);
        shorter << rows[i];
    }
    list.setViewControllers(shorter);
    // Lets the list lay out its rows before their places are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(list.scrollPosition().y(), row.expected);
    // Rows follow each other from the top without gaps; left-out rows are hidden.
    int y = 0;
    for (QWidget *shown : shorter) {
        EXPECT_EQ(shown->y(), y);
        y += shown->height();
    }
    for (qsizetype i = shorter.size(); i < rows.size(); ++i)
        EXPECT_FALSE(rows[i]->isVisible());
}

// The offset is kept up to the content's height minus 200. Three rows of 100 allow 300 - 200 =
// 100, so 250 becomes 100. Two rows of 50 are shorter than the list, so it returns to 0. Heights
// 0, 0 and 300 also allow 100, so 90 stays.
INSTANTIATE_TEST_SUITE_P(Inspector, ListedViewScroll,
                         ::testing::Values(ScrollRow{"sameContent", {100, 100, 100, 100, 100}, 150, 150},
                                           ScrollRow{"shorterThanTheOffset", {100, 100, 100}, 250, 100},
                                           ScrollRow{"shorterThanTheList", {50, 50}, 250, 0},
                                           ScrollRow{"zeroHeightRows", {0, 0, 300}, 90, 90}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(InspectorLibrary, TheIdRowIsMadeAnewForEveryDocumentAndKeepsItsLastWithout)
{
    DocumentSchema *first = invoice();
    DocumentSchema *second = invoice();
    // The row stands alone here, without an inspector view around it, so setRepresentedObject() is
    // called as the view would call it.
    inspector::ui::KVInfoID row;
    row.setRepresentedObject(first);
    QWidget *content = row.hostingView();
    ASSERT_TRUE(content);
    EXPECT_EQ(row.uidLabel()->text(), first->uid());
    row.setRepresentedObject(first);
    EXPECT_NE(row.hostingView(), content) << "the same document again makes the content again";
    row.setRepresentedObject(second);
    EXPECT_EQ(row.uidLabel()->text(), second->uid());
    row.setRepresentedObject(nullptr);
    EXPECT_EQ(row.uidLabel()->text(), second->uid()) << "without a document the last content stays";
    EXPECT_GT(row.height(), 0);
}

// The notes grow with their text, moving the rows below, and shrink again;
// the reference shows what confirming now would give.
TEST_F(InspectorLibrary, TheNotesFollowTheirTextAndTheReferenceTellsTheNextNumber)
{
    DocumentSchema *doc = invoice();
    // Without a reference of its own the document leaves the field empty, and only then can the
    // placeholder be seen.
    doc->setName(QString());
    moc->qzSaveAndHandleError();
    makeView();
    view->setDocuments({doc});
    QCoreApplication::processEvents();
    QPlainTextEdit *notes = view->notesField();
    notes->setPlainText(QStringLiteral("one"));
    QCoreApplication::processEvents();
    const int shortHeight = notes->height();
    // The payment date's top edge in the view's own coordinates, so it can be compared before and
    // after the notes grow.
    const auto belowAt = [&] { return view->paymentDateField()->mapTo(view.get(), QPoint()).y(); };
    const int belowBefore = belowAt();
    notes->setPlainText(QStringLiteral("one\ntwo\nthree\nfour\nfive\nsix"));
    // Five lines are added but only more than three line heights are asked for, which leaves room
    // for differences between fonts and margins.
    EXPECT_TRUE(testsupport::spinUntil([&] { return notes->height() > shortHeight + 3 * notes->fontMetrics().lineSpacing(); }))
        << shortHeight << " " << notes->height();
    EXPECT_TRUE(testsupport::spinUntil([&] { return belowAt() >= belowBefore + notes->height() - shortHeight; }))
        << "the row below moved from " << belowBefore << " to " << belowAt();
    const QRect whole = notes->viewport()->rect();
    EXPECT_GE(whole.height(), 6 * notes->fontMetrics().lineSpacing()) << "every line shows without scrolling";
    // An empty text takes as much height as the single line measured at the start.
    notes->setPlainText(QString());
    EXPECT_TRUE(testsupport::spinUntil([&] { return notes->height() == shortHeight; })) << notes->height();

    // The next number appears only as the placeholder. The field's text stays empty, so nothing
    // that looks like a given reference can be written before the document is confirmed.
    EXPECT_EQ(view->referenceField()->text(), QString());
    EXPECT_EQ(view->referenceField()->placeholderText(),
              opened.library->nextReferenceNumber() + QStringLiteral(" (will be set on confirm)"));
}

// Notes that reached the document after the field took its notes (synced,
// not yet shown) are newer than the field's: typing there shows them
// instead of writing the older text over them.
TEST_F(InspectorLibrary, TypingInTheNotesKeepsNotesThatArrivedMeanwhile)
{
    DocumentSchema *doc = invoice();
    makeView();
    view->setDocuments({doc});
    // Set on the document without saving, so no notice tells the view and the field still holds
    // the old notes.
    doc->setNotes(QStringLiteral("Moved to the larger server"));
    QPlainTextEdit *notes = view->notesField();
    notes->setFocus();
    notes->moveCursor(QTextCursor::End);
    // One key is enough to make the field compare. The period itself is given up, as the next two
    // checks show.
    QTest::keyClick(notes, Qt::Key_Period);
    EXPECT_EQ(doc->notes(), QStringLiteral("Moved to the larger server"));
    EXPECT_EQ(notes->toPlainText(), doc->notes());
    // Once shown, what is typed is written again.
    notes->moveCursor(QTextCursor::End);
    QTest::keyClicks(notes, QStringLiteral(" today"));
    EXPECT_EQ(doc->notes(), QStringLiteral("Moved to the larger server today"));
}

// A change saved while the user types in a row reloads the rows; the text
// being typed stays, and leaving the field writes it.
TEST_F(InspectorLibrary, ARowBeingTypedInKeepsItsTextWhenTheDocumentIsSavedMeanwhile)
{
    DocumentSchema *doc = invoice();
    makeView();
    view->setDocuments({doc});
    QLineEdit *title = view->titleField();
    title->setFocus();
    title->selectAll();
    // No editingFinished is sent, unlike in type(): the edit has to be still open when the save
    // below comes in.
    QTest::keyClicks(title, QStringLiteral("Hosting January"));
    doc->setNotes(QStringLiteral("Paid by card"));
    ASSERT_TRUE(moc->qzSaveAndHandleError());
    // The notes row showing the new text is the sign that the reload has happened; only then does
    // it mean something that the title kept its text.
    ASSERT_TRUE(testsupport::spinUntil([&] { return view->notesField()->toPlainText() == QStringLiteral("Paid by card"); }, 5000));
    EXPECT_EQ(title->text(), QStringLiteral("Hosting January"));
    QTest::keyClick(title, Qt::Key_Return);
    EXPECT_EQ(doc->title(), QStringLiteral("Hosting January"));
}

namespace {

// A desktop with a handler for every banking application's scheme.
class EveryHandler final : public inspector::SchemeHandlers
{
public:
    // The test only needs an answer that is not empty; the name is made up from the scheme and no
    // such program has to exist.
    QString defaultHandler(const QString &scheme) const override { return QStringLiteral("banking-") + scheme + QStringLiteral(".desktop"); }
};

// Where a payment target puts the transfer reason, as the receiving side reads it.
struct ReasonRow
{
    const char *name;
    const char *target;
    // Gets all that a payment can leave behind: the path of the SEPA file, the opened links and
    // the code's picture. Each reader uses the one its target writes and ignores the others.
    QString (*reasonOf)(const QString &written, const RecordingURLOpener &opener, const QPixmap &code);
};

QString sepaReason(const QString &written, const RecordingURLOpener &, const QPixmap &)
{
    QFile file(written);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("(no file)");
    const QString xml = QString::fromUtf8(file.readAll());
    const qsizetype from = xml.indexOf(QStringLiteral("<Ustrd>"));
    const qsizetype to = xml.indexOf(QStringLiteral("</Ustrd>"));
    // The 7 is the length of "<Ustrd>". In "<Ustrd>Invoice</Ustrd>" from is 0 and to is 14, so
    // mid(7, 7) gives "Invoice". Only the first reason in the file is read, and a file without one
    // gives an empty string.
    return from < 0 || to < from ? QString() : xml.mid(from + 7, to - from - 7);
}

// Reads one query item of the last link that was opened. It is fully decoded, so an escaped space
// compares as a space; without any link a text in brackets makes the failure plain.
QString linkReason(const char *key, const RecordingURLOpener &opener)
{
    return opener.opened().isEmpty() ? QStringLiteral("(no link)")
                                     : QUrlQuery(opener.opened().last()).queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded);
}
QString moneyMoneyReason(const QString &, const RecordingURLOpener &opener, const QPixmap &) { return linkReason("reason1", opener); }
QString iFinanceReason(const QString &, const RecordingURLOpener &opener, const QPixmap &) { return linkReason("remittancetext", opener); }

// The code's unstructured remittance line, as a banking app's camera reads it.
QString codeReason(const QString &written, const RecordingURLOpener &, const QPixmap &code)
{
    const QString zbarimg = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
    if (zbarimg.isEmpty() || code.isNull())
        return QStringLiteral("(no code)");
    // The path of the SEPA file serves only as the base for the picture's name here, giving
    // sepa.xml.png in the test's own folder.
    const QString file = written + QStringLiteral(".png");
    if (!code.save(file))
        return QStringLiteral("(not saved)");
    QProcess process;
    // --raw prints the content without the name of the code's type in front, so the lines can be
    // counted from the first one.
    process.start(zbarimg, {QStringLiteral("-q"), QStringLiteral("--raw"), QStringLiteral("-Sbinary"), file});
    process.waitForFinished(30000);
    // The code's content has a fixed order of lines, and the unstructured remittance text is the
    // eleventh, so index 10. value() gives an empty string when there are fewer lines.
    return QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n')).value(10);
}

// Lets gtest print a failing case by its name; without it the parameter would be shown as raw
// bytes.
std::ostream &operator<<(std::ostream &os, const ReasonRow &row) { return os << row.name; }

class TransferReasons : public InspectorLibrary, public ::testing::WithParamInterface<ReasonRow>
{
};

} // namespace

// Every payment target takes the reason the library's "Bank Transfer
// Reason" template gives the document.
TEST_P(TransferReasons, ComeFromTheLibrarysTemplate)
{
    using tavrel::settings::QzTemplateToken;
    // Text and tokens in turn: "Invoice ", the title, a space and the date in ISO form. For the
    // document of invoice() this gives "Invoice Hosting December 2026-12-07", the text expected
    // from every target.
    settings->setSTemplateBankReason(tavrel::settings::qzTemplateSerialize(
        {QStringLiteral("Invoice "), QzTemplateToken{QStringLiteral("KVToken"), QStringLiteral("Title"), QStringLiteral("title"), {}},
         QStringLiteral(" "), QzTemplateToken{QStringLiteral("KVTokenDate"), QStringLiteral("Date"), QStringLiteral("date"), QStringLiteral("iso")}}));
    ASSERT_TRUE(moc->qzSaveAndHandleError());
    DocumentSchema *doc = invoice();
    const QString written = testsupport::freshDir(QStringLiteral("inspectorui-reason-") + QString::fromLatin1(GetParam().name)) +
                            QStringLiteral("/sepa.xml");
    // Takes the place of the fixture's NoHandlers, since two of the targets hand the payment to
    // another application by a link.
    EveryHandler banking;
    inspector::ui::InspectorServices services;
    services.keys = &keys;
    services.urlOpener = &opener;
    services.schemeHandlers = &banking;
    services.tell = [this](const QString &, const QString &text) { told << text; };
    services.chooseSepaFile = [&](const QString &) { return written; };
    view = std::make_unique<inspector::ui::KVInspectorViewController>(opened.library->session(), services);
    view->resize(420, 820);
    view->show();
    view->setDocuments({doc});
    QComboBox *target = view->paymentTargetField();
    // findData() gives -1 for a target that is not offered, which would silently select nothing;
    // the assertion stops the test before that.
    ASSERT_GE(target->findData(QString::fromLatin1(GetParam().target)), 0);
    target->setCurrentIndex(target->findData(QString::fromLatin1(GetParam().target)));
    QTest::mouseClick(view->payButton(), Qt::LeftButton);
    EXPECT_TRUE(told.isEmpty()) << told.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(GetParam().reasonOf(written, opener, view->paymentCode()->pixmap()), QStringLiteral("Invoice Hosting December 2026-12-07"));
}

INSTANTIATE_TEST_SUITE_P(Inspector, TransferReasons,
                         ::testing::Values(ReasonRow{"sepaFile", "sepa", sepaReason},
                                           ReasonRow{"paymentCode", "sepa_qr", codeReason},
                                           ReasonRow{"moneyMoney", "com.moneymoney-app.retail", moneyMoneyReason},
                                           ReasonRow{"iFinance", "com.syniumsoftware.ifinance4", iFinanceReason}),
                         [](const auto &info) { return std::string(info.param.name); });

namespace {

// A key pressed in the document date's field showing a day (after typing
// text, when given): the day the field then shows, and keeps on Return.
struct StepRow
{
    const char *name;
    QDate shown;
    // Null when nothing is typed before the key, so the step starts from the day shown.
    const char *typed;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    QDate expected;
};
std::ostream &operator<<(std::ostream &os, const StepRow &row) { return os << row.name; }

class DateKeys : public InspectorLibrary, public ::testing::WithParamInterface<StepRow>
{
};

// The view and the expected texts use the same locale, so a stepped day can be compared as text.
const QLocale kUS(QLocale::English, QLocale::UnitedStates);

} // namespace

TEST_P(DateKeys, StepTheShownDayUntilTheFieldIsLeft)
{
    const StepRow &row = GetParam();
    DocumentSchema *doc = invoice();
    doc->setDate(tavrel::foundation::qzDayAtNoon(row.shown));
    makeView(kUS);
    view->setDocuments({doc});
    QLineEdit *field = view->dateField()->lineEdit();
    QTest::mouseClick(field, Qt::LeftButton);
    if (row.typed) {
        field->selectAll();
        QTest::keyClicks(field, QString::fromLatin1(row.typed));
    }
    QTest::keyClick(field, row.key, row.modifiers);
    EXPECT_EQ(field->text(), kUS.toString(row.expected, QLocale::ShortFormat));
    EXPECT_EQ(field->selectedText(), field->text()) << "typing replaces the stepped day";
    // Stepping changes only the text. The document keeps its day until Return, so several steps
    // end in a single edit.
    EXPECT_EQ(tavrel::foundation::qzCalendarDay(doc->date()), row.shown) << "taken only when the field is left";
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(tavrel::foundation::qzCalendarDay(doc->date()), row.expected);
}

// No modifier steps a day, Alt a month and Control a year. A day the target month lacks becomes
// its last one: 31 January goes to 28 February, 29 February 2028 to 28 February 2029. "3/9/26" is
// 9 March in US order, so up gives 10 March. Text that is no day is dropped, and the step starts
// from the document's 7 December.
INSTANTIATE_TEST_SUITE_P(
    Inspector, DateKeys,
    ::testing::Values(StepRow{"upADay", QDate(2026, 12, 7), nullptr, Qt::Key_Up, Qt::NoModifier, QDate(2026, 12, 8)},
                      StepRow{"downADayIntoTheMonthBefore", QDate(2026, 12, 1), nullptr, Qt::Key_Down, Qt::NoModifier, QDate(2026, 11, 30)},
                      StepRow{"upAMonthFromThe31st", QDate(2026, 1, 31), nullptr, Qt::Key_Up, Qt::AltModifier, QDate(2026, 2, 28)},
                      StepRow{"downAMonthIntoTheYearBefore", QDate(2026, 1, 15), nullptr, Qt::Key_Down, Qt::AltModifier, QDate(2025, 12, 15)},
                      StepRow{"upAYearFromALeapDay", QDate(2028, 2, 29), nullptr, Qt::Key_Up, Qt::ControlModifier, QDate(2029, 2, 28)},
                      StepRow{"downAYear", QDate(2026, 12, 7), nullptr, Qt::Key_Down, Qt::ControlModifier, QDate(2025, 12, 7)},
                      StepRow{"fromATypedDay", QDate(2026, 12, 7), "3/9/26", Qt::Key_Up, Qt::NoModifier, QDate(2026, 3, 10)},
                      StepRow{"fromTheDocumentsDayPastATypo", QDate(2026, 12, 7), "next week-ish", Qt::Key_Down, Qt::NoModifier,
                              QDate(2026, 12, 6)}),
    [](const auto &info) { return std::string(info.param.name); });

namespace {

// The first click into a date field opens its calendar: on what day, and
// whether the payment date's "Document Date" can be chosen.
struct OpeningRow
{
    const char *name;
    bool payment;
    // Without a value the document gets an invalid QDateTime, which is a document without that
    // day.
    std::optional<QDate> date;
    std::optional<QDate> paid;
    QDate shows;
    bool documentDate;
};
std::ostream &operator<<(std::ostream &os, const OpeningRow &row) { return os << row.name; }

class CalendarOpening : public InspectorLibrary, public ::testing::WithParamInterface<OpeningRow>
{
};

} // namespace

TEST_P(CalendarOpening, OnTheFirstClickIntoTheField)
{
    const OpeningRow &row = GetParam();
    DocumentSchema *doc = invoice();
    doc->setDate(row.date ? tavrel::foundation::qzDayAtNoon(*row.date) : QDateTime());
    doc->setPaymentDate(row.paid ? tavrel::foundation::qzDayAtNoon(*row.paid) : QDateTime());
    moc->qzSaveAndHandleError();
    makeView(kUS);
    view->setDocuments({doc});
    inspector::ui::KVDateField *field = row.payment ? view->paymentDateField() : view->dateField();
    view->activateWindow();
    // The field tells the first click from later ones by gaining the focus, and Qt gives the focus
    // only within an active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    QTest::mouseClick(field->lineEdit(), Qt::LeftButton);
    ASSERT_TRUE(field->isPopoverShown());
    EXPECT_EQ(field->calendar()->selectedDate(), row.shows);
    // The button pointer is checked first, as a field may have no such button; no button and a
    // disabled one both count as "cannot be chosen".
    EXPECT_EQ(field->documentDateButton() && field->documentDateButton()->isEnabled(), row.documentDate);
    // A second click goes on editing without opening anything again.
    field->closePopover();
    QTest::mouseClick(field->lineEdit(), Qt::LeftButton);
    EXPECT_FALSE(field->isPopoverShown());
}

// The document date opens on its own day, or on today when it has none. The payment date opens on
// today even when 20 December is already stored, and offers the document's day only if there is
// one.
INSTANTIATE_TEST_SUITE_P(
    Inspector, CalendarOpening,
    ::testing::Values(OpeningRow{"dateOnTheDocumentsDay", false, QDate(2026, 12, 7), std::nullopt, QDate(2026, 12, 7), false},
                      OpeningRow{"dateWithoutADayOnToday", false, std::nullopt, std::nullopt, QDate::currentDate(), false},
                      OpeningRow{"paidAlwaysOnToday", true, QDate(2026, 12, 7), QDate(2026, 12, 20), QDate::currentDate(), true},
                      OpeningRow{"paidWithoutADocumentDay", true, std::nullopt, std::nullopt, QDate::currentDate(), false}),
    [](const auto &info) { return std::string(info.param.name); });

namespace {

// Clicks the calendar's cell of that day, as the pointer does; the days in
// the middle of a month are the only cells with their number.
void clickDay(QCalendarWidget *calendar, const QDate &day)
{
    calendar->setCurrentPage(day.year(), day.month());
    // QCalendarWidget gives no access to its cells, so its inner table is looked up among its
    // children.
    auto *days = calendar->findChild<QAbstractItemView *>();
    ASSERT_TRUE(days);
    QAbstractItemModel *model = days->model();
    for (int r = 0; r < model->rowCount(); ++r)
        for (int c = 0; c < model->columnCount(); ++c) {
            const QModelIndex index = model->index(r, c);
            // Cells are compared by their text, and the first match from the top wins. The days
            // shown from the month before have high numbers and those of the next month come
            // later, so 7 and 16 meet their own month first. A day such as 30 could hit the wrong
            // month.
            if (model->data(index).toString() == QString::number(day.day())) {
                QTest::mouseClick(days->viewport(), Qt::LeftButton, {}, days->visualRect(index).center());
                return;
            }
        }
    ADD_FAILURE() << "no cell for " << day.toString(Qt::ISODate).toStdString();
}

} // namespace

TEST_F(InspectorLibrary, TheCalendarsButtonsAndDaysSetTheDates)
{
    DocumentSchema *doc = invoice();
    makeView(kUS);
    view->setDocuments({doc});
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    // A document without a day gives a null QDate, so that a missing date fails the comparison
    // plainly.
    const auto day = [](const QDateTime &d) { return d.isValid() ? tavrel::foundation::qzCalendarDay(d) : QDate(); };

    // The payment date: the document's own day, then today.
    inspector::ui::KVDateField *paid = view->paymentDateField();
    QTest::mouseClick(paid->lineEdit(), Qt::LeftButton);
    ASSERT_TRUE(paid->isPopoverShown());
    QTest::mouseClick(paid->documentDateButton(), Qt::LeftButton);
    EXPECT_EQ(day(doc->paymentDate()), QDate(2026, 12, 7));
    EXPECT_FALSE(paid->isPopoverShown());
    EXPECT_EQ(paid->lineEdit()->text(), QStringLiteral("12/7/26"));
    // The calendar opens on the first click into the field, so the focus has to leave it before
    // the next click can open it again.
    view->titleField()->setFocus();
    QTest::mouseClick(paid->lineEdit(), Qt::LeftButton);
    QTest::mouseClick(paid->todayButton(), Qt::LeftButton);
    EXPECT_EQ(day(doc->paymentDate()), QDate::currentDate());

    // The document date: the day it opened on changes nothing and stays
    // open; another day is taken and closes it.
    inspector::ui::KVDateField *date = view->dateField();
    view->titleField()->setFocus();
    QTest::mouseClick(date->lineEdit(), Qt::LeftButton);
    clickDay(date->calendar(), QDate(2026, 12, 7));
    EXPECT_TRUE(date->isPopoverShown());
    EXPECT_EQ(day(doc->date()), QDate(2026, 12, 7));
    // The 16th differs from the selected 7th, so it is written and closes the calendar, whereas
    // the click on the 7th just before only confirmed what was there.
    clickDay(date->calendar(), QDate(2026, 12, 16));
    EXPECT_FALSE(date->isPopoverShown());
    EXPECT_EQ(day(doc->date()), QDate(2026, 12, 16));
    view->titleField()->setFocus();
    QTest::mouseClick(date->lineEdit(), Qt::LeftButton);
    QTest::mouseClick(date->todayButton(), Qt::LeftButton);
    EXPECT_EQ(day(doc->date()), QDate::currentDate());

    // Locked: no calendar, and the keys step nothing.
    settings->setSRevisionSafetyMode(1);
    doc->setConfirmed(true);
    moc->qzSaveAndHandleError();
    // The lock reaches the fields with the notice of the save, so the test waits for it before
    // clicking.
    ASSERT_TRUE(testsupport::spinUntil([&] { return date->lineEdit()->isReadOnly(); }, 5000));
    view->titleField()->setFocus();
    for (inspector::ui::KVDateField *field : {date, paid}) {
        const QString before = field->lineEdit()->text();
        QTest::mouseClick(field->lineEdit(), Qt::LeftButton);
        EXPECT_FALSE(field->isPopoverShown());
        QTest::keyClick(field->lineEdit(), Qt::Key_Up);
        EXPECT_EQ(field->lineEdit()->text(), before);
        // Moves the focus away so that the second field, too, gets a true first click, the one
        // that would open the calendar if it were not locked.
        view->titleField()->setFocus();
    }
    EXPECT_EQ(day(doc->date()), QDate::currentDate());
}
