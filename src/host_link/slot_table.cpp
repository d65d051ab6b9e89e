/*
 * Stores values in the calling thread's table and answers their index as the slot number. A zero
 * entry means free: allocation scans from searchStart for one, and freeing writes the zero back
 * and may lower searchStart.
 */
#include "host_link/slot_table.h"

#include <quorel/quorel.h>

#include "host_link/thread_context.h"

static SlotTable* Table() {
  ThreadContext* context = ExistingContext();
  return context != nullptr ? context->slotTable : nullptr;
}

uint32_t AllocSlot(uint32_t value) {
  SlotTable* table = Table();
  // 0 marks a free slot, so it cannot be kept.
  if (table == nullptr || value == 0) return 0;
  if (table->searchStart == 0) table->searchStart = 1;  // slot 0 is never handed out
  while (table->searchStart < table->capacity && table->values[table->searchStart] != 0) {
    table->searchStart = static_cast<uint16_t>(table->searchStart + 1);
  }
  if (table->searchStart >= table->capacity) return 0;
  table->inUse = static_cast<uint16_t>(table->inUse + 1);
  table->values[table->searchStart] = value;
  return table->searchStart;
}

void FreeSlot(uint32_t number) {
  SlotTable* table = Table();
  // A second free of the same slot stops here, before inUse could drop twice for one value.
  if (table == nullptr || number == 0 || number >= table->capacity || table->values[number] == 0) return;
  table->inUse = static_cast<uint16_t>(table->inUse - 1);
  table->values[number] = 0;
  // With searchStart at 5, freeing 2 makes 2 the next slot handed out.
  if (number < table->searchStart) table->searchStart = static_cast<uint16_t>(number);
}

uint32_t GetSlot(uint32_t number) {
  SlotTable* table = Table();
  if (table == nullptr || number == 0 || number >= table->capacity) return 0;
  return table->values[number];
}
