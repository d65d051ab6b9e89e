// The handle table, driven through DispatchAPI on a host-owned table.
#include <thread>

#include "support.h"

namespace {

using qt::LibraryTest;

TEST_F(LibraryTest, AllocationAlwaysAnswersTheLowestFreeNumber) {
  HandleTable* table = tables.handles();
  EXPECT_EQ(host.allocHandle(4), 1u);
  EXPECT_EQ(host.allocHandle(4), 2u);
  EXPECT_EQ(host.allocHandle(4), 3u);
  EXPECT_EQ(qt::val(table->searchStart), 3u);

  host.freeHandle(2);
  EXPECT_EQ(qt::val(table->searchStart), 2u);
  EXPECT_EQ(qt::val(table->blocks[2]), 0u);
  EXPECT_EQ(host.allocHandle(4), 2u);

  host.freeHandle(3);
  EXPECT_EQ(qt::val(table->searchStart), 2u);
  EXPECT_EQ(host.allocHandle(4), 3u);
  EXPECT_EQ(host.allocHandle(4), 4u);
  EXPECT_EQ(hooks->live(PLAT_BLOCK_ALLOC), 4);
}

TEST_F(LibraryTest, AFullTableAnswersZeroAndLeavesTheSearchAtCapacity) {
  for (uint32_t n = 1; n < 8; ++n) ASSERT_EQ(host.allocHandle(1), n);
  EXPECT_EQ(host.allocHandle(1), 0u);
  EXPECT_EQ(qt::val(tables.handles()->searchStart), 8u);
  EXPECT_EQ(hooks->live(PLAT_BLOCK_ALLOC), 7);
}

TEST_F(LibraryTest, ABlockHoldsItsTagThenZeroedData) {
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

TEST_F(LibraryTest, InvalidOrFreeNumbersAreIgnored) {
  uint32_t number = host.allocHandle(8);
  for (uint32_t bad : {0u, 8u, 9u, 0xFFFFu, 0x10001u, 0xFFFFFFFFu, 5u}) {
    EXPECT_EQ(host.handleToPointer(bad), nullptr) << bad;
    host.freeHandle(bad);
  }
  host.freeHandle(number);
  host.freeHandle(number);  // twice: nothing more happens
  EXPECT_EQ(host.handleToPointer(number), nullptr);
  EXPECT_EQ(qt::val(tables.handles()->searchStart), 1u);
  EXPECT_EQ(hooks->live(PLAT_BLOCK_ALLOC), 0);
}

// The search runs up from searchStart and never back: a host that moves it
// sees exactly that, whatever lies below.
TEST_F(LibraryTest, TheSearchStartsWhereTheHostLeftSearchStart) {
  HandleTable* table = tables.handles();
  table->searchStart = 5;
  EXPECT_EQ(host.allocHandle(4), 5u);
  EXPECT_EQ(qt::val(table->searchStart), 5u);
  EXPECT_EQ(host.allocHandle(4), 6u);
  host.freeHandle(5);  // below the search: it comes back to 5
  EXPECT_EQ(qt::val(table->searchStart), 5u);

  table->searchStart = 50;  // past the capacity of 8: full, every entry below notwithstanding
  EXPECT_EQ(host.allocHandle(4), 0u);
  EXPECT_EQ(qt::val(table->searchStart), 50u);
  host.freeHandle(6);                  // moves the search back to 6 ...
  EXPECT_EQ(host.allocHandle(4), 6u);  // ... and 5, free below it, is not seen
  EXPECT_EQ(hooks->live(PLAT_BLOCK_ALLOC), 1);
}

TEST_F(LibraryTest, EntryZeroIsNeverHandedOutEvenFromASearchStartOfZero) {
  tables.handles()->searchStart = 0;
  EXPECT_EQ(host.allocHandle(4), 1u);
  EXPECT_EQ(qt::val(tables.handles()->blocks[0]), 0u);
}

TEST_F(LibraryTest, ASizeThatOverflowsWithItsTagIsRefused) {
  for (uint32_t size : {0xFFFFFFFFu, 0xFFFFFFFEu}) {
    EXPECT_EQ(host.allocHandle(size), 0u) << size;
  }
  EXPECT_EQ(qt::val(tables.handles()->blocks[1]), 0u);
  EXPECT_EQ(hooks->live(PLAT_BLOCK_ALLOC), 0);
}

TEST_F(LibraryTest, ASizeThatWrapsTheAddressSpaceWithTheBlocksBookkeepingIsRefused) {
  if (sizeof(void*) != 4) GTEST_SKIP() << "a 32-bit address space only";
  for (uint32_t size : {0xFFFFFFF0u, 0xFFFFFFEEu, 0xFFFFFFFDu}) EXPECT_EQ(host.allocHandle(size), 0u) << size;
  EXPECT_EQ(hooks->live(PLAT_BLOCK_ALLOC), 0);
}

TEST_F(LibraryTest, ValuesWiderThan32BitsAreRefusedNotCut) {
  if (sizeof(uintptr_t) != 8) GTEST_SKIP() << "fields are 32 bits wide here";
  const auto high = static_cast<uintptr_t>(uint64_t{1} << 32);
  ASSERT_EQ(host.allocHandle(8), 1u);
  ASSERT_EQ(host.allocSlot(5), 1u);
  EXPECT_EQ(qt::val(host.send(QUOREL_ALLOC_HANDLE, high + 16).value), 0u);
  EXPECT_EQ(qt::val(host.send(QUOREL_HANDLE_TO_POINTER, high + 1).value), 0u);
  EXPECT_EQ(qt::val(host.send(QUOREL_GET_SLOT, high + 1).value), 0u);
  EXPECT_EQ(qt::val(host.send(QUOREL_ALLOC_SLOT, high + 7).value), 0u);
  // The two commands without an answer leave value as the host wrote it.
  EXPECT_EQ(qt::val(host.send(QUOREL_FREE_HANDLE, high + 1).value), high + 1);
  EXPECT_EQ(qt::val(host.send(QUOREL_FREE_SLOT, high + 1).value), high + 1);
  EXPECT_NE(host.handleToPointer(1), nullptr);
  EXPECT_EQ(host.getSlot(1), 5u);
  EXPECT_EQ(qt::val(tables.slots()->inUse), 1u);
  EXPECT_EQ(hooks->live(PLAT_BLOCK_ALLOC), 1);
}

TEST_F(LibraryTest, ABlockThatCannotBeLockedIsFreedAndTheAllocationAnswersZero) {
  hooks->fail_at(PLAT_BLOCK_LOCK, 1);
  EXPECT_EQ(host.allocHandle(16), 0u);
  EXPECT_EQ(qt::val(tables.handles()->blocks[1]), 0u);
  EXPECT_EQ(hooks->live(PLAT_BLOCK_ALLOC), 0);
  EXPECT_EQ(host.allocHandle(16), 1u);
}

TEST(HandleTable, AThreadWithoutTablesIsAnsweredZeroAndNothingIsTouched) {
  qt::Loaded loaded = qt::Loaded::load();
  quorel::Host host(loaded.library);
  std::thread([&] {
    EXPECT_EQ(host.allocHandle(4), 0u);
    EXPECT_EQ(host.handleToPointer(1), nullptr);
    host.freeHandle(1);
    EXPECT_EQ(host.allocSlot(9), 0u);
    EXPECT_EQ(host.getSlot(1), 0u);
    host.freeSlot(1);
  }).join();
  EXPECT_EQ(loaded.hooks->live(PLAT_BLOCK_ALLOC), 0);
}

// InitThread may name one table and not the other (address 0): what needs
// the missing one answers 0, the rest works.
TEST(HandleTable, AThreadMayNameOnlyOneOfItsTables) {
  qt::Loaded loaded = qt::Loaded::load();
  quorel::Tables tables(4, 4);
  std::thread([&] {
    quorel::Host host(loaded.library);
    host.send(QUOREL_INIT_THREAD, 0, reinterpret_cast<uintptr_t>(tables.slots()));
    EXPECT_EQ(host.allocHandle(4), 0u);
    EXPECT_EQ(host.handleToPointer(1), nullptr);
    EXPECT_EQ(host.allocSlot(9), 1u);
    EXPECT_EQ(host.getSlot(1), 9u);

    host.send(QUOREL_INIT_THREAD, reinterpret_cast<uintptr_t>(tables.handles()), 0);
    EXPECT_EQ(host.allocHandle(4), 1u);
    EXPECT_EQ(host.allocSlot(9), 0u);
    EXPECT_EQ(host.getSlot(1), 0u);
    host.freeHandle(1);
  }).join();
  EXPECT_EQ(qt::val(tables.slots()->inUse), 1u);
  EXPECT_EQ(loaded.hooks->live(PLAT_BLOCK_ALLOC), 0);
}

TEST_F(LibraryTest, EachThreadWorksOnTheTablesItNamed) {
  quorel::Tables mine(4, 4);
  std::thread([&] {
    quorel::Host other(library());
    other.initThread(mine);
    EXPECT_EQ(other.allocHandle(1), 1u);
    EXPECT_EQ(other.allocSlot(5), 1u);
    EXPECT_NE(qt::val(mine.handles()->blocks[1]), 0u);
    other.freeHandle(1);
  }).join();
  EXPECT_EQ(qt::val(tables.handles()->blocks[1]), 0u);
  EXPECT_EQ(qt::val(tables.slots()->inUse), 0u);
  EXPECT_EQ(host.allocHandle(1), 1u);  // this thread's own table is still fresh
}

}  // namespace
