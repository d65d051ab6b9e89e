/* plain.cpp: the row writers every processor runs, a word at a time,
   and the only ones for pixels wider than 4 bytes. */
#include "functions/rows/kernels/colour_lanes.h"
#include "functions/rows/kernels/dither_kernels.h"
#include "functions/rows/kernels/row_kernels.h"

namespace {

/* Four bytes a colour: the fourth is the next colour's first, written next. */
QUOREL_INLINE void PutColourWord(unsigned char* out, uint32_t colour) { Store(out, colour); }

void Colours(unsigned char* out, const LaneRamp& ramp, size_t count, size_t pixelBytes, bool keep) {
  LaneColours<uint32_t, int32_t>(out, ramp, count, pixelBytes, keep, PutColourWord);
}

void FillRows(const RowRun& run, const PackedColour* colours) {
  const size_t bytes = run.pixels * run.bytesPerPixel;
  if (run.bytesPerPixel == 3) {
    EachRowColour(run, colours,
                  [&](unsigned char* row, PackedColour colour) { Fill3<Word>(row, RunOf(colour), bytes); });
  } else if (run.bytesPerPixel == 4) {
    EachRowColour(run, colours, [&](unsigned char* row, PackedColour colour) { SmallFill4(row, colour, bytes); });
  } else {
    EachRowColour(run, colours, [&](unsigned char* row, PackedColour colour) {
      for (size_t done = 0; done < bytes; done += run.bytesPerPixel) PutColour3(row + done, colour);
    });
  }
}

void CopyRows(const RowRun& run, const unsigned char* source, size_t sourceStep, size_t sourcePixelBytes) {
  const size_t bytes = run.pixels * run.bytesPerPixel;
  if (run.bytesPerPixel == 3) {
    EachRow(run, [&](unsigned char* row, size_t i) {
      const unsigned char* from = source + i * sourceStep;
      if (bytes > 32) {
        std::memcpy(row, from, bytes);
      } else {
        Copy<Word>(row, from, bytes);
      }
    });
  } else if (run.bytesPerPixel == 4) {
    EachRow(run, [&](unsigned char* row, size_t i) { SmallCopy4(row, source + i * sourceStep, bytes); });
  } else {
    EachRow(run, [&](unsigned char* row, size_t i) {
      const unsigned char* from = source + i * sourceStep;
      for (size_t p = 0; p < run.pixels; ++p) std::memcpy(row + p * run.bytesPerPixel, from + p * sourcePixelBytes, 3);
    });
  }
}

void DitherColours(unsigned char* base, unsigned char* cut, const DitherRamp& ramp, size_t count, size_t pixelBytes) {
  DitherLaneColours<uint32_t, int32_t>(base, cut, ramp, count, pixelBytes, PutColourWord);
}

void DitherStrip(unsigned char* out, const unsigned char* base, const unsigned char* cut, size_t count,
                 size_t pixelBytes, DitherPhase phase) {
  DitherStripOf<Word>(out, base, cut, count, pixelBytes, phase);
}

void DitherRows(const RowRun& run, const PackedColour* base, const PackedColour* cut, DitherPhase phase) {
  if (run.bytesPerPixel > 4) return DitherPixels(run, base, cut, phase);
  DitherRowsOf<Word, 3>(run, base, cut, phase, RunPattern<Word>{}, CachedLong3<Word>{});
}

}  // namespace

constinit const RowWriters kPlainRows = {"plain",       1,           Colours,   FillRows, CopyRows,
                                         DitherColours, DitherStrip, DitherRows};
