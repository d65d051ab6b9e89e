/* handle_table.h: memory blocks in the calling thread's host-owned
   HandleTable, named by handle numbers. Number 0 names none. Every operation
   on a thread without a table answers 0 / null and touches nothing. */
#ifndef QUOREL_HANDLE_TABLE_H
#define QUOREL_HANDLE_TABLE_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/platform.h"

uint32_t AllocHandle(uint32_t size, uint16_t tag);
void FreeHandle(uint32_t number);
void* HandleToPointer(uint32_t number);

/* The data of a live handle, its block locked, where they hold at least
   `size` bytes, in one lookup of the number; the block goes to `block`, for
   plat_block_unlock. Null, with nothing locked, when the number names no
   block, the block cannot be locked or its data are shorter. */
const unsigned char* LockHandleData(uint32_t number, size_t size, uintptr_t* block);

/* Copies a record from the start of a live handle's data while its block is
   locked; false, with nothing copied, where LockHandleData gives none. The
   copy is inline, of a size known here: a call of memcpy costs as much as
   the rest of a small request's reading. */
template <class Record>
bool ReadHandleData(uint32_t number, Record* out) {
  uintptr_t block;
  const unsigned char* data = LockHandleData(number, sizeof *out, &block);
  if (data == nullptr) return false;
  std::memcpy(out, data, sizeof *out);
  plat_block_unlock(block);
  return true;
}

#endif
