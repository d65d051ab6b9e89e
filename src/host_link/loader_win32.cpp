/* loader_win32.cpp: the library's load and unload on Windows, the second
   door beside DispatchAPI. DllMain's types and notifications are the
   loader's own, so this file, unlike the rest of host_link/, includes the
   system header.

   The C runtime constructs g_loadTime before it calls DllMain with the
   process-attach notification; the object's destruction, the teardown, is
   on the runtime's exit list and runs after the process-detach
   notification, at FreeLibrary and at process exit alike. When attach
   fails the runtime sends a detach at once, which finds the library not
   attached and does nothing, then runs the teardown, and the loader
   refuses the load.

   At process exit (a detach with a non-null reserved argument) the system
   has already killed every other thread, perhaps inside a request and
   holding the library's lock or the heap's: detach and teardown then
   release nothing and take no lock. */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "host_link/thread_context.h"

namespace {

struct LoadTime {
  LoadTime() { LibraryConstruct(); }
  ~LoadTime() { LibraryTeardown(); }
};
LoadTime g_loadTime;

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      DisableThreadLibraryCalls(module);
      return LibraryAttach() ? TRUE : FALSE;
    case DLL_PROCESS_DETACH:
      if (reserved != nullptr) LibraryExitStarts();
      LibraryDetach();
      return TRUE;
    default:
      return TRUE;
  }
}
