/* faults.cpp: the test-only failure switches, counters and event log. The
   environment variable QUOREL_TEST_FAULTS ("service:nth,...") arms switches
   before the library's own load-time code runs, which no later call can;
   QUOREL_TEST_EVENT_FILE names a file that every lifecycle event is
   appended to, so that a load the system refused can still be watched. */
#include "platform/faults.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Three arrays indexed by service hold the countdown to a forced failure, the forced failures so
// far and the live resources. A construct event reads the environment before anything else, so it
// arms the countdowns that later fault_hit calls use up. Lifecycle events go to the text log and
// the optional file, then to the sink if one is set.
static std::atomic<int> g_countdown[PLAT_SERVICE_COUNT];
static std::atomic<long> g_failures[PLAT_SERVICE_COUNT];
static std::atomic<long> g_live[PLAT_SERVICE_COUNT];
static char g_log[256];
static char g_eventFile[512];
static void (*g_sink)(int, uintptr_t);

static const char* const kServiceNames[PLAT_SERVICE_COUNT] = {"key_create", "key_set", "heap_alloc",
                                                              "block_alloc", "block_lock", "scratch_alloc"};
static const char* const kEventNames[PLAT_EVENT_COUNT] = {"construct", "attach", "detach", "teardown",
                                                          "context_freed"};

void fault_arm(int service, int nth) {
  if (service >= 0 && service < PLAT_SERVICE_COUNT) g_countdown[service] = nth;
}

long fault_failures(int service) { return g_failures[service]; }
long fault_live(int service) { return g_live[service]; }
const char* fault_log() { return g_log; }
void fault_set_sink(void (*sink)(int, uintptr_t)) { g_sink = sink; }

static void AppendToEventFile(const char* name) {
  if (g_eventFile[0] == '\0') return;
  // Opened and closed for each event, so every name has left the stdio buffer before the library
  // goes on.
  std::FILE* file = std::fopen(g_eventFile, "a");
  if (file == nullptr) return;
  std::fprintf(file, "%s ", name);
  std::fclose(file);
}

static void ArmFromEnvironment() {
  const char* events = std::getenv("QUOREL_TEST_EVENT_FILE");
  // A path of up to 511 characters fits with its NUL; a longer one is ignored and the event file
  // stays off.
  if (events != nullptr && std::strlen(events) < sizeof g_eventFile) std::strcpy(g_eventFile, events);
  const char* text = std::getenv("QUOREL_TEST_FAULTS");
  if (text == nullptr) return;
  for (int s = 0; s < PLAT_SERVICE_COUNT; ++s) {
    const char* at = std::strstr(text, kServiceNames[s]);
    size_t length = std::strlen(kServiceNames[s]);
    if (at != nullptr && at[length] == ':') fault_arm(s, std::atoi(at + length + 1));
  }
}

bool fault_hit(plat_service service) {
  int left = g_countdown[service].load();
  // A failed exchange reloads left, so concurrent calls each take a different number. Armed with
  // 3, calls see 3, 2 and 1; the one that sees 1 fails, and the countdown rests at 0, disarmed.
  while (left > 0 && !g_countdown[service].compare_exchange_weak(left, left - 1)) {
  }
  if (left != 1) return false;
  g_failures[service]++;
  return true;
}

void fault_count(plat_service service, int delta) { g_live[service] += delta; }

void fault_event(plat_event event, uintptr_t argument) {
  if (event == PLAT_EVENT_CONSTRUCT) ArmFromEnvironment();
  // The 16 bytes cover a space, the longest logged name (9 letters) and the NUL. Once the log is
  // full the file gets no more names either, but the sink still hears every event.
  if (event != PLAT_EVENT_CONTEXT_FREED && std::strlen(g_log) + 16 < sizeof g_log) {
    if (g_log[0] != '\0') std::strcat(g_log, " ");
    std::strcat(g_log, kEventNames[event]);
    AppendToEventFile(kEventNames[event]);
  }
  if (g_sink != nullptr) g_sink(event, argument);
}
