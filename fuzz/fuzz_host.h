// fuzz_host.h: the testable library loaded once per fuzzing process with the
// system's loader, as a host loads it, and a reader of fuzz bytes. (Plain
// dlopen rather than the host kit: the fuzzing compiler's C++ library lacks
// what the host kit is written in.)
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include <quorel/quorel.h>

#include "testable/test_hooks.h"

namespace fz {

struct FuzzHost {
  DispatchApiFn dispatch;
  const QuorelTestHooks* hooks;
  uintptr_t fillGradient;          // the routine of "quorel_fillgradient"
  uintptr_t fillGradientDithered;  // the routine of "quorel_fillgradient_dithered"

  ApiRequest send(uint32_t command, uintptr_t value = 0, uintptr_t extra = 0, uintptr_t routine = 0,
                  const ArgumentBlock* arguments = nullptr);
};

// Loaded on first use and kept for the life of the process.
FuzzHost& TheHost();

// Reads the input front to back; past its end every read answers 0.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool done() const { return at_ >= size_; }
  uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  uint16_t u16() { return static_cast<uint16_t>(byte() | byte() << 8); }
  uint32_t u32() { return u16() | static_cast<uint32_t>(u16()) << 16; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

}  // namespace fz
