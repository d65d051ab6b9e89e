// "quorel_fillgradient" and "quorel_fillgradient_dithered" as a host calls
// them, with requests they must refuse: whatever the row writers, a request
// that fails a check, or whose argument is missing, writes nothing. These
// run once, in the main suite.
#include <cstdint>
#include <cstring>

#include "gradient_support.h"

namespace {

using qt::Bitmap;
using qt::Geometry;
using qt::kBlends;
using qt::kOrangeToBlue;
using qt::RequestFor;

class GradientRequests : public qt::GradientTest {};

// Makes the rectangle the bitmap's first pixel in memory (bottom row, left
// column), so that a huge bitmap accepted by mistake is written into the
// test's own bytes rather than somewhere unknown.
void FirstPixelInMemory(GradientRequest& r) {
  r.left = r.right = 1;
  r.top = r.bottom = r.bitmapHeight;
}

// Requests that break exactly one check leave the bitmap as it was.
TEST_F(GradientRequests, ARequestThatFailsAnyCheckWritesNothing) {
  const Geometry g{4, 2, 6, 5, 2, 4, 2, 5};
  struct Broken {
    const char* what;
    void (*breakIt)(GradientRequest&);
  };
  const Broken cases[] = {
      {"null pixels", [](GradientRequest& r) { r.pixels = 0; }},
      {"2 bytes per pixel", [](GradientRequest& r) { r.bytesPerPixel = 2; }},
      {"no width", [](GradientRequest& r) { r.bitmapWidth = 0; }},
      {"no height", [](GradientRequest& r) { r.bitmapHeight = 0; }},
      {"negative padding", [](GradientRequest& r) { r.rowPadding = -1; }},
      {"left 0", [](GradientRequest& r) { r.left = 0; }},
      {"right past width", [](GradientRequest& r) { r.right = 7; }},
      {"right before left", [](GradientRequest& r) { r.right = 1; }},
      {"top 0", [](GradientRequest& r) { r.top = 0; }},
      {"bottom past height", [](GradientRequest& r) { r.bottom = 6; }},
      {"bottom above top", [](GradientRequest& r) { r.bottom = 1; }},
      {"direction 0", [](GradientRequest& r) { r.direction = 0; }},
      {"direction 4", [](GradientRequest& r) { r.direction = 4; }},
      {"direction -1", [](GradientRequest& r) { r.direction = -1; }},
      {"bitmap size overflows",
       [](GradientRequest& r) {
         r.bytesPerPixel = INT32_MAX;
         r.bitmapWidth = INT32_MAX;
         r.bitmapHeight = INT32_MAX;
       }},
      {"bitmap past the end of the address space", [](GradientRequest& r) { r.pixels = UINTPTR_MAX - 64; }},
      // Sizes that fit 64 bits, and on 64-bit targets the address space above
      // the pixels too, but not a signed offset from them.
      {"bitmap of about 5 * 2^61 bytes",
       [](GradientRequest& r) {
         r.bytesPerPixel = INT32_MAX;
         r.bitmapWidth = 1 << 30;
         r.bitmapHeight = 5;
         FirstPixelInMemory(r);
       }},
      {"bitmap one byte larger than the largest signed offset",
       [](GradientRequest& r) {
         // 2^30 bytes a pixel: 2^30 pixels a row and 8 rows make 2^63 bytes,
         // 1 pixel a row and 2 rows make 2^31.
         const bool wide = PTRDIFF_MAX > INT32_MAX;
         r.bytesPerPixel = 1 << 30;
         r.rowPadding = 0;
         r.bitmapWidth = wide ? 1 << 30 : 1;
         r.bitmapHeight = wide ? 8 : 2;
         FirstPixelInMemory(r);
       }},
  };
  for (qt::Blend blend : kBlends) {
    for (const Broken& c : cases) {
      for (int direction : {QUOREL_TOP_TO_BOTTOM, QUOREL_LEFT_TO_RIGHT, QUOREL_DIAGONAL}) {
        SCOPED_TRACE(testing::Message() << qt::BlendName(blend) << ": " << c.what << ", direction " << direction);
        Bitmap bitmap(g, 5);
        Bitmap before = bitmap;
        GradientRequest request = RequestFor(bitmap, direction, kOrangeToBlue);
        c.breakIt(request);
        Fill(request, blend);
        EXPECT_EQ(bitmap.bytes, before.bytes);
      }
    }
  }
}

TEST_F(GradientRequests, AnArgumentHandleThatIsMissingOrTooShortIsRefused) {
  Bitmap bitmap({3, 0, 4, 4, 1, 4, 1, 4}, 9);
  Bitmap before = bitmap;
  GradientRequest request = RequestFor(bitmap, QUOREL_LEFT_TO_RIGHT, kOrangeToBlue);

  uint32_t shortHandle = host.allocHandle(sizeof request - 1);
  std::memcpy(host.handleToPointer(shortHandle), &request, sizeof request - 1);
  for (qt::Blend blend : kBlends) {
    for (uint32_t number : {shortHandle, 0u, 7u, 1000u}) {
      ArgumentBlock arguments{};
      quorel_set_argument_handle(&arguments, number);
      host.callFunction(routines[blend], arguments);
      EXPECT_EQ(bitmap.bytes, before.bytes) << qt::BlendName(blend) << ", handle " << number;
    }
  }
  EXPECT_EQ(hooks->block_lock_count(tables.handles()->blocks[shortHandle]), 0u);
}

// An empty rectangle, a column or a row short of one pixel, on a bitmap
// wide and tall enough for a fill of several bands of rows, had it been
// taken for a rectangle: nothing is written.
TEST_F(GradientRequests, AnEmptyRectangleWritesNothing) {
  const Geometry cases[] = {
      {3, 1, 300, 1000, 1, 1000, 3, 2},    // right = left - 1
      {3, 1, 300, 1000, 1, 1000, 1, 0},    // the same at the left edge
      {3, 1, 300, 1000, 3, 2, 1, 300},     // bottom = top - 1
      {3, 1, 300, 1000, 1, 0, 1, 300},     // the same at the top edge
  };
  Bitmap bitmap(cases[0], 11);
  const Bitmap before = bitmap;
  for (qt::Blend blend : kBlends) {
    for (const Geometry& g : cases) {
      for (int direction : {QUOREL_TOP_TO_BOTTOM, QUOREL_LEFT_TO_RIGHT, QUOREL_DIAGONAL}) {
        SCOPED_TRACE(testing::Message() << qt::BlendName(blend) << ": columns " << g.left << ".." << g.right
                                        << ", rows " << g.top << ".." << g.bottom << ", direction " << direction);
        bitmap.g = g;
        Fill(RequestFor(bitmap, direction, kOrangeToBlue), blend);
        ASSERT_TRUE(bitmap.bytes == before.bytes);
      }
    }
  }
}

}  // namespace
