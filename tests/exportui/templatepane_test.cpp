/*
 * Exercises export templates twice: as plain values that are parsed, printed, sliced and inserted
 * into, and through the settings pane that edits them. A pane test first installs the English
 * string tables, writes a serialized template into the settings record and saves, and only then
 * builds the pane on the library session. It drives a field by text, mouse, clipboard or drag
 * events and reads the record back, so the check covers what was stored and not just what is
 * shown. String tables and appearance outlive a test, which is why the shared fixture sets them
 * back.
 */
#include "common/testsupport.h"
#include "exportfixture.h"

#include "settings/templatetokens.h"
#include "settings/ui/kvtokensettingsfield.h"
#include "settings/ui/templatepane.h"
#include "support/recordingurlopener.h"
#include "uikit/apphelplabel.h"

#include "library/kvtavrellibrary.h"
#include "model/records/settingsschema.h"
#include "uikit/appearance.h"
#include "uikit/localization.h"

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QMimeData>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace tavrel::settings;
using namespace tavrel::settings::ui;

namespace {

struct TextCase
{
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char *name;
    const char *text;
    // Counts the items read as tokens; stretches of plain text are items too, but are not counted.
    int tokens;
    const char *back; // the text the items give again
};

class TemplateText : public ::testing::TestWithParam<TextCase>
{
};

TEST_P(TemplateText, ReadsBracedTokenNamesAndKeepsTheRestAsText)
{
    // Parsing and printing are checked together: the text must survive the way through the items
    // and back.
    const QzTemplate items = templateFromText(QString::fromUtf8(GetParam().text), {});
    int tokens = 0;
    // The count is needed beside the round trip. A parser that took "{Date} - {Contact}" as one
    // piece of text would give the same text back, and only the number of tokens would show it.
    for (const QzTemplateItem &item : items)
        tokens += std::holds_alternative<QzTemplateToken>(item) ? 1 : 0;
    EXPECT_EQ(tokens, GetParam().tokens);
    EXPECT_EQ(templateText(items).toStdString(), GetParam().back);
}

// In "{Date} - {Contact}/{Unique ID}" the three names become tokens, with " - " and "/" as text
// between them. A name the parser doesn't know keeps its braces as text, so "{Secret key} {Title}"
// counts one token, and an opening brace without its partner counts none.
INSTANTIATE_TEST_SUITE_P(Texts, TemplateText,
                         ::testing::Values(TextCase{"plain", "Invoice", 0, "Invoice"},
                                           TextCase{"tokens_and_text", "{Date} - {Contact}/{Unique ID}", 3, "{Date} - {Contact}/{Unique ID}"},
                                           TextCase{"unknown_name_stays_text", "{Secret key} {Title}", 1, "{Secret key} {Title}"},
                                           TextCase{"unbalanced_braces", "{Date", 0, "{Date"}),
                         [](const auto &info) { return std::string(info.param.name); });

// Adds the reset of language and appearance to the library fixture. The parameterized pane suites
// below derive from it and so get the same reset.
class TemplatePaneTest : public exporttest::ExportLibraryTest
{
protected:
    // GoogleTest calls this even after a failed ASSERT has left the test body early, so a German
    // or dark test can't leak its state into the next one.
    void TearDown() override
    {
        tavrel::uikit::applyAppearance(tavrel::uikit::Appearance::light);
        tavrel::uikit::installStringTables(QLocale(QLocale::English, QLocale::UnitedStates));
        // The override replaces the base version, so the library's own teardown has to be called
        // by hand.
        ExportLibraryTest::TearDown();
    }
};

// Follows one field through its life: the default is shown, an edit is stored, a palette click
// adds to it, and the preview follows.
TEST_F(TemplatePaneTest, EditsAndResetsAreStoredInTheLibrary)
{
    // The expected texts below use the English token names, so the language is fixed before the
    // pane is built.
    tavrel::uikit::installStringTables(QLocale(QLocale::English, QLocale::UnitedStates));
    library().settingsShare()->setSTemplateExport(qzDefaultTemplateExport());
    save();
    TemplatePane pane(opened.library->session());
    // The unique id token shows its option and a sample inside the braces, as "{Unique ID (Short:
    // d4027e)}".
    EXPECT_EQ(pane.field(0)->text(), QStringLiteral("{Date}-{Contact}-{Unique ID (Short: d4027e)}"));
    pane.field(0)->setText(QStringLiteral("{Contact}/{Date} {Title}"));
    // QLineEdit doesn't emit editingFinished for setText(), so the test emits it to make the pane
    // take over the new text.
    emit pane.field(0)->editingFinished();
    const auto stored = qzTemplateUnserialize(library().settingsShare()->sTemplateExport());
    // Unserializing can fail, so the result is checked before it is dereferenced.
    ASSERT_TRUE(stored);
    EXPECT_EQ(templateText(*stored), QStringLiteral("{Contact}/{Date} {Title}"));
    // setText() left the cursor at the end of the line, so the token lands after "{Title}". The
    // pane puts a space between the two.
    pane.findChild<QPushButton *>(QStringLiteral("token-notes"))->click();
    EXPECT_EQ(templateText(*qzTemplateUnserialize(library().settingsShare()->sTemplateExport())),
              QStringLiteral("{Contact}/{Date} {Title} {Notes}"));
    // The preview shows sample values in place of tokens: "{Contact}/" at the front comes out as
    // "Contact/".
    EXPECT_TRUE(pane.findChild<QLabel *>(QStringLiteral("preview-0"))->text().startsWith(QStringLiteral("Contact/")));
}

struct TypedThenClicked
{
    // Also part of the grab's file name, so two rows with one name would overwrite each other's
    // picture.
    const char *name;
    const char *typed;    // typed at the end of the field, which keeps the focus
    const char *button;   // the palette button clicked next
    const char *expected; // the template stored
};

// WithParamInterface supplies GetParam() without a second ::testing::Test base, which
// TestWithParam would bring in beside the one from TemplatePaneTest.
class TemplatePaneTyping : public TemplatePaneTest, public ::testing::WithParamInterface<TypedThenClicked>
{
};

// Here nothing emits editingFinished before the palette click, so the click itself must take over
// the typed text before it adds its token. Otherwise the token would be added to the older
// template and the typing lost.
TEST_P(TemplatePaneTyping, TextTypedBeforeAPaletteClickIsKept)
{
    tavrel::uikit::installStringTables(QLocale(QLocale::English, QLocale::UnitedStates));
    library().settingsShare()->setSTemplateExport(qzDefaultTemplateExport());
    save();
    TemplatePane pane(opened.library->session());
    pane.resize(720, 600);
    pane.show();
    pane.activateWindow();
    QLineEdit *field = pane.field(0);
    // The click gives the field the focus; it falls 4 pixels inside the right edge.
    QTest::mouseClick(field, Qt::LeftButton, Qt::NoModifier, QPoint(field->width() - 4, field->height() / 2));
    // Where the click put the cursor depends on the width of the text, so End moves it behind the
    // last character.
    QTest::keyClick(field, Qt::Key_End);
    QTest::keyClicks(field, QString::fromUtf8(GetParam().typed));
    auto *button = pane.findChild<QPushButton *>(QString::fromLatin1(GetParam().button));
    ASSERT_TRUE(button);
    QTest::mouseClick(button, Qt::LeftButton);
    const auto stored = qzTemplateUnserialize(library().settingsShare()->sTemplateExport());
    ASSERT_TRUE(stored);
    EXPECT_EQ(templateText(*stored).toStdString(), GetParam().expected);
    // Field and record must agree, or the next edit would start from a text that differs from the
    // stored template.
    EXPECT_EQ(field->text().toStdString(), GetParam().expected);
    ASSERT_TRUE(pane.grab().toImage().save(QCoreApplication::applicationDirPath()
                                           + QStringLiteral("/template-pane-typed-%1.png").arg(QString::fromLatin1(GetParam().name))));
    // Leaving the field afterwards keeps the same template.
    emit field->editingFinished();
    EXPECT_EQ(templateText(*qzTemplateUnserialize(library().settingsShare()->sTemplateExport())).toStdString(),
              GetParam().expected);
}

// Both rows start from the default template. Typing " Rechnung" and clicking the title button
// appends " Rechnung {Title}": the typed space is kept and one more is set before the token.
// Object names and shown names differ, as "token-gross" inserts "{Amount}".
INSTANTIATE_TEST_SUITE_P(
    Typing, TemplatePaneTyping,
    ::testing::Values(TypedThenClicked{"literal_then_title", " Rechnung", "token-title",
                                       "{Date}-{Contact}-{Unique ID (Short: d4027e)} Rechnung {Title}"},
                      TypedThenClicked{"typed_token_name_then_amount", "_{Notes}", "token-gross",
                                       "{Date}-{Contact}-{Unique ID (Short: d4027e)}_{Notes} {Amount}"}),
    [](const auto &info) { return std::string(info.param.name); });

// An empty field must be able to become the target. Its cursor doesn't move when clicked, so a
// pane that went by cursor changes alone would still send the token to the export field.
TEST_F(TemplatePaneTest, APaletteClickGoesToTheEmptyFieldClickedLast)
{
    tavrel::uikit::installStringTables(QLocale(QLocale::English, QLocale::UnitedStates));
    library().settingsShare()->setSTemplateExport(qzDefaultTemplateExport());
    library().settingsShare()->setSTemplatePDFTopLeft(QString());
    save();
    TemplatePane pane(opened.library->session());
    pane.resize(720, 600);
    pane.show();
    pane.activateWindow();
    // Widgets get focus events only in an active window, and the target field depends on which one
    // was clicked last.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&pane));
    // The export field first, then the empty corner field: its cursor stays
    // where it was, at the start.
    QTest::mouseClick(pane.field(0), Qt::LeftButton);
    // Field 1 edits the template of the PDF's top left corner, emptied above.
    QLineEdit *corner = pane.field(1);
    ASSERT_TRUE(corner->text().isEmpty());
    QTest::mouseClick(corner, Qt::LeftButton);
    QTest::mouseClick(pane.findChild<QPushButton *>(QStringLiteral("token-name")), Qt::LeftButton);
    // The field clicked first must be left exactly as it was.
    EXPECT_EQ(library().settingsShare()->sTemplateExport(), qzDefaultTemplateExport());
    const auto stored = qzTemplateUnserialize(library().settingsShare()->sTemplatePDFTopLeft());
    ASSERT_TRUE(stored);
    // Trimmed because the test leaves open whether spacing is set around a token in an empty
    // field.
    EXPECT_EQ(templateText(*stored).trimmed(), QStringLiteral("{Reference}"));
    EXPECT_EQ(corner->text().trimmed(), QStringLiteral("{Reference}"));
    ASSERT_TRUE(pane.grab().toImage().save(QCoreApplication::applicationDirPath() + QStringLiteral("/template-pane-empty-field.png")));
}

// Builds a token by hand, with no palette or parser involved. Without the last argument the token
// has no option at all, which is not the same as an empty one.
QzTemplateToken paneToken(const char *cls, const char *title, const char *key, std::optional<QString> option = std::nullopt)
{
    return QzTemplateToken{QString::fromLatin1(cls), QString::fromLatin1(title), QString::fromLatin1(key), std::move(option)};
}

struct SpliceCase
{
    const char *name;
    int from; // slice from..to, or the insert position when to < 0
    // Zero is still a slice: only a negative value selects the insert, so 3..3 asks for an empty
    // slice.
    int to;
    const char *result;
};

class TemplateSplice : public ::testing::TestWithParam<SpliceCase>
{
};

TEST_P(TemplateSplice, SlicesAndInsertsByTheTextsCharacters)
{
    // "{Date} - {Contact}": the date at 0..6, the text at 6..9, the contact at 9..18.
    const QzTemplate items{paneToken("KVTokenDate", "Date", "date"), QStringLiteral(" - "), paneToken("KVToken", "Contact", "contact")};
    // The end of a slice is exclusive, so 0..18 covers all 18 characters.
    const QzTemplate result = GetParam().to >= 0
                                  ? templateSlice(items, GetParam().from, GetParam().to)
                                  : templateInserted(items, GetParam().from, {paneToken("KVToken", "Title", "title")});
    EXPECT_EQ(templateText(result).toStdString(), GetParam().result);
}

// Tokens are never split. A slice from 2 to 8 starts inside "{Date}" and takes it whole, then adds
// " -" from the text. An insert at 3 moves on to 6, behind the date, while one at 7 splits the
// text into " " and "- ". Unlike a palette click, the insert adds no spaces.
INSTANTIATE_TEST_SUITE_P(Pieces, TemplateSplice,
                         ::testing::Values(SpliceCase{"slice_all", 0, 18, "{Date} - {Contact}"},
                                           SpliceCase{"slice_part_of_the_text", 7, 8, "-"},
                                           SpliceCase{"slice_touching_a_token_takes_it_whole", 2, 8, "{Date} -"},
                                           SpliceCase{"slice_nothing", 3, 3, ""},
                                           SpliceCase{"insert_at_start", 0, -1, "{Title}{Date} - {Contact}"},
                                           SpliceCase{"insert_inside_the_text", 7, -1, "{Date} {Title}- {Contact}"},
                                           SpliceCase{"insert_inside_a_token_goes_after_it", 3, -1, "{Date}{Title} - {Contact}"},
                                           SpliceCase{"insert_at_end", 18, -1, "{Date} - {Contact}{Title}"}),
                         [](const auto &info) { return std::string(info.param.name); });

// Copies a whole field and pastes it behind the text of another, then looks at the options of the
// tokens that arrived.
TEST_F(TemplatePaneTest, TokensCopiedFromOneFieldArriveInAnotherWithTheirOptions)
{
    tavrel::uikit::installStringTables(QLocale(QLocale::English, QLocale::UnitedStates));
    // A year token and a short unique id: options the text form of a
    // palette token does not carry.
    library().settingsShare()->setSTemplateExport(qzTemplateSerialize(
        {paneToken("KVTokenDate", "Date", "date", QStringLiteral("year")), QStringLiteral(" / "),
         paneToken("KVTokenUID", "Unique ID", "uid", QStringLiteral("short"))}));
    library().settingsShare()->setSTemplatePDFTopLeft(qzTemplateSerialize({QStringLiteral("Ref ")}));
    save();
    TemplatePane pane(opened.library->session());
    KVTokenSettingsField *from = pane.tokenField(0);
    KVTokenSettingsField *to = pane.tokenField(1);
    from->selectAll();
    from->copyTokens();
    const QMimeData *copied = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(copied && copied->hasFormat(QStringLiteral("KVTokenInfo")));
    // The paste goes in at the cursor, so it is set behind "Ref " first.
    to->setCursorPosition(int(to->text().size()));
    ASSERT_TRUE(to->pasteTokens());
    // No editingFinished is sent here: a paste is stored at once.
    const auto stored = qzTemplateUnserialize(library().settingsShare()->sTemplatePDFTopLeft());
    ASSERT_TRUE(stored);
    // "Ref ", the year token, " / " and the short unique id make four items. The size is asserted
    // first because the lines below index into the list, and std::get throws if an item is of the
    // other kind.
    ASSERT_EQ(stored->size(), 4) << templateText(*stored).toStdString();
    EXPECT_EQ(std::get<QString>((*stored)[0]), QStringLiteral("Ref "));
    EXPECT_EQ(std::get<QzTemplateToken>((*stored)[1]).option, QStringLiteral("year"));
    EXPECT_EQ(std::get<QString>((*stored)[2]), QStringLiteral(" / "));
    EXPECT_EQ(std::get<QzTemplateToken>((*stored)[3]).option, QStringLiteral("short"));
    // Plain text on the clipboard pastes as text.
    QApplication::clipboard()->setText(QStringLiteral("{Title}"));
    EXPECT_FALSE(to->pasteTokens());
}

struct DropCase
{
    const char *name;
    bool tokens; // a "KVTokenInfo" drop, else one holding no template
    // Includes the title token that is in the field before the drop.
    int tokensAfter;
};

class TemplatePaneDrops : public TemplatePaneTest, public ::testing::WithParamInterface<DropCase>
{
};

TEST_P(TemplatePaneDrops, ADroppedTokenIsStoredWhereItFell)
{
    tavrel::uikit::installStringTables(QLocale(QLocale::English, QLocale::UnitedStates));
    // Field 5 edits this template, and its one token shows on which side the drop lands.
    library().settingsShare()->setSTemplateBankReason(qzTemplateSerialize({paneToken("KVToken", "Title", "title")}));
    save();
    TemplatePane pane(opened.library->session());
    pane.resize(720, 600);
    pane.show();
    KVTokenSettingsField *field = pane.tokenField(5);
    // The drag and drop events only borrow the mime data, so the test keeps ownership and deletes
    // it at the end.
    QMimeData *data = GetParam().tokens ? tokenMimeData({paneToken("KVTokenDate", "Date", "date", QStringLiteral("month"))}) : new QMimeData;
    if (!GetParam().tokens)
        data->setData(QStringLiteral("KVTokenInfo"), "bm90IGFuIGFyY2hpdmU"); // "not an archive"
    // At the field's left edge: before the title.
    const QPoint at(2, field->height() / 2);
    // Both rows offer the "KVTokenInfo" format and both are accepted on entry; whether the data
    // holds a template only shows at the drop.
    QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(field, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(field, &drop);
    const auto stored = qzTemplateUnserialize(library().settingsShare()->sTemplateBankReason());
    ASSERT_TRUE(stored);
    int tokens = 0;
    for (const QzTemplateItem &item : *stored)
        tokens += std::holds_alternative<QzTemplateToken>(item) ? 1 : 0;
    // A good drop makes two tokens of one. A drop without a template must leave the title token
    // alone in the field.
    EXPECT_EQ(tokens, GetParam().tokensAfter) << templateText(*stored).toStdString();
    if (GetParam().tokens) {
        // First in the list means that the month token went in before the title, at the point of
        // the drop.
        EXPECT_EQ(std::get<QzTemplateToken>(stored->first()).option, QStringLiteral("month"));
    }
    delete data;
}

INSTANTIATE_TEST_SUITE_P(Drops, TemplatePaneDrops,
                         ::testing::Values(DropCase{"tokens", true, 2}, DropCase{"no_template", false, 1}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(TemplatePaneTest, TheSectionTitleOpensTheTemplatesHelp)
{
    const testsupport::ProductSite site;
    auto links = std::make_shared<RecordingURLOpener>();
    TemplatePane pane(opened.library->session(), links);
    // Looked up by type alone; findChild() gives null if the pane has no such section.
    auto *section = pane.findChild<tavrel::uikit::AppHelpSection *>();
    ASSERT_TRUE(section);
    EXPECT_TRUE(section->hasSection());
    EXPECT_TRUE(section->url().toString().endsWith(QStringLiteral("/help#template")));
}

struct PaneShot
{
    const char *name;
    tavrel::uikit::Appearance appearance;
    // Only a language is given, so QLocale picks the territory itself.
    QLocale::Language language;
};

class TemplatePaneShots : public TemplatePaneTest, public ::testing::WithParamInterface<PaneShot>
{
};

// Writes one picture per row beside the test program. The only check is that the file could be
// saved; the look itself is not compared.
TEST_P(TemplatePaneShots, GrabsThePane)
{
    tavrel::uikit::installStringTables(QLocale(GetParam().language));
    tavrel::uikit::applyAppearance(GetParam().appearance);
    // Pairs each setter with its default value, so the name "get" holds a pointer to a setter. The
    // parentheses around the ->* expression are required, because a call binds tighter than ->*.
    for (const auto &[get, value] : {std::pair{&tavrel::model::SettingsSchema::setSTemplateExport, qzDefaultTemplateExport()},
                                     std::pair{&tavrel::model::SettingsSchema::setSTemplatePDFTopLeft, qzDefaultTemplatePDFTopLeft()},
                                     std::pair{&tavrel::model::SettingsSchema::setSTemplatePDFBottomRight, qzDefaultTemplatePDFBottomRight()}})
        (library().settingsShare()->*get)(value);
    save();
    TemplatePane pane(opened.library->session(), std::make_shared<RecordingURLOpener>());
    pane.resize(720, 600);
    pane.show();
    // Lets pending layout and paint events run before the pane is grabbed.
    QApplication::processEvents();
    ASSERT_TRUE(pane.grab().toImage().save(QCoreApplication::applicationDirPath()
                                           + QStringLiteral("/template-pane-%1.png").arg(QString::fromLatin1(GetParam().name))));
}

INSTANTIATE_TEST_SUITE_P(Shots, TemplatePaneShots,
                         ::testing::Values(PaneShot{"light_en", tavrel::uikit::Appearance::light, QLocale::English},
                                           PaneShot{"dark_en", tavrel::uikit::Appearance::dark, QLocale::English},
                                           PaneShot{"light_de", tavrel::uikit::Appearance::light, QLocale::German},
                                           PaneShot{"dark_de", tavrel::uikit::Appearance::dark, QLocale::German}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
