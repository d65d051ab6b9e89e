/* handle_table.h: memory blocks in the calling thread's host-owned
   HandleTable, named by handle numbers. Number 0 names none. Every operation
   on a thread without a table answers 0 / null and touches nothing. */
#ifndef QUOREL_HANDLE_TABLE_H
#define QUOREL_HANDLE_TABLE_H

#include <cstddef>
#include <cstdint>

uint32_t AllocHandle(uint32_t size, uint16_t tag);
void FreeHandle(uint32_t number);
void* HandleToPointer(uint32_t number);

/* Copies the first `size` data bytes of a live handle to `out` while its
   block is locked, in one lookup of the number. False, with nothing copied,
   when the number names no block, the block cannot be locked or its data are
   shorter. */
bool ReadHandleData(uint32_t number, void* out, size_t size);

#endif
