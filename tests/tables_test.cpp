// The host's two tables, driven through DispatchAPI. Handles and slots are
// searched by the same rules: the lowest free number first, the search
// running up from the host's searchStart and never back, entry 0 never
// handed out, a full table answering 0. One table of cases runs on each.
// Then which thread works on which tables.
#include <thread>
#include <tuple>
#include <vector>

#include "support.h"

namespace {

// A table as its search rules see it.
struct TableKind {
  const char* name;
  uint32_t (*alloc)(quorel::Host&);
  void (*free)(quorel::Host&, uint32_t number);
  uintptr_t (*lookup)(quorel::Host&, uint32_t number);  // HandleToPointer or GetSlot
  uintptr_t (*entry)(quorel::Tables&, uint32_t number);  // as the table holds it, 0 when free
  uint16_t (*searchStart)(quorel::Tables&);
  void (*setSearchStart)(quorel::Tables&, uint16_t start);
  long (*inUse)(const QuorelTestHooks*, quorel::Tables&);  // live blocks; the slot table's own count
};

const TableKind kHandleTable{
    "HandleTable",
    [](quorel::Host& host) { return host.allocHandle(4); },
    [](quorel::Host& host, uint32_t number) { host.freeHandle(number); },
    [](quorel::Host& host, uint32_t number) { return reinterpret_cast<uintptr_t>(host.handleToPointer(number)); },
    [](quorel::Tables& tables, uint32_t number) { return qt::val(tables.handles()->blocks[number]); },
    [](quorel::Tables& tables) { return qt::val(tables.handles()->searchStart); },
    [](quorel::Tables& tables, uint16_t start) { tables.handles()->searchStart = start; },
    [](const QuorelTestHooks* hooks, quorel::Tables&) { return hooks->live(PLAT_BLOCK_ALLOC); },
};

const TableKind kSlotTable{
    "SlotTable",
    [](quorel::Host& host) { return host.allocSlot(0x5107); },
    [](quorel::Host& host, uint32_t number) { host.freeSlot(number); },
    [](quorel::Host& host, uint32_t number) { return uintptr_t{host.getSlot(number)}; },
    [](quorel::Tables& tables, uint32_t number) { return uintptr_t{qt::val(tables.slots()->values[number])}; },
    [](quorel::Tables& tables) { return qt::val(tables.slots()->searchStart); },
    [](quorel::Tables& tables, uint16_t start) { tables.slots()->searchStart = start; },
    [](const QuorelTestHooks*, quorel::Tables& tables) { return long{qt::val(tables.slots()->inUse)}; },
};

enum Op {
  kAlloc,      // an allocation answers `number` (0: refused)
  kFree,       // frees the live entry `number`
  kStray,      // `number` names no live entry: looking it up answers 0, freeing it changes no count
  kMoveStart,  // the host sets searchStart to `number`
  kStart,      // searchStart is `number`
  kInUse,      // `number` entries are in use
  kEmpty,      // entry `number` holds 0
};

struct Step {
  Op op;
  uint32_t number;
};

struct SearchCase {
  const char* name;
  std::vector<Step> steps;
};

// Each runs on a fresh table of capacity 8 whose search starts at 1.
const SearchCase kCases[] = {
    {"LowestFreeNumberFirst",
     {{kAlloc, 1}, {kAlloc, 2}, {kAlloc, 3}, {kInUse, 3}, {kStart, 3},
      {kFree, 2}, {kStart, 2}, {kEmpty, 2}, {kInUse, 2},
      {kStray, 2}, {kInUse, 2},  // freed twice: counted once
      {kAlloc, 2},
      {kFree, 3}, {kStart, 2}, {kAlloc, 3}, {kAlloc, 4}, {kInUse, 4}}},
    {"AFullTableAnswersZeroAndLeavesTheSearchAtCapacity",
     {{kAlloc, 1}, {kAlloc, 2}, {kAlloc, 3}, {kAlloc, 4}, {kAlloc, 5}, {kAlloc, 6}, {kAlloc, 7},
      {kAlloc, 0}, {kStart, 8}, {kInUse, 7}}},
    // A host that moves the search start sees exactly that, whatever lies below.
    {"TheSearchStartsWhereTheHostLeftIt",
     {{kMoveStart, 5}, {kAlloc, 5}, {kStart, 5}, {kAlloc, 6},
      {kFree, 5}, {kStart, 5},  // below the search: it comes back to 5
      {kMoveStart, 50}, {kAlloc, 0}, {kStart, 50},  // past the capacity: full, every entry below notwithstanding
      {kFree, 6}, {kAlloc, 6},  // the search moved back to 6, and 5, free below it, is not seen
      {kInUse, 1}}},
    {"EntryZeroIsNeverHandedOutEvenFromASearchStartOfZero", {{kMoveStart, 0}, {kAlloc, 1}, {kEmpty, 0}}},
    {"NumbersOutsideTheTableOrFreeNameNothing",
     {{kAlloc, 1},
      {kStray, 0}, {kStray, 8}, {kStray, 9}, {kStray, 0xFFFF}, {kStray, 0x10001}, {kStray, 0xFFFFFFFF}, {kStray, 5},
      {kInUse, 1},
      {kFree, 1}, {kStray, 1}, {kStart, 1}, {kInUse, 0}}},
};

void PrintTo(const TableKind& table, std::ostream* out) { *out << table.name; }
void PrintTo(const SearchCase& c, std::ostream* out) { *out << c.name; }

class TableSearch : public qt::LibraryTest,
                    public testing::WithParamInterface<std::tuple<TableKind, SearchCase>> {};

TEST_P(TableSearch, Case) {
  const auto& [table, c] = GetParam();
  for (size_t i = 0; i < c.steps.size(); ++i) {
    const auto [op, number] = c.steps[i];
    SCOPED_TRACE(testing::Message() << "step " << i + 1 << ", number " << number);
    switch (op) {
      case kAlloc: EXPECT_EQ(table.alloc(host), number); break;
      case kFree: table.free(host, number); break;
      case kStray: {
        const long inUse = table.inUse(hooks, tables);
        EXPECT_EQ(table.lookup(host, number), 0u);
        table.free(host, number);
        EXPECT_EQ(table.lookup(host, number), 0u);
        EXPECT_EQ(table.inUse(hooks, tables), inUse);
        break;
      }
      case kMoveStart: table.setSearchStart(tables, static_cast<uint16_t>(number)); break;
      case kStart: EXPECT_EQ(table.searchStart(tables), number); break;
      case kInUse: EXPECT_EQ(table.inUse(hooks, tables), static_cast<long>(number)); break;
      case kEmpty: EXPECT_EQ(table.entry(tables, number), 0u); break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(BothTables, TableSearch,
                         testing::Combine(testing::Values(kHandleTable, kSlotTable), testing::ValuesIn(kCases)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

// Each thread names its own tables with InitThread.
class ThreadTables : public qt::LibraryTest {};

TEST_F(ThreadTables, AThreadWithoutTablesIsAnsweredZeroAndNothingIsTouched) {
  std::thread([&] {
    EXPECT_EQ(host.allocHandle(4), 0u);
    EXPECT_EQ(host.handleToPointer(1), nullptr);
    host.freeHandle(1);
    EXPECT_EQ(host.allocSlot(9), 0u);
    EXPECT_EQ(host.getSlot(1), 0u);
    host.freeSlot(1);
  }).join();
  EXPECT_EQ(hooks->live(PLAT_BLOCK_ALLOC), 0);
}

// InitThread may name one table and not the other (address 0): what needs
// the missing one answers 0, the rest works.
TEST_F(ThreadTables, AThreadMayNameOnlyOneOfItsTables) {
  quorel::Tables mine(4, 4);
  std::thread([&] {
    quorel::Host other(library());
    other.send(QUOREL_INIT_THREAD, 0, reinterpret_cast<uintptr_t>(mine.slots()));
    EXPECT_EQ(other.allocHandle(4), 0u);
    EXPECT_EQ(other.handleToPointer(1), nullptr);
    EXPECT_EQ(other.allocSlot(9), 1u);
    EXPECT_EQ(other.getSlot(1), 9u);

    other.send(QUOREL_INIT_THREAD, reinterpret_cast<uintptr_t>(mine.handles()), 0);
    EXPECT_EQ(other.allocHandle(4), 1u);
    EXPECT_EQ(other.allocSlot(9), 0u);
    EXPECT_EQ(other.getSlot(1), 0u);
    other.freeHandle(1);
  }).join();
  EXPECT_EQ(qt::val(mine.slots()->inUse), 1u);
  EXPECT_EQ(hooks->live(PLAT_BLOCK_ALLOC), 0);
}

TEST_F(ThreadTables, EachThreadWorksOnTheTablesItNamed) {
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
