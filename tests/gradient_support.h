// gradient_support.h: what the gradient tests share: bitmaps of random
// bytes, the requests that describe them, and a fixture that calls both
// blends as a host does and compares what they write with their formulas
// (blend_oracle.h).
#pragma once

#include <cstdint>
#include <new>
#include <random>
#include <span>
#include <vector>

#include "blend_oracle.h"
#include "support.h"

namespace qt {

struct Geometry {
  int bpp, padding, width, height;
  int top, bottom, left, right;
};

struct Colours {
  int startRed, startGreen, startBlue, endRed, endGreen, endBlue;
};

inline constexpr Colours kOrangeToBlue{0xFF, 0x7A, 0x00, 0x20, 0x40, 0xFF};

inline constexpr Blend kBlends[] = {kPlainBlend, kDitheredBlend};

// Gives each block `offset` bytes past a 64-byte boundary (0 to 63), as a
// host's bitmap may start anywhere in a cache line, between two guards of
// kGuardBytes known bytes, where no fill may write. A copy of a vector keeps
// its allocator, and so its offset; any allocator frees any block.
inline constexpr size_t kGuardBytes = 64;
inline constexpr unsigned char kGuard = 0xA5;

template <class T>
struct PlacedAllocator {
  typedef T value_type;
  size_t offset = 0;
  PlacedAllocator() = default;
  explicit PlacedAllocator(size_t at) : offset(at) {}
  template <class U>
  PlacedAllocator(const PlacedAllocator<U>& other) : offset(other.offset) {}
  // The block from operator new is kept in the word before the first guard.
  T* allocate(size_t n) {
    const size_t bytes = n * sizeof(T), before = kGuardBytes + sizeof(void*);
    auto* block = static_cast<unsigned char*>(::operator new(bytes + before + 63 + 63 + kGuardBytes));
    const uintptr_t line = (reinterpret_cast<uintptr_t>(block) + before + 63) & ~uintptr_t{63};
    unsigned char* at = reinterpret_cast<unsigned char*>(line) + offset;
    std::memcpy(at - before, &block, sizeof block);
    std::memset(at - kGuardBytes, kGuard, kGuardBytes);
    std::memset(at + bytes, kGuard, kGuardBytes);
    return reinterpret_cast<T*>(at);
  }
  void deallocate(T* p, size_t) {
    void* block;
    std::memcpy(&block, reinterpret_cast<unsigned char*>(p) - kGuardBytes - sizeof(void*), sizeof block);
    ::operator delete(block);
  }
  template <class U>
  bool operator==(const PlacedAllocator<U>&) const {
    return true;
  }
};

// A bitmap of random bytes, padding included, so that every byte the fill
// must not touch has a value to keep; its pixel array `offset` bytes past a
// 64-byte boundary.
struct Bitmap {
  Geometry g;
  std::vector<unsigned char, PlacedAllocator<unsigned char>> bytes;
  size_t stride() const { return size_t(g.bpp) * g.width + g.padding; }
  Bitmap(Geometry geometry, uint32_t seed, size_t offset = 0)
      : g(geometry), bytes(stride() * g.height, PlacedAllocator<unsigned char>(offset)) {
    std::mt19937 random(seed);
    for (auto& b : bytes) b = static_cast<unsigned char>(random());
  }
  unsigned char* pixel(int x, int y) { return bytes.data() + size_t(g.height - y) * stride() + size_t(x - 1) * g.bpp; }
  // Whether the guards on either side of the bytes hold what they did.
  bool GuardsIntact() const {
    const unsigned char* before = bytes.data() - kGuardBytes;
    const unsigned char* after = bytes.data() + bytes.capacity();
    for (size_t i = 0; i < kGuardBytes; ++i)
      if (before[i] != kGuard || after[i] != kGuard) return false;
    return true;
  }
};

inline GradientRequest RequestFor(Bitmap& bitmap, int direction, Colours c) {
  const Geometry& g = bitmap.g;
  GradientRequest r{};
  r.pixels = reinterpret_cast<uintptr_t>(bitmap.bytes.data());
  r.bytesPerPixel = g.bpp;
  r.rowPadding = g.padding;
  r.bitmapHeight = g.height;
  r.bitmapWidth = g.width;
  r.direction = direction;
  r.top = g.top;
  r.bottom = g.bottom;
  r.left = g.left;
  r.right = g.right;
  r.startRed = c.startRed;
  r.startGreen = c.startGreen;
  r.startBlue = c.startBlue;
  r.endRed = c.endRed;
  r.endGreen = c.endGreen;
  r.endBlue = c.endBlue;
  return r;
}

// The loaded library with both blends' routines at hand.
class GradientTest : public LibraryTest {
 public:
  GradientTest() {
    for (const auto& f : host.functions())
      for (Blend blend : kBlends)
        if (f.name == BlendName(blend)) routines[blend] = f.routine;
  }
  void Fill(const GradientRequest& request, Blend blend = kPlainBlend) {
    ASSERT_NE(routines[blend], 0u) << "no " << BlendName(blend);
    auto bytes = std::as_bytes(std::span(&request, 1));
    ASSERT_TRUE(host.callWithData(routines[blend], bytes));
  }
  // Fills through the library and through the reference; every byte must agree.
  void ExpectLikeReference(Bitmap& bitmap, int direction, Colours colours, Blend blend = kPlainBlend) {
    GradientRequest request = RequestFor(bitmap, direction, colours);
    Bitmap expected = bitmap;
    ReferenceBlend(expected.bytes.data(), request, blend);
    Fill(request, blend);
    ASSERT_TRUE(bitmap.GuardsIntact()) << "a byte before or after the bitmap changed";
    ASSERT_EQ(bitmap.bytes.size(), expected.bytes.size());
    if (bitmap.bytes == expected.bytes) return;
    for (size_t i = 0; i < bitmap.bytes.size(); ++i) {
      ASSERT_EQ(bitmap.bytes[i], expected.bytes[i]) << "byte " << i << " of " << bitmap.bytes.size();
    }
  }
  uintptr_t routines[2] = {};
};

}  // namespace qt
