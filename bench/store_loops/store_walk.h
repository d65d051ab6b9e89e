// store_walk.h: the bare loops' walk, written once and built by each set's
// file for its own vector. Included by those files only: its functions take
// the file's own vector type, so each file has its own copy, built with its
// own flags, and no set's loop can stand in for another's at the link.
//
// A set's vector type V has:
//   typedef ... Vector;  static constexpr size_t kBytes;  (a power of two, at most 64)
//   static Vector Splat(unsigned char value);
//   static Vector Load(const unsigned char* aligned);
//   static void Store(unsigned char* aligned, Vector v);
#pragma once

#include <cstddef>
#include <cstdint>

#include "store_loops/store_loops.h"

namespace {

// An empty statement the compiler must assume reads and writes memory: put
// after each store, it keeps the loop a loop of this set's stores, not a call
// of memset or memcpy, nor stores merged into wider ones, nor one dropped.
inline void Opaque() { __asm__ volatile("" : : : "memory"); }

template <class V>
unsigned char* AlignedDown(unsigned char* p) {
  return reinterpret_cast<unsigned char*>(reinterpret_cast<uintptr_t>(p) & ~uintptr_t(V::kBytes - 1));
}

template <class V>
void Put(unsigned char* p, typename V::Vector v) {
  V::Store(p, v);
  Opaque();
}

// Four vectors a turn, as the library's unrolled rows store them.
template <class V>
void StoreLoop(unsigned char* target, size_t bytes, unsigned char value) {
  constexpr size_t n = V::kBytes;
  unsigned char* p = AlignedDown<V>(target);
  unsigned char* const end = AlignedDown<V>(target + bytes + n - 1);
  unsigned char* const turns = p + (end - p) / (4 * n) * (4 * n);
  const typename V::Vector v = V::Splat(value);
  for (; p < turns; p += 4 * n) {
    Put<V>(p, v);
    Put<V>(p + n, v);
    Put<V>(p + 2 * n, v);
    Put<V>(p + 3 * n, v);
  }
  for (; p < end; p += n) Put<V>(p, v);
}

template <class V>
void CopyLoop(unsigned char* target, const unsigned char* source, size_t bytes) {
  constexpr size_t n = V::kBytes;
  unsigned char* p = AlignedDown<V>(target);
  unsigned char* const end = AlignedDown<V>(target + bytes + n - 1);
  unsigned char* const turns = p + (end - p) / (4 * n) * (4 * n);
  const unsigned char* from = source - (target - p);
  for (; p < turns; p += 4 * n, from += 4 * n) {
    Put<V>(p, V::Load(from));
    Put<V>(p + n, V::Load(from + n));
    Put<V>(p + 2 * n, V::Load(from + 2 * n));
    Put<V>(p + 3 * n, V::Load(from + 3 * n));
  }
  for (; p < end; p += n, from += n) Put<V>(p, V::Load(from));
}

template <class V>
constexpr StoreLoops LoopsOf(const char* name, bool (*runs)()) {
  return {name, runs, StoreLoop<V>, CopyLoop<V>};
}

}  // namespace
