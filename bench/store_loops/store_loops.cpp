// store_loops.cpp: the build's sets of loops, least first, as the library
// has its row writers (store_loop_sets.h, which bench/CMakeLists.txt writes
// from the library's list of sets).
#include "store_loops/store_loops.h"

#include <cstring>

#define QUOREL_STORE_LOOPS(set) extern const StoreLoops set##_loops;
#include "store_loop_sets.h"
#undef QUOREL_STORE_LOOPS

namespace {

const StoreLoops* const kLoops[] = {
#define QUOREL_STORE_LOOPS(set) &set##_loops,
#include "store_loop_sets.h"
#undef QUOREL_STORE_LOOPS
};

}  // namespace

const StoreLoops* StoreLoopsNamed(const char* name) {
  for (const StoreLoops* loops : kLoops)
    if (std::strcmp(loops->name, name) == 0) return loops;
  return nullptr;
}

// Each set needs what the one before it does (sets.def), so the last one the
// processor runs is the one before the first it does not.
const StoreLoops& BestStoreLoops() {
  const StoreLoops* best = kLoops[0];
  for (const StoreLoops* loops : kLoops) {
    if (!loops->runs()) break;
    best = loops;
  }
  return *best;
}
