/* gradient_directions.cpp: the plain blend's three directions.

   Top to bottom: row i is one colour, step i of H.
   Left to right: every row is the same; the bottom row is made colour by
   colour and the others copied from it.
   Diagonal: pixel (dx, dy) has step dx + dy of W + H, so row dy is the run of
   colours from step dy to dy + W - 1: each row is a window onto one strip of
   colours, a row and a band long, which slides up a band at a time.

   The colours come from the ramp several steps at once (colour_ramp.h). */
#include <cstring>

#include "functions/fill_context.h"
#include "functions/scratch_strip.h"

namespace {

/* `count` colours from step t of n. */
LaneRamp Ramp(const Fill& f, uint64_t n, uint64_t t, size_t count) {
  return LanesAt(f.plan.start, f.plan.end, n, t, f.writers.lanes, count);
}

void TopToBottom(const Fill& f) {
  PackedColour colours[kColourRun];
  for (size_t end = f.plan.height; end > 0;) {
    const size_t rows = end < kColourRun ? end : kColourRun, first = end - rows;
    f.writers.colours(reinterpret_cast<unsigned char*>(colours), Ramp(f, f.plan.height, first, rows), rows, 4, false);
    f.writers.fillRows(f.Rows(first, rows), colours);
    end = first;
  }
}

/* Small fills copy the bottom row, made first, to the rows above it; fills
   that stream copy every row from a strip (scratch_strip.h): the bottom row
   has the same low address bits as every other row where the stride is a
   multiple of 4 KiB. Without scratch memory they copy the bottom row too. */
void LeftToRight(const Fill& f) {
  const GradientPlan& plan = f.plan;
  const size_t bottom = plan.height - 1;
  if (f.stream) {
    ScratchStrip scratch;
    unsigned char* strip = scratch.Take(plan.width * f.pixel, f.Row(bottom));
    if (strip != nullptr) {
      f.writers.colours(strip, Ramp(f, plan.width, 0, plan.width), plan.width, f.pixel, false);
      return f.writers.copyRows(f.Rows(0, plan.height), strip, 0, f.pixel);
    }
  }
  f.writers.colours(f.Row(bottom), Ramp(f, plan.width, 0, plan.width), plan.width, plan.bytesPerPixel, true);
  if (bottom > 0) f.writers.copyRows(f.Rows(0, bottom), f.Row(bottom), 0, plan.bytesPerPixel);
}

void Diagonal(const Fill& f) {
  const GradientPlan& plan = f.plan;
  const size_t pixel = f.pixel;
  // One band for the whole rectangle where its strip fits the stack.
  const bool whole = (plan.width + plan.height - 1) * pixel <= kStackStripBytes;
  const size_t band = whole || plan.height < kBandRows ? plan.height : kBandRows;
  const size_t length = plan.width + band - 1;
  ScratchStrip scratch;
  unsigned char* strip = scratch.Take(length * pixel, f.Row(plan.height - 1));
  if (strip == nullptr) return;
  const uint64_t n = static_cast<uint64_t>(plan.width) + plan.height;

  // The bottom band first: strip[i] holds step first + i, and row first + r
  // is strip[r .. r + W - 1].
  size_t first = plan.height - band, rows = band;
  f.writers.colours(strip, Ramp(f, n, first, length), length, pixel, false);
  for (;;) {
    f.writers.copyRows(f.Rows(first, rows), strip, pixel, pixel);
    if (first == 0) break;
    // Slide up: every colour is computed once, and the first W - 1 of this
    // band's strip end the next one's.
    rows = first < band ? first : band;
    std::memmove(strip + rows * pixel, strip, (plan.width - 1) * pixel);
    first -= rows;
    f.writers.colours(strip, Ramp(f, n, first, rows), rows, pixel, false);
  }
}

}  // namespace

const Directions kPlainDirections = {TopToBottom, LeftToRight, Diagonal};
