/* fill_memory.h: what the plain and the dithered fills share about memory:
   which fills go around the cache, and strips on the heap placed so that
   reading them never waits behind the stores to the rows they are copied to.

   A strip on the heap is placed a quarter page past the rows it is copied
   to, modulo the 4 KiB page. Many processors take a load whose address
   matches an earlier, still pending store's in its low 12 bits to depend on
   that store, and wait (4K aliasing); every row of a bitmap whose stride is a
   multiple of 4 KiB has the same low bits, so a strip the heap happens to
   place just behind them would make most loads wait, row after row. */
#ifndef QUOREL_FILL_MEMORY_H
#define QUOREL_FILL_MEMORY_H

#include <cstddef>

/* Fills of more bytes than this go around the cache. */
constexpr size_t kStreamBytes = size_t{8} << 20;

/* A strip of `bytes` on the heap, placed as above for rows that start at
   `row`; null where there is no memory. `memory` receives what to free with
   plat_scratch_free. */
unsigned char* HeapStrip(size_t bytes, const unsigned char* row, void** memory);

#endif
