/* slot_table.h: non-zero 32-bit values kept in the calling thread's
   host-owned SlotTable under slot numbers. Number 0 names none. Every
   operation on a thread without a table answers 0 and touches nothing. */
#ifndef QUOREL_SLOT_TABLE_H
#define QUOREL_SLOT_TABLE_H

#include <cstdint>

uint32_t AllocSlot(uint32_t value);
void FreeSlot(uint32_t number);
uint32_t GetSlot(uint32_t number);

#endif
