/*
 * Checks that interface texts are replaced from the installed string table, with German as the
 * working language. The tests build small widget trees or menus with English texts, run the
 * localizer over the root and compare what each part then shows. The last test queries the lookup
 * functions directly. The installed table is shared by the whole process, so the order of
 * installing and looking up matters.
 */
#include "kittestsupport.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "model/context/kvundomanager.h"
#include "uikit/localization.h"

using namespace tavrel::uikit;

class Localization : public kittest::KitTest
{
protected:
    // The base class installs the English tables, so it has to run first or it would replace the
    // German ones. If German is not found, the fatal failure here keeps the test body from
    // running.
    void SetUp() override
    {
        KitTest::SetUp();
        ASSERT_EQ(installStringTables(QLocale(QLocale::German, QLocale::Germany)), QStringLiteral("de"));
    }
};

TEST_F(Localization, TextsOfALoadedInterfaceAreReplacedDownTheTree)
{
    QWidget window;
    window.setWindowTitle(QStringLiteral("Documents"));
    auto *layout = new QVBoxLayout(&window);
    auto *save = new QPushButton(QStringLiteral("Save..."), &window);
    // The table has no entry for this text, which must then stay exactly as it was.
    auto *untranslated = new QPushButton(QStringLiteral("Frobnicate..."), &window);
    auto *iconOnly = new QToolButton(&window);
    iconOnly->setText(QStringLiteral("Search"));
    // The style is what exempts the text: the same word in the tool tip is translated.
    iconOnly->setToolButtonStyle(Qt::ToolButtonIconOnly);
    iconOnly->setToolTip(QStringLiteral("Search"));
    // Two labels with the same text differ only in the object name. Their different results show
    // that an entry for the name is preferred to one for the text.
    auto *byIdentifier = new QLabel(QStringLiteral("Notes"), &window);
    byIdentifier->setObjectName(QStringLiteral("label.identifier"));
    auto *byText = new QLabel(QStringLiteral("Notes"), &window);
    auto *field = new QLineEdit(&window);
    field->setPlaceholderText(QStringLiteral("Comment"));
    auto *box = new QGroupBox(QStringLiteral("Bank"), &window);
    // This label is a child of the group box, so it is reached only if the walk goes below the
    // first level.
    auto *inner = new QLabel(QStringLiteral("Amount"), box);
    auto *popup = new QComboBox(&window);
    popup->addItems({QStringLiteral("Debit"), QStringLiteral("Date")});
    for (QWidget *w : std::initializer_list<QWidget *>{save, untranslated, iconOnly, byIdentifier, byText, field, box,
                                                        popup})
        layout->addWidget(w);
    Q_UNUSED(inner);

    localize(&window);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Dokumente"));
    EXPECT_EQ(save->text(), QStringLiteral("Sichern\u2026"));
    EXPECT_EQ(untranslated->text(), QStringLiteral("Frobnicate..."));
    EXPECT_EQ(iconOnly->text(), QStringLiteral("Search")) << "an image-only button keeps its title";
    EXPECT_EQ(iconOnly->toolTip(), QStringLiteral("Suchen"));
    EXPECT_EQ(byIdentifier->text(), QStringLiteral("Über die Kennung angezeigt"));
    EXPECT_EQ(byText->text(), QStringLiteral("Notizen"));
    EXPECT_EQ(field->placeholderText(), QStringLiteral("Kommentar"));
    EXPECT_EQ(box->title(), QStringLiteral("Bank"));
    EXPECT_EQ(inner->text(), QStringLiteral("Betrag"));
    EXPECT_EQ(popup->itemText(1), QStringLiteral("Datum"));
}

TEST_F(Localization, MenusLocaliseTheirItemsAndSubmenus)
{
    QMenu menu(QStringLiteral("File"));
    menu.addAction(QStringLiteral("Open..."));
    QMenu *sub = menu.addMenu(QStringLiteral("Export"));
    sub->addAction(QStringLiteral("Cancel"));
    // Only the outer menu is passed in; the submenu has to be reached through it.
    localize(&menu);
    EXPECT_EQ(menu.title(), QStringLiteral("Ablage"));
    EXPECT_EQ(menu.actions().at(0)->text(), QStringLiteral("Öffnen\u2026"));
    EXPECT_EQ(sub->title(), QStringLiteral("Exportieren"));
    EXPECT_EQ(sub->actions().at(0)->text(), QStringLiteral("Abbrechen"));
}

TEST_F(Localization, LocalizeNamePropertyLocalisesTheViewAndReadsBackAsNothing)
{
    installLocalizeNameHandler();
    QWidget view;
    auto *label = new QLabel(QStringLiteral("Amount"), &view);
    // The handler must be installed before this, because writing the property is the trigger. The
    // value "any" plays no part in the result, and the label is expected to have changed by the
    // time setProperty returns.
    view.setProperty("localizeName", QStringLiteral("any"));
    EXPECT_EQ(label->text(), QStringLiteral("Betrag"));
    EXPECT_FALSE(view.property("localizeName").isValid());
}

TEST_F(Localization, StringTableLookupTellsMissingFromPresentAndServesCodeTexts)
{
    // Here the key is an identifier, not an English text, so a hit cannot be confused with the key
    // being handed back.
    EXPECT_EQ(localizedString(QStringLiteral("inout.debit")), std::optional<QString>(QStringLiteral("Ausgabe")));
    EXPECT_FALSE(localizedString(QStringLiteral("no.such.key")).has_value());
    EXPECT_EQ(localizedStringOrKey(QStringLiteral("no.such.key")), QStringLiteral("no.such.key"));
    // Qt treats null and empty strings as equal, so either would pass.
    EXPECT_EQ(localizedText(QString()), QString());
    tavrel::model::KVUndoManager undo;
    undo.beginLongGroup();
    undo.endLongGroup();
    // The group was given no name, so this text comes from the undo manager itself.
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Import"));
    // Replaces the German table for the rest of this test; the next test's SetUp installs its own
    // again. Getting "Debit" rather than "Ausgabe" shows that nothing German is left behind.
    installStringTables(QLocale(QLocale::French, QLocale::France));
    EXPECT_EQ(localizedString(QStringLiteral("inout.debit")), std::optional<QString>(QStringLiteral("Debit")))
        << "a language without a table falls back to English";
}
