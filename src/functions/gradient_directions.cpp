/* gradient_directions.cpp: the three blends, written in memory order. Rows
   are stored bottom-up, so the fill starts at the rectangle's bottom row and
   works up the picture: reading or writing rows against the address order
   defeats the hardware prefetcher.

   Top to bottom: row i is one colour, step i of H.
   Left to right: every row is the same; the bottom row is made pixel by
   pixel and the others copied from it.
   Diagonal: pixel (dx, dy) has step dx + dy of W + H, so row dy is the run of
   colours from step dy to dy + W - 1: each row is a window onto one strip of
   colours, a row and a band long, which slides up a band at a time. */
#include <cstring>

#include "functions/gradient_directions.h"
#include "functions/row_writer.h"
#include "platform/platform.h"

namespace {

/* Fills larger than this go around the cache. */
constexpr size_t kStreamBytes = size_t{8} << 20;
/* Rows of a Diagonal band: the strip is W + kBandRows - 1 colours. */
constexpr size_t kBandRows = 64;
/* Strips up to this size live on the stack: below it, taking one from the
   heap costs as much as filling it. Under 4 KiB, so no stack probe. */
constexpr size_t kStackStripBytes = 2048;

ColourRamp RampOf(const GradientPlan& plan, uint64_t n, uint64_t t) { return RampAt(plan.start, plan.end, n, t); }

unsigned char* Row(const GradientPlan& plan, size_t dy) {
  return plan.topLeft + static_cast<ptrdiff_t>(dy) * plan.rowStep;
}

bool Streams(const GradientPlan& plan) { return plan.width * plan.height * plan.bytesPerPixel > kStreamBytes; }

void TopToBottom(const GradientPlan& plan) {
  bool stream = Streams(plan);
  ColourRamp ramp = RampOf(plan, plan.height, plan.height - 1);
  if (IsNarrow3(plan.width, plan.bytesPerPixel)) {
    const size_t width = plan.width;
    unsigned char* row = Row(plan, plan.height - 1);
    for (size_t dy = plan.height; dy-- > 0; row -= plan.rowStep, ColourStepBack(ramp)) FillNarrow3(row, ramp.colour, width);
  } else {
    for (size_t dy = plan.height; dy-- > 0; ColourStepBack(ramp)) {
      FillRow(Row(plan, dy), ramp.colour, plan.width, plan.bytesPerPixel, stream);
    }
  }
  RowsDone(stream);
}

void LeftToRight(const GradientPlan& plan) {
  bool stream = Streams(plan);
  unsigned char* bottom = Row(plan, plan.height - 1);
  ColourRamp ramp = RampOf(plan, plan.width, 0);
  size_t dx = 0;
  if (plan.bytesPerPixel == 3) {
    // One store a pixel; its fourth byte is the next pixel's first, written next.
    for (; dx + 1 < plan.width; ++dx, ColourStep(ramp)) PutColourWord(bottom + 3 * dx, ramp.colour);
  }
  for (; dx < plan.width; ++dx, ColourStep(ramp)) PutColour(bottom + dx * plan.bytesPerPixel, ramp.colour);
  if (IsNarrow3(plan.width, plan.bytesPerPixel)) {
    for (size_t dy = plan.height - 1; dy-- > 0;) CopyNarrow3(Row(plan, dy), bottom, plan.width);
  } else {
    for (size_t dy = plan.height - 1; dy-- > 0;) {
      CopyRow(Row(plan, dy), bottom, plan.bytesPerPixel, plan.width, plan.bytesPerPixel, stream);
    }
  }
  RowsDone(stream);
}

bool Diagonal(const GradientPlan& plan) {
  const size_t band = plan.height < kBandRows ? plan.height : kBandRows;
  const size_t pixel = StripPixelBytes(plan.bytesPerPixel);
  const size_t length = plan.width + band - 1;
  // One spare byte: 3-byte colours go in with 4-byte stores.
  const size_t bytes = length * pixel + 1;
  unsigned char onStack[kStackStripBytes];
  auto* strip = bytes <= sizeof onStack ? onStack : static_cast<unsigned char*>(plat_scratch_alloc(bytes));
  if (strip == nullptr) return false;
  const bool stream = Streams(plan);
  const uint64_t n = static_cast<uint64_t>(plan.width) + plan.height;

  // The bottom band first: strip[i] holds step first + i.
  size_t first = plan.height - band;
  ColourRamp ramp = RampOf(plan, n, first);
  const ColourRamp bandStart = ramp;
  for (size_t i = 0; i < length; ++i, ColourStep(ramp)) PutColourWord(strip + i * pixel, ramp.colour);
  ColourRamp earlier = bandStart;

  for (size_t rows = band;;) {
    if (IsNarrow3(plan.width, plan.bytesPerPixel)) {
      for (size_t r = rows; r-- > 0;) CopyNarrow3(Row(plan, first + r), strip + r * pixel, plan.width);
    } else {
      for (size_t r = rows; r-- > 0;) {
        CopyRow(Row(plan, first + r), strip + r * pixel, pixel, plan.width, plan.bytesPerPixel, stream);
      }
    }
    if (first == 0) break;
    // Slide up: every colour is computed once, and the first W - 1 of this
    // band's strip end the next one's. Written from the right, a 4-byte
    // store would overwrite the colour after it, so 3-byte colours go in
    // byte by byte.
    rows = first < band ? first : band;
    std::memmove(strip + rows * pixel, strip, (plan.width - 1) * pixel);
    for (size_t i = rows; i-- > 0;) {
      ColourStepBack(earlier);
      if (pixel == 4) {
        PutColourWord(strip + i * pixel, earlier.colour);
      } else {
        PutColour(strip + i * pixel, earlier.colour);
      }
    }
    first -= rows;
  }
  RowsDone(stream);
  if (strip != onStack) plat_scratch_free(strip);
  return true;
}

}  // namespace

bool FillPlan(const GradientPlan& plan) {
  switch (plan.direction) {
    case QUOREL_TOP_TO_BOTTOM: TopToBottom(plan); return true;
    case QUOREL_LEFT_TO_RIGHT: LeftToRight(plan); return true;
    case QUOREL_DIAGONAL: return Diagonal(plan);
    default: return false;
  }
}
