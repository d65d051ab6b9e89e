/* neon.cpp: the row writers for AArch64's Advanced SIMD (NEON), which every
   such processor has: 16 bytes a store and four colours of a ramp a step.
   NEON has no store that bypasses the cache, so every fill goes through it. */
#include <arm_neon.h>

#include "functions/rows/kernels/set_table.h"
#include "functions/rows/row_sets.h"

namespace {

struct Neon {
  static constexpr const char* kName = "neon";
  typedef V16 Vector;
  typedef uint32_t Lanes __attribute__((vector_size(16)));
  typedef int32_t SignedLanes __attribute__((vector_size(16)));

  /* Four colours, one in each 4-byte lane, packed into 12 bytes by a table
     lookup; the next store rewrites the 4 bytes after them. */
  static QUOREL_INLINE void PutColours3(unsigned char* out, Lanes colours) {
    const uint8x16_t pack = {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 255, 255, 255, 255};
    vst1q_u8(out, vqtbl1q_u8(reinterpret_cast<uint8x16_t>(colours), pack));
  }
  static QUOREL_INLINE void Phases(PackedColour colour, V16 (&p)[3]) { RunPhases(colour, p); }
  static QUOREL_INLINE V16 Dither(V16 base, V16 cut, V16 thresholds) { return DitherBytes(base, cut, thresholds); }
  static constexpr bool kStreams = false;

  /* Tuning, as SSE2's 16-byte stores measured (sse2.cpp): no AArch64
     machine here measures its own. Long copies stay its own, as they were. */
  static constexpr size_t kWholeBytes = 256;
  static constexpr Unrolled kUnrolled = {.colours3 = {0, 256}, .colours4 = {0, 256}, .copies3 = {0, 160},
                                         .copies4 = {0, 128}, .dithers3 = {48, 256}, .dithers4 = {0, 176}};
  static constexpr size_t kHeldBytes3 = 256, kHeldBytes4 = 256;
  static constexpr size_t kLibraryCopyBytes = 0;
  /* Ramps no longer than the lanes stepped colour by colour, as SSE2's. */
  static constexpr size_t kSteppedColours = 4;
};

}  // namespace

constinit const RowWriters row_sets::neon = SharedTable<Neon>();
