/* vectors.h: what the row writers store: 8-byte words, the widest store of
   a 32-bit build's plain set, and vectors of 16, 32 and 64 bytes as the compiler's
   generic types, loaded and stored at any address; the colour bytes of
   4-byte pixels.

   The headers of this folder are built into each set's file
   (functions/rows/<set>.cpp) for that set's instructions, and included by
   nothing else. Everything in them has internal linkage (the unnamed
   namespace), and none of it calls an inline function of a header outside
   the folder: of a function with external linkage the linker keeps one
   copy for the whole library, which could be the copy built for AVX2 and
   then run on a processor without it. check_row_symbols.cmake fails the
   link on any such shared definition. */
#ifndef QUOREL_KERNELS_VECTORS_H
#define QUOREL_KERNELS_VECTORS_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "functions/rows/row_writers.h"

#define QUOREL_INLINE inline __attribute__((always_inline))

/* The helpers take and return vectors, whose passing differs with and
   without AVX; every one is inlined into its caller, so no call crosses
   that boundary. */
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

typedef uint64_t Word;
typedef uint64_t V16 __attribute__((vector_size(16)));
typedef uint64_t V32 __attribute__((vector_size(32)));
typedef uint64_t V64 __attribute__((vector_size(64)));

template <class V>
QUOREL_INLINE V Load(const unsigned char* p) {
  V v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <class V>
QUOREL_INLINE void Store(unsigned char* p, V v) {
  std::memcpy(p, &v, sizeof v);
}

/* The first sizeof(W) bytes of v. */
template <class W, class V>
QUOREL_INLINE W Low(V v) {
  if constexpr (sizeof(W) == sizeof(V)) {
    return v;
  } else {
    W w;
    std::memcpy(&w, &v, sizeof w);
    return w;
  }
}

/* The store half as wide, down to a byte: rows narrower than a vector. */
template <class V>
struct HalfOf;
template <>
struct HalfOf<uint16_t> {
  typedef uint8_t type;
};
template <>
struct HalfOf<uint32_t> {
  typedef uint16_t type;
};
template <>
struct HalfOf<Word> {
  typedef uint32_t type;
};
template <>
struct HalfOf<V16> {
  typedef Word type;
};
template <>
struct HalfOf<V32> {
  typedef V16 type;
};
template <>
struct HalfOf<V64> {
  typedef V32 type;
};
template <class V>
using Half = typename HalfOf<V>::type;

/* A 32-bit value in every 4 bytes. A 32-bit build takes a vector's from
   4-byte lanes: it would put the 8-byte word together in memory and wait on
   the two stores to load it back (its 4-byte rows of one colour took 1.3 to
   2.7 times as long, at every set). A 64-bit build keeps the word, which
   costs it nothing: from lanes, SSE2's 1 KiB rows took 1.25 times as long
   and AVX-512's of 256 bytes 1.07. */
template <class V>
QUOREL_INLINE V Broadcast(uint32_t value) {
  if constexpr (sizeof(V) > sizeof(Word) && sizeof(void*) < sizeof(Word)) {
    typedef uint32_t Lanes32 __attribute__((vector_size(sizeof(V))));
    return reinterpret_cast<V>(Lanes32{} + value);
  } else {
    return V{} + (static_cast<Word>(value) << 32 | value);
  }
}

/* Bytes to the next multiple of `alignment` (a power of two) from p. */
QUOREL_INLINE size_t BytesToAlignment(const unsigned char* p, size_t alignment) {
  return (alignment - (reinterpret_cast<uintptr_t>(p) & (alignment - 1))) & (alignment - 1);
}

/* ---- 4-byte pixels, whose byte 3 is kept ---- */

constexpr uint32_t kColourBytes = 0x00FFFFFFu; /* little-endian: bytes 0..2 */

/* Bytes 0..2 of each 4 from `colours`, whose byte 3 is 0 (a colour of the
   ramp, a dithered one, a strip's), byte 3 from `pixels`. Merging a pixel
   twice gives the same bytes, so stores may overlap. */
template <class V>
QUOREL_INLINE V Merge(V pixels, V colours) {
  return (pixels & Broadcast<V>(~kColourBytes)) | colours;
}

/* The same where byte 3 of `colours` may hold anything (a row of the bitmap). */
template <class V>
QUOREL_INLINE V MergeAny(V pixels, V colours) {
  const V keep = Broadcast<V>(~kColourBytes);
  return (pixels & keep) | (colours & ~keep);
}

QUOREL_INLINE void MergeWord(unsigned char* pixel, uint32_t colour) {
  Store(pixel, (Load<uint32_t>(pixel) & ~kColourBytes) | (colour & kColourBytes));
}

/* Bytes 0..2 of the pixel get the colour. */
QUOREL_INLINE void PutColour3(unsigned char* pixel, uint32_t colour) {
  Store(pixel, static_cast<uint16_t>(colour));
  pixel[2] = static_cast<unsigned char>(colour >> 16);
}

}  // namespace

#endif
