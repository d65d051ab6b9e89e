/* scratch_strip.h: the scratch memory of a fill, a strip of colours or
   several, given back when the strip goes out of scope: on the stack where
   it fits, else on the heap.

   A strip starts at the same offset within a cache line as the rows it is
   copied to, so that where their stores are aligned its loads are too. On
   the heap it also lies a quarter page past them, modulo the 4 KiB page,
   against 4K aliasing (rows/kernels/row_stores.h, CopyBack): every row of a
   bitmap whose stride is a multiple of 4 KiB has the same low address bits,
   so a strip the heap happens to place just behind them would make most
   loads wait, row after row. */
#ifndef QUOREL_SCRATCH_STRIP_H
#define QUOREL_SCRATCH_STRIP_H

#include <cstddef>

/* Scratch of up to this many bytes in all lives on the stack: below it,
   taking memory from the heap costs as much as filling it. Under 4 KiB with
   the rest of a fill's frame, so no stack probe. */
constexpr size_t kStackStripBytes = 3584;

struct ScratchStrip {
  alignas(64) unsigned char onStack[kStackStripBytes + 64];
  void* memory = nullptr;

  /* `bytes` for rows that start at `row`; null where there is no memory. */
  unsigned char* Take(size_t bytes, const unsigned char* row);
  ~ScratchStrip();
};

#endif
