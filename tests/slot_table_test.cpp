// The slot table, driven through DispatchAPI on a host-owned table.
#include "support.h"

namespace {

using qt::LibraryTest;

TEST_F(LibraryTest, SlotsAreHandedOutLowestFirstAndCounted) {
  SlotTable* table = tables.slots();
  EXPECT_EQ(host.allocSlot(100), 1u);
  EXPECT_EQ(host.allocSlot(200), 2u);
  EXPECT_EQ(host.allocSlot(300), 3u);
  EXPECT_EQ(qt::val(table->inUse), 3u);
  EXPECT_EQ(host.getSlot(2), 200u);

  host.freeSlot(2);
  EXPECT_EQ(qt::val(table->inUse), 2u);
  EXPECT_EQ(host.getSlot(2), 0u);
  host.freeSlot(2);  // twice: counted once
  EXPECT_EQ(qt::val(table->inUse), 2u);
  EXPECT_EQ(host.allocSlot(400), 2u);
  EXPECT_EQ(host.getSlot(2), 400u);
}

TEST_F(LibraryTest, SlotNumbersOutsideTheTableAnswerZero) {
  host.allocSlot(1);
  for (uint32_t bad : {0u, 8u, 0x10001u, 0xFFFFFFFFu}) {
    EXPECT_EQ(host.getSlot(bad), 0u) << bad;
    host.freeSlot(bad);
  }
  EXPECT_EQ(qt::val(tables.slots()->inUse), 1u);
}

TEST_F(LibraryTest, AFullSlotTableAnswersZeroAndChangesOnlyTheSearchStart) {
  for (uint32_t n = 1; n < 8; ++n) ASSERT_EQ(host.allocSlot(n * 10), n);
  EXPECT_EQ(host.allocSlot(5), 0u);
  EXPECT_EQ(qt::val(tables.slots()->inUse), 7u);
  EXPECT_EQ(qt::val(tables.slots()->searchStart), 8u);
}

TEST_F(LibraryTest, ZeroCannotBeKept) {
  // Zero marks a free slot: keeping it would count a slot that stays free.
  EXPECT_EQ(host.allocSlot(0), 0u);
  EXPECT_EQ(qt::val(tables.slots()->inUse), 0u);
  EXPECT_EQ(qt::val(tables.slots()->searchStart), 1u);
  EXPECT_EQ(host.allocSlot(9), 1u);
}

TEST_F(LibraryTest, SlotZeroIsNeverHandedOutEvenFromASearchStartOfZero) {
  tables.slots()->searchStart = 0;
  EXPECT_EQ(host.allocSlot(77), 1u);
  EXPECT_EQ(qt::val(tables.slots()->values[0]), 0u);
}

}  // namespace
