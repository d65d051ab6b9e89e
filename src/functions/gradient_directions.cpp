/* gradient_directions.cpp: the three blends, written in memory order.

   Top to bottom: row i is one colour, step i of H.
   Left to right: every row is the same; the top row is made pixel by pixel
   and the others copied from it.
   Diagonal: pixel (dx, dy) has step dx + dy of W + H, so row dy is the run of
   colours from step dy to dy + W - 1: each row is a window onto one strip of
   colours, a row and a band long, which slides down a band at a time. */
#include <cstring>

#include "functions/fill_gradient.h"
#include "functions/row_writer.h"
#include "platform/platform.h"

namespace {

/* Fills larger than this go around the cache. */
constexpr size_t kStreamBytes = size_t{8} << 20;
/* Rows of a Diagonal band: the strip is W + kBandRows - 1 colours. */
constexpr size_t kBandRows = 64;

ColourRamp RampOf(const GradientPlan& plan, uint64_t n, uint64_t t) {
  return {RampAt(plan.start.blue, plan.end.blue, n, t), RampAt(plan.start.green, plan.end.green, n, t),
          RampAt(plan.start.red, plan.end.red, n, t)};
}

unsigned char* Row(const GradientPlan& plan, size_t dy) {
  return plan.topLeft + static_cast<ptrdiff_t>(dy) * plan.rowStep;
}

bool Streams(const GradientPlan& plan) {
  return plan.width * plan.height * plan.bytesPerPixel > kStreamBytes;
}

void TopToBottom(const GradientPlan& plan) {
  bool stream = Streams(plan);
  ColourRamp ramp = RampOf(plan, plan.height, 0);
  for (size_t dy = 0; dy < plan.height; ++dy, ColourStep(ramp)) {
    FillRow(Row(plan, dy), ColourValue(ramp), plan.width, plan.bytesPerPixel, stream);
  }
  RowsDone(stream);
}

void LeftToRight(const GradientPlan& plan) {
  bool stream = Streams(plan);
  unsigned char* top = Row(plan, 0);
  ColourRamp ramp = RampOf(plan, plan.width, 0);
  for (size_t dx = 0; dx < plan.width; ++dx, ColourStep(ramp)) {
    PutColour(top + dx * plan.bytesPerPixel, ColourValue(ramp));
  }
  for (size_t dy = 1; dy < plan.height; ++dy) {
    CopyRow(Row(plan, dy), top, plan.bytesPerPixel, plan.width, plan.bytesPerPixel, stream);
  }
  RowsDone(stream);
}

bool Diagonal(const GradientPlan& plan) {
  size_t band = plan.height < kBandRows ? plan.height : kBandRows;
  size_t pixel = StripPixelBytes(plan.bytesPerPixel);
  size_t length = plan.width + band - 1;
  auto* strip = static_cast<unsigned char*>(plat_scratch_alloc(length * pixel));
  if (strip == nullptr) return false;
  bool stream = Streams(plan);
  // The strip slides down the colours one band at a time: every colour is
  // computed once, and the last W - 1 of a band's strip begin the next one.
  ColourRamp ramp = RampOf(plan, static_cast<uint64_t>(plan.width) + plan.height, 0);
  auto extend = [&](size_t from, size_t count) {
    for (size_t i = from; i < from + count; ++i, ColourStep(ramp)) {
      PutColour(strip + i * pixel, ColourValue(ramp));
      if (pixel == 4) strip[i * pixel + 3] = 0;
    }
  };
  extend(0, length);
  for (size_t first = 0; first < plan.height; first += band) {
    size_t rows = plan.height - first < band ? plan.height - first : band;
    for (size_t r = 0; r < rows; ++r) {
      CopyRow(Row(plan, first + r), strip + r * pixel, pixel, plan.width, plan.bytesPerPixel, stream);
    }
    if (first + band < plan.height) {
      std::memmove(strip, strip + band * pixel, (plan.width - 1) * pixel);
      size_t next = plan.height - first - band < band ? plan.height - first - band : band;
      extend(plan.width - 1, next);
    }
  }
  RowsDone(stream);
  plat_scratch_free(strip);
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
