// timing.h: the benchmark's timing harness, the same on every target (Linux
// and Windows, 32- and 64-bit), so that figures of different targets mean the
// same thing.
//
//   bench::Timer fill(bench::Repeat([&] { library.send(call); }));
//   bench::Calibrate(fill, std::chrono::milliseconds(10));
//   for (int r = 0; r < 10; ++r) bench::TimeBatch(fill);   // fill.fastestNs
//
// A body runs in batches, their size grown until one batch lasts the batch
// time; of several timed batches the fastest counts, since on a shared machine
// the others were slowed by someone else's work. Time is wall time from
// steady_clock, the one clock with a fine grain on every target (a Windows
// thread's CPU time moves in ticks of up to 15.6 ms).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>

namespace bench {

// Runs its body a given number of times.
using Batch = std::function<void(int64_t count)>;

template <class Body>
Batch Repeat(Body body) {
  return [body](int64_t count) mutable {
    for (int64_t i = 0; i < count; ++i) body();
  };
}

struct Timer {
  explicit Timer(Batch b) : batch(std::move(b)) {}
  Batch batch;
  int64_t count = 1;  // runs of the body in one batch
  double fastestNs = std::numeric_limits<double>::infinity();  // of one run
};

// Keeps the compiler from dropping or merging stores to memory it cannot see
// being read.
inline void Clobber(const void* p) { __asm__ volatile("" : : "r"(p) : "memory"); }

// Times one batch and keeps the fastest time of one run.
inline double TimeBatch(Timer& timer) {
  const auto start = std::chrono::steady_clock::now();
  timer.batch(timer.count);
  const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
  const double ns = elapsed.count() / double(timer.count);
  if (ns < timer.fastestNs) timer.fastestNs = ns;
  return elapsed.count();
}

// Grows the batch until it lasts `batchTime`. These runs also warm the caches
// and fault the memory in; they do not count.
inline void Calibrate(Timer& timer, std::chrono::nanoseconds batchTime) {
  for (;;) {
    const double ns = TimeBatch(timer);
    if (ns >= double(batchTime.count()) || timer.count >= (int64_t(1) << 40)) break;
    // Aim a little past the batch time, growing at most tenfold a step.
    const double scale = ns > 0 ? 1.2 * double(batchTime.count()) / ns : 10;
    timer.count = int64_t(double(timer.count) * (scale > 10 ? 10 : scale < 2 ? 2 : scale));
  }
  timer.fastestNs = std::numeric_limits<double>::infinity();
}

}  // namespace bench
