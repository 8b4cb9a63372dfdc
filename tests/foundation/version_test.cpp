/*
 * Checks that the version is three dotted numbers, such as 1.2.3.
 */
#include "foundation/version.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

TEST(Version, IsDottedTriple)
{
    EXPECT_TRUE(tavrel::foundation::versionString().contains(QRegularExpression(R"(^\d+\.\d+\.\d+$)")));
}
