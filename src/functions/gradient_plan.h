/* gradient_plan.h: a gradient request, checked and turned into what the
   fill needs. A request that fails any check is refused whole, so nothing
   is written for it. */
#ifndef QUOREL_GRADIENT_PLAN_H
#define QUOREL_GRADIENT_PLAN_H

#include <quorel/quorel.h>

#include <cstddef>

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

/* True when the request is sound: a known direction, a bitmap that fits the
   address space and a rectangle inside it. */
bool PlanGradient(const GradientRequest& request, GradientPlan* plan);

#endif
