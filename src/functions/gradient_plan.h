/* gradient_plan.h: a gradient request, checked and turned into what the
   fill needs. A request that fails any check is refused whole, so nothing
   is written for it. */
#ifndef QUOREL_GRADIENT_PLAN_H
#define QUOREL_GRADIENT_PLAN_H

#include <quorel/quorel.h>

#include <cstddef>
#include <cstdint>

#include "functions/rows/row_writers.h"

struct GradientPlan {
  unsigned char* topLeft; /* byte 0 of the rectangle's top-left pixel */
  ptrdiff_t rowStep;      /* from one picture row to the next one down: negative, rows are bottom-up */
  size_t width, height;   /* W and H of the rectangle */
  size_t left, top;       /* the picture column and row of its top-left pixel, from 1 */
  size_t bytesPerPixel;
  int32_t direction;
  Colour start, end;
};

inline Colour LowBytes(int32_t red, int32_t green, int32_t blue) {
  return {static_cast<uint8_t>(blue), static_cast<uint8_t>(green), static_cast<uint8_t>(red)};
}

inline bool KnownDirection(int32_t direction) {
  return direction == QUOREL_TOP_TO_BOTTOM || direction == QUOREL_LEFT_TO_RIGHT || direction == QUOREL_DIAGONAL;
}

/* True when the request is sound: a known direction, a bitmap that fits the
   address space and a rectangle inside it; its stride, from one row to the
   next, goes to `stride`. Inline, as are the two below, in the one place
   that calls them: every request runs them, and as calls they saved and
   restored six registers for a one-pixel fill's few dozen instructions. */
inline bool SoundRequest(const GradientRequest& r, uint64_t* stride) {
  if (!KnownDirection(r.direction) || r.pixels == 0 || r.bytesPerPixel < 3) return false;
  if (r.bitmapWidth < 1 || r.bitmapHeight < 1 || r.rowPadding < 0) return false;
  if (r.left < 1 || r.left > r.right || r.right > r.bitmapWidth) return false;
  if (r.top < 1 || r.top > r.bottom || r.bottom > r.bitmapHeight) return false;

  // Each factor is below 2^31, so the stride fits 64 bits; the whole bitmap
  // must fit the address space from its first byte on.
  *stride = static_cast<uint64_t>(r.bytesPerPixel) * static_cast<uint64_t>(r.bitmapWidth) +
            static_cast<uint64_t>(r.rowPadding);
  uint64_t size;
  if (__builtin_mul_overflow(*stride, static_cast<uint64_t>(r.bitmapHeight), &size)) return false;
  return size <= static_cast<uint64_t>(PTRDIFF_MAX) && size - 1 <= UINTPTR_MAX - r.pixels;
}

/* Byte 0 of a sound request's top-left pixel. */
inline unsigned char* TopLeft(const GradientRequest& r, uint64_t stride) {
  return reinterpret_cast<unsigned char*>(r.pixels) +
         static_cast<size_t>(r.bitmapHeight - r.top) * static_cast<size_t>(stride) +
         static_cast<size_t>(r.left - 1) * static_cast<size_t>(r.bytesPerPixel);
}

/* The plan of a sound request. */
inline GradientPlan PlanOf(const GradientRequest& r, uint64_t stride) {
  GradientPlan plan;
  plan.topLeft = TopLeft(r, stride);
  plan.rowStep = -static_cast<ptrdiff_t>(stride);
  plan.width = static_cast<size_t>(r.right - r.left) + 1;
  plan.height = static_cast<size_t>(r.bottom - r.top) + 1;
  plan.left = static_cast<size_t>(r.left);
  plan.top = static_cast<size_t>(r.top);
  plan.bytesPerPixel = static_cast<size_t>(r.bytesPerPixel);
  plan.direction = r.direction;
  plan.start = LowBytes(r.startRed, r.startGreen, r.startBlue);
  plan.end = LowBytes(r.endRed, r.endGreen, r.endBlue);
  return plan;
}

#endif
