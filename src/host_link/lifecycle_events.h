/* lifecycle_events.h: the moments of the library's life that the thread
   contexts' code announces, for the testable build's event log. In the
   product build EmitEvent compiles to nothing. */
#ifndef QUOREL_LIFECYCLE_EVENTS_H
#define QUOREL_LIFECYCLE_EVENTS_H

#include <cstdint>

enum LifecycleEvent {
  EVENT_CONSTRUCT,
  EVENT_ATTACH, /* argument: whether attach succeeded */
  EVENT_DETACH,
  EVENT_TEARDOWN,
  EVENT_CONTEXT_FREED, /* argument: the context's address */
  EVENT_COUNT
};

#ifdef QUOREL_TEST_HOOKS
void EmitEvent(LifecycleEvent event, uintptr_t argument);

/* What the test hooks reach: the names of the events so far, space-separated,
   and a sink that receives every later event, even those during unload. */
const char* EventLog();
void SetEventSink(void (*sink)(int, uintptr_t));
#else
inline void EmitEvent(LifecycleEvent, uintptr_t) {}
#endif

#endif
