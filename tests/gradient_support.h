// gradient_support.h: what the gradient tests share: bitmaps of random
// bytes, the requests that describe them, and a fixture that calls both
// blends as a host does and compares what they write with their formulas
// (blend_oracle.h).
#pragma once

#include <cstdint>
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

// A bitmap of random bytes, padding included, so that every byte the fill
// must not touch has a value to keep.
struct Bitmap {
  Geometry g;
  std::vector<unsigned char> bytes;
  size_t stride() const { return size_t(g.bpp) * g.width + g.padding; }
  Bitmap(Geometry geometry, uint32_t seed) : g(geometry), bytes(stride() * g.height) {
    std::mt19937 random(seed);
    for (auto& b : bytes) b = static_cast<unsigned char>(random());
  }
  unsigned char* pixel(int x, int y) { return bytes.data() + size_t(g.height - y) * stride() + size_t(x - 1) * g.bpp; }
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
    ASSERT_EQ(bitmap.bytes.size(), expected.bytes.size());
    if (bitmap.bytes == expected.bytes) return;
    for (size_t i = 0; i < bitmap.bytes.size(); ++i) {
      ASSERT_EQ(bitmap.bytes[i], expected.bytes[i]) << "byte " << i << " of " << bitmap.bytes.size();
    }
  }
  uintptr_t routines[2] = {};
};

}  // namespace qt
