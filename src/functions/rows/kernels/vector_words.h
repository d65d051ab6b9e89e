/* vector_words.h: what the row writers store: 8-byte words, and vectors of
   16, 32 and 64 bytes, loaded and stored at any address; a pixel's colour
   bytes.

   Everything here, and in the headers built on it (row_kernels.h,
   stream_stores.h, vector_rows.h, colour_lanes.h), has internal linkage
   (the unnamed namespace), and none of it calls an inline function of
   another header: of a function with external linkage the linker keeps one
   copy for the whole library, which could be the copy built for AVX2 and
   then run on a processor without it. check_row_symbols.cmake fails the
   build's tests on any such shared definition. */
#ifndef QUOREL_VECTOR_WORDS_H
#define QUOREL_VECTOR_WORDS_H

#include <cstdint>
#include <cstring>

#include "functions/rows/colour_ramp.h"

#define QUOREL_INLINE inline __attribute__((always_inline))

/* The helpers below take and return vectors, whose passing differs with and
   without AVX; every one is inlined into its caller, so no call crosses
   that boundary. */
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

/* Vectors as the compiler's generic types: in a file built for AVX2 a
   32-byte vector is one register, for AVX-512 a 64-byte one. Loads and stores go through memcpy, so
   any address will do. */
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

/* Bytes 0..2 of the pixel get the colour. */
QUOREL_INLINE void PutColour3(unsigned char* pixel, PackedColour colour) {
  Store(pixel, static_cast<uint16_t>(colour));
  pixel[2] = static_cast<unsigned char>(colour >> 16);
}

constexpr uint32_t kColourBytes = 0x00FFFFFFu; /* little-endian: bytes 0..2 */

QUOREL_INLINE void MergeWord(unsigned char* pixel, uint32_t colour) {
  Store(pixel, (Load<uint32_t>(pixel) & ~kColourBytes) | (colour & kColourBytes));
}

}  // namespace

#endif
