// Every control of the kit in one window, grabbed in light and dark
// appearance so that what a user sees can be looked at.
#include "kittestsupport.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include "uikit/transformers.h"

#include "model/store/attribute.h"
#include "uikit/appearance.h"
#include "uikit/drawing.h"
#include "uikit/flatbutton.h"
#include "uikit/formcontrols.h"
#include "uikit/menubuttons.h"
#include "uikit/splitview.h"
#include "uikit/tableview.h"
#include "uikit/textfields.h"
#include "uikit/views.h"

using namespace tavrel::uikit;

namespace {

// Builds the table's data, with the model owned by the given parent. The cells hold finished text:
// dates and amounts pass through the kit's transformers here, so the view has nothing left to
// format.
QStandardItemModel *documentModel(QObject *parent)
{
    auto *model = new QStandardItemModel(6, 5, parent);
    model->setHorizontalHeaderLabels({QStringLiteral("Title"), QStringLiteral("Date"), QStringLiteral("Amount"),
                                      QStringLiteral("Attachment"), QStringLiteral("Notes")});
    // Each row carries four strings for five columns. The first three fill columns 0 to 2 and the
    // last goes to column 4, because column 3 is computed in the loop. For "Office rent" the "Q1"
    // therefore appears under Notes, not under Attachment. A row added here also needs the model's
    // row count and the loop bound raised.
    const char *rows[][4] = {{"Office rent", "2025-03-01", "1250.00", "Q1"},
                             {"Train ticket", "2025-03-04", "89.90", ""},
                             {"Hosting", "2025-03-05", "19.99", "monthly"},
                             {"Client invoice", "2025-03-10", "4800.00", "paid"},
                             {"Stationery", "2025-03-12", "23.40", ""},
                             {"Insurance", "2025-03-15", "312.75", "yearly"}};
    KVAmountTransformer amount;
    KVShortDateTransformer date;
    for (int r = 0; r < 6; ++r) {
        model->setItem(r, 0, new QStandardItem(QString::fromUtf8(rows[r][0])));
        // The ISO text is parsed to a date and passed on as the start of that day, so the
        // transformer receives a date with a time.
        model->setItem(r, 1, new QStandardItem(
                                 date.transformedValue(QDate::fromString(QString::fromLatin1(rows[r][1]), Qt::ISODate)
                                                           .startOfDay())
                                     .toString()));
        // The parsed amount is dereferenced directly, so each amount string above has to be a
        // number that Decimal accepts, written with a point and no grouping.
        auto *value = new QStandardItem(amount.transformedValue(QVariant::fromValue(
                                                                    *tavrel::foundation::Decimal::fromString(
                                                                        QString::fromLatin1(rows[r][2]))))
                                            .toString());
        value->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        model->setItem(r, 2, value);
        // Rows 0, 2 and 4 get the dot and the odd rows an empty text, so both looks of the column
        // are in the picture.
        model->setItem(r, 3, new QStandardItem(r % 2 == 0 ? QStringLiteral("●") : QString()));
        model->setItem(r, 4, new QStandardItem(QString::fromUtf8(rows[r][3])));
    }
    return model;
}

// The constructor builds the whole window and copies palette colours into the controls as it goes.
// The appearance must therefore be applied before a Gallery is made; changing it later would not
// run these colour assignments again.
class Gallery : public KVWindow
{
public:
    Gallery()
    {
        setWindowTitle(QStringLiteral("Documents"));
        auto *central = new QWidget;
        auto *outer = new QVBoxLayout(central);
        outer->setContentsMargins(12, 12, 12, 12);
        outer->setSpacing(10);

        // toolbar row: buttons of every kind
        auto *bar = new QHBoxLayout;
        auto *flat = new FlatButton(QStringLiteral("Import"));
        flat->setIcon(kitIcon(QStringLiteral("arrowtriangle.down.fill")));
        flat->setIconSize(QSize(12, 12));
        // One copy of the palette serves all the colour settings below, so the hand-coloured
        // controls agree with each other and with the appearance in force at construction.
        const QPalette pal = palette();
        flat->setButtonColor(pal.color(QPalette::Button));
        flat->setActiveButtonColor(pal.color(QPalette::Highlight));
        flat->setBorderColors(pal.color(QPalette::Mid), pal.color(QPalette::Highlight));
        flat->setTextColors(pal.color(QPalette::ButtonText), pal.color(QPalette::HighlightedText));
        flat->setIconColors(pal.color(QPalette::ButtonText), pal.color(QPalette::HighlightedText));
        auto *flatOn = new FlatButton(QStringLiteral("Starred"));
        flatOn->setIcon(kitIcon(QStringLiteral("star.fill")));
        flatOn->setIconSize(QSize(12, 12));
        // With momentary turned off and the state set on below, this button is there to show its
        // active colours in a still picture, beside the first one at rest.
        flatOn->setMomentary(false);
        flatOn->setButtonColor(pal.color(QPalette::Button));
        flatOn->setActiveButtonColor(QColor(0xf5, 0xa6, 0x23));
        flatOn->setBorderColors(pal.color(QPalette::Mid), QColor(0xd4, 0x8a, 0x10));
        flatOn->setTextColors(pal.color(QPalette::ButtonText), Qt::black);
        flatOn->setIconColors(pal.color(QPalette::ButtonText), Qt::black);
        flatOn->setStateOn(true);
        auto *menuButton = new KVMenuButton(QStringLiteral("Export"));
        // The menu belongs to the export button and is shared with the continuity button below.
        // Both buttons end up in the same window, so the menu goes away together with its two
        // users.
        auto *menu = new QMenu(menuButton);
        menu->addAction(QStringLiteral("PDF"));
        menuButton->setButtonMenu(menu);
        auto *continuity = new KVMenuContinuityButton(QStringLiteral("Add"));
        continuity->setButtonMenu(menu);
        auto *plain = new KVButton(QStringLiteral("Save..."));
        auto *popup = new KVPopUpButton;
        popup->addItems({QStringLiteral("All documents"), QStringLiteral("---"), QStringLiteral("This year")});
        // This works on entries already in the list, so it has to follow addItems, which brings in
        // the "---" entry.
        popup->updateSeparators();
        popup->setAccessibleName(QStringLiteral("Period"));
        auto *segments = new AppDocTypeSegmentedControl;
        segments->setSegments(allDoctypeSegments());
        segments->setSelectedSegment(DoctypeSegment::credit);
        segments->setFixedWidth(150);
        // The list type is spelled out because the pointers have different classes and a bare
        // braced list could not be deduced. The segmented control is left out so that it can
        // follow the stretch and sit at the right end of the row.
        for (QWidget *w : std::initializer_list<QWidget *>{flat, flatOn, menuButton, continuity, plain, popup})
            bar->addWidget(w);
        bar->addStretch();
        bar->addWidget(segments);
        outer->addLayout(bar);

        // split view: the list and an inspector form
        auto *split = new KVSplitViewCollapsable;
        auto *table = new KVTableView;
        // A view does not own its model, so the table is made the model's parent. The model also
        // has to be set before the header calls below, since the header has no sections to resize
        // until it knows the columns.
        table->setModel(documentModel(table));
        table->setColumn(3, KVTableColumn{QStringLiteral("Attachment"), QStringLiteral("paperclip")});
        table->horizontalHeader()->resizeSection(0, 130);
        table->horizontalHeader()->resizeSection(3, 34);
        table->horizontalHeader()->setStretchLastSection(true);
        // A selected row puts the selection colours into the picture; grab() adds the focus.
        table->selectRow(1);
        table->setAccessibleName(QStringLiteral("Documents"));
        split->addWidget(table);

        auto *inspector = new KVView;
        inspector->setProperty("cornerRadius", 6.0);
        inspector->setBackgroundColor(pal.color(QPalette::AlternateBase));
        auto *column = new QVBoxLayout(inspector);
        column->setContentsMargins(12, 12, 12, 12);
        auto *form = new QFormLayout;
        column->addLayout(form);
        column->addStretch(1);
        form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto *amount = new KVTextField;
        // The amount, the rate and the date are put in as ready-made strings, without a
        // transformer. They show how the fields look, not how values are formatted.
        amount->setText(QStringLiteral("1,234.50"));
        amount->setAlignment(Qt::AlignRight);
        amount->setAccessibleName(QStringLiteral("Amount"));
        auto *rate = new KVTextField;
        rate->setText(QStringLiteral("19.00%"));
        rate->setAlignment(Qt::AlignRight);
        rate->setAccessibleName(QStringLiteral("Tax rate"));
        auto *date = new KVTextField;
        date->setText(QStringLiteral("3/4/25"));
        date->setAccessibleName(QStringLiteral("Date"));
        auto *iban = new KVIBANTextField;
        iban->setPlaceholderText(QStringLiteral("DE44 5001 0517 5407 3249 31"));
        auto *refused = new KVIBANTextField;
        QString keep = QStringLiteral("DE89370400440532013000");
        // The binding comes first so that commitEditing has a value and a check to work with. The
        // getter returns the kept IBAN, captured by copy because it can be called after this
        // constructor has ended, and the setter drops what it is given. "DE00 1234" is far short
        // of the 22 characters of a German IBAN, so the recognition check has something to refuse.
        refused->bindIban([keep] { return QVariant(keep); }, [](const QVariant &) {}, kittest::recognitionServices());
        refused->setText(QStringLiteral("DE00 1234"));
        refused->commitEditing();
        auto *ibanCombo = new KVIBANComboBox;
        ibanCombo->addItems({QStringLiteral("GB82WEST12345698765432")});
        auto *lazy = new QzLazyTextField(QStringLiteral("Comment"), [](const QString &) {});
        auto *notes = new KVTextEditorField;
        notes->setPlainText(QStringLiteral("Paid by transfer.\nReceipt attached."));
        notes->setFixedHeight(52);
        notes->setAccessibleName(QStringLiteral("Notes"));
        auto *label = new KVLabel(QStringLiteral("Label ignores clicks"));
        auto *image = new KVImageView;
        // This icon is recoloured to the window's text colour, while the next one keeps its own
        // pixels and is marked as standing on an emphasized background.
        image->setImage(imageWithColor(kitIcon(QStringLiteral("document.fill")).pixmap(16, 16).toImage(),
                                       pal.color(QPalette::WindowText)));
        auto *imageSelected = new KVImageView;
        imageSelected->setImage(kitIcon(QStringLiteral("document.fill")).pixmap(16, 16).toImage());
        imageSelected->setBackgroundEmphasized(true);
        auto *imageRow = new QWidget;
        auto *imageLayout = new QHBoxLayout(imageRow);
        imageLayout->setContentsMargins(0, 0, 0, 0);
        auto *selectedBack = new KVView;
        selectedBack->setBackgroundColor(pal.color(QPalette::Highlight));
        selectedBack->setProperty("corner", 4.0);
        // The margins take 12 from the width and 8 from the height, which leaves 16 by 16, the
        // size requested for the icon. Changing the size, the margins or the pixmap means changing
        // the others too.
        selectedBack->setFixedSize(28, 24);
        auto *selectedLayout = new QHBoxLayout(selectedBack);
        selectedLayout->setContentsMargins(6, 4, 6, 4);
        selectedLayout->addWidget(imageSelected);
        imageLayout->addWidget(image);
        imageLayout->addWidget(selectedBack);
        imageLayout->addWidget(label);
        imageLayout->addStretch();
        form->addRow(QStringLiteral("Amount"), amount);
        form->addRow(QStringLiteral("Tax rate"), rate);
        form->addRow(QStringLiteral("Date"), date);
        form->addRow(QStringLiteral("IBAN"), iban);
        form->addRow(QStringLiteral("Refused IBAN"), refused);
        form->addRow(QStringLiteral("Bank"), ibanCombo);
        form->addRow(QStringLiteral("Comment"), lazy);
        form->addRow(QStringLiteral("Notes"), notes);
        form->addRow(QStringLiteral("Images"), imageRow);
        // The box only shows the checked look. The button handed to the split view is the toggle
        // made further down.
        auto *check = new QCheckBox(QStringLiteral("Show Inspector"));
        check->setChecked(true);
        form->addRow(QString(), check);
        split->addWidget(inspector);
        // Left and right follow the order of addWidget: the table came first, the inspector
        // second.
        split->setMinLeft(300);
        split->setMinRight(330);
        split->setFixRight(true);
        outer->addWidget(split, 1);

        auto *status = new QHBoxLayout;
        auto *toggle = new FlatButton;
        toggle->setIcon(kitIcon(QStringLiteral("sidebar.right")));
        toggle->setIconSize(QSize(14, 14));
        // The button has only an icon, so this name is what the accessibility test below finds for
        // it.
        toggle->setAccessibleName(QStringLiteral("Show Inspector"));
        toggle->setToolTip(QStringLiteral("Show Inspector"));
        // Fill and border both take the window colour, so at rest only the icon stands out.
        toggle->setButtonColor(pal.color(QPalette::Window));
        toggle->setActiveButtonColor(pal.color(QPalette::Highlight));
        toggle->setBorderColors(pal.color(QPalette::Window), pal.color(QPalette::Highlight));
        toggle->setIconColors(pal.color(QPalette::WindowText), pal.color(QPalette::HighlightedText));
        toggle->setFixedSize(30, 24);
        split->setToggleButton(toggle);
        auto *count = new KVLabel(QStringLiteral("6 documents"));
        status->addWidget(count);
        status->addStretch();
        status->addWidget(toggle);
        outer->addLayout(status);
        setCentralWidget(central);
        resize(1000, 560);
        // The sizes are given once the window has its own. They keep to the minimums of 300 and
        // 330, and their sum of 999 is a little more than the 976 left between the outer margins,
        // so they are a request and not exact widths.
        split->setSizes({620, 379});
        m_table = table;
    }
    // Kept so that grab() can give the table the focus; the widget tree owns it.
    QWidget *m_table = nullptr;
};

// Makes one picture and checks it. A failed ASSERT leaves only this function, so the calling test
// still goes on to its next appearance and its final reset.
void grab(Appearance appearance, const QString &file)
{
    applyAppearance(appearance);
    Gallery window;
    ASSERT_TRUE(kittest::showActive(window));
    window.m_table->setFocus();
    // Lets pending events from the focus change run before the picture is taken.
    QCoreApplication::processEvents();
    const QImage shot = window.grab().toImage();
    ASSERT_FALSE(shot.isNull());
    // The picture lands beside the test program under a fixed name, so a new run replaces the old
    // one.
    const QString path = QCoreApplication::applicationDirPath() + u'/' + file;
    ASSERT_TRUE(shot.save(path)) << path.toStdString();
    // the window's own colours decide: dark windows are dark
    const QColor background = shot.pixelColor(4, shot.height() - 4);
    // The sampled point, 4 pixels in from the left and 4 up from the bottom, lies in the layout's
    // 12 pixel margin, so it shows bare window and no control. Lightness runs from 0 to 255, and a
    // middling 140 would fail in either appearance.
    if (appearance == Appearance::dark)
        EXPECT_LT(background.lightness(), 100);
    else
        EXPECT_GT(background.lightness(), 180);
}

} // namespace

TEST_F(KitTest, EveryControlInOneWindowInLightAndDarkAppearance)
{
    grab(Appearance::light, QStringLiteral("uikit-gallery-light.png"));
    grab(Appearance::dark, QStringLiteral("uikit-gallery-dark.png"));
    // The appearance outlives the windows, so the light one is put back for whatever runs next.
    applyAppearance(Appearance::light);
}

TEST_F(KitTest, EveryControlHasAnAccessibleNameOrTextAndTakesKeyboardFocus)
{
    applyAppearance(Appearance::light);
    // The window is not shown, because names and focus policies can be read without it.
    Gallery window;
    for (QWidget *w : window.findChildren<QWidget *>()) {
        // Controls are picked by base class. Labels, images and plain containers match none of
        // these and are passed over.
        const bool control = qobject_cast<QAbstractButton *>(w) || qobject_cast<QLineEdit *>(w) ||
                             qobject_cast<QComboBox *>(w) || qobject_cast<QAbstractItemView *>(w) ||
                             qobject_cast<QPlainTextEdit *>(w) || qobject_cast<AppDocTypeSegmentedControl *>(w);
        bool part = false;  // the inner pieces of a control speak through it
        // The walk covers every ancestor, not just the parent, so a scroll bar nested inside the
        // table is also taken as a part.
        for (QWidget *up = w->parentWidget(); up; up = up->parentWidget())
            part = part || qobject_cast<QAbstractItemView *>(up) || qobject_cast<QComboBox *>(up) ||
                   qobject_cast<QLineEdit *>(up);
        if (!control || part || qobject_cast<QHeaderView *>(w))
            continue;
        const auto *button = qobject_cast<QAbstractButton *>(w);
        // An accessible name wins, and only buttons may fall back on their text. The label of a
        // form row does not count, so the IBAN fields and the comment field, which get no name
        // above, must bring their own.
        const QString name = !w->accessibleName().isEmpty() ? w->accessibleName()
                             : button                       ? button->text()
                                                            : QString();
        EXPECT_FALSE(name.isEmpty()) << w->metaObject()->className();
        // This tests a single bit: StrongFocus (11) contains TabFocus (1) and passes, while
        // ClickFocus (2) does not.
        EXPECT_TRUE(w->focusPolicy() & Qt::TabFocus) << w->metaObject()->className();
    }
}
