/* neon.cpp: the row writers for AArch64's Advanced SIMD (NEON), which
   every such processor has: 16 bytes a store and four colours of a ramp a
   step. Rows of a few vectors are written whole, as by the x86 sets
   (row_kernels.h). Longer rows of 3-byte pixels go out through the
   interleaving store, which writes blue, green and red from three registers,
   16 pixels a store; longer rows of 4-byte pixels take bytes 0..2 of each
   pixel by a bitwise select and keep byte 3. NEON has no store that bypasses
   the cache, so every fill goes through it. */
#include <arm_neon.h>

#include "functions/rows/kernels/colour_lanes.h"
#include "functions/rows/kernels/dither_kernels.h"
#include "functions/rows/kernels/row_kernels.h"

namespace {

typedef uint32_t U32x4 __attribute__((vector_size(16)));
typedef int32_t I32x4 __attribute__((vector_size(16)));

/* Four colours, one in each 4-byte lane, packed into 12 bytes by a table
   lookup; the next store rewrites the 4 bytes after them. */
QUOREL_INLINE void PutColours3(unsigned char* out, U32x4 colours) {
  const uint8x16_t pack = {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 255, 255, 255, 255};
  vst1q_u8(out, vqtbl1q_u8(reinterpret_cast<uint8x16_t>(colours), pack));
}

void Colours(unsigned char* out, const LaneRamp& ramp, size_t count, size_t pixelBytes, bool keep) {
  LaneColours<U32x4, I32x4>(out, ramp, count, pixelBytes, keep, PutColours3);
}

/* ---- Rows longer than the fixed ones ---- */

/* A row of 3-byte pixels, at least 16 of them: the colour's channels in
   three registers, stored interleaved 48 bytes at a time; the last store ends
   at the row's end, over the one before it. */
QUOREL_INLINE void Fill3Interleaved(unsigned char* row, PackedColour colour, size_t bytes) {
  const uint8x16x3_t channels = {{vdupq_n_u8(static_cast<uint8_t>(colour)),
                                  vdupq_n_u8(static_cast<uint8_t>(colour >> 8)),
                                  vdupq_n_u8(static_cast<uint8_t>(colour >> 16))}};
  size_t done = 0;
  for (; done + 48 <= bytes; done += 48) vst3q_u8(row + done, channels);
  if (done < bytes) vst3q_u8(row + bytes - 48, channels);
}

/* Bytes 0..2 of each 4-byte pixel set in the select's mask: those come from
   the colours, byte 3 from the pixels. */
QUOREL_INLINE uint8x16_t ColourBytesMask() { return vreinterpretq_u8_u32(vdupq_n_u32(kColourBytes)); }

/* Rows of 4-byte pixels, at least one vector: the first vector unaligned,
   then aligned ones (MergeStart), the last one overlapping the one before:
   selecting a pixel's bytes twice gives the same pixel. */
QUOREL_INLINE void SelectFill4(unsigned char* row, uint8x16_t fill, uint8x16_t mask, size_t bytes) {
  vst1q_u8(row, vbslq_u8(mask, fill, vld1q_u8(row)));
  size_t done = MergeStart(row, 16);
  for (; done + 16 <= bytes; done += 16) vst1q_u8(row + done, vbslq_u8(mask, fill, vld1q_u8(row + done)));
  if (done < bytes) vst1q_u8(row + bytes - 16, vbslq_u8(mask, fill, vld1q_u8(row + bytes - 16)));
}

QUOREL_INLINE void SelectCopy4(unsigned char* row, const unsigned char* source, uint8x16_t mask, size_t bytes) {
  vst1q_u8(row, vbslq_u8(mask, vld1q_u8(source), vld1q_u8(row)));
  size_t done = MergeStart(row, 16);
  for (; done + 16 <= bytes; done += 16) {
    vst1q_u8(row + done, vbslq_u8(mask, vld1q_u8(source + done), vld1q_u8(row + done)));
  }
  if (done < bytes) {
    const size_t last = bytes - 16;
    vst1q_u8(row + last, vbslq_u8(mask, vld1q_u8(source + last), vld1q_u8(row + last)));
  }
}

/* ---- The set's entries ---- */

void FillRows(const RowRun& run, const PackedColour* colours) {
  const size_t bytes = run.pixels * run.bytesPerPixel;
  if (bytes >= 16 && bytes <= kFixedBytes) {
    FixedFills<V16>(run, colours, bytes, [](PackedColour colour, V16(&p)[3]) {
      const Run24 run24 = RunOf(colour);
      for (size_t phase = 0; phase < 3; ++phase) p[phase] = At<V16>(run24, phase);
    });
  } else if (run.bytesPerPixel == 3) {
    if (bytes < 16) {
      EachRowColour(run, colours,
                    [&](unsigned char* row, PackedColour colour) { Fill3<Word>(row, RunOf(colour), bytes); });
    } else {
      EachRowColour(run, colours,
                    [&](unsigned char* row, PackedColour colour) { Fill3Interleaved(row, colour, bytes); });
    }
  } else if (bytes < 16) {
    EachRowColour(run, colours, [&](unsigned char* row, PackedColour colour) { SmallFill4(row, colour, bytes); });
  } else {
    const uint8x16_t mask = ColourBytesMask();
    EachRowColour(run, colours, [&](unsigned char* row, PackedColour colour) {
      SelectFill4(row, vreinterpretq_u8_u32(vdupq_n_u32(colour)), mask, bytes);
    });
  }
}

void CopyRows(const RowRun& run, const unsigned char* source, size_t sourceStep, size_t) {
  const size_t bytes = run.pixels * run.bytesPerPixel;
  if (bytes >= 16 && bytes <= kFixedBytes) {
    FixedCopyRows<V16>(run, source, sourceStep, bytes);
  } else if (run.bytesPerPixel == 3) {
    EachRow(run, [&](unsigned char* row, size_t i) { Copy<V16>(row, source + i * sourceStep, bytes); });
  } else if (bytes < 16) {
    EachRow(run, [&](unsigned char* row, size_t i) { SmallCopy4(row, source + i * sourceStep, bytes); });
  } else {
    const uint8x16_t mask = ColourBytesMask();
    EachRow(run, [&](unsigned char* row, size_t i) { SelectCopy4(row, source + i * sourceStep, mask, bytes); });
  }
}

void DitherColours(unsigned char* base, unsigned char* cut, const DitherRamp& ramp, size_t count, size_t pixelBytes) {
  DitherLaneColours<U32x4, I32x4>(base, cut, ramp, count, pixelBytes, PutColours3);
}

void DitherStrip(unsigned char* out, const unsigned char* base, const unsigned char* cut, size_t count,
                 size_t pixelBytes, DitherPhase phase) {
  DitherStripOf<V16>(out, base, cut, count, pixelBytes, phase);
}

void DitherRows(const RowRun& run, const PackedColour* base, const PackedColour* cut, DitherPhase phase) {
  DitherRowsOf<V16, kFixedVectors<V16>>(run, base, cut, phase, RunPattern<V16>{}, CachedLong3<V16>{});
}

}  // namespace

constinit const RowWriters kNeonRows = {"neon", 4, Colours, FillRows, CopyRows, DitherColours, DitherStrip, DitherRows};
