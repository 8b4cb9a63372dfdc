/*
 * Checks the CSS text made from colours, the table of named system colours and the observer that
 * reports a switch between light and dark. The parameterised cases compare one colour with one
 * expected string, and the table test resolves the names against both palettes. The observer test
 * drives switches through applyAppearance and lets the event loop deliver the handler. The
 * appearance outlives a single call, so that test first sets light and drains pending events
 * before it counts anything.
 */
#include "kittestsupport.h"

#include <QElapsedTimer>

#include "uikit/appearance.h"

using namespace tavrel::uikit;

namespace {

struct Css
{
    QColor color;
    QString text;
};

void PrintTo(const Css &r, std::ostream *os)
{
    *os << r.text.toStdString();
}

class CssText : public kittest::KitTest, public ::testing::WithParamInterface<Css>
{
};

QColor rgbaF(float r, float g, float b, float a)
{
    return QColor::fromRgbF(r, g, b, a);
}

} // namespace

TEST_P(CssText, IsHexForOpaqueColoursAndRgbaOtherwise)
{
    EXPECT_EQ(QzSystemColors::cssColorText(GetParam().color), GetParam().text);
}

// Half intensity is 127.5 of 255 and comes out as 128, which is 80 in hex. Any alpha below one
// selects the rgba form with three decimals, even for black at alpha 0.
INSTANTIATE_TEST_SUITE_P(Colours, CssText,
                         ::testing::Values(Css{rgbaF(1.0f, 0.5f, 0.0f, 1.0f), QStringLiteral("#ff8000")},
                                           Css{rgbaF(1.0f, 0.5f, 0.0f, 0.5f), QStringLiteral("rgba(255, 128, 0, 0.500)")},
                                           Css{rgbaF(0, 0, 0, 0), QStringLiteral("rgba(0, 0, 0, 0.000)")}));

TEST_F(KitTest, ColourTableResolvesEveryNameForBothAppearances)
{
    ASSERT_EQ(QzSystemColors::colorNames().size(), 67);
    const auto light = QzSystemColors::currentColorsDict(appearancePalette(Appearance::light));
    const auto dark = QzSystemColors::currentColorsDict(appearancePalette(Appearance::dark));
    EXPECT_EQ(light.size(), 67);
    EXPECT_EQ(dark.size(), 67);
    EXPECT_NE(light.value(QStringLiteral("label")), dark.value(QStringLiteral("label")));
    EXPECT_TRUE(light.value(QStringLiteral("clear")).startsWith(QStringLiteral("rgba(")));
    for (const QString &key : light.keys())
        EXPECT_FALSE(key.endsWith(QStringLiteral("Color")));
}

TEST_F(KitTest, ObserverCallsItsHandlerOnceAfterEachSwitch)
{
    applyAppearance(Appearance::light);
    QCoreApplication::processEvents();
    int calls = 0;
    bool lastDark = false;
    QElapsedTimer sinceSwitch;
    qint64 delay = -1;
    auto observer = std::make_unique<QzAppearanceObserver>([&](bool dark, const QMap<QString, QString> &colors) {
        ++calls;
        lastDark = dark;
        delay = sinceSwitch.elapsed();
        EXPECT_EQ(colors.size(), 67);
    });
    applyAppearance(Appearance::light);  // no switch
    observer->appearanceDidChange();
    sinceSwitch.start();
    applyAppearance(Appearance::dark);
    ASSERT_TRUE(testsupport::spinUntil([&] { return calls > 0; }));
    EXPECT_TRUE(lastDark);
    // The handler is due after 0.1 s; 90 ms leaves room for a timer that fires slightly early.
    EXPECT_GE(delay, 90);
    EXPECT_EQ(QzAppearanceObserver::appearanceMode(), QStringLiteral("dark"));
    observer->appearanceDidChange();  // still dark: nothing
    applyAppearance(Appearance::light);
    observer.reset();  // ended before its 0.1 s: the handler is not called
    // The condition never holds, so this just runs the event loop for 250 ms, long enough for a
    // leftover 0.1 s timer to show itself.
    testsupport::spinUntil([] { return false; }, 250);
    EXPECT_EQ(calls, 1);
}
