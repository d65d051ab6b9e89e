// Every fallible platform call of every command is made to fail in turn: the
// answer is 0, the host's tables are as before and nothing leaks.
#include <thread>
#include <vector>

#include "support.h"

namespace {

class FailureSweep : public qt::LibraryTest {};

struct Case {
  const char* name;
  uint32_t command;
  uintptr_t value;
  bool freshThread;  // sent as the first request of a new thread
};

// The tables' bytes, but for the search starts: a failed allocation may
// still have moved its table's search start past occupied entries.
struct TablesState {
  std::vector<std::byte> bytes;
  uint16_t handleSearch, slotSearch;
};

TablesState Snapshot(quorel::Tables& tables) {
  TablesState state{{}, tables.handles()->searchStart, tables.slots()->searchStart};
  state.bytes.assign(tables.handleBytes().begin() + 2, tables.handleBytes().end());
  state.bytes.insert(state.bytes.end(), tables.slotBytes().begin() + 2, tables.slotBytes().end());
  return state;
}

void ExpectSameTables(quorel::Tables& tables, const TablesState& before) {
  TablesState after = Snapshot(tables);
  EXPECT_EQ(after.bytes, before.bytes);
  EXPECT_GE(after.handleSearch, before.handleSearch);
  for (uint16_t n = before.handleSearch; n < after.handleSearch; ++n) EXPECT_NE(qt::val(tables.handles()->blocks[n]), 0u);
  EXPECT_GE(after.slotSearch, before.slotSearch);
  for (uint16_t n = before.slotSearch; n < after.slotSearch; ++n) EXPECT_NE(qt::val(tables.slots()->values[n]), 0u);
}

TEST_F(FailureSweep, EachFailingPlatformCallAnswersZeroAndChangesNothing) {
  ASSERT_EQ(host.allocHandle(8), 1u);
  ASSERT_EQ(host.allocSlot(5), 1u);
  const Case cases[] = {
      {"InitThread", QUOREL_INIT_THREAD, 0, true},
      {"QueryLibrary", QUOREL_QUERY_LIBRARY, 0, true},
      {"AllocHandle", QUOREL_ALLOC_HANDLE, 16, false},
      {"HandleToPointer", QUOREL_HANDLE_TO_POINTER, 1, false},
      {"FreeHandle", QUOREL_FREE_HANDLE, 9, false},
      {"AllocSlot", QUOREL_ALLOC_SLOT, 6, false},
      {"GetSlot", QUOREL_GET_SLOT, 1, false},
  };
  int failuresSeen = 0;
  for (const Case& c : cases) {
    for (int service = 0; service < PLAT_SERVICE_COUNT; ++service) {
      for (int nth = 1;; ++nth) {
        SCOPED_TRACE(testing::Message() << c.name << " service " << service << " call " << nth);
        auto tablesBefore = Snapshot(tables);
        long contexts = hooks->live(PLAT_HEAP_ALLOC), blocks = hooks->live(PLAT_BLOCK_ALLOC);
        long failures = hooks->failures(service);

        ApiRequest request{};
        request.command = c.command;
        request.value = c.value;
        if (c.command == QUOREL_INIT_THREAD) {
          request.value = reinterpret_cast<uintptr_t>(tables.handles());
          request.extra = reinterpret_cast<uintptr_t>(tables.slots());
        }
        ApiRequest before = request;
        auto send = [&] {
          hooks->fail_at(service, nth);
          library().send(request);
          hooks->fail_at(service, 0);
        };
        if (c.freshThread) {
          std::thread(send).join();
        } else {
          send();
        }

        if (hooks->failures(service) == failures) {  // this many calls never happened
          if (c.command == QUOREL_ALLOC_HANDLE) host.freeHandle(static_cast<uint32_t>(request.value));
          if (c.command == QUOREL_ALLOC_SLOT) host.freeSlot(static_cast<uint32_t>(request.value));
          break;
        }
        ++failuresSeen;
        bool untouched = qt::sameBytes(request, before);
        EXPECT_TRUE(untouched || request.value == 0);
        ExpectSameTables(tables, tablesBefore);
        EXPECT_EQ(hooks->live(PLAT_HEAP_ALLOC), contexts);
        EXPECT_EQ(hooks->live(PLAT_BLOCK_ALLOC), blocks);
      }
    }
  }
  EXPECT_GE(failuresSeen, 6);  // contexts twice each for two commands, block alloc, two locks
}

}  // namespace
