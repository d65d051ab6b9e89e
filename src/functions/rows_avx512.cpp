/* rows_avx512.cpp: the row writers for processors with AVX-512 (BW and VL),
   whose stores can leave bytes out: 4-byte pixels get bytes 0..2 without
   their rows being read at all. Everything else is the AVX2 set's. Built
   with -mavx2 -mavx512f -mavx512bw -mavx512vl. */
#include <immintrin.h>

#include "functions/row_kernels.h"

namespace {

constexpr uint32_t kColourLanes = 0x77777777u; /* bytes 0..2 of each 4 */

QUOREL_INLINE __mmask32 FirstBytes(size_t count) {
  return count >= 32 ? ~__mmask32{0} : static_cast<__mmask32>((uint32_t{1} << count) - 1);
}

/* A first store up to the first 32-byte aligned address (where that falls on
   a pixel boundary), aligned stores, and a last one cut to the row's end. */
QUOREL_INLINE void MaskedFill4(unsigned char* row, __m256i fill, size_t bytes) {
  size_t done = BytesToAlignment(row, 32);
  if (done % 4 != 0 || done > bytes) done = 0;
  if (done > 0) _mm256_mask_storeu_epi8(row, kColourLanes & FirstBytes(done), fill);
  for (; done + 32 <= bytes; done += 32) _mm256_mask_storeu_epi8(row + done, kColourLanes, fill);
  if (done < bytes) _mm256_mask_storeu_epi8(row + done, kColourLanes & FirstBytes(bytes - done), fill);
}

QUOREL_INLINE void MaskedCopy4(unsigned char* row, const unsigned char* source, size_t bytes) {
  size_t done = BytesToAlignment(row, 32);
  if (done % 4 != 0 || done > bytes) done = 0;
  if (done > 0) {
    const __mmask32 first = kColourLanes & FirstBytes(done);
    _mm256_mask_storeu_epi8(row, first, _mm256_maskz_loadu_epi8(first, source));
  }
  for (; done + 32 <= bytes; done += 32) {
    _mm256_mask_storeu_epi8(row + done, kColourLanes, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + done)));
  }
  if (done < bytes) {
    const __mmask32 last = kColourLanes & FirstBytes(bytes - done);
    _mm256_mask_storeu_epi8(row + done, last, _mm256_maskz_loadu_epi8(last, source + done));
  }
}

/* Masked stores only in the cache: to memory they run at a third of the
   speed of reading and merging (4096² fills). */
void FillRows(const RowRun& run, const PackedColour* colours) {
  if (run.bytesPerPixel != 4 || run.stream) return Avx2FillRows(run, colours);
  const size_t bytes = 4 * run.pixels;
  EachRow(run, [&](unsigned char* row, size_t i) {
    MaskedFill4(row, _mm256_set1_epi32(static_cast<int>(colours[i])), bytes);
  });
}

void CopyRows(const RowRun& run, const unsigned char* source, size_t sourceStep, size_t sourcePixelBytes) {
  if (run.bytesPerPixel != 4 || run.stream) return Avx2CopyRows(run, source, sourceStep, sourcePixelBytes);
  const size_t bytes = 4 * run.pixels;
  EachRow(run, [&](unsigned char* row, size_t i) { MaskedCopy4(row, source + i * sourceStep, bytes); });
}

}  // namespace

constinit const RowWriters kAvx512Rows = {"avx512", 8, Avx2Colours, FillRows, CopyRows};
