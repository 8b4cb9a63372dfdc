// Property lists handed in from outside: read in either format up to the
// nesting limit, refused with a reason beyond it or when malformed, without
// recursing once per level on the way.
#include "app/handedfiles.h"

#include "common/testsupport.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace tavrel::app;

namespace {

struct PlistRow
{
    const char *name;
    QByteArray bytes;
    QString error; // empty when the list is read
};

// Object 0 is an array holding itself.
QByteArray binaryCycle()
{
    QByteArray out = "bplist00";
    out += char(0xA1);
    out += char(0);
    out += char(8); // the offset table: object 0 at byte 8
    out += QByteArray(6, '\0');
    out += char(1);
    out += char(1);
    out += QByteArray(7, '\0') + char(1);  // one object
    out += QByteArray(8, '\0');            // the root is object 0
    out += QByteArray(7, '\0') + char(10); // the table begins at byte 10
    return out;
}

class HandedPropertyList : public ::testing::TestWithParam<PlistRow> {};

TEST_P(HandedPropertyList, ReadsWithinTheNestingLimitAndRefusesTheRest)
{
    const PlistRow &row = GetParam();
    QString error;
    const auto value = readPropertyList(row.bytes, &error);
    EXPECT_EQ(error, row.error);
    EXPECT_EQ(value.has_value(), row.error.isEmpty());
    if (value) {
        // Every level arrives, down to the innermost list.
        QVariant level = *value;
        int depth = 0;
        while (level.typeId() == QMetaType::QVariantList) {
            ++depth;
            const QVariantList list = level.toList();
            level = list.isEmpty() ? QVariant() : list.first();
        }
        EXPECT_EQ(depth, kMaxHandedPlistDepth);
    }
}

const QString tooDeep = QStringLiteral("nested deeper than 512 levels");
const QString unreadable = QStringLiteral("not a property list");

INSTANTIATE_TEST_SUITE_P(
    Rows, HandedPropertyList,
    ::testing::Values(PlistRow{"xmlAtTheLimit", testsupport::nestedXmlPlist(kMaxHandedPlistDepth), {}},
                      PlistRow{"xmlOneLevelDeeper", testsupport::nestedXmlPlist(kMaxHandedPlistDepth + 1), tooDeep},
                      PlistRow{"xmlHundredThousandDeep", testsupport::nestedXmlPlist(100000), tooDeep},
                      PlistRow{"binaryAtTheLimit", testsupport::nestedBinaryPlist(kMaxHandedPlistDepth), {}},
                      PlistRow{"binaryOneLevelDeeper", testsupport::nestedBinaryPlist(kMaxHandedPlistDepth + 1), tooDeep},
                      PlistRow{"binaryHundredThousandDeep", testsupport::nestedBinaryPlist(100000), tooDeep},
                      PlistRow{"binaryHoldingItself", binaryCycle(), unreadable},
                      PlistRow{"binaryCutShort", testsupport::nestedBinaryPlist(3).left(20), unreadable},
                      PlistRow{"noPropertyList", QByteArray("[1, 2]"), unreadable}),
    [](const auto &info) { return std::string(info.param.name); });

// A text holding a NUL is read up to it, as far as libplist keeps it (its
// copying getter asserts on such a text).
TEST(HandedPropertyListText, ReadsATextWithANulUpToIt)
{
    QFile file(testsupport::dataPath(QStringLiteral("plist/text-with-nul.plist")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QString error;
    const auto value = readPropertyList(file.readAll(), &error);
    ASSERT_TRUE(value) << error.toStdString();
    const QVariantList records = value->toList();
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records.first().toMap().value(QStringLiteral("name")).toString(), QStringLiteral("Invoice"));
}

} // namespace
