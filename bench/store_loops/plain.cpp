// plain.cpp: the plain set's loops, a 64-bit word at a time (two 32-bit
// stores where the processor's words are 32 bits), as its row writers write.
#include <cstring>

#include "store_loops/store_walk.h"

namespace {

struct Plain {
  typedef uint64_t Vector;
  static constexpr size_t kBytes = 8;
  static Vector Splat(unsigned char value) { return value * 0x0101010101010101u; }
  static Vector Load(const unsigned char* p) {
    Vector v;
    std::memcpy(&v, p, sizeof v);
    return v;
  }
  static void Store(unsigned char* p, Vector v) { std::memcpy(p, &v, sizeof v); }
};

bool Runs() { return true; }

}  // namespace

extern const StoreLoops plain_loops = LoopsOf<Plain>("plain", Runs);
