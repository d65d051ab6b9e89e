/* plain.cpp: the row writers every processor runs, a word at a time, and
   the only ones for pixels wider than 4 bytes. */
#include "functions/rows/kernels/row_runs.h"

namespace {

struct Plain {
  static constexpr const char* kName = "plain";
  typedef Word Vector;
  typedef uint32_t Lanes;
  typedef int32_t SignedLanes;
  static constexpr bool kWidePixels = true;
  static constexpr bool kCopiesByLibrary = true;
  static constexpr size_t kWholeBytes = 0;
  /* Four bytes a colour: the fourth is the next colour's first, written next. */
  static QUOREL_INLINE void PutColours3(unsigned char* out, uint32_t colour) { Store(out, colour); }
};

}  // namespace

constinit const RowWriters kPlainRows = RowWritersOf<Plain>();
