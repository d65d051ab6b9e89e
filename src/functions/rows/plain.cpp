/* plain.cpp: the row writers every processor runs, a word at a time, and
   the only ones for pixels wider than 4 bytes: its entries write those a
   pixel at a time and hand 3- and 4-byte pixels to the shared ones. */
#include "functions/rows/kernels/set_table.h"
#include "functions/rows/row_sets.h"

namespace {

struct Plain {
  static constexpr const char* kName = "plain";
  typedef Word Vector;
  typedef uint32_t Lanes;
  typedef int32_t SignedLanes;
  /* Four bytes a colour: the fourth is the next colour's first, written next. */
  static QUOREL_INLINE void PutColours3(unsigned char* out, uint32_t colour) { Store(out, colour); }
  static QUOREL_INLINE void Phases(PackedColour colour, Word (&p)[3]) { RunPhases(colour, p); }
  static QUOREL_INLINE Word Dither(Word base, Word cut, Word thresholds) { return DitherBytes(base, cut, thresholds); }
  static constexpr bool kStreams = false;

  /* Tuning. It writes no row whole and holds none in registers: it only has
     to be right, and small. Copies of 3-byte rows longer than 32 bytes take
     the C library's copy: 1.13-1.39 times as fast for rows of 33-255 bytes,
     1.11-1.96 for 384-3072 (quorel-bench at this set on a Zen 5, 2027-01-03;
     the time without over the time with). */
  static constexpr size_t kWholeBytes = 0;
  static constexpr Unrolled kUnrolled = {};
  static constexpr size_t kHeldBytes3 = 0, kHeldBytes4 = 0;
  static constexpr size_t kLibraryCopyBytes = 32;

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
