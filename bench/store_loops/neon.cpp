// neon.cpp: the NEON set's loops, 16 bytes at a time. Every AArch64
// processor has NEON.
#include <arm_neon.h>

#include "store_loops/store_walk.h"

namespace {

struct Neon {
  typedef uint8x16_t Vector;
  static constexpr size_t kBytes = 16;
  static Vector Splat(unsigned char value) { return vdupq_n_u8(value); }
  static Vector Load(const unsigned char* p) { return vld1q_u8(p); }
  static void Store(unsigned char* p, Vector v) { vst1q_u8(p, v); }
};

bool Runs() { return true; }

}  // namespace

extern const StoreLoops neon_loops = LoopsOf<Neon>("neon", Runs);
