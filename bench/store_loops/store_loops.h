// store_loops.h: the bare loops each set of row writers is judged against:
// that set's widest vector stored, aligned, over the bytes a request writes,
// and the same loop storing what it loads from a source, for the fills that
// read what they write (a 4-byte pixel keeps its fourth byte). One file per
// set, store_loops/<set>.cpp, built with that set's flags from
// src/functions/rows/sets.def, as the library builds its rows. (GCC for
// Windows encodes the wide moves as unaligned ones; their addresses are
// aligned all the same.)
#pragma once

#include <cstddef>

struct StoreLoops {
  const char* name;  // the set's, as the library names it
  bool (*runs)();    // whether this processor runs the set
  // Stores `value` into every aligned vector that holds any of the `bytes`
  // bytes from `target`: from `target` rounded down to the vector's size to
  // its end rounded up, so up to a vector less one byte either side too.
  void (*store)(unsigned char* target, size_t bytes, unsigned char value);
  // The same vectors, each loaded from `source` at the same distance from
  // `target` and stored; `source` lies at the same offset from a 64-byte
  // boundary as `target`, so that its loads are aligned too.
  void (*copy)(unsigned char* target, const unsigned char* source, size_t bytes);
};

// The loops of the set of that name; null where this build has no such set.
const StoreLoops* StoreLoopsNamed(const char* name);

// The loops of the set the product library takes: the last of the build's
// sets, least first, that this processor runs.
const StoreLoops& BestStoreLoops();
