/* stream_threshold.cpp: the testable build's streaming threshold, which a
   test may lower for the fills that follow. */
#include <atomic>

#include "functions/stream_threshold.h"

static std::atomic<size_t> g_threshold{kStreamBytes};

bool StreamsPastCache(size_t bytes) { return bytes > g_threshold.load(std::memory_order_relaxed); }
size_t StreamThreshold() { return g_threshold.load(std::memory_order_relaxed); }
void SetStreamThreshold(size_t bytes) { g_threshold.store(bytes, std::memory_order_relaxed); }
