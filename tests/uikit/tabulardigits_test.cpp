// Amounts line up digit for digit in tables and amount fields, also when
// the desktop's font sets its digits in different widths.
#include "kittestsupport.h"

#include "uikit/tableview.h"
#include "uikit/tabulardigits.h"
#include "uikit/textfields.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <functional>

using namespace tavrel::uikit;

namespace {

// Restores the application's font when the test ends.
struct ApplicationFont
{
    // The member below is initialised before this body runs, so it holds the font from before
    // setFont(). Moving the assignment of that member into the body after setFont() would lose the
    // old font.
    explicit ApplicationFont(const QFont &font) { QApplication::setFont(font); }
    ~ApplicationFont() { QApplication::setFont(before); }
    const QFont before = QApplication::font();
};

// Measures with the widget's own font, so the result shows which face the widget was given.
qreal widthOf(const QWidget &widget, const QString &text) { return QFontMetricsF(widget.font()).horizontalAdvance(text); }

} // namespace

TEST_F(KitTest, TablesAndAmountFieldsSetTheirDigitsInOneWidth)
{
    // Debian's Cantarell (fonts-cantarell), GNOME's face, has digits of
    // different widths.
    const QFont proportional(QStringLiteral("Cantarell"), 11);
    // QFontInfo tells which face was really matched, as Qt silently substitutes another when the
    // family is missing. An installed face whose digits already share one width would prove
    // nothing either, so both cases skip.
    if (QFontInfo(proportional).family() != QLatin1String("Cantarell") || hasTabularDigits(proportional))
        GTEST_SKIP() << "no face with digits of different widths is installed";
    // Set before the widgets exist, so they start from this font. Being declared first, it is also
    // destroyed last, after the window.
    ApplicationFont desktop(proportional);

    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *table = new KVTableView;
    auto *model = new QStandardItemModel(2, 1, table);
    model->setItem(0, 0, new QStandardItem(QStringLiteral("1.111,11 €")));
    model->setItem(1, 0, new QStandardItem(QStringLiteral("8.000,00 €")));
    model->setHorizontalHeaderLabels({QStringLiteral("Gross")});
    table->setModel(model);
    layout->addWidget(table);
    // Builds a field whose binding reads nothing and stores nothing; the transformer's name alone
    // decides whether its digits get one width.
    const auto field = [&](const QString &transformer) {
        auto *f = new KVTextField;
        f->bind([] { return QVariant(); }, [](const QVariant &) {}, transformer);
        f->setText(QStringLiteral("1.111,11"));
        layout->addWidget(f);
        return f;
    };
    struct Row
    {
        const char *what;
        QWidget *widget;
        bool tabular;
    };
    const Row rows[] = {
        {"a table's cells", table, true},
        {"an amount field", field(QStringLiteral("KVAmountTransformer")), true},
        {"a percentage field", field(QStringLiteral("KVPercentTransformer")), true},
        {"a text field", field(QStringLiteral("KVStringTransformer")), false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(hasTabularDigits(row.widget->font()), row.tabular);
        if (row.tabular) {
            // Both texts have six digits and the same separators, one with six 1s, the other with
            // an 8 and five 0s. Their widths agree only if those digits are equally wide.
            EXPECT_DOUBLE_EQ(widthOf(*row.widget, QStringLiteral("1.111,11")), widthOf(*row.widget, QStringLiteral("8.000,00")));
        } else {
            EXPECT_EQ(QFontInfo(row.widget->font()).family(), QStringLiteral("Cantarell"));
        }
    }
    // The header keeps the desktop's face.
    EXPECT_EQ(QFontInfo(table->horizontalHeader()->font()).family(), QStringLiteral("Cantarell"));

    ASSERT_TRUE(kittest::showActive(window));
    // The picture goes beside the test program for a look by eye; the test checks merely that it
    // could be written.
    const QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/uikit-tabular-digits.png");
    ASSERT_TRUE(window.grab().toImage().save(path)) << path.toStdString();
}
