#include "functions/scratch_strip.h"

#include <cstdint>

#include "platform/platform.h"

namespace {

/* A heap strip's distance past the rows, modulo kPage: a multiple of the
   cache line, far from either end of the page, as a band's loads move on
   by at most 256 bytes. */
constexpr size_t kPage = 4096, kLine = 64, kHeapOffset = 1024;

/* From `at`, the first byte whose distance past `row` is `offset` modulo
   `period`. */
unsigned char* Placed(unsigned char* at, const unsigned char* row, size_t offset, size_t period) {
  const uintptr_t want = reinterpret_cast<uintptr_t>(row) + offset;
  return at + ((want - reinterpret_cast<uintptr_t>(at)) & (period - 1));
}

}  // namespace

unsigned char* ScratchStrip::Take(size_t bytes, const unsigned char* row) {
  if (bytes <= kStackStripBytes) return Placed(onStack, row, 0, kLine);
  memory = plat_scratch_alloc(bytes + kPage);
  if (memory == nullptr) return nullptr;
  return Placed(static_cast<unsigned char*>(memory), row, kHeapOffset, kPage);
}

ScratchStrip::~ScratchStrip() {
  if (memory != nullptr) plat_scratch_free(memory);
}
