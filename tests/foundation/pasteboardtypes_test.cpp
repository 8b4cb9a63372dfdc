#include "foundation/pasteboardtypes.h"

#include <gtest/gtest.h>

using namespace tavrel::foundation;

// Neither mail identifier is known to this platform's type database; both
// must still give a usable e-mail type for the import's type checks.
TEST(PasteboardTypes, MailTypesFallBackToTheEmailMessageType)
{
    EXPECT_TRUE(qzMailEmailType().isValid());
    EXPECT_TRUE(qzMailEmlxType().isValid());
    EXPECT_EQ(qzMailEmailType().name(), "message/rfc822");
    EXPECT_TRUE(qzMailEmlxType().inherits("message/rfc822") || qzMailEmlxType().name() == "message/rfc822");
}
