/* gradient_directions.cpp: the three blends, written in memory order. Rows
   are stored bottom-up, so the fill starts at the rectangle's bottom row and
   works up the picture: reading or writing rows against the address order
   defeats the hardware prefetcher.

   Top to bottom: row i is one colour, step i of H.
   Left to right: every row is the same; the bottom row is made colour by
   colour and the others copied from it.
   Diagonal: pixel (dx, dy) has step dx + dy of W + H, so row dy is the run of
   colours from step dy to dy + W - 1: each row is a window onto one strip of
   colours, a row and a band long, which slides up a band at a time.

   The colours come from the ramp several steps at once, and the rows go to
   the row writers a run at a time (row_writers.h). */
#include <cstring>

#include "functions/fill_memory.h"
#include "functions/gradient_directions.h"
#include "functions/rows/row_writers.h"
#include "platform/platform.h"

namespace {

/* Rows whose colours Top to bottom computes at a time. */
constexpr size_t kColourRun = 128;
/* Rows of a Diagonal band: the strip is W + kBandRows - 1 colours, or
   W + H - 1 where those fit on the stack. */
constexpr size_t kBandRows = 64;
/* Strips up to this size live on the stack: below it, taking one from the
   heap costs as much as filling it. Under 4 KiB, so no stack probe. */
constexpr size_t kStackStripBytes = 2048;

struct Fill {
  const GradientPlan& plan;
  const RowWriters& writers;
  bool stream;

  /* `count` colours from step t of n. */
  LaneRamp Ramp(uint64_t n, uint64_t t, size_t count) const {
    return LanesAt(plan.start, plan.end, n, t, writers.lanes, count);
  }
  unsigned char* Row(size_t dy) const { return plan.topLeft + static_cast<ptrdiff_t>(dy) * plan.rowStep; }
  /* Rows first .. first + rows - 1 of the rectangle. */
  RowRun Rows(size_t first, size_t rows) const {
    return {Row(first), plan.rowStep, rows, plan.width, plan.bytesPerPixel, stream};
  }
};

void TopToBottom(const Fill& f) {
  PackedColour colours[kColourRun];
  for (size_t end = f.plan.height; end > 0;) {
    const size_t rows = end < kColourRun ? end : kColourRun, first = end - rows;
    f.writers.colours(reinterpret_cast<unsigned char*>(colours), f.Ramp(f.plan.height, first, rows), rows, 4, false);
    f.writers.fillRows(f.Rows(first, rows), colours);
    end = first;
  }
}

/* Small fills copy the bottom row, made first, to the rows above it; fills
   that stream copy every row from a strip on the heap (fill_memory.h): the
   bottom row has the same low address bits as every other row where the
   stride is a multiple of 4 KiB. */
void LeftToRight(const Fill& f) {
  const GradientPlan& plan = f.plan;
  const size_t bottom = plan.height - 1;
  if (f.stream) {
    const size_t pixel = plan.bytesPerPixel == 3 ? 3 : 4;
    void* memory;
    unsigned char* strip = HeapStrip(plan.width * pixel, f.Row(bottom), &memory);
    if (strip != nullptr) {
      f.writers.colours(strip, f.Ramp(plan.width, 0, plan.width), plan.width, pixel, false);
      f.writers.copyRows(f.Rows(0, plan.height), strip, 0, pixel);
      plat_scratch_free(memory);
      return;
    }
  }
  f.writers.colours(f.Row(bottom), f.Ramp(plan.width, 0, plan.width), plan.width, plan.bytesPerPixel, true);
  if (bottom > 0) f.writers.copyRows(f.Rows(0, bottom), f.Row(bottom), 0, plan.bytesPerPixel);
}

/* 3-byte pixels take a strip of 3-byte colours, wider ones of 4-byte ones. */
void Diagonal(const Fill& f) {
  const GradientPlan& plan = f.plan;
  const size_t pixel = plan.bytesPerPixel == 3 ? 3 : 4;
  // One band for the whole rectangle where its strip fits the stack.
  const bool whole = (plan.width + plan.height - 1) * pixel <= kStackStripBytes;
  const size_t band = whole || plan.height < kBandRows ? plan.height : kBandRows;
  const size_t length = plan.width + band - 1;
  const size_t bytes = length * pixel;
  unsigned char onStack[kStackStripBytes];
  void* memory = nullptr;
  auto* strip = bytes <= sizeof onStack ? onStack : HeapStrip(bytes, f.Row(plan.height - 1), &memory);
  if (strip == nullptr) return;
  const uint64_t n = static_cast<uint64_t>(plan.width) + plan.height;

  // The bottom band first: strip[i] holds step first + i, and row first + r
  // is strip[r .. r + W - 1].
  size_t first = plan.height - band, rows = band;
  f.writers.colours(strip, f.Ramp(n, first, length), length, pixel, false);
  for (;;) {
    f.writers.copyRows(f.Rows(first, rows), strip, pixel, pixel);
    if (first == 0) break;
    // Slide up: every colour is computed once, and the first W - 1 of this
    // band's strip end the next one's.
    rows = first < band ? first : band;
    std::memmove(strip + rows * pixel, strip, (plan.width - 1) * pixel);
    first -= rows;
    f.writers.colours(strip, f.Ramp(n, first, rows), rows, pixel, false);
  }
  if (memory != nullptr) plat_scratch_free(memory);
}

}  // namespace

void FillPlan(const GradientPlan& plan) {
  const Fill fill{plan, RowWritersFor(plan.bytesPerPixel), plan.width * plan.height * plan.bytesPerPixel > kStreamBytes};
  // A plan names one of the three directions.
  if (plan.direction == QUOREL_TOP_TO_BOTTOM) {
    TopToBottom(fill);
  } else if (plan.direction == QUOREL_LEFT_TO_RIGHT) {
    LeftToRight(fill);
  } else {
    Diagonal(fill);
  }
}
