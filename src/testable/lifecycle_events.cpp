/* lifecycle_events.cpp: the testable build's event log. The construct event
   comes first at every load, before any hook can be called, so it is when
   the library reads its test environment: QUOREL_TEST_FAULTS arms the
   platform's failure switches, and QUOREL_TEST_EVENT_FILE names a file that
   every later event is appended to, so that a load the system refused can
   still be watched. */
#include "host_link/lifecycle_events.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/faults.h"

static char g_log[256];
static char g_eventFile[512];
static void (*g_sink)(int, uintptr_t);

static const char* const kEventNames[EVENT_COUNT] = {"construct", "attach", "detach", "teardown", "context_freed"};

const char* EventLog() { return g_log; }
void SetEventSink(void (*sink)(int, uintptr_t)) { g_sink = sink; }

static void ReadEnvironment() {
  const char* events = std::getenv("QUOREL_TEST_EVENT_FILE");
  if (events != nullptr && std::strlen(events) < sizeof g_eventFile) std::strcpy(g_eventFile, events);
  fault_arm_from_text(std::getenv("QUOREL_TEST_FAULTS"));
}

static void AppendToEventFile(const char* name) {
  if (g_eventFile[0] == '\0') return;
  std::FILE* file = std::fopen(g_eventFile, "a");
  if (file == nullptr) return;
  std::fprintf(file, "%s ", name);
  std::fclose(file);
}

void EmitEvent(LifecycleEvent event, uintptr_t argument) {
  if (event == EVENT_CONSTRUCT) ReadEnvironment();
  if (event != EVENT_CONTEXT_FREED && std::strlen(g_log) + 16 < sizeof g_log) {
    if (g_log[0] != '\0') std::strcat(g_log, " ");
    std::strcat(g_log, kEventNames[event]);
    AppendToEventFile(kEventNames[event]);
  }
  if (g_sink != nullptr) g_sink(event, argument);
}
