// fill_limits.h: where the fills change how they work, taken from the
// library's own constants, so that a test of a limit moves with the limit.
// Each set of row writers' own limits come from the loaded library instead
// (QuorelTestHooks::row_writer_limits), as the tests run at every set.
#pragma once

#include <cstddef>

#include "functions/fill_context.h"
#include "functions/stream_threshold.h"
#include "functions/scratch_strip.h"

namespace qt {

// Fills of more bytes than this stream past the cache.
inline constexpr size_t kStreamBytes = ::kStreamBytes;

// The most colours a strip on the stack holds, of 3- and 4-byte pixels.
inline constexpr int kStackColours3 = int(kStackStripBytes / 3), kStackColours4 = int(kStackStripBytes / 4);

// Rows of a diagonal band, where its strip is not on the stack.
inline constexpr int kBandRows = int(::kBandRows);

// The longest dithered rows copied a strip at a time, in bytes.
inline constexpr int kShortRowBytes = int(::kShortRowBytes);

}  // namespace qt
