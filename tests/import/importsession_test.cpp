// The keys held while a batch is formed choose how its mail messages are
// handled; the batch reads them from the keys it is handed.
#include "import/queue/kvimportsession.h"

#include "support/heldmodifierkeys.h"

#include <gtest/gtest.h>

namespace {

struct HeldKeysRow
{
    const char *name;
    bool shift;
    bool command;
    bool option;
    bool altMode;
};

class ImportSessionKeys : public ::testing::TestWithParam<HeldKeysRow>
{
};

TEST_P(ImportSessionKeys, ShiftOrCommandHeldAsksForTheOtherHandling)
{
    const HeldKeysRow &row = GetParam();
    HeldModifierKeys keys;
    keys.shiftHeld = row.shift;
    keys.commandHeld = row.command;
    keys.optionHeld = row.option;
    const tavrel::import::KVImportSession session(keys);
    EXPECT_EQ(session.isAltMode, row.altMode);
}

INSTANTIATE_TEST_SUITE_P(Held, ImportSessionKeys,
                         ::testing::Values(HeldKeysRow{"none", false, false, false, false},
                                           HeldKeysRow{"shift", true, false, false, true},
                                           HeldKeysRow{"command", false, true, false, true},
                                           HeldKeysRow{"option_alone", false, false, true, false},
                                           HeldKeysRow{"shift_and_option", true, false, true, true}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
