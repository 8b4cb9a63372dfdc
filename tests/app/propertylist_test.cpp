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
    int depth = kMaxHandedPlistDepth; // of the list read
};

// A small binary list of the given objects (object 0 the root), with
// one-byte offsets and references.
QByteArray binaryPlist(const QList<QByteArray> &objects)
{
    QByteArray out = "bplist00";
    QByteArray table;
    for (const QByteArray &object : objects) {
        table += char(out.size());
        out += object;
    }
    const char tableStart = char(out.size());
    out += table;
    out += QByteArray(6, '\0');
    out += char(1);
    out += char(1);
    out += QByteArray(7, '\0') + char(objects.size());
    out += QByteArray(8, '\0');
    out += QByteArray(7, '\0') + tableStart;
    return out;
}

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (const int v : values)
        out += char(v);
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
        EXPECT_EQ(depth, row.depth);
    }
}

const QString tooDeep = QStringLiteral("nested deeper than 512 levels");
const QString unreadable = QStringLiteral("not a property list");

INSTANTIATE_TEST_SUITE_P(
    Rows, HandedPropertyList,
    ::testing::Values(PlistRow{"xmlAtTheLimit", testsupport::nestedXmlPlist(kMaxHandedPlistDepth), {}},
                      PlistRow{"xmlOneLevelDeeper", testsupport::nestedXmlPlist(kMaxHandedPlistDepth + 1), tooDeep},
                      PlistRow{"xmlHundredThousandDeep", testsupport::nestedXmlPlist(100000), tooDeep},
                      // libplist frees what it read of a broken text recursively.
                      PlistRow{"xmlHundredThousandDeepCutShort", testsupport::nestedXmlPlist(100000).left(700000), tooDeep},
                      PlistRow{"xmlCutShort", testsupport::nestedXmlPlist(3).left(60), unreadable},
                      PlistRow{"binaryAtTheLimit", testsupport::nestedBinaryPlist(kMaxHandedPlistDepth), {}},
                      PlistRow{"binaryOneLevelDeeper", testsupport::nestedBinaryPlist(kMaxHandedPlistDepth + 1), tooDeep},
                      PlistRow{"binaryHundredThousandDeep", testsupport::nestedBinaryPlist(100000), tooDeep},
                      PlistRow{"binaryHoldingItself", binaryPlist({bytes({0xA1, 0})}), unreadable},
                      // A UTF-16 key "t" and NUL: libplist asserts on it and ends the program.
                      PlistRow{"binaryKeyWithANul", binaryPlist({bytes({0xD1, 1, 2}), bytes({0x62, 0, 't', 0, 0}), bytes({0x51, 'x'})}),
                               unreadable},
                      PlistRow{"binarySharingAnArray", testsupport::doublingBinaryPlist(2), {}, 2},
                      PlistRow{"binarySharingTwiceOverFortyLevels", testsupport::doublingBinaryPlist(40),
                               QStringLiteral("repeats its contents more often than its size allows")},
                      PlistRow{"binaryCutShort", testsupport::nestedBinaryPlist(3).left(20), unreadable},
                      PlistRow{"noPropertyList", QByteArray("[1, 2]"), unreadable}),
    [](const auto &info) { return std::string(info.param.name); });

// A raw NUL is no XML: refused before libplist, whose copying getter
// asserts on a text holding one.
// In a binary list such a text is read up to the NUL, as far as libplist
// keeps it; its copying getter asserts on it.
TEST(HandedPropertyListText, ReadsABinaryTextWithANulUpToIt)
{
    QString error;
    // A UTF-16 text "a" and NUL.
    const auto value = readPropertyList(binaryPlist({bytes({0xA1, 1}), bytes({0x62, 0, 'a', 0, 0})}), &error);
    ASSERT_TRUE(value) << error.toStdString();
    EXPECT_EQ(value->toList(), QVariantList{QStringLiteral("a")});
}

TEST(HandedPropertyListText, RefusesATextWithANul)
{
    QFile file(testsupport::dataPath(QStringLiteral("plist/text-with-nul.plist")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QString error;
    EXPECT_FALSE(readPropertyList(file.readAll(), &error));
    EXPECT_EQ(error, unreadable);
}

} // namespace
