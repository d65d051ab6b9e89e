/* fill_context.h: what the plain and the dithered fills share. A fill is a
   checked plan with the row writers for its pixels; it writes its rows in
   memory order (rows are stored bottom-up, so from the rectangle's bottom
   row up the picture: reading or writing rows against the address order
   defeats the hardware prefetcher), a run of rows at a time, and a fill
   much larger than the cache writes around it. Each blend gives its three
   directions; FillInDirection runs the one the plan names. */
#ifndef QUOREL_FILL_CONTEXT_H
#define QUOREL_FILL_CONTEXT_H

#include <cstddef>

#include "functions/fill_memory.h"
#include "functions/gradient_plan.h"
#include "functions/rows/row_writers.h"

/* Rows whose colours a top-to-bottom fill computes at a time. */
constexpr size_t kColourRun = 128;

/* Rows of a diagonal band, where the whole rectangle's strips do not fit on
   the stack: its strips are a band's rows longer than a row. */
constexpr size_t kBandRows = 64;

/* Dithered rows of up to this many bytes are copied a strip at a time, to
   every 8th row; longer ones 8 rows at a time, each from its strip, in
   memory order (dithered_directions.cpp). */
constexpr size_t kShortRowBytes = 256;

struct Fill {
  const GradientPlan& plan;
  const RowWriters& writers;
  bool stream;  /* its stores bypass the cache */
  size_t pixel; /* bytes of a colour in a strip: 3 for 3-byte pixels, 4 for wider ones */

  /* Row dy of the rectangle. */
  unsigned char* Row(size_t dy) const { return plan.topLeft + static_cast<ptrdiff_t>(dy) * plan.rowStep; }
  /* Rows first, first + every, .. of the rectangle, `rows` of them. */
  RowRun Rows(size_t first, size_t rows, size_t every = 1) const {
    return {Row(first), static_cast<ptrdiff_t>(every) * plan.rowStep, rows, plan.width, plan.bytesPerPixel, stream};
  }
  /* Where row dy of the rectangle starts on the dither matrix, which lies on
     the picture from its top left. */
  DitherPhase Phase(size_t dy) const { return {(plan.top - 1 + dy) & 7, (plan.left - 1) & 7}; }
};

/* The three directions of a blend. */
struct Directions {
  void (*topToBottom)(const Fill&);
  void (*leftToRight)(const Fill&);
  void (*diagonal)(const Fill&);
};

extern const Directions kPlainDirections;    /* gradient_directions.cpp */
extern const Directions kDitheredDirections; /* dithered_directions.cpp */

/* Fills the plan with the blend, in the direction the plan names. Where
   scratch memory cannot be had, a direction writes nothing, or, where it can
   do without (a streamed plain left to right), the whole blend. */
void FillInDirection(const GradientPlan& plan, const Directions& blend);

#endif
