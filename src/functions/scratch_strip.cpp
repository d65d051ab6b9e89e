#include "functions/fill_memory.h"

#include <cstdint>

#include "platform/platform.h"

namespace {

/* The strip's distance past the rows, modulo kPage. A band's loads move on
   by at most 256 bytes over a band: far from either end. */
constexpr size_t kPage = 4096, kStripOffset = 1024;

}  // namespace

unsigned char* HeapStrip(size_t bytes, const unsigned char* row, void** memory) {
  *memory = plat_scratch_alloc(bytes + kPage);
  if (*memory == nullptr) return nullptr;
  const uintptr_t at = reinterpret_cast<uintptr_t>(*memory);
  const uintptr_t want = reinterpret_cast<uintptr_t>(row) + kStripOffset;
  return static_cast<unsigned char*>(*memory) + ((want - at) & (kPage - 1));
}
