/*
 * Checks how the kit's text fields move a value between the screen and the record. A field is
 * bound to a getter and a setter over a local variable; ending the edit, by leaving the field, by
 * a forced end or by commitEditing, either writes the converted value once or refuses the text and
 * leaves the variable alone. The IBAN cases add a validator taken from the fixture's kit, and the
 * transformer cases check that the field then shows the stored value in its canonical form. Tests
 * that work through the focus need an active window and a second widget to move to.
 */
#include "kittestsupport.h"

#include <QTest>
#include <QVBoxLayout>

#include "model/store/attribute.h"
#include "uikit/textfields.h"
#include "uikit/transformers.h"
#include "uikit/views.h"

using tavrel::foundation::Decimal;
using namespace tavrel::uikit;

namespace {

// What the record holds before each IBAN edit; a refused entry must leave exactly this behind.
const QString kStored = QStringLiteral("DE89370400440532013000");

// How the entry is checked: by the validator the fixture's kit comes with, by one that is broken,
// or by none at all.
enum class Check { recognition, broken, missing };

struct IbanEntry
{
    Check check;
    QString typed;
    bool accepted;
    QString stored;  // what the record holds afterwards
};

void PrintTo(const IbanEntry &r, std::ostream *os)
{
    // Indexed by the value of Check, so the order must follow the enum.
    const char *checks[] = {"recognition", "broken check", "no check"};
    *os << checks[int(r.check)] << " \"" << r.typed.toStdString() << "\"";
}

// An IBAN field and a field after it, in a window.
struct IbanForm
{
    IbanForm()
    {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(field);
        layout->addWidget(next);
    }
    // Must come before the two fields, since members are initialised in this order and both take
    // the window as their parent. The window owns and deletes them.
    QWidget window;
    KVIBANTextField *field = new KVIBANTextField(&window);
    QLineEdit *next = new QLineEdit(&window);
};

class IbanField : public kittest::KitTest, public ::testing::WithParamInterface<IbanEntry>
{
};

} // namespace

TEST_P(IbanField, RefusesAnInvalidOrUncheckedIbanAndKeepsTheStoredOne)
{
    const IbanEntry &row = GetParam();
    // The validator is exchanged before bindIban receives the kit. A check that can't be carried
    // out must refuse the entry, not let it through.
    if (row.check == Check::broken)
        kit.ibanValidator = std::make_shared<kittest::BrokenIbanValidator>();
    else if (row.check == Check::missing)
        kit.ibanValidator.reset();

    IbanForm form;
    KVIBANTextField *field = form.field;
    QLineEdit *next = form.next;
    QWidget &window = form.window;
    QString stored = kStored;
    int writes = 0;
    // The writes are counted as well as kept, because a second write of the same value would leave
    // no trace in the stored text.
    field->bindIban([&] { return QVariant(stored); }, [&](const QVariant &v) {
        stored = v.toString();
        ++writes;
    }, kit);
    ASSERT_TRUE(kittest::showActive(window));
    field->setFocus();
    ASSERT_TRUE(testsupport::spinUntil([&] { return field->hasFocus(); }));

    field->setText(row.typed);
    // Tab is pressed again on each round until the next field has the focus or 300 ms have passed.
    // A refused entry therefore has to hold out against repeated attempts to leave, and the result
    // is false when it does.
    const bool tabbedAway = testsupport::spinUntil([&] {
        QTest::keyClick(field, Qt::Key_Tab);
        return next->hasFocus();
    }, 300);

    EXPECT_EQ(stored, row.stored);
    EXPECT_EQ(tabbedAway, row.accepted) << "a refused IBAN keeps the focus";
    EXPECT_EQ(field->isRefused(), !row.accepted);
    if (row.accepted) {
        EXPECT_EQ(writes, 1);
        EXPECT_EQ(field->text(), row.stored);
    } else {
        EXPECT_EQ(writes, 0);
        EXPECT_FALSE(field->toolTip().isEmpty()) << "the refusal is shown";
        EXPECT_EQ(field->accessibleDescription(), field->refusalText());
        // Forcing the end of editing is no way round the check: it reports failure and the record
        // still holds the old IBAN.
        EXPECT_FALSE(qzForceEndEditing(&window));
        EXPECT_EQ(stored, kStored);
    }
}

// Lower case and spaces, non-breaking ones included, are normalised away before storing. An empty
// entry is accepted and clears the record. Changing the last digit from 1 to 2 breaks the
// checksum, and hyphens are refused even around a valid number. The last two rows type a valid
// IBAN, so only the failing or absent validator can be the reason for the refusal.
INSTANTIATE_TEST_SUITE_P(
    Checks, IbanField,
    ::testing::Values(
        IbanEntry{Check::recognition, QStringLiteral("de44 5001 0517 5407 3249 31"), true,
                  QStringLiteral("DE44500105175407324931")},
        IbanEntry{Check::recognition, QString(), true, QString()},
        IbanEntry{Check::recognition, QStringLiteral("DE44500105175407324932"), false, kStored},
        IbanEntry{Check::recognition, QStringLiteral("hello"), false, kStored},
        IbanEntry{Check::recognition, QStringLiteral("DE44-5001-0517-5407-3249-31"), false, kStored},
        IbanEntry{Check::recognition, QString::fromUtf8("DE44\u00a05001\u00a00517\u00a05407\u00a03249\u00a031"), true,
                  QStringLiteral("DE44500105175407324931")},
        IbanEntry{Check::broken, QStringLiteral("DE44500105175407324931"), false, kStored},
        IbanEntry{Check::missing, QStringLiteral("DE44500105175407324931"), false, kStored}));

TEST_F(KitTest, IbanFieldRestoresThePlaceholderItHadWhenEditingBegan)
{
    IbanForm form;
    KVIBANTextField *field = form.field;
    QLineEdit *next = form.next;
    QWidget &window = form.window;
    QString stored;
    field->bindIban([&] { return QVariant(stored); }, [&](const QVariant &v) { stored = v.toString(); }, kit);
    field->setPlaceholderText(QStringLiteral("IBAN"));
    ASSERT_TRUE(kittest::showActive(window));
    field->setFocus();
    ASSERT_TRUE(testsupport::spinUntil([&] { return field->hasFocus(); }));
    // Replaces the placeholder during the edit only; leaving the field must bring back the text
    // set before it got the focus.
    setDynamicPlaceholderString(field, QStringLiteral("DE44 5001 0517 5407 3249 31"));
    next->setFocus();
    ASSERT_TRUE(testsupport::spinUntil([&] { return next->hasFocus(); }));
    EXPECT_EQ(field->placeholderText(), QStringLiteral("IBAN"));
}

namespace {

// One entry in a given locale and the text the field must show once it has been stored.
struct Canonical
{
    const char *transformer;
    const char *locale;
    QString typed;
    QString shown;
};

void PrintTo(const Canonical &r, std::ostream *os)
{
    *os << r.transformer << " " << r.locale << " \"" << r.typed.toStdString() << "\"";
}

class CanonicalForm : public kittest::KitTest, public ::testing::WithParamInterface<Canonical>
{
};

} // namespace

TEST_P(CanonicalForm, EndOfEditingShowsTheStoredValue)
{
    const Canonical &row = GetParam();
    std::shared_ptr<ValueTransformer> t = ValueTransformer::make(QString::fromLatin1(row.transformer), kit);
    // The locale is set before the typed text is read, because it governs both the parsing and the
    // text shown afterwards.
    t->setLocale(QLocale(QString::fromLatin1(row.locale)));
    KVTextField field;
    QVariant stored;
    field.bind(ValueBinding{[&] { return stored; }, [&](const QVariant &v) { stored = v; }, t});
    field.setText(row.typed);
    // Ends the edit directly, so this test needs no window and no focus.
    EXPECT_TRUE(field.commitEditing());
    EXPECT_EQ(field.text(), row.shown);
    // The stored value is converted afresh, which shows that the field's text comes from the value
    // and isn't just the typed text tidied up.
    EXPECT_EQ(t->transformedValue(stored).toString(), row.shown);
}

// In en_US "12,5" gives 12.50 but "1,234" gives 1,234.00: a comma before a single digit is read as
// the decimal sign, one before three digits as grouping. In de_DE the point groups and the comma
// is the decimal sign. The date is read day first, so 1.2.2024 is the first of February.
INSTANTIATE_TEST_SUITE_P(Fields, CanonicalForm,
                         ::testing::Values(Canonical{"KVDecimalTransformer", "en_US", QStringLiteral("12,5"),
                                                     QStringLiteral("12.50")},
                                           Canonical{"KVDecimalTransformer", "de_DE", QStringLiteral("1.234,5"),
                                                     QStringLiteral("1.234,50")},
                                           Canonical{"KVDecimalTransformer", "en_US", QStringLiteral("1,234"),
                                                     QStringLiteral("1,234.00")},
                                           Canonical{"KVPercentTransformer", "de_DE", QStringLiteral("19"),
                                                     QStringLiteral("19,00%")},
                                           Canonical{"KVShortDateTransformer", "de_DE", QStringLiteral("1.2.2024"),
                                                     QStringLiteral("01.02.24")}));

TEST_F(KitTest, DateFieldRefusesAnOutOfRangeDayAndKeepsTheDate)
{
    KVTextField field;
    QVariant stored = QDate(2025, 4, 3).startOfDay();
    field.bind([&] { return stored; }, [&](const QVariant &v) { stored = v; }, QStringLiteral("KVShortDateTransformer"),
               kit);
    // April has no day 35. The entry must be refused rather than carried over into May, and the
    // valid date typed next clears the refusal.
    field.setText(QStringLiteral("35.4."));
    EXPECT_FALSE(field.commitEditing());
    EXPECT_TRUE(field.isRefused());
    EXPECT_EQ(stored.toDateTime().date(), QDate(2025, 4, 3));
    field.setText(QStringLiteral("5.4.2025"));
    EXPECT_TRUE(field.commitEditing());
    EXPECT_FALSE(field.isRefused());
    EXPECT_EQ(stored.toDateTime().date(), QDate(2025, 4, 5));
}

TEST_F(KitTest, FieldWithoutTransformerKeepsTheTypedTextAndForcedEndCommitsIt)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *field = new KVTextField(&window);
    layout->addWidget(field);
    QString stored;
    field->bind([&] { return QVariant(stored); }, [&](const QVariant &v) { stored = v.toString(); }, QString());
    ASSERT_TRUE(kittest::showActive(window));
    field->setFocus();
    ASSERT_TRUE(testsupport::spinUntil([&] { return field->hasFocus(); }));
    // The outer spaces are there to show that nothing is trimmed on the way to the record.
    field->setText(QStringLiteral(" as typed "));
    // Returns true because the text was accepted; the field has then been committed and has given
    // up the focus.
    EXPECT_TRUE(qzForceEndEditing(&window));
    EXPECT_EQ(stored, QStringLiteral(" as typed "));
    EXPECT_FALSE(field->hasFocus());
}

TEST_F(KitTest, EditorFieldTakesLineBreaksAndLabelLetsClicksThrough)
{
    KVTextEditorField editor;
    QTest::keyClicks(&editor, QStringLiteral("a"));
    QTest::keyClick(&editor, Qt::Key_Return);
    QTest::keyClicks(&editor, QStringLiteral("b"));
    EXPECT_EQ(editor.toPlainText(), QStringLiteral("a\nb"));
    // Return belongs to the text here, while Tab still leads out of the field.
    EXPECT_TRUE(editor.tabChangesFocus());

    KVLabel label;
    EXPECT_TRUE(label.testAttribute(Qt::WA_TransparentForMouseEvents));
    label.setStringValue(QString());
    EXPECT_EQ(label.text(), QString());
    // Set by name through Qt's property system, and the frame has to follow at once.
    label.setProperty("raised", true);
    EXPECT_EQ(label.frameShadow(), QFrame::Raised);
}
