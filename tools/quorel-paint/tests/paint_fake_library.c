/* paint_fake_library.c: a library that speaks the interface but offers
   neither "quorel_fillgradient" nor "quorel_fillgradient_dithered", for
   quorel-paint's tests of those refusals. */
#include <quorel/quorel.h>

static void QUOREL_CALL Other(ArgumentBlock* arguments) { (void)arguments; }

static FunctionEntry g_entries[1];
static LibraryTable g_table;

__attribute__((visibility("default"))) int32_t QUOREL_CALL DispatchAPI(ApiRequest* request) {
  if (request->command == QUOREL_INIT_THREAD || request->command == QUOREL_QUERY_LIBRARY) {
    g_entries[0].name = (uintptr_t) "quorel_other";
    g_entries[0].routine = (uintptr_t)&Other;
    g_entries[0].paramCount = 1;
    g_entries[0].paramTypes = (uintptr_t) "C";
    g_table.count = 1;
    g_table.entries = (uintptr_t)g_entries;
    request->value = (uintptr_t)&g_table;
    request->extra = QUOREL_INTERFACE_VERSION;
  }
  return 0;
}
