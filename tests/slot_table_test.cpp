// The slot table's values, driven through DispatchAPI on a host-owned table.
// Its search rules are in tables_test.cpp.
#include "support.h"

namespace {

class SlotValues : public qt::LibraryTest {};

TEST_F(SlotValues, ASlotAnswersTheValueItKeepsUntilFreed) {
  EXPECT_EQ(host.allocSlot(100), 1u);
  EXPECT_EQ(host.allocSlot(200), 2u);
  EXPECT_EQ(host.allocSlot(300), 3u);
  EXPECT_EQ(host.getSlot(2), 200u);

  host.freeSlot(2);
  EXPECT_EQ(host.getSlot(2), 0u);
  EXPECT_EQ(host.allocSlot(400), 2u);
  EXPECT_EQ(host.getSlot(2), 400u);
}

TEST_F(SlotValues, ZeroCannotBeKept) {
  // Zero marks a free slot: keeping it would count a slot that stays free.
  EXPECT_EQ(host.allocSlot(0), 0u);
  EXPECT_EQ(qt::val(tables.slots()->inUse), 0u);
  EXPECT_EQ(qt::val(tables.slots()->searchStart), 1u);
  EXPECT_EQ(host.allocSlot(9), 1u);
}

}  // namespace
