/*
 * Keeps tagged blocks in the host's table: a handle number is the index of its entry, and a zero
 * entry is free. Each block begins with its tag, which the pointers handed out skip. Allocation
 * searches upward from searchStart and freeing moves it back, so a freed number is soon given out
 * again.
 */
#include "host_link/handle_table.h"

#include <quorel/quorel.h>

#include <cstring>

#include "host_link/thread_context.h"
#include "platform/platform.h"

enum { kTagBytes = 2 };

static HandleTable* Table() {
  ThreadContext* context = ExistingContext();
  return context != nullptr ? context->handleTable : nullptr;
}

/* The block behind a live number, or 0. */
static uintptr_t Block(HandleTable* table, uint32_t number) {
  if (table == nullptr || number == 0 || number >= table->capacity) return 0;
  return table->blocks[number];
}

uint32_t AllocHandle(uint32_t size, uint16_t tag) {
  HandleTable* table = Table();
  // The tag must not wrap the 32-bit sum: 0xFFFFFFFE + 2 would ask for 0 bytes.
  if (table == nullptr || size > UINT32_MAX - kTagBytes) return 0;
  if (table->searchStart == 0) table->searchStart = 1;  // entry 0 is never handed out
  while (table->searchStart < table->capacity && table->blocks[table->searchStart] != 0) {
    table->searchStart = static_cast<uint16_t>(table->searchStart + 1);
  }
  if (table->searchStart >= table->capacity) return 0;
  // The entry is filled only once the tag is written, so a failure here leaves it free.
  uintptr_t block = plat_block_alloc(size + kTagBytes);
  if (block == 0) return 0;
  auto* bytes = static_cast<unsigned char*>(plat_block_lock(block));
  if (bytes == nullptr) {
    plat_block_free(block);
    return 0;
  }
  std::memcpy(bytes, &tag, kTagBytes);
  plat_block_unlock(block);
  table->blocks[table->searchStart] = block;
  return table->searchStart;
}

void FreeHandle(uint32_t number) {
  HandleTable* table = Table();
  uintptr_t block = Block(table, number);
  if (block == 0) return;
  plat_block_free(block);
  table->blocks[number] = 0;
  // With 1 to 5 taken and searchStart at 5, freeing 2 makes the next allocation answer 2, and the
  // one after steps past 5.
  if (number < table->searchStart) table->searchStart = static_cast<uint16_t>(number);
}

void* HandleToPointer(uint32_t number) {
  uintptr_t block = Block(Table(), number);
  if (block == 0) return nullptr;
  auto* bytes = static_cast<unsigned char*>(plat_block_lock(block));
  if (bytes == nullptr) return nullptr;
  plat_block_unlock(block);
  return bytes + kTagBytes;
}

const unsigned char* LockHandleData(uint32_t number, size_t size, uintptr_t* block) {
  *block = Block(Table(), number);
  if (*block == 0) return nullptr;
  auto* bytes = static_cast<unsigned char*>(plat_block_lock(*block));
  if (bytes == nullptr) return nullptr;
  // The tag counts too: 14 bytes of data need a block of 16.
  if (plat_block_size(*block) < kTagBytes + size) {
    plat_block_unlock(*block);
    return nullptr;
  }
  return bytes + kTagBytes;
}
