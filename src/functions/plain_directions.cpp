/* plain_directions.cpp: the plain blend's three directions.

   Top to bottom: row i is one colour, step i of H.
   Left to right: every row is the same; the bottom row is made colour by
   colour and the others copied from it.
   Diagonal: each row is a window onto one strip of colours, a row and a
   band long (EachBand).

   The colours come from the ramp several steps at once (colour_ramps.h). */
#include "functions/fill_context.h"
#include "functions/scratch_strip.h"

namespace {

/* `count` colours from step t of n. */
LaneRamp Ramp(const Fill& f, uint64_t n, uint64_t t, size_t count) {
  return LanesAt(f.plan.start, f.plan.end, n, t, f.writers.lanes, count);
}

void TopToBottom(const Fill& f) {
  PackedColour colours[kColourRun];
  EachColourRun(f, [&](size_t first, size_t rows) {
    f.writers.colours(reinterpret_cast<unsigned char*>(colours), Ramp(f, f.plan.height, first, rows), rows, 4, false);
    f.writers.fillRows(f.Rows(first, rows), colours);
  });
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
  ScratchStrip scratch;
  unsigned char* strip = scratch.Take((plan.width + band - 1) * pixel, f.Row(plan.height - 1));
  if (strip == nullptr) return;
  const uint64_t n = static_cast<uint64_t>(plan.width) + plan.height;
  unsigned char* const strips[] = {strip};
  EachBand(
      f, band, strips,
      [&](size_t first, size_t count) { f.writers.colours(strip, Ramp(f, n, first, count), count, pixel, false); },
      [&](size_t first, size_t rows) { f.writers.copyRows(f.Rows(first, rows), strip, pixel, pixel); });
}

}  // namespace

const Directions kPlainDirections = {TopToBottom, LeftToRight, Diagonal};
