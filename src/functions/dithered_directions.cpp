/* dithered_directions.cpp: the three dithered blends (colour_ramps.h), in
   memory order as plain_directions.cpp writes the plain ones. The 8x8
   matrix lies on the picture from its top left, so the thresholds repeat
   every 8 rows and every 8 columns:

   Top to bottom: row i is step i of H, dithered across: 8 pixels repeated
   (RowWriters::ditherRows).
   Left to right: rows with the same matrix row are equal, so the rectangle
   has at most 8 different rows. Each is dithered once into a strip and
   copied to its rows.
   Diagonal: row dy is the run of steps dy .. dy + W - 1, so row dy + 8 is
   row dy shifted left by 8 pixels, with the same thresholds. Of a band of
   rows, each of the first 8 and every 8th row after it are windows onto one
   strip, the band's steps dithered by their matrix row; the colours slide
   up a band at a time, as the plain diagonal's do (EachBand).

   Short rows (ShortRows) are copied a strip at a time to every 8th row,
   where left to right's strip stays in registers; longer ones 8 rows at a
   time, in memory order, each from its strip.

   Strips hold 3-byte colours for 3-byte pixels, 4-byte ones for wider
   pixels; the dithered strip is made next to the rows it is copied to, the
   band's colours beside it. */
#include <cstring>

#include "functions/fill_context.h"
#include "functions/scratch_strip.h"

namespace {

/* `count` colours from step t of n. */
DitherRamp Ramp(const Fill& f, uint64_t n, uint64_t t, size_t count) {
  return DitherLanesAt(f.plan.start, f.plan.end, n, t, f.writers.lanes, count);
}

/* Bytes of a strip of `count` colours, room past its end included, in
   whole cache lines. */
size_t StripBytes(const Fill& f, size_t count) { return (count * f.pixel + kStripSlack + 63) & ~size_t{63}; }

/* Strips of `bytes` each for `count` colours: `outs` of dithered pixels,
   then a base and a cut. */
struct Strips {
  unsigned char *out, *base, *cut;
};

bool TakeStrips(const Fill& f, ScratchStrip& scratch, size_t count, size_t bytes, size_t outs, Strips* s) {
  s->out = scratch.Take((outs + 2) * bytes, f.Row(f.plan.height - 1));
  if (s->out == nullptr) return false;
  s->base = s->out + outs * bytes;
  s->cut = s->base + bytes;
  // ditherStrip reads base and cut a word or a vector at a time, past the
  // last colour. What it reads there never reaches a pixel, but a checker
  // of uninitialised memory, which follows it through the arithmetic a
  // word (or a vector lane) at a time, would take the colours that share
  // its word for undefined, and the rows' last pixels with them: a host
  // checking its own memory would see them so. Given a value once here.
  const size_t colours = count * f.pixel;
  std::memset(s->base + colours, 0, bytes - colours);
  std::memset(s->cut + colours, 0, bytes - colours);
  return true;
}

void TopToBottom(const Fill& f) {
  PackedColour base[kColourRun], cut[kColourRun];
  EachColourRun(f, [&](size_t first, size_t rows) {
    f.writers.ditherColours(reinterpret_cast<unsigned char*>(base), reinterpret_cast<unsigned char*>(cut),
                            Ramp(f, f.plan.height, first, rows), rows, 4);
    f.writers.ditherRows(f.Rows(first, rows), base, cut, f.Phase(first));
  });
}

bool ShortRows(const Fill& f) { return f.plan.width * f.plan.bytesPerPixel <= kShortRowBytes; }

/* Rows first .. first + rows - 1, 8 at a time, from the bottom: row
   first + r + 8m is strip r, at strips + r * stride, from byte
   (r + 8m) * along on, where each row's colours start `along` bytes into
   the strip further than the row above's (0 for left to right). */
void CopyByEights(const Fill& f, size_t first, size_t rows, const unsigned char* strips, size_t stride, size_t along) {
  for (size_t end = rows; end > 0;) {
    const size_t eight = (end - 1) & ~size_t{7};
    f.writers.copyRows(f.Rows(first + eight, end - eight), strips + eight * along, stride + along, f.pixel);
    end = eight;
  }
}

/* Row dy is strip dy % 8. */
void LeftToRight(const Fill& f) {
  const GradientPlan& plan = f.plan;
  const size_t strips = plan.height < 8 ? plan.height : 8, bytes = StripBytes(f, plan.width);
  ScratchStrip scratch;
  Strips s;
  if (!TakeStrips(f, scratch, plan.width, bytes, strips, &s)) return;
  f.writers.ditherColours(s.base, s.cut, Ramp(f, plan.width, 0, plan.width), plan.width, f.pixel);
  for (size_t r = 0; r < strips; ++r) {
    f.writers.ditherStrip(s.out + r * bytes, s.base, s.cut, plan.width, f.pixel, f.Phase(r));
  }
  if (!ShortRows(f)) return CopyByEights(f, 0, plan.height, s.out, bytes, 0);
  // A band at a time, so that its 8 passes find its rows in the cache.
  for (size_t end = plan.height; end > 0;) {
    const size_t first = (end - 1) & ~(kBandRows - 1);
    for (size_t r = 0; r < strips && first + r < end; ++r) {
      f.writers.copyRows(f.Rows(first + r, (end - 1 - first - r) / 8 + 1, 8), s.out + r * bytes, 0, f.pixel);
    }
    end = first;
  }
}

void Diagonal(const Fill& f) {
  const GradientPlan& plan = f.plan;
  const size_t width = plan.width, height = plan.height, pixel = f.pixel;
  const bool eights = !ShortRows(f);
  // Short rows take one dithered strip at a time, and one band for the whole
  // rectangle where the strips fit on the stack; else bands as tall as the
  // rectangle is wide, so that the strips' thresholds cost little against
  // the rows.
  size_t band = height;
  if (eights || 3 * StripBytes(f, width + height - 1) > kStackStripBytes) {
    band = width > kBandRows ? width : kBandRows;
    if (band > height) band = height;
  }
  const size_t length = width + band - 1, bytes = StripBytes(f, length);
  ScratchStrip scratch;
  Strips s;
  if (!TakeStrips(f, scratch, length, bytes, eights ? (band < 8 ? band : 8) : 1, &s)) return;
  const uint64_t n = static_cast<uint64_t>(width) + height;
  // base[i] and cut[i] hold step first + i, and row first + r is entries
  // r .. r + W - 1.
  unsigned char* const strips[] = {s.base, s.cut};
  EachBand(
      f, band, strips,
      [&](size_t first, size_t count) { f.writers.ditherColours(s.base, s.cut, Ramp(f, n, first, count), count, pixel); },
      [&](size_t first, size_t rows) {
        for (size_t r = 0; r < rows && r < 8; ++r) {
          const size_t every8 = (rows - 1 - r) / 8 + 1, at = r * pixel;
          unsigned char* strip = s.out + (eights ? r * bytes : 0) + at;
          f.writers.ditherStrip(strip, s.base + at, s.cut + at, 8 * (every8 - 1) + width, pixel, f.Phase(first + r));
          if (!eights) f.writers.copyRows(f.Rows(first + r, every8, 8), strip, 8 * pixel, pixel);
        }
        if (eights) CopyByEights(f, first, rows, s.out, bytes, pixel);
      });
}

}  // namespace

const Directions kDitheredDirections = {TopToBottom, LeftToRight, Diagonal};
