/* stream_threshold.h: when a fill's stores go around the cache. A fill of
   more bytes than the cache holds would read each line in before
   overwriting it, doubling its traffic, so above kStreamBytes its rows are
   streamed (RowRun::stream; each set's streaming stores are its own). The
   testable build's threshold can be lowered (testable/stream_threshold.cpp),
   so that small bitmaps reach the streamed rows too. */
#ifndef QUOREL_STREAM_THRESHOLD_H
#define QUOREL_STREAM_THRESHOLD_H

#include <cstddef>

constexpr size_t kStreamBytes = size_t{8} << 20;

#ifdef QUOREL_TEST_HOOKS
bool StreamsPastCache(size_t bytes);

/* What the test hooks reach: fills of more than `bytes` stream from now on. */
size_t StreamThreshold();
void SetStreamThreshold(size_t bytes);
#else
inline bool StreamsPastCache(size_t bytes) { return bytes > kStreamBytes; }
#endif

#endif
