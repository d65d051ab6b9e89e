/* faults.cpp: the test-only failure switches and counters. */
#include "platform/faults.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

// Static storage starts these at zero, so each service is disarmed with nothing counted. Arming,
// directly or from text, sets a countdown that fault_hit lowers per call, while fault_count keeps
// live resources apart from it.
static std::atomic<int> g_countdown[PLAT_SERVICE_COUNT];
static std::atomic<long> g_failures[PLAT_SERVICE_COUNT];
static std::atomic<long> g_live[PLAT_SERVICE_COUNT];

static const char* const kServiceNames[PLAT_SERVICE_COUNT] = {"key_create", "key_set", "heap_alloc",
                                                              "block_alloc", "block_lock", "scratch_alloc"};

void fault_arm(int service, int nth) {
  if (service >= 0 && service < PLAT_SERVICE_COUNT) g_countdown[service] = nth;
}

long fault_failures(int service) { return g_failures[service]; }
long fault_live(int service) { return g_live[service]; }

void fault_arm_from_text(const char* text) {
  if (text == nullptr) return;
  for (int s = 0; s < PLAT_SERVICE_COUNT; ++s) {
    const char* at = std::strstr(text, kServiceNames[s]);
    size_t length = std::strlen(kServiceNames[s]);
    // The colon must follow the name directly: "key_set:2" arms that service with 2, while
    // "key_set" alone arms nothing.
    if (at != nullptr && at[length] == ':') fault_arm(s, std::atoi(at + length + 1));
  }
}

bool fault_hit(plat_service service) {
  int left = g_countdown[service].load();
  while (left > 0 && !g_countdown[service].compare_exchange_weak(left, left - 1)) {
  }
  // Only the call that took the countdown from 1 to 0 fails; zero or negative values never do.
  if (left != 1) return false;
  g_failures[service]++;
  return true;
}

void fault_count(plat_service service, int delta) { g_live[service] += delta; }
