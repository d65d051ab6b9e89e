/* plain.cpp: the row writers every processor runs, in the compiler's
   generic vectors (words on a 32-bit build), and the only ones for pixels
   wider than 4 bytes: its entries write those a pixel at a time and hand 3-
   and 4-byte pixels to the shared ones. Built with the build's own flags:
   no instruction set is asked for. */
#include <type_traits>

#include "functions/rows/kernels/set_table.h"
#include "functions/rows/kernels/sse2_tuning.h"
#include "functions/rows/row_sets.h"

namespace {

/* A 64-bit processor's baseline has 16-byte vectors (x86-64's SSE2,
   AArch64's Advanced SIMD), which the compiler takes for GCC's generic ones;
   a 32-bit one's may have none, and there such a vector is four 4-byte
   stores and its ramp's four lanes spill, so it keeps words and one lane. */
constexpr bool kVectors = sizeof(void*) == 8;

typedef uint32_t FourLanes __attribute__((vector_size(16)));
typedef int32_t FourSigned __attribute__((vector_size(16)));

/* One colour: four bytes, the fourth the next colour's first, written next.
   Four: each 8-byte half's second colour moves down next to its first, and
   the halves are stored 6 bytes apart. */
template <class L>
QUOREL_INLINE void PackColours3(unsigned char* out, L colours) {
  if constexpr (sizeof(L) == 16) {
    const V16 v = __builtin_bit_cast(V16, colours);
    const V16 halves = (v & 0x0000000000FFFFFFu) | ((v >> 8) & 0x0000FFFFFF000000u);
    Store(out, halves[0]);
    Store(out + 6, halves[1]);
  } else {
    Store(out, colours);
  }
}

struct Plain {
  static constexpr const char* kName = "plain";
  typedef std::conditional_t<kVectors, V16, Word> Vector;
  typedef std::conditional_t<kVectors, FourLanes, uint32_t> Lanes;
  typedef std::conditional_t<kVectors, FourSigned, int32_t> SignedLanes;
  static QUOREL_INLINE void PutColours3(unsigned char* out, Lanes colours) { PackColours3(out, colours); }
  static QUOREL_INLINE void Phases(PackedColour colour, Vector (&p)[3]) { RunPhases(colour, p); }
  static QUOREL_INLINE Vector Dither(Vector base, Vector cut, Vector thresholds) {
    return DitherBytes(base, cut, thresholds);
  }
  /* GCC has no portable store that bypasses the cache: huge fills go
     through it, their copies by the C library's (set_table.h). */
  static constexpr bool kStreams = false;

  /* Tuning. With vectors, SSE2's (sse2_tuning.h): on x86-64 the compiler makes
     the same 16-byte code of it, and its fills of 64² and 256² take
     0.79-1.03 times the SSE2 set's time, and 0.41-0.92 times their time in
     words (quorel-bench on a Zen 5, 2027-01-03, offsets 0, 4 and 16). With
     words it writes no row whole and holds none in registers: it only has
     to be right, and small. Copies of 3-byte rows longer than 32 bytes take
     the C library's copy: 1.13-1.39 times as fast for rows of 33-255 bytes,
     1.11-1.96 for 384-3072 (quorel-bench at this set on a Zen 5,
     2027-01-03; the time without over the time with). */
  static constexpr size_t kWholeBytes = kVectors ? Sse2Tuning::kWholeBytes : 0;
  static constexpr Unrolled kUnrolled = kVectors ? Sse2Tuning::kUnrolled : Unrolled{};
  static constexpr size_t kHeldBytes3 = kVectors ? Sse2Tuning::kHeldBytes3 : 0;
  static constexpr size_t kHeldBytes4 = kVectors ? Sse2Tuning::kHeldBytes4 : 0;
  static constexpr size_t kLibraryCopyBytes = kVectors ? Sse2Tuning::kLibraryCopyBytes : 32;
  static constexpr size_t kSteppedColours = kVectors ? Sse2Tuning::kSteppedColours : 1;

  static void FillRows(const RowRun& run, const PackedColour* colours) {
    if (run.bytesPerPixel <= 4) return FillRowsOf<Plain>(run, colours);
    EachRow(run, [&](unsigned char* row, size_t i) {
      for (size_t p = 0; p < run.pixels; ++p) PutColour3(row + p * run.bytesPerPixel, colours[i]);
    });
  }

  static void CopyRows(const RowRun& run, const unsigned char* source, size_t sourceStep, size_t sourcePixelBytes) {
    if (run.bytesPerPixel <= 4) return CopyRowsOf<Plain>(run, source, sourceStep, sourcePixelBytes);
    EachRow(run, [&](unsigned char* row, size_t i) {
      const unsigned char* from = source + i * sourceStep;
      for (size_t p = 0; p < run.pixels; ++p) std::memcpy(row + p * run.bytesPerPixel, from + p * sourcePixelBytes, 3);
    });
  }

  static void DitherRows(const RowRun& run, const PackedColour* base, const PackedColour* cut, DitherPhase phase) {
    if (run.bytesPerPixel <= 4) return DitherRowsOf<Plain>(run, base, cut, phase);
    DitherPixels(run, base, cut, phase);
  }
};

constexpr RowWriters PlainTable() {
  RowWriters w = SharedTable<Plain>();
  w.fillRows = Plain::FillRows;
  w.copyRows = Plain::CopyRows;
  w.ditherRows = Plain::DitherRows;
  return w;
}

}  // namespace

constinit const RowWriters row_sets::plain = PlainTable();
