// The inspector beside a selected document, in the window the shell opens:
// what its fields take from the keyboard and how they look.
#include "shellinprocess.h"

#include "documents/kvdocumentarraycontroller.h"
#include "documents/ui/kvdocumentlistviewcontroller.h"
#include "inspector/ui/datefield.h"
#include "inspector/ui/completingcombobox.h"
#include "inspector/ui/kvinspectorviewcontroller.h"
#include "model/context/managedobjectcontext.h"
#include "model/records/documentschema.h"
#include "model/records/settingsschema.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace shelltest;

namespace {

QString grabPath(const QString &name) { return QString::fromUtf8(TAVREL_GRAB_DIR) + QLatin1Char('/') + name; }

struct Shown
{
    QWidget *window = nullptr;
    tavrel::inspector::ui::KVInspectorViewController *inspector = nullptr;
    tavrel::model::DocumentSchema *doc = nullptr;
};

// The library's one document, selected with a click in the list of all
// documents, with its inspector shown.
Shown selectTheDocument(const std::shared_ptr<tavrel::library::KVTavrelLibrary> &library, const QString &uid)
{
    Shown shown;
    tavrel::sidebar::ui::KVMainViewController *main = shownMainView();
    if (!main)
        return shown;
    shown.window = main->window();
    tavrel::foundation::QzNotificationCenter::defaultCenter().post(tavrel::foundation::qz_shouldSelectTreeNode, QStringLiteral("all"));
    tavrel::documents::ui::KVDocumentListViewController *list = nullptr;
    testsupport::spinUntil([&] {
        for (auto *candidate : shown.window->findChildren<tavrel::documents::ui::KVDocumentListViewController *>())
            if (candidate->isVisibleTo(shown.window) && candidate->itemView()->model()->rowCount() == 1)
                list = candidate;
        return list != nullptr;
    }, 20000);
    if (!list)
        return shown;
    QAbstractItemView *rows = list->itemView();
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, Qt::NoModifier, rows->visualRect(rows->model()->index(0, 0)).center());
    testsupport::spinUntil([&] {
        for (auto *candidate : shown.window->findChildren<tavrel::inspector::ui::KVInspectorViewController *>())
            if (candidate->isVisibleTo(shown.window) && candidate->document() && candidate->document()->uid() == uid)
                shown.inspector = candidate;
        return shown.inspector != nullptr;
    }, 20000);
    shown.doc = tavrel::model::DocumentSchema::qzGetRecord(library->moc().get(), uid);
    return shown;
}

// A click into the field and the keys typed there, then Return.
void typeInto(QWidget *field, const QString &keys)
{
    QTest::mouseClick(field, Qt::LeftButton, Qt::NoModifier, QPoint(field->width() / 2, field->height() / 2));
    QTest::keyClicks(QApplication::focusWidget() ? QApplication::focusWidget() : field, keys);
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : field, Qt::Key_Return);
}

// The colour the field's face is drawn in, below its text.
QColor faceOf(QWidget *field)
{
    const QImage image = field->grab().toImage();
    return image.pixelColor(image.width() / 2, image.height() - 4);
}

enum class Field { title, date, gross, notes, iban };

struct LockedRow
{
    const char *name;
    Field field;
};

void PrintTo(const LockedRow &row, std::ostream *out) { *out << row.name; }

QWidget *fieldOf(tavrel::inspector::ui::KVInspectorViewController &inspector, Field field)
{
    switch (field) {
    case Field::title:
        return inspector.titleField();
    case Field::date:
        return inspector.dateField()->lineEdit();
    case Field::gross:
        return inspector.grossField();
    case Field::notes:
        return inspector.notesField()->viewport();
    case Field::iban:
        return inspector.ibanField();
    }
    return nullptr;
}

QString valueOf(const tavrel::model::DocumentSchema &doc, Field field)
{
    switch (field) {
    case Field::title:
        return doc.title();
    case Field::date:
        return doc.date().toString(Qt::ISODate);
    case Field::gross:
        return doc.gross() ? doc.gross()->toString() : QString();
    case Field::notes:
        return doc.notes();
    case Field::iban:
        return doc.iban();
    }
    return {};
}

class LockedInspector : public ::testing::TestWithParam<LockedRow> {};

} // namespace

// A confirmed document of a library that keeps confirmed documents as they
// are: the field takes no typing and looks as locked as the contact beside it.
TEST_P(LockedInspector, FieldsTakeNoTypingAndLookLocked)
{
    const LockedRow &row = GetParam();
    const QString name = QStringLiteral("lockedfield-") + QString::fromLatin1(row.name);
    ShellInProcess shell(name);
    const auto library = shell.openLibrary(name + QStringLiteral("-lib"));
    ASSERT_TRUE(library);
    library->settingsShare()->setSRevisionSafetyMode(1);
    library->settingsShare()->setSShowBank(true);
    const QString uid = librarytest::addDocument(*library, QStringLiteral("Train tickets"));
    tavrel::model::DocumentSchema *doc = tavrel::model::DocumentSchema::qzGetRecord(library->moc().get(), uid);
    ASSERT_TRUE(doc);
    doc->setNotes(QStringLiteral("Return trip"));
    doc->setIban(QStringLiteral("DE42391011389955515618"));
    doc->setConfirmed(true);
    ASSERT_TRUE(library->moc()->qzSaveAndHandleError());
    const Shown shown = selectTheDocument(library, uid);
    ASSERT_TRUE(shown.inspector);
    QWidget *field = fieldOf(*shown.inspector, row.field);
    ASSERT_TRUE(field && field->isVisibleTo(shown.window));
    const QString before = valueOf(*doc, row.field);

    typeInto(field, QStringLiteral("42"));
    EXPECT_EQ(valueOf(*doc, row.field).toStdString(), before.toStdString());
    const QColor locked = faceOf(shown.inspector->contactField()->lineEdit());
    const QColor face = faceOf(field);
    EXPECT_EQ(face.name().toStdString(), locked.name().toStdString());
    EXPECT_TRUE(shown.window->grab().save(grabPath(QStringLiteral("locked-inspector-%1.png").arg(QString::fromLatin1(row.name)))));
}

INSTANTIATE_TEST_SUITE_P(Fields, LockedInspector,
                         ::testing::Values(LockedRow{"title", Field::title}, LockedRow{"date", Field::date},
                                           LockedRow{"gross", Field::gross}, LockedRow{"notes", Field::notes},
                                           LockedRow{"iban", Field::iban}),
                         [](const auto &info) { return std::string(info.param.name); });

namespace {

struct CurrencyRow
{
    const char *name;
    const char *typed;
    // What the document's currency becomes; empty: it stays as it was.
    const char *taken;
};

void PrintTo(const CurrencyRow &row, std::ostream *out) { *out << row.name; }

class CurrencyField : public ::testing::TestWithParam<CurrencyRow> {};

// An unconfirmed receipt of the library, shown in the inspector.
Shown shownReceipt(ShellInProcess &shell, const QString &name, const std::function<void(tavrel::model::DocumentSchema &)> &fill,
                   bool payment = false)
{
    const auto library = shell.openLibrary(name + QStringLiteral("-lib"));
    if (!library)
        return {};
    library->settingsShare()->setSShowBank(true);
    if (payment)
        library->settingsShare()->setSShowPayment(true);
    const QString uid = librarytest::addDocument(*library, QStringLiteral("Hotel"));
    tavrel::model::DocumentSchema *doc = tavrel::model::DocumentSchema::qzGetRecord(library->moc().get(), uid);
    if (!doc)
        return {};
    fill(*doc);
    if (!library->moc()->qzSaveAndHandleError())
        return {};
    return selectTheDocument(library, uid);
}

// Each shown label of the inspector has room for its whole text, and no
// field of its row lies over it.
void expectLabelsWhole(const Shown &shown)
{
    const QList<QLabel *> labels = shown.inspector->findChildren<QLabel *>(QStringLiteral("infoRowLabel"));
    EXPECT_FALSE(labels.isEmpty());
    int checked = 0;
    for (const QLabel *label : labels) {
        if (!label->isVisibleTo(shown.window))
            continue;
        ++checked;
        EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString() << " is cut";
        // Nor may the row's field lie over the label, whose text stands at
        // its right edge.
        for (const QWidget *field : label->parentWidget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (field != label && field->isVisibleTo(shown.window)) {
                EXPECT_GT(field->x(), label->geometry().right()) << label->text().toStdString() << " is covered";
            }
    }
    EXPECT_GT(checked, 5);
}

} // namespace

// What the user types into the currency field replaces the code shown, and
// only a currency's code is taken.
TEST_P(CurrencyField, TakesATypedCodeWhole)
{
    const CurrencyRow &row = GetParam();
    const QString name = QStringLiteral("currencyfield-") + QString::fromLatin1(row.name);
    ShellInProcess shell(name);
    const Shown shown = shownReceipt(shell, name, [](tavrel::model::DocumentSchema &) {});
    ASSERT_TRUE(shown.inspector);
    const QString before = shown.inspector->currencyField()->currentText();
    ASSERT_EQ(before.size(), 3);
    ASSERT_NE(before, QString::fromLatin1(row.taken));

    typeInto(shown.inspector->currencyField()->lineEdit(), QString::fromLatin1(row.typed));
    const QString taken = *row.taken ? QString::fromLatin1(row.taken) : before;
    const QString stored = shown.doc->currencyCode().isEmpty() ? before : shown.doc->currencyCode();
    EXPECT_EQ(stored.toStdString(), taken.toStdString());
    EXPECT_EQ(shown.inspector->currencyField()->currentText().toStdString(), taken.toStdString());
    EXPECT_TRUE(shown.window->grab().save(grabPath(QStringLiteral("currency-field-%1.png").arg(QString::fromLatin1(row.name)))));
}

// The currencies the library's confirmed documents use come first in the
// field's choice, after the library's own, by the time the user is in it.
TEST(CurrencyChoice, OffersTheUsedCurrenciesFirstOnceTheFieldIsEntered)
{
    const QString name = QStringLiteral("currencychoice");
    ShellInProcess shell(name);
    const Shown shown = shownReceipt(shell, name, [](tavrel::model::DocumentSchema &doc) {
        doc.setConfirmed(true);
        doc.setCurrencyCode(QStringLiteral("CHF"));
    });
    ASSERT_TRUE(shown.inspector);
    QComboBox *field = shown.inspector->currencyField();
    ASSERT_TRUE(field->isEnabled());
    QTest::mouseClick(field->lineEdit(), Qt::LeftButton, Qt::NoModifier, field->lineEdit()->rect().center());
    QStringList first;
    for (int i = 0; i < field->count() && !field->itemText(i).isEmpty(); ++i)
        first << field->itemText(i);
    ASSERT_EQ(first.size(), 2) << first.join(u' ').toStdString();
    EXPECT_NE(first.first(), QStringLiteral("CHF"));
    EXPECT_EQ(first.last(), QStringLiteral("CHF"));
    // Each code once, and the document's still shown.
    EXPECT_EQ(field->findText(QStringLiteral("CHF")), 1);
    for (int i = first.size() + 1; i < field->count(); ++i)
        EXPECT_FALSE(first.contains(field->itemText(i))) << field->itemText(i).toStdString();
    EXPECT_EQ(field->currentText(), QStringLiteral("CHF"));
    field->showPopup();
    EXPECT_TRUE(field->view()->window()->grab().save(grabPath(QStringLiteral("currency-choice.png"))));
    field->hidePopup();
}

INSTANTIATE_TEST_SUITE_P(Typed, CurrencyField,
                         ::testing::Values(CurrencyRow{"code", "GBP", "GBP"}, CurrencyRow{"lower_case", "chf", "CHF"},
                                           CurrencyRow{"four_letters", "JPYX", "JPY"}, CurrencyRow{"no_currency", "QQQ", ""}),
                         [](const auto &info) { return std::string(info.param.name); });

namespace {

struct IbanRow
{
    const char *name;
    const char *iban;
};

void PrintTo(const IbanRow &row, std::ostream *out) { *out << row.name; }

class IbanField : public ::testing::TestWithParam<IbanRow> {};

} // namespace

// In the window as it opens, the IBAN field has room for the whole IBAN.
TEST_P(IbanField, ShowsTheWholeIban)
{
    const IbanRow &row = GetParam();
    const QString name = QStringLiteral("ibanfield-") + QString::fromLatin1(row.name);
    ShellInProcess shell(name);
    const QString iban = QString::fromLatin1(row.iban);
    const Shown shown = shownReceipt(shell, name, [&](tavrel::model::DocumentSchema &doc) { doc.setIban(iban); });
    ASSERT_TRUE(shown.inspector);
    QLineEdit *field = shown.inspector->ibanField();
    ASSERT_EQ(field->text(), iban);
    // The text's room: the field less its frame and inner margins.
    const int room = field->width() - 10;
    EXPECT_GE(room, field->fontMetrics().horizontalAdvance(iban)) << "a field " << field->width() << " wide";
    EXPECT_TRUE(shown.window->grab().save(grabPath(QStringLiteral("iban-field-%1.png").arg(QString::fromLatin1(row.name)))));
    expectLabelsWhole(shown);
}

INSTANTIATE_TEST_SUITE_P(Ibans, IbanField,
                         ::testing::Values(IbanRow{"german", "DE42391011389955515618"},
                                           IbanRow{"longest_in_use", "LC55HEMM000100010012001200023015"}),
                         [](const auto &info) { return std::string(info.param.name); });

namespace {

struct LabelsRow
{
    const char *name;
    QLocale::Language language;
    QLocale::Territory territory;
    bool payment;
};

void PrintTo(const LabelsRow &row, std::ostream *out) { *out << row.name; }

class InspectorLabels : public ::testing::TestWithParam<LabelsRow> {};

// The locale the shell is made under, as the executable finds it.
struct LocaleForShell
{
    explicit LocaleForShell(const LabelsRow &row) { QLocale::setDefault(QLocale(row.language, row.territory)); }
    ~LocaleForShell() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
};

} // namespace

// With the rows a receipt can have (with and without its payment, with
// its bank and the longest IBAN in use), each label of the inspector shows whole in the window as it opens.
TEST_P(InspectorLabels, ShowWholeInTheDefaultWindow)
{
    const LabelsRow &row = GetParam();
    const LocaleForShell locale(row);
    const QString name = QStringLiteral("inspectorlabels-") + QString::fromLatin1(row.name);
    ShellInProcess shell(name);
    const Shown shown = shownReceipt(shell, name, [](tavrel::model::DocumentSchema &doc) {
        doc.setIban(QStringLiteral("LC55HEMM000100010012001200023015"));
    }, row.payment);
    ASSERT_TRUE(shown.inspector);
    expectLabelsWhole(shown);
    EXPECT_TRUE(shown.window->grab().save(grabPath(QStringLiteral("inspector-labels-%1.png").arg(QString::fromLatin1(row.name)))));
}

INSTANTIATE_TEST_SUITE_P(Languages, InspectorLabels,
                         ::testing::Values(LabelsRow{"english", QLocale::English, QLocale::UnitedStates, false},
                                           LabelsRow{"english_payment", QLocale::English, QLocale::UnitedStates, true},
                                           LabelsRow{"german", QLocale::German, QLocale::Germany, false},
                                           LabelsRow{"german_payment", QLocale::German, QLocale::Germany, true}),
                         [](const auto &info) { return std::string(info.param.name); });

namespace {

struct SepaSetupRow
{
    const char *name;
    const char *debtorName;
    const char *debtorIban;
    const char *creditorIban;
    const char *alert;  // the alert's message
    bool settingsShown; // the library settings stand in the window once it is dismissed
};

void PrintTo(const SepaSetupRow &row, std::ostream *out) { *out << row.name; }

class SepaSetup : public ::testing::TestWithParam<SepaSetupRow> {};

} // namespace

// Pay for an unpaid invoice while the library's own account is not entered:
// the alert says so and, once dismissed, the library settings are there to
// enter it. A missing creditor account has nothing to do with them.
TEST_P(SepaSetup, APaymentWithoutTheLibrarysAccountOpensTheLibrarySettings)
{
    const SepaSetupRow &row = GetParam();
    const QString name = QStringLiteral("sepasetup-") + QString::fromLatin1(row.name);
    ShellInProcess shell(name);
    const Shown shown = shownReceipt(shell, name, [&](tavrel::model::DocumentSchema &doc) {
        doc.setGross(tavrel::foundation::Decimal::fromString(u"373.80"));
        doc.setCurrencyCode(QStringLiteral("EUR"));
        doc.setIban(QString::fromUtf8(row.creditorIban));
    }, true);
    ASSERT_TRUE(shown.inspector);
    tavrel::model::SettingsSchema *settings = shell.delegate.libraryController().currentDocument()->settingsShare();
    settings->setSSepaDebitorName(QString::fromUtf8(row.debtorName));
    settings->setSSepaDebitorIBAN(QString::fromUtf8(row.debtorIban));
    QPushButton *pay = shown.inspector->payButton();
    ASSERT_TRUE(pay && pay->isVisibleTo(shown.window));
    ASSERT_EQ(shown.inspector->paymentTargetField()->currentData().toString(), QStringLiteral("sepa"));

    QTest::mouseClick(pay, Qt::LeftButton, Qt::NoModifier, pay->rect().center());
    ASSERT_TRUE(testsupport::spinUntil([&] { return !shell.alerts->records().empty(); }, 20000));
    EXPECT_EQ(shell.alerts->records().front().message.toStdString(), row.alert);
    tavrel::settings::ui::LibrarySettingsView *settingsView = nullptr;
    const bool shownSettingsView = testsupport::spinUntil([&] {
        settingsView = shown.window->findChild<tavrel::settings::ui::LibrarySettingsView *>();
        return settingsView && settingsView->isVisible();
    }, row.settingsShown ? 20000 : 1000);
    EXPECT_EQ(shownSettingsView, row.settingsShown);
    EXPECT_TRUE(shown.window->grab().save(grabPath(QStringLiteral("sepa-setup-%1.png").arg(QString::fromLatin1(row.name)))));
}

INSTANTIATE_TEST_SUITE_P(
    Payment, SepaSetup,
    ::testing::Values(SepaSetupRow{"no_account", "", "", "DE37394098272126124267", "SEPA Setup", true},
                      SepaSetupRow{"no_holder", "", "DE89370400440532013000", "DE37394098272126124267", "SEPA Setup", true},
                      SepaSetupRow{"no_iban", "Krause GmbH", "", "DE37394098272126124267", "SEPA Setup", true},
                      SepaSetupRow{"no_creditor_iban", "Krause GmbH", "DE89370400440532013000", "", "SEPA", false}),
    [](const auto &info) { return std::string(info.param.name); });
