// tables_fuzz.cpp: a host's table commands, made of fuzz bytes, sent through
// DispatchAPI and checked against a small model of the handle and slot
// tables written from their rules. The tables lie flush against a guard
// page and may start corrupt (any capacity, search start and slot values);
// the host may rewrite a search start or the slot count between commands,
// name no tables, or make the next block allocation or lock fail. After
// every command the answer, the table bytes it may touch, the request's
// untouched fields and the count of live blocks must be what the model
// says; at the end of the input, every byte of both tables.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "fuzz_host.h"
#include "guarded_memory.h"

namespace {

using fz::Check;

constexpr size_t kMaxHandleBytes = offsetof(HandleTable, blocks) + sizeof(uintptr_t) * 65535;
constexpr size_t kMaxSlotBytes = offsetof(SlotTable, values) + sizeof(uint32_t) * 65535;
constexpr uint32_t kMaxDataBytes = 1024;

// The model: what every table byte must hold.
struct HandleModel {
  uint16_t searchStart, capacity;
  std::vector<uintptr_t> blocks;    // as the library stored them; 0 = free
  std::unordered_set<uintptr_t> stored;  // the blocks in `blocks`, to find one at once
  // Of each live block, set when it is stored (room for every entry that a
  // table can have, made once: clearing them for each input cost more than
  // most inputs' commands):
  std::vector<uint32_t> sizes = std::vector<uint32_t>(65535);         // data bytes
  std::vector<uint16_t> tags = std::vector<uint16_t>(65535);
  std::vector<unsigned char> fill = std::vector<unsigned char>(65535);  // every data byte holds this
  std::vector<uintptr_t> address = std::vector<uintptr_t>(65535);      // data address first answered, 0 before
};

struct SlotModel {
  uint16_t searchStart, inUse, capacity;
  std::vector<uint32_t> values;
};

struct Scene {
  fz::GuardedRegion handleRegion = fz::MapGuarded(kMaxHandleBytes);
  fz::GuardedRegion slotRegion = fz::MapGuarded(kMaxSlotBytes);
  HandleTable* handles = nullptr;
  SlotTable* slots = nullptr;
  bool namesHandles = false, namesSlots = false;
  HandleModel hm;
  SlotModel sm;
  long liveBlocks = 0;
  uint32_t touched = 0;  // the entry the current command names
};

Scene& TheScene() {
  static Scene* scene = new Scene;
  return *scene;
}

// A table's capacity: small, or any 16-bit value.
uint16_t Capacity(fz::Reader& in) {
  uint8_t b = in.byte();
  return (b & 128) ? in.u16() : static_cast<uint16_t>(b & 31);
}

// A handle or slot number: mostly near the table's range (0, valid ones,
// capacity and just above), else any 32 bits, or wider than 32 bits.
uintptr_t Number(Scene& s, fz::Reader& in, uint16_t capacity) {
  uint8_t b = in.byte();
  uintptr_t n = b < 0xF0 ? b % (uint32_t(capacity) + 3)
                : b < 0xF8 ? in.u32()
                           : static_cast<uintptr_t>(uint64_t{1} << 32 | (b & 7));
  s.touched = static_cast<uint32_t>(std::min<uint64_t>(n, 65536));
  return n;
}

bool Fits32(uintptr_t v) { return uint64_t(v) >> 32 == 0; }

void Setup(Scene& s, fz::Reader& in) {
  HandleModel& hm = s.hm;
  hm.capacity = Capacity(in);
  hm.searchStart = in.u16();
  hm.blocks.assign(hm.capacity, 0);
  hm.stored.clear();
  size_t handleBytes = offsetof(HandleTable, blocks) + sizeof(uintptr_t) * hm.capacity;
  s.handles = reinterpret_cast<HandleTable*>(s.handleRegion.end - handleBytes);
  std::memset(s.handles, 0, handleBytes);
  s.handles->searchStart = hm.searchStart;
  s.handles->capacity = hm.capacity;

  SlotModel& sm = s.sm;
  sm.capacity = Capacity(in);
  sm.searchStart = in.u16();
  sm.inUse = in.u16();
  // Slots may start occupied by values the host left, one in `density` of 256.
  uint8_t density = in.byte();
  uint32_t seed = in.u32() | 1;
  sm.values.assign(sm.capacity, 0);
  for (auto& v : sm.values) {
    seed ^= seed << 13, seed ^= seed >> 17, seed ^= seed << 5;
    if ((seed & 255) < density) v = seed;
  }
  size_t slotBytes = offsetof(SlotTable, values) + sizeof(uint32_t) * sm.capacity;
  s.slots = reinterpret_cast<SlotTable*>(s.slotRegion.end - slotBytes);
  s.slots->searchStart = sm.searchStart;
  s.slots->inUse = sm.inUse;
  s.slots->capacity = sm.capacity;
  if (sm.capacity > 0) std::memcpy(s.slots->values, sm.values.data(), sizeof(uint32_t) * sm.capacity);
}

// Compares entries [first, last) of a table's `count` entries, of `size`
// bytes each, with the model's.
void CheckEntries(const void* table, const void* model, size_t size, uint32_t count, uint32_t first, uint32_t last,
                  const char* what) {
  last = std::min(last, count);
  if (first >= last) return;
  fz::CheckSame(static_cast<const unsigned char*>(table) + size * first,
                static_cast<const unsigned char*>(model) + size * first, size * (last - first), what);
}

// Compares both table headers, and entries [first, last) of the handle
// table and [slotFirst, slotLast) of the slot table, with the model.
void CheckTables(Scene& s, uint32_t first, uint32_t last, uint32_t slotFirst, uint32_t slotLast) {
  const HandleModel& hm = s.hm;
  const uint16_t handleHeader[2] = {hm.searchStart, hm.capacity};
  CheckEntries(s.handles, handleHeader, sizeof handleHeader, 1, 0, 1, "handle table");
  CheckEntries(s.handles->blocks, hm.blocks.data(), sizeof(uintptr_t), hm.capacity, first, last, "handle table");
  const SlotModel& sm = s.sm;
  const uint16_t slotHeader[3] = {sm.searchStart, sm.inUse, sm.capacity};
  CheckEntries(s.slots, slotHeader, sizeof slotHeader, 1, 0, 1, "slot table");
  CheckEntries(s.slots->values, sm.values.data(), sizeof(uint32_t), sm.capacity, slotFirst, slotLast, "slot table");
}

void CheckWholeTables(Scene& s) { CheckTables(s, 0, UINT32_MAX, 0, UINT32_MAX); }

// After a command: the entries it may touch, each with a neighbour on either
// side so that a write one entry off shows at once: those its search walks
// (from the search start before it to the one after, either way), the one
// it names, and the first two. A stray write further off shows when the
// whole tables are compared at the end of the input.
void CheckAfterCommand(Scene& s, uint16_t handleStart, uint16_t slotStart) {
  auto low = [](uint32_t a, uint32_t b) { return std::min(a, b) == 0 ? 0 : std::min(a, b) - 1; };
  auto high = [](uint32_t a, uint32_t b) { return std::max(a, b) + 2; };
  CheckTables(s, 0, 2, 0, 2);
  CheckTables(s, low(handleStart, s.hm.searchStart), high(handleStart, s.hm.searchStart), low(slotStart, s.sm.searchStart),
              high(slotStart, s.sm.searchStart));
  CheckTables(s, low(s.touched, s.touched), high(s.touched, s.touched), low(s.touched, s.touched),
              high(s.touched, s.touched));
}

// Sends one request whose reserved bytes and arguments hold a pattern, and
// checks that the library left them alone.
ApiRequest Send(uint32_t command, uintptr_t value, uintptr_t extra = 0, uintptr_t routine = 0) {
  static const ApiRequest pattern = [] {
    ApiRequest r;
    fz::FillPattern(reinterpret_cast<unsigned char*>(&r), sizeof r, 7);
    return r;
  }();
  ApiRequest request = pattern;
  request.command = command;
  request.value = value;
  request.extra = extra;
  request.routine = routine;
  fz::TheHost().dispatch(&request);
  Check(std::memcmp(request.reserved1, pattern.reserved1, sizeof request.reserved1) == 0 &&
            std::memcmp(request.reserved2, pattern.reserved2, sizeof request.reserved2) == 0 &&
            std::memcmp(&request.arguments, &pattern.arguments, sizeof request.arguments) == 0,
        "the library wrote a field it never writes");
  Check(request.command == command && request.routine == routine, "the library rewrote the command");
  return request;
}

// The blocks' searches, as the rules give them: 0 counts as 1, then up to
// the first free entry.
template <class Occupied>
uint16_t Search(uint16_t start, uint16_t capacity, Occupied occupied) {
  if (start == 0) start = 1;
  while (start < capacity && occupied(start)) ++start;
  return start;
}

// Which platform service, if any, the next AllocHandle is made to fail.
enum Failure { kNone, kBlockAlloc, kBlockLock };

void AllocHandle(Scene& s, fz::Reader& in, Failure failure) {
  fz::FuzzHost& host = fz::TheHost();
  HandleModel& hm = s.hm;
  uint8_t kind = in.byte();
  uintptr_t size = kind < 0xF0  ? in.u16() % kMaxDataBytes
                   : kind < 0xF8 ? uintptr_t{0xFFFFFFFF} - (kind & 1)  // size + 2 wraps 32 bits
                                 : static_cast<uintptr_t>(uint64_t{1} << 32 | kind);
  uintptr_t extra = kind & 1 ? in.u32() : in.u16();  // the tag is its low 16 bits
  int service = failure == kBlockAlloc ? PLAT_BLOCK_ALLOC : PLAT_BLOCK_LOCK;
  long failuresBefore = host.hooks->failures(service);
  if (failure != kNone) host.hooks->fail_at(service, 1);
  ApiRequest answer = Send(QUOREL_ALLOC_HANDLE, size, extra);
  host.hooks->fail_at(service, 0);

  uint32_t expected = 0;
  bool reachesSystem = false;
  if (s.namesHandles && Fits32(size) && size <= 0xFFFFFFFD) {
    hm.searchStart = Search(hm.searchStart, hm.capacity, [&](uint16_t n) { return hm.blocks[n] != 0; });
    if (hm.searchStart < hm.capacity) {
      reachesSystem = true;
      if (failure == kNone) expected = hm.searchStart;
    }
  }
  Check(answer.value == expected, "AllocHandle answered another number");
  Check(host.hooks->failures(service) - failuresBefore == (failure != kNone && reachesSystem ? 1 : 0),
        "AllocHandle reached the system other than the rules say");
  if (expected != 0) {
    uintptr_t block = s.handles->blocks[expected];
    Check(block != 0 && !hm.stored.contains(block), "AllocHandle stored no new block");
    hm.blocks[expected] = block;
    hm.stored.insert(block);
    hm.sizes[expected] = static_cast<uint32_t>(size);
    hm.tags[expected] = static_cast<uint16_t>(extra);
    hm.fill[expected] = 0;  // zero-filled
    hm.address[expected] = 0;
    s.liveBlocks++;
  }
}

void FreeHandle(Scene& s, fz::Reader& in) {
  HandleModel& hm = s.hm;
  uintptr_t number = Number(s, in, hm.capacity);
  Send(QUOREL_FREE_HANDLE, number, in.u32());
  if (!s.namesHandles || !Fits32(number) || number == 0 || number >= hm.capacity || hm.blocks[number] == 0) return;
  hm.stored.erase(hm.blocks[number]);
  hm.blocks[number] = 0;
  s.liveBlocks--;
  if (number < hm.searchStart) hm.searchStart = static_cast<uint16_t>(number);
}

void HandleToPointer(Scene& s, fz::Reader& in, bool failLock) {
  fz::FuzzHost& host = fz::TheHost();
  HandleModel& hm = s.hm;
  uintptr_t number = Number(s, in, hm.capacity);
  if (failLock) host.hooks->fail_at(PLAT_BLOCK_LOCK, 1);
  ApiRequest answer = Send(QUOREL_HANDLE_TO_POINTER, number);
  host.hooks->fail_at(PLAT_BLOCK_LOCK, 0);
  bool live = s.namesHandles && Fits32(number) && number != 0 && number < hm.capacity && hm.blocks[number] != 0;
  if (!live || failLock) {
    Check(answer.value == 0, "HandleToPointer answered an address for no block");
    return;
  }
  auto* data = reinterpret_cast<unsigned char*>(answer.value);
  Check(data != nullptr, "HandleToPointer answered null for a live block");
  Check(hm.address[number] == 0 || hm.address[number] == answer.value, "a block moved");
  hm.address[number] = answer.value;
  Check(host.hooks->block_lock_count(hm.blocks[number]) == 0, "HandleToPointer left its block locked");
  uint16_t tag;
  std::memcpy(&tag, data - 2, 2);
  Check(tag == hm.tags[number], "the block's tag");
  uint32_t size = hm.sizes[number];
  uint32_t same = 0;
  while (same < size && data[same] == hm.fill[number]) ++same;
  Check(same == size, "the block's data changed");
  // Write the whole block, so that blocks that overlap or are short show.
  hm.fill[number] = static_cast<unsigned char>(number * 7 + size + 1);
  std::memset(data, hm.fill[number], size);
}

void AllocSlot(Scene& s, fz::Reader& in) {
  SlotModel& sm = s.sm;
  uint8_t kind = in.byte();
  uintptr_t value = kind < 0xF0   ? in.u32()
                    : kind < 0xF8 ? 0
                                  : static_cast<uintptr_t>(uint64_t{1} << 32 | in.u32());
  ApiRequest answer = Send(QUOREL_ALLOC_SLOT, value, in.u32());
  uint32_t expected = 0;
  // 0 marks a free slot: it cannot be kept, and asking changes nothing.
  if (s.namesSlots && Fits32(value) && value != 0) {
    sm.searchStart = Search(sm.searchStart, sm.capacity, [&](uint16_t n) { return sm.values[n] != 0; });
    if (sm.searchStart < sm.capacity) {
      expected = sm.searchStart;
      sm.inUse = static_cast<uint16_t>(sm.inUse + 1);
      sm.values[expected] = static_cast<uint32_t>(value);
    }
  }
  Check(answer.value == expected, "AllocSlot answered another number");
}

void FreeSlot(Scene& s, fz::Reader& in) {
  SlotModel& sm = s.sm;
  uintptr_t number = Number(s, in, sm.capacity);
  Send(QUOREL_FREE_SLOT, number, in.u32());
  if (!s.namesSlots || !Fits32(number) || number == 0 || number >= sm.capacity || sm.values[number] == 0) return;
  sm.inUse = static_cast<uint16_t>(sm.inUse - 1);
  sm.values[number] = 0;
  if (number < sm.searchStart) sm.searchStart = static_cast<uint16_t>(number);
}

void GetSlot(Scene& s, fz::Reader& in) {
  SlotModel& sm = s.sm;
  uintptr_t number = Number(s, in, sm.capacity);
  ApiRequest answer = Send(QUOREL_GET_SLOT, number, in.u32());
  bool valid = s.namesSlots && Fits32(number) && number != 0 && number < sm.capacity;
  Check(answer.value == (valid ? sm.values[number] : 0), "GetSlot answered another value");
}

void CheckInterface(const ApiRequest& answer) {
  Check(answer.extra == QUOREL_INTERFACE_VERSION, "the interface version");
  auto* table = reinterpret_cast<const LibraryTable*>(answer.value);
  Check(table != nullptr && table->link == 0 && table->count == 2, "the library table");
}

void InitThread(Scene& s, fz::Reader& in) {
  uint8_t which = in.byte();
  s.namesHandles = which & 1;
  s.namesSlots = which & 2;
  uintptr_t routine = in.u32();
  CheckInterface(Send(QUOREL_INIT_THREAD, s.namesHandles ? reinterpret_cast<uintptr_t>(s.handles) : 0,
                      s.namesSlots ? reinterpret_cast<uintptr_t>(s.slots) : 0, routine));
}

// Codes outside the command table change nothing, not even value and extra.
void UnknownCommand(fz::Reader& in) {
  static const uint32_t kKnown[] = {0, 1, 2, 4, 6, 10, 11, 14, 16, 17, 18};
  uint32_t command = in.u32();
  if (std::find(std::begin(kKnown), std::end(kKnown), command) != std::end(kKnown)) command = 19;
  uintptr_t value = in.u32(), extra = in.u32();
  ApiRequest answer = Send(command, value, extra);
  Check(answer.value == value && answer.extra == extra, "an unknown command answered");
}

void Step(Scene& s, fz::Reader& in) {
  const uint16_t handleStart = s.hm.searchStart, slotStart = s.sm.searchStart;
  s.touched = 0;
  switch (in.byte() % 14) {
    case 0: AllocHandle(s, in, kNone); break;
    case 1: FreeHandle(s, in); break;
    case 2: HandleToPointer(s, in, false); break;
    case 3: AllocSlot(s, in); break;
    case 4: FreeSlot(s, in); break;
    case 5: GetSlot(s, in); break;
    case 6: s.handles->searchStart = s.hm.searchStart = in.u16(); break;  // the host rewrites it
    case 7:
      s.slots->searchStart = s.sm.searchStart = in.u16();
      s.slots->inUse = s.sm.inUse = in.u16();
      break;
    case 8: InitThread(s, in); break;
    case 9: AllocHandle(s, in, kBlockAlloc); break;
    case 10: AllocHandle(s, in, kBlockLock); break;
    case 11: HandleToPointer(s, in, true); break;
    case 12: UnknownCommand(in); break;
    default: CheckInterface(Send(QUOREL_QUERY_LIBRARY, in.u32(), in.u32())); break;
  }
  CheckAfterCommand(s, handleStart, slotStart);
  Check(fz::TheHost().hooks->live(PLAT_BLOCK_ALLOC) == s.liveBlocks, "live blocks differ from the table");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Scene& s = TheScene();
  fz::Reader in(data, size);
  Setup(s, in);
  s.liveBlocks = 0;
  s.namesHandles = s.namesSlots = true;
  CheckInterface(Send(QUOREL_INIT_THREAD, reinterpret_cast<uintptr_t>(s.handles), reinterpret_cast<uintptr_t>(s.slots)));
  for (int steps = 0; !in.done() && steps < 256; ++steps) Step(s, in);
  CheckWholeTables(s);
  // Hand every block back, as a host must.
  s.namesHandles = true;
  Send(QUOREL_INIT_THREAD, reinterpret_cast<uintptr_t>(s.handles), 0);
  for (uint32_t n = 1; n < s.hm.capacity; ++n)
    if (s.hm.blocks[n] != 0) Send(QUOREL_FREE_HANDLE, n);
  Check(fz::TheHost().hooks->live(PLAT_BLOCK_ALLOC) == 0, "blocks left after every handle was freed");
  return 0;
}
