/* row_stores.h: one row's bytes from a source (patterns.h), in stores of
   V, the set's widest, and narrower ones for rows narrower than V.

   A row of 3-byte pixels gets its first store where it starts, then stores
   aligned to their width from the first aligned address on (a store that
   crosses a cache line costs two), and its last store where it ends, over
   the one before it. A row of 4-byte pixels is merged the same way, each
   pixel's byte 3 kept. Rows streamed past the cache get whole cache lines
   of streaming stores, and ordinary ones for a partial line at either
   end: a line written partly each way is written twice. */
#ifndef QUOREL_KERNELS_ROW_STORES_H
#define QUOREL_KERNELS_ROW_STORES_H

#include <numeric>
#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "functions/rows/kernels/vectors.h"

namespace {

/* The vectors of V after which a source repeats: a vector at byte o and one
   at byte o + Period * sizeof(V) hold the same bytes. 1 for a source that
   never repeats, whose vectors are each its own. */
template <class Source, class V>
constexpr size_t Period() {
  return Source::kPeriod == 0 ? 1 : Source::kPeriod / std::gcd(Source::kPeriod, sizeof(V));
}

/* Fewer than 8 bytes, [begin, end), in two overlapping stores. */
template <class Source>
QUOREL_INLINE void StoreFew(unsigned char* row, size_t begin, size_t end, const Source& src) {
  const size_t bytes = end - begin;
  if (bytes >= 4) {
    Store(row + begin, src.template At<uint32_t>(begin));
    Store(row + end - 4, src.template At<uint32_t>(end - 4));
  } else if (bytes >= 2) {
    Store(row + begin, src.template At<uint16_t>(begin));
    Store(row + end - 2, src.template At<uint16_t>(end - 2));
  } else if (bytes == 1) {
    row[begin] = src.template At<uint8_t>(begin);
  }
}

/* Rows narrower than a vector are few and short: each is written out of
   line, in narrower stores, by one function for each width and source, so
   that they do not swell every loop that may meet one. */
template <class V, class Source>
QUOREL_INLINE void StoreSpan(unsigned char* row, size_t begin, size_t end, const Source& src);
template <class V, class Source>
[[gnu::noinline]] void StoreSpanNarrow(unsigned char* row, size_t begin, size_t end, const Source& src) {
  StoreSpan<V>(row, begin, end, src);
}

/* Bytes [begin, end) of a row of 3-byte pixels; the source's byte o is the
   row's byte o. A source that repeats gives the few aligned vectors of its
   period once. */
template <class V, class Source>
QUOREL_INLINE void StoreSpan(unsigned char* row, size_t begin, size_t end, const Source& src) {
  constexpr size_t w = sizeof(V);
  if constexpr (w > 8) {
    if (end - begin < w) return StoreSpanNarrow<Half<V>>(row, begin, end, src);
  } else {
    if (end - begin < 8) return StoreFew(row, begin, end, src);
  }
  size_t o = begin + BytesToAlignment(row + begin, w);
  if (o != begin) Store(row + begin, src.template At<V>(begin));
  if constexpr (Source::kPeriod != 0) {
    constexpr size_t L = Period<Source, V>();
    V body[L];
    for (size_t j = 0; j < L; ++j) body[j] = src.template At<V>(o + j * w);
    for (; o + L * w <= end; o += L * w) {
      for (size_t j = 0; j < L; ++j) Store(row + o + j * w, body[j]);
    }
    for (size_t j = 0; o + w <= end; o += w, ++j) Store(row + o, body[j]);
  } else {
#pragma GCC unroll 4
    for (; o + w <= end; o += w) Store(row + o, src.template At<V>(o));
  }
  if (o < end) Store(row + end - w, src.template At<V>(end - w));
}

/* Whether a row copied from `from` is copied from its end back: many
   processors take a load whose address matches an earlier, still pending
   store's in its low 12 bits to depend on that store, and wait (4K
   aliasing). Copied forward, each load at from + o would wait so for the
   store at row + o - d, where d = row - from modulo 4 KiB is less than the
   row is long; copied back, the store at row + o - d comes after the load.
   Stores pending go back no more than about 2 KiB. */
QUOREL_INLINE bool CopyBack(const unsigned char* row, size_t bytes, const unsigned char* from) {
  const size_t d = (reinterpret_cast<uintptr_t>(row) - reinterpret_cast<uintptr_t>(from)) & 4095;
  return d != 0 && d < bytes && d < 2048;
}

/* StoreSpan of a whole row copied from its end back (CopyBack). */
template <class V>
QUOREL_INLINE void StoreBack(unsigned char* row, size_t bytes, const unsigned char* from) {
  constexpr size_t w = sizeof(V);
  size_t o = bytes - (reinterpret_cast<uintptr_t>(row + bytes) & (w - 1));
  if (o != bytes) Store(row + bytes - w, Load<V>(from + bytes - w));
#pragma GCC unroll 4
  for (; o >= w; o -= w) Store(row + o - w, Load<V>(from + o - w));
  if (o != 0) Store(row, Load<V>(from));
}

template <class V, class Source>
QUOREL_INLINE void StoreRow(unsigned char* row, size_t bytes, const Source& src) {
  if constexpr (Source::kPeriod == 0) {
    if (bytes >= sizeof(V) && CopyBack(row, bytes, src.from)) return StoreBack<V>(row, bytes, src.from);
  }
  StoreSpan<V>(row, 0, bytes, src);
}

/* A short row written whole: stores at 0, w, 2w, .. from its start and the
   last where it ends, over the one before it. The offsets are the same in
   every row, and known where the loop is built but for the last, so a
   repeating source's vectors cost little a row. */
template <class V, class Source>
QUOREL_INLINE void StoreWhole(unsigned char* row, size_t bytes, const Source& src) {
  constexpr size_t w = sizeof(V);
  if constexpr (w > 8) {
    if (bytes < w) return StoreSpanNarrow<Half<V>>(row, 0, bytes, src);
  } else {
    if (bytes < 8) return StoreFew(row, 0, bytes, src);
  }
  const size_t last = bytes - w;
  if constexpr (Source::kPeriod != 0) {
    constexpr size_t L = Period<Source, V>();
    V body[L];
    for (size_t j = 0; j < L; ++j) body[j] = src.template At<V>(j * w);
    size_t o = 0;
    for (; o + L * w <= last; o += L * w) {
      for (size_t j = 0; j < L; ++j) Store(row + o + j * w, body[j]);
    }
    for (size_t j = 0; o < last; o += w, ++j) Store(row + o, body[j]);
  } else {
    for (size_t o = 0; o < last; o += w) Store(row + o, src.template At<V>(o));
  }
  Store(row + last, src.template At<V>(last));
}

/* The vector that ends a row of `bytes`: a source whose rows hold whole
   pixels knows more of it than its offset tells. */
template <class W, class Source>
QUOREL_INLINE W LastOf(const Source& src, size_t bytes) {
  if constexpr (requires { src.template Last<W>(bytes); }) {
    return src.template Last<W>(bytes);
  } else {
    return src.template At<W>(bytes - sizeof(W));
  }
}

/* The same, K vectors a row, K known where the loop is built: the stores
   unrolled, a repeating source's vectors known when it is built, so a row
   costs its stores and little else. */
template <class V, size_t K, class Source>
QUOREL_INLINE void StoreFixed(unsigned char* row, size_t bytes, const Source& src) {
  constexpr size_t w = sizeof(V), L = Period<Source, V>();
  V body[L];
  if constexpr (Source::kPeriod != 0) {
    for (size_t j = 0; j < L && j + 1 < K; ++j) body[j] = src.template At<V>(j * w);
  }
#pragma GCC unroll 16
  for (size_t k = 0; k + 1 < K; ++k) Store(row + k * w, Source::kPeriod != 0 ? body[k % L] : src.template At<V>(k * w));
  Store(row + bytes - w, LastOf<V>(src, bytes));
}

/* Where a row of 4-byte pixels takes its first aligned store: where rows
   are not 4-byte aligned no vector can be both aligned and made of whole
   pixels, and the stores follow the first one. */
QUOREL_INLINE size_t MergeStart(const unsigned char* row, size_t vector) {
  const size_t head = BytesToAlignment(row, vector);
  return head % 4 == 0 ? head : vector;
}

template <class V, bool kAny, class Source>
QUOREL_INLINE void MergeRow(unsigned char* row, size_t bytes, const Source& src);
template <class V, bool kAny, class Source>
[[gnu::noinline]] void MergeRowNarrow(unsigned char* row, size_t bytes, const Source& src) {
  MergeRow<V, kAny>(row, bytes, src);
}

/* A row of 4-byte pixels, merged (vectors.h): MergeAny where the source's
   byte 3 may hold anything. The pixels that two stores overlap are read
   before either is stored: a load that overlaps a store still pending waits
   for it. */
template <class V, bool kAny, class Source>
QUOREL_INLINE void MergeRow(unsigned char* row, size_t bytes, const Source& src) {
  constexpr size_t w = sizeof(V);
  auto merge = [](V pixels, V colours) { return kAny ? MergeAny(pixels, colours) : Merge(pixels, colours); };
  if constexpr (w > 8) {
    if (bytes < w) return MergeRowNarrow<Half<V>, kAny>(row, bytes, src);
  } else {
    if (bytes < 8) return MergeWord(row, src.template At<uint32_t>(0));  // one pixel
  }
  const size_t last = bytes - w;
  // The last vector overlaps the one before it unless the row ends aligned.
  const bool ragged = (reinterpret_cast<uintptr_t>(row + bytes) & (w - 1)) != 0;
  const V tail = ragged ? Load<V>(row + last) : V{};
  size_t o = MergeStart(row, w);
  if (o != 0) {
    const V head = Load<V>(row);
    if (o + w <= bytes) {
      const V next = Load<V>(row + o);
      Store(row, merge(head, src.template At<V>(0)));
      Store(row + o, merge(next, src.template At<V>(o)));
      o += w;
    } else {
      Store(row, merge(head, src.template At<V>(0)));
    }
  }
  if constexpr (Source::kPeriod != 0) {
    constexpr size_t L = Period<Source, V>();
    V body[L];
    for (size_t j = 0; j < L; ++j) body[j] = src.template At<V>(o + j * w);
    if constexpr (L == 1) {
      // Unrolled: on some processors a loop of one load and one store to the
      // same vector runs at a third of the speed.
#pragma GCC unroll 4
      for (; o + w <= bytes; o += w) Store(row + o, merge(Load<V>(row + o), body[0]));
    } else {
      for (; o + L * w <= bytes; o += L * w) {
        for (size_t j = 0; j < L; ++j) Store(row + o + j * w, merge(Load<V>(row + o + j * w), body[j]));
      }
      for (size_t j = 0; o + w <= bytes; o += w, ++j) Store(row + o, merge(Load<V>(row + o), body[j]));
    }
  } else {
#pragma GCC unroll 4
    for (; o + w <= bytes; o += w) Store(row + o, merge(Load<V>(row + o), src.template At<V>(o)));
  }
  if (o < bytes) Store(row + last, merge(tail, src.template At<V>(last)));
}

/* A short row of 4-byte pixels written whole, as StoreWhole, merged; its
   last vector read before the stores it overlaps. 64-byte vectors are read a
   group at a time: loads that wait behind stores to nearby bytes, which the
   processor cannot yet tell apart, take twice as long. */
template <class V, bool kAny, class Source>
QUOREL_INLINE void MergeWhole(unsigned char* row, size_t bytes, const Source& src) {
  constexpr size_t w = sizeof(V), G = w == 64 ? 4 : 1;
  auto merge = [](V pixels, V colours) { return kAny ? MergeAny(pixels, colours) : Merge(pixels, colours); };
  if constexpr (w > 8) {
    if (bytes < w) return MergeRowNarrow<Half<V>, kAny>(row, bytes, src);
  } else {
    if (bytes < 8) return MergeWord(row, src.template At<uint32_t>(0));  // one pixel
  }
  const size_t last = bytes - w;
  const V tail = Load<V>(row + last);
  for (size_t o = 0; o < last; o += G * w) {
    V pixels[G];
    for (size_t j = 0; j < G; ++j) pixels[j] = o + j * w < last ? Load<V>(row + o + j * w) : V{};
    for (size_t j = 0; j < G && o + j * w < last; ++j) {
      Store(row + o + j * w, merge(pixels[j], src.template At<V>(o + j * w)));
    }
  }
  Store(row + last, merge(tail, src.template At<V>(last)));
}

/* MergeWhole, K vectors a row, K known where the loop is built. */
template <class V, size_t K, bool kAny, class Source>
QUOREL_INLINE void MergeFixed(unsigned char* row, size_t bytes, const Source& src) {
  constexpr size_t w = sizeof(V), G = w == 64 ? 4 : 1, L = Period<Source, V>();
  auto merge = [](V pixels, V colours) { return kAny ? MergeAny(pixels, colours) : Merge(pixels, colours); };
  const V tail = Load<V>(row + bytes - w);
  V body[L];
  if constexpr (Source::kPeriod != 0) {
    for (size_t j = 0; j < L && j + 1 < K; ++j) body[j] = src.template At<V>(j * w);
  }
#pragma GCC unroll 16
  for (size_t group = 0; group + 1 < K; group += G) {
    const size_t end = group + G < K - 1 ? group + G : K - 1;
    V pixels[G];
    for (size_t k = group; k < end; ++k) pixels[k - group] = Load<V>(row + k * w);
    for (size_t k = group; k < end; ++k) {
      Store(row + k * w, merge(pixels[k - group], Source::kPeriod != 0 ? body[k % L] : src.template At<V>(k * w)));
    }
  }
  Store(row + bytes - w, merge(tail, LastOf<V>(src, bytes)));
}

#if defined(__SSE2__)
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

/* A row of 3-byte pixels past the cache: the whole cache lines streamed,
   the bytes before the first and after the last through the cache. */
template <class V, class Source>
QUOREL_INLINE void StreamRow(unsigned char* row, size_t bytes, const Source& src) {
  constexpr size_t w = sizeof(V), kLine = 64;
  size_t o = BytesToAlignment(row, kLine);
  const size_t after = reinterpret_cast<uintptr_t>(row + bytes) & (kLine - 1);
  if (bytes < o + kLine + after) return StoreRow<V>(row, bytes, src);  // no whole line
  const size_t end = bytes - after;
  if (o != 0) StoreSpan<V>(row, 0, o, src);
  if constexpr (Source::kPeriod != 0) {
    constexpr size_t L = Period<Source, V>();
    V body[L];
    for (size_t j = 0; j < L; ++j) body[j] = src.template At<V>(o + j * w);
    for (; o + L * w <= end; o += L * w) {
      for (size_t j = 0; j < L; ++j) StreamStore(row + o + j * w, body[j]);
    }
    for (size_t j = 0; o < end; o += w, ++j) StreamStore(row + o, body[j]);
  } else {
#pragma GCC unroll 4
    for (; o < end; o += w) StreamStore(row + o, src.template At<V>(o));
  }
  if (after != 0) StoreSpan<V>(row, end, bytes, src);
}

/* After the rows of a run: streamed stores are weakly ordered. */
QUOREL_INLINE void StreamFence() { _mm_sfence(); }
#endif

}  // namespace

#endif
