/* stream_stores.h: rows of 3-byte pixels written with stores that bypass
   the cache, for the vector sets only (each built with SSE2 at least): one
   colour, a dithered pattern, or copies. */
#ifndef QUOREL_STREAM_STORES_H
#define QUOREL_STREAM_STORES_H

#include <immintrin.h>

#include "functions/rows/kernels/dither_kernels.h"
#include "functions/rows/kernels/row_kernels.h"

namespace {

/* Bytes [begin, end) of any length, in stores of at most 16 bytes. */
QUOREL_INLINE void Any3(unsigned char* row, const Run24& run, size_t begin, size_t end) {
  const size_t bytes = end - begin;
  if (bytes < 8) return Short3(row, run, begin, end);
  if (bytes < 16) return Span3<Word>(row, run, begin, end);
  if (bytes <= 48) return Span3<V16>(row, run, begin, end);
  for (; begin + 48 <= end; begin += 48) Span3<V16>(row, run, begin, begin + 48);
  if (begin < end) Span3<V16>(row, run, end - 48, end);
}

/* A store that bypasses the cache; p aligned to sizeof(V). */
template <class V>
QUOREL_INLINE void StreamStore(unsigned char* p, V v) {
  if constexpr (sizeof(V) == 16) {
    _mm_stream_si128(reinterpret_cast<__m128i*>(p), reinterpret_cast<__m128i>(v));
#if defined(__AVX__)
  } else if constexpr (sizeof(V) == 32) {
    _mm256_stream_si256(reinterpret_cast<__m256i*>(p), reinterpret_cast<__m256i>(v));
#endif
#if defined(__AVX512F__)
  } else if constexpr (sizeof(V) == 64) {
    _mm512_stream_si512(reinterpret_cast<__m512i*>(p), reinterpret_cast<__m512i>(v));
#endif
  }
}

/* Periods of three streamed vectors, from the first aligned address; the
   few bytes before and after go through the cache. */
template <class V>
QUOREL_INLINE void StreamFill3(unsigned char* row, const Run24& run, size_t bytes) {
  constexpr size_t w = sizeof(V);
  const size_t head = BytesToAlignment(row, w);
  if (head + 3 * w > bytes) return Fill3<V>(row, run, bytes);
  Any3(row, run, 0, head);
  const V a = At<V>(run, head % 3), b = At<V>(run, PhaseAfter(head % 3, w)), c = At<V>(run, PhaseAfter(head % 3, 2 * w));
  size_t done = head;
  for (; done + 3 * w <= bytes; done += 3 * w) {
    StreamStore(row + done, a);
    StreamStore(row + done + w, b);
    StreamStore(row + done + 2 * w, c);
  }
  Any3(row, run, done, bytes);
}

/* A row whose bytes repeat every 24 (LongPeriodic3, dither_kernels.h):
   periods of three streamed vectors from the first aligned address; the
   bytes before and after are copied, exactly, from the same vectors (once a
   row: the C library's copy will do). */
template <class V>
QUOREL_INLINE void StreamPeriodic3(unsigned char* row, const DitherRow3<V>& r, size_t bytes) {
  constexpr size_t w = sizeof(V);
  const size_t head = BytesToAlignment(row, w);
  if (head + 3 * w > bytes) return LongPeriodic3<V>(row, r, bytes);
  const V first = r.At(0);
  std::memcpy(row, &first, head);
  const V period[3] = {r.At(head), r.At(head + w), r.At(head + 2 * w)};
  size_t done = head;
  for (; done + 3 * w <= bytes; done += 3 * w) {
    StreamStore(row + done, period[0]);
    StreamStore(row + done + w, period[1]);
    StreamStore(row + done + 2 * w, period[2]);
  }
  std::memcpy(row + done, period, bytes - done);
}

template <class V>
QUOREL_INLINE void StreamCopy(unsigned char* row, const unsigned char* source, size_t bytes) {
  constexpr size_t w = sizeof(V);
  const size_t head = BytesToAlignment(row, w);
  if (head + 2 * w > bytes) return Copy<V>(row, source, bytes);
  Copy<V16>(row, source, head);
  size_t done = head;
  for (; done + 2 * w <= bytes; done += 2 * w) {
    const V a = Load<V>(source + done), b = Load<V>(source + done + w);
    StreamStore(row + done, a);
    StreamStore(row + done + w, b);
  }
  Copy<V>(row + done, source + done, bytes - done);
}

}  // namespace

#endif
