/* row_stores.h: one row's bytes from a source (sources.h), put into the row
   by one walk: a head where the row starts, a body of vectors aligned to
   their width from the first aligned address on (a store that crosses a
   cache line costs two), and a tail that ends where the row ends, over the
   body's last vector. What repeats of a source is made once a row. Rows
   narrower than a vector take two narrower puts (PutNarrow).

   A put is how a vector reaches the row:
     Stored       stored: rows of 3-byte pixels, strips
     Merged       rows of 4-byte pixels, each pixel's byte 3 kept: the row
                  read, merged (vectors.h) and stored; MergedCopy the same
                  from a source whose byte 3 may hold anything
     Streamed<S>  past the cache, by the set's own streaming store
   or a set's own (avx512.cpp's Masked). Each names:
     kReads, kGroup    whether it reads the row, and how many vectors it
                       reads before it stores them (loads that wait behind
                       stores to nearby bytes, which the processor cannot
                       yet tell apart, take twice as long)
     Lead<V>(p)        bytes from p to the first address its body starts at
     Read<V>, Write<V> a vector's put: what it keeps of the row, then the put
     Tail<V>           the put that ends a row, its kept bytes read before
                       the body
     Narrow, kLeast    the put for rows narrower than a vector, and the
                       fewest bytes such a row has: a byte, or a pixel

   The layout says where the body starts: Aligned, at the put's Lead; or
   Whole, at the row's start, for short rows, whose vectors are then at the
   same offsets in every row; PutVectors writes such rows K vectors at a
   time, K known where the loop is built, unrolled.

   Rows streamed past the cache (StreamRow) get whole cache lines of
   streaming stores, and ordinary ones for a partial line at either end: a
   line written partly each way is written twice. */
#ifndef QUOREL_KERNELS_ROW_STORES_H
#define QUOREL_KERNELS_ROW_STORES_H

#include <numeric>
#include <type_traits>

#include "functions/rows/kernels/sources.h"
#include "functions/rows/kernels/vectors.h"

namespace {

/* The vectors of V after which a source repeats: a vector at byte o and one
   at byte o + Period * sizeof(V) hold the same bytes. 1 for a source that
   never repeats, whose vectors are each its own. */
template <class Source, class V>
constexpr size_t Period() {
  return Source::kPeriod == 0 ? 1 : Source::kPeriod / std::gcd(Source::kPeriod, sizeof(V));
}

/* ---- The puts ---- */

struct Stored {
  static constexpr bool kReads = false;
  static constexpr size_t kLeast = 1;
  template <class V>
  static constexpr size_t kGroup = 1;
  template <class V>
  static QUOREL_INLINE size_t Lead(const unsigned char* p) {
    return BytesToAlignment(p, sizeof(V));
  }
  template <class V>
  static QUOREL_INLINE V Read(const unsigned char*) {
    return V{};
  }
  template <class V>
  static QUOREL_INLINE void Write(unsigned char* p, V, V v) {
    Store(p, v);
  }
  template <class V, class Source>
  static QUOREL_INLINE void Tail(unsigned char* row, size_t, size_t end, V, const Source& src) {
    Store(row + end - sizeof(V), LastOf<V>(src, end));
  }
  typedef Stored Narrow;
};

/* Where a vector of 4-byte pixels can start aligned: where a row is not
   4-byte aligned, no vector is both aligned and made of whole pixels, and
   the body starts where the row does. */
template <class V>
QUOREL_INLINE size_t PixelLead(const unsigned char* p) {
  const size_t head = BytesToAlignment(p, sizeof(V));
  return head % 4 == 0 ? head : 0;
}

/* Merged: colours the library made, whose byte 3 is 0; MergedCopy: bytes of
   a row of the bitmap, whose byte 3 may hold anything. */
template <bool kAnyFourth>
struct MergedBy {
  static constexpr bool kReads = true;
  static constexpr size_t kLeast = 4;
  template <class V>
  static constexpr size_t kGroup = sizeof(V) == 64 ? 4 : 1;
  template <class V>
  static QUOREL_INLINE size_t Lead(const unsigned char* p) {
    return PixelLead<V>(p);
  }
  template <class V>
  static QUOREL_INLINE V Read(const unsigned char* p) {
    return Load<V>(p);
  }
  template <class V>
  static QUOREL_INLINE void Write(unsigned char* p, V pixels, V v) {
    Store(p, kAnyFourth ? MergeAny(pixels, v) : Merge(pixels, v));
  }
  template <class V, class Source>
  static QUOREL_INLINE void Tail(unsigned char* row, size_t, size_t end, V pixels, const Source& src) {
    Write(row + end - sizeof(V), pixels, LastOf<V>(src, end));
  }
  typedef MergedBy Narrow;
};
typedef MergedBy<false> Merged;
typedef MergedBy<true> MergedCopy;

/* The set's streaming store, at addresses aligned to its width (its body
   only: StreamRow). */
template <class S>
struct Streamed {
  static constexpr bool kReads = false;
  template <class V>
  static constexpr size_t kGroup = 1;
  template <class V>
  static QUOREL_INLINE V Read(const unsigned char*) {
    return V{};
  }
  template <class V>
  static QUOREL_INLINE void Write(unsigned char* p, V, V v) {
    S::Stream(p, v);
  }
};

/* ---- The walk ---- */

/* Where the body of a row starts: at the put's Lead, or at the row's start.
   A long row's vectors one at a time are unrolled (on some processors a
   loop of one load and one store to the same vector runs at a third of the
   speed); a short row's, which the loop's set-up would outweigh, are not,
   and a put that reads takes them a group at a time. */
struct Aligned {
  template <class V, class P>
  static QUOREL_INLINE size_t Lead(const unsigned char* p) {
    return P::template Lead<V>(p);
  }
};
struct Whole {
  template <class V, class P>
  static QUOREL_INLINE size_t Lead(const unsigned char*) {
    return 0;
  }
};

/* The aligned vectors at o, o + w, .. that start before `stop`; where the
   walk stopped. A short row's stop is known where the loop is built to lie
   within its few vectors, so that the compiler writes them out in full. */
template <class V, class P, class Layout, class Source>
QUOREL_INLINE size_t PutBody(unsigned char* row, size_t o, size_t stop, const Source& src) {
  constexpr size_t w = sizeof(V), L = Period<Source, V>(), G = P::template kGroup<V>;
  if constexpr (L > 1) {
    V repeat[L];
    PeriodFrom(src, o, repeat);
    // The bound is taken once: from a bound of o + (L - 1) * w each time the
    // compiler addressed the last store by that sum, and rows took 1.13-1.2
    // times as long (SSE2, 256², rows at 0 and 8 bytes past a boundary).
    const size_t whole = stop > (L - 1) * w ? stop - (L - 1) * w : 0;
    for (; o < whole; o += L * w) {
      for (size_t j = 0; j < L; ++j) {
        unsigned char* p = row + o + j * w;
        P::Write(p, P::template Read<V>(p), FromRepeated<V>(src, repeat[j], o + j * w));
      }
    }
    // The last part of a period. Where the put only stores, each vector by
    // its own place in it, of fewer than L: the compiler would make a loop
    // over an index into `repeat` a call of memcpy.
    if constexpr (P::kReads) {
      for (size_t j = 0; o < stop; o += w, ++j) {
        P::Write(row + o, P::template Read<V>(row + o), FromRepeated<V>(src, repeat[j], o));
      }
    } else {
      for (size_t j = 0; j + 1 < L && o < stop; ++j, o += w) P::Write(row + o, V{}, FromRepeated<V>(src, repeat[j], o));
    }
  } else {
    const V repeat = Source::kPeriod != 0 ? Repeated<V>(src, o) : V{};
    auto at = [&](size_t k) { return Source::kPeriod != 0 ? FromRepeated<V>(src, repeat, k) : src.template At<V>(k); };
    if constexpr (std::is_same_v<Layout, Aligned>) {
#pragma GCC unroll 4
      for (; o < stop; o += w) P::Write(row + o, P::template Read<V>(row + o), at(o));
    } else {
      const size_t from = o;
      for (; o < stop; o += G * w) {
        V kept[G];
        for (size_t j = 0; j < G; ++j) kept[j] = o + j * w < stop ? P::template Read<V>(row + o + j * w) : V{};
        for (size_t j = 0; j < G && o + j * w < stop; ++j) P::Write(row + o + j * w, kept[j], at(o + j * w));
      }
      if constexpr (G > 1) return from + ((stop - from + w - 1) & ~(w - 1));
    }
  }
  return o;
}

/* [begin, end), narrower than twice W, in two puts of the widest width that
   fits, which overlap: the second ends where the row does. A row of 4-byte
   pixels narrower than two is one pixel, put twice. */
template <class W, class P, class Source>
QUOREL_INLINE void PutTwo(unsigned char* row, size_t begin, size_t end, const Source& src) {
  if constexpr (sizeof(W) > P::kLeast) {
    if (end - begin < sizeof(W)) return PutTwo<Half<W>, P>(row, begin, end, src);
  }
  unsigned char *first = row + begin, *last = row + end - sizeof(W);
  const W a = P::template Read<W>(first), b = P::template Read<W>(last);
  P::Write(first, a, src.template At<W>(begin));
  P::Write(last, b, src.template At<W>(end - sizeof(W)));
}

/* Rows narrower than a vector are few and short: each is written out of
   line, by one function for each source, so that they do not swell every
   loop that may meet one; but for rows narrower than a word (the plain set
   of a 32-bit build). */
template <class W, class P, class Source>
[[gnu::noinline]] void PutNarrow(unsigned char* row, size_t begin, size_t end, const Source& src) {
  PutTwo<W, P>(row, begin, end, src);
}

/* Bytes [begin, end) of a row; the source's byte o is the row's byte o. The
   last vector ends at end, so end is where a row of whole pixels ends, or an
   address aligned to V, where the body ends (LastOf). */
template <class V, class P, class Layout, class Source>
QUOREL_INLINE void PutRow(unsigned char* row, size_t begin, size_t end, const Source& src) {
  constexpr size_t w = sizeof(V);
  if (end - begin < w) {
    // A word's narrower puts cost less than a call.
    if constexpr (w <= 8) return PutTwo<Half<V>, typename P::Narrow>(row, begin, end, src);
    return PutNarrow<Half<V>, typename P::Narrow>(row, begin, end, src);
  }
  size_t o = begin + Layout::template Lead<V, P>(row + begin);
  // A short row's last vector ends it, over the one before it, as it costs
  // less than a test; a long row takes one where its body does not. What the
  // head and tail overlap is read before either is put.
  constexpr bool kShort = std::is_same_v<Layout, Whole>;
  const bool tail = kShort || ((end - o) & (w - 1)) != 0;
  const V last = P::kReads && tail ? P::template Read<V>(row + end - w) : V{};
  if (o != begin) {
    const V head = P::template Read<V>(row + begin);
    if (P::kReads && o + w <= end) {
      const V next = P::template Read<V>(row + o);
      P::Write(row + begin, head, src.template At<V>(begin));
      P::Write(row + o, next, src.template At<V>(o));
      o += w;
    } else {
      P::Write(row + begin, head, src.template At<V>(begin));
    }
  }
  // A short row's body stops before its last vector, a long one's where no
  // whole vector is left.
  o = PutBody<V, P, Layout>(row, o, kShort ? end - w : end - w + 1, src);
  if (tail) P::Tail(row, o, end, last, src);
}

/* A row written whole, K vectors of V (sizeof(V) * (K - 1) < bytes <=
   sizeof(V) * K), K known where the loop is built: the puts unrolled, a
   repeating source's vectors known when it is built, so a row costs its
   puts and little else. */
template <class V, size_t K, class P, class Source>
QUOREL_INLINE void PutVectors(unsigned char* row, size_t bytes, const Source& src) {
  constexpr size_t w = sizeof(V), L = Period<Source, V>(), G = P::template kGroup<V>;
  const V last = P::kReads ? P::template Read<V>(row + bytes - w) : V{};
  V repeat[L];
  if constexpr (Source::kPeriod != 0) {
    for (size_t j = 0; j < L && j + 1 < K; ++j) repeat[j] = Repeated<V>(src, j * w);
  }
#pragma GCC unroll 16
  for (size_t group = 0; group + 1 < K; group += G) {
    const size_t end = group + G < K - 1 ? group + G : K - 1;
    V kept[G];
    for (size_t k = group; k < end; ++k) kept[k - group] = P::template Read<V>(row + k * w);
    for (size_t k = group; k < end; ++k) {
      P::Write(row + k * w, kept[k - group],
               Source::kPeriod != 0 ? FromRepeated<V>(src, repeat[k % L], k * w) : src.template At<V>(k * w));
    }
  }
  P::Tail(row, (K - 1) * w, bytes, last, src);
}

/* ---- Copies from a row's end back ---- */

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

/* A whole row copied from its end back (CopyBack). */
template <class V>
QUOREL_INLINE void StoreBack(unsigned char* row, size_t bytes, const unsigned char* from) {
  constexpr size_t w = sizeof(V);
  size_t o = bytes - (reinterpret_cast<uintptr_t>(row + bytes) & (w - 1));
  if (o != bytes) Store(row + bytes - w, Load<V>(from + bytes - w));
#pragma GCC unroll 4
  for (; o >= w; o -= w) Store(row + o - w, Load<V>(from + o - w));
  if (o != 0) Store(row, Load<V>(from));
}

/* A row longer than the rows written whole: copies of 3-byte pixels from
   their end back where CopyBack says so. */
template <class V, class P, class Source>
QUOREL_INLINE void PutLongRow(unsigned char* row, size_t bytes, const Source& src) {
  if constexpr (std::is_same_v<Source, Copied> && std::is_same_v<P, Stored>) {
    if (bytes >= sizeof(V) && CopyBack(row, bytes, src.from)) return StoreBack<V>(row, bytes, src.from);
  }
  PutRow<V, P, Aligned>(row, 0, bytes, src);
}

/* ---- Rows past the cache ---- */

/* A row of 3-byte pixels streamed past the cache by the set's S::Stream:
   the whole cache lines streamed, the bytes before the first and after the
   last stored. */
template <class V, class S, class Source>
QUOREL_INLINE void StreamRow(unsigned char* row, size_t bytes, const Source& src) {
  constexpr size_t kLine = 64;
  const size_t lead = BytesToAlignment(row, kLine), after = reinterpret_cast<uintptr_t>(row + bytes) & (kLine - 1);
  if (bytes < lead + kLine + after) return PutLongRow<V, Stored>(row, bytes, src);  // no whole line
  const size_t end = bytes - after;
  if (lead != 0) PutRow<V, Stored, Aligned>(row, 0, lead, src);
  PutBody<V, Streamed<S>, Aligned>(row, lead, end, src);  // end is aligned
  if (after != 0) PutRow<V, Stored, Aligned>(row, end, bytes, src);
}

}  // namespace

#endif
