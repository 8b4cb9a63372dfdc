#pragma once

#include "uikit/appearance.h"

#include <QColor>
#include <QImage>
#include <QLocale>

#include <gtest/gtest.h>

#include <string>

namespace exporttest {

// One look of a grabbed window: appearance and language.
struct ShotRow
{
    const char *name; // in the file name of the grab
    tavrel::uikit::Appearance appearance;
    QLocale locale;
};

inline auto shotRows()
{
    return ::testing::Values(ShotRow{"light-en", tavrel::uikit::Appearance::light, QLocale(QLocale::English, QLocale::UnitedStates)},
                             ShotRow{"dark-en", tavrel::uikit::Appearance::dark, QLocale(QLocale::English, QLocale::UnitedStates)},
                             ShotRow{"light-de", tavrel::uikit::Appearance::light, QLocale(QLocale::German, QLocale::Germany)},
                             ShotRow{"dark-de", tavrel::uikit::Appearance::dark, QLocale(QLocale::German, QLocale::Germany)});
}

inline std::string shotRowName(const ::testing::TestParamInfo<ShotRow> &info)
{
    std::string name = info.param.name;
    for (char &c : name)
        if (c == '-')
            c = '_';
    return name;
}

// The window's lower left corner is drawn in the appearance's background.
inline void expectBackgroundOf(const QImage &image, tavrel::uikit::Appearance appearance)
{
    const QColor background = image.pixelColor(4, image.height() - 4);
    if (appearance == tavrel::uikit::Appearance::dark)
        EXPECT_LT(background.lightness(), 100);
    else
        EXPECT_GT(background.lightness(), 180);
}

} // namespace exporttest
