// The handle table's blocks, driven through DispatchAPI on a host-owned
// table: a block's tag and data, the sizes it can have, a block that cannot
// be locked. Its search rules are in tables_test.cpp.
#include "support.h"

namespace {

class HandleBlocks : public qt::LibraryTest {};

TEST_F(HandleBlocks, ABlockHoldsItsTagThenZeroedData) {
  uint32_t number = host.allocHandle(100, 0xBEEF);
  auto* data = static_cast<unsigned char*>(host.handleToPointer(number));
  ASSERT_NE(data, nullptr);
  uint16_t tag;
  std::memcpy(&tag, data - 2, 2);
  EXPECT_EQ(tag, 0xBEEF);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(data[i], 0) << i;
  EXPECT_EQ(hooks->block_lock_count(tables.handles()->blocks[number]), 0u);

  uint32_t empty = host.allocHandle(0, 7);  // a tag and no data
  auto* tagOnly = static_cast<unsigned char*>(host.handleToPointer(empty));
  ASSERT_NE(tagOnly, nullptr);
  EXPECT_EQ(tagOnly[-2], 7);
  EXPECT_EQ(host.handleToPointer(number), data);  // one address for the block's life
}

TEST_F(HandleBlocks, ASizeThatOverflowsWithItsTagIsRefused) {
  for (uint32_t size : {0xFFFFFFFFu, 0xFFFFFFFEu}) {
    EXPECT_EQ(host.allocHandle(size), 0u) << size;
  }
  EXPECT_EQ(qt::val(tables.handles()->blocks[1]), 0u);
  EXPECT_EQ(hooks->live(PLAT_BLOCK_ALLOC), 0);
}

TEST_F(HandleBlocks, ASizeThatWrapsTheAddressSpaceWithTheBlocksBookkeepingIsRefused) {
  if (sizeof(void*) != 4) GTEST_SKIP() << "a 32-bit address space only";
  for (uint32_t size : {0xFFFFFFF0u, 0xFFFFFFEEu, 0xFFFFFFFDu}) EXPECT_EQ(host.allocHandle(size), 0u) << size;
  EXPECT_EQ(hooks->live(PLAT_BLOCK_ALLOC), 0);
}

TEST_F(HandleBlocks, ABlockThatCannotBeLockedIsFreedAndTheAllocationAnswersZero) {
  hooks->fail_at(PLAT_BLOCK_LOCK, 1);
  EXPECT_EQ(host.allocHandle(16), 0u);
  EXPECT_EQ(qt::val(tables.handles()->blocks[1]), 0u);
  EXPECT_EQ(hooks->live(PLAT_BLOCK_ALLOC), 0);
  EXPECT_EQ(host.allocHandle(16), 1u);
}

}  // namespace
