/* quorel.h: the records a host shares with the quorel extension library.

   To use the library: load it (dlopen / LoadLibrary), look up its only export
   `DispatchAPI`, and send every request as an ApiRequest:

     1. Per thread (on Windows per fiber: the library keeps its state in
        fiber-local storage), fill a HandleTable and a SlotTable in your own
        memory (searchStart = 1, every entry 0) and send QUOREL_INIT_THREAD
        with value = &handles, extra = &slots. The answer: extra = 5000,
        value = the LibraryTable, which lists each offered function.
     2. To call a function, put its data in a handle (QUOREL_ALLOC_HANDLE, then
        QUOREL_HANDLE_TO_POINTER), store the handle number at byte 30 of the
        request's ArgumentBlock, and send QUOREL_CALL_FUNCTION with
        routine = the FunctionEntry's routine.

   The library keeps a context per thread (per fiber on Windows), made on its
   first request and released at its end (a fiber's when it is deleted) or at
   unload. A request sent at a thread's end after the library's own thread-end
   callback (from a later key or fiber-local callback, or another DLL's
   DLL_THREAD_DETACH) gets a fresh context without tables; on Windows that one
   stays until unload (24 bytes, 48 on 64-bit targets, per such thread).

   Unload the library only when no thread is inside a request (its code goes
   with it). On POSIX systems, first join every thread that sent requests (or
   loaded the library) and is to end: one that ends during dlclose may call
   the library's thread-end code after it is gone. Threads that live on past
   the unload need nothing. A host whose requesting threads may end at
   moments it does not control must never unload. Ending the process needs no
   such care: at exit the library releases nothing that threads still inside
   requests use.

   Records are packed and little-endian. On 32-bit targets every address field
   is 4 bytes wide; on 64-bit targets it is 8 bytes, everything else keeps its
   size and order. Results travel in the request's fields; DispatchAPI always
   returns 0. This header compiles as C and as C++. */
#ifndef QUOREL_QUOREL_H
#define QUOREL_QUOREL_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32) && !defined(_WIN64)
#define QUOREL_CALL __cdecl
#else
#define QUOREL_CALL
#endif

enum { QUOREL_INTERFACE_VERSION = 5000 };

typedef enum ApiCommand {
  QUOREL_INIT_THREAD = 0,
  QUOREL_CALL_FUNCTION = 1,
  QUOREL_ALLOC_HANDLE = 2,
  QUOREL_FREE_HANDLE = 4,
  QUOREL_HANDLE_TO_POINTER = 6,
  QUOREL_CALL_WITH_VALUES = 10,
  QUOREL_CALL_WITH_ARGUMENTS = 11,
  QUOREL_QUERY_LIBRARY = 14,
  QUOREL_ALLOC_SLOT = 16,
  QUOREL_FREE_SLOT = 17,
  QUOREL_GET_SLOT = 18
} ApiCommand;

/* The arguments of a call. Its layout is the host's; the library reads only
   the 32-bit handle number at byte 30. */
enum { QUOREL_ARGUMENT_BLOCK_SIZE = 64, QUOREL_ARGUMENT_HANDLE_OFFSET = 30 };
typedef struct ArgumentBlock {
  unsigned char bytes[QUOREL_ARGUMENT_BLOCK_SIZE];
} ArgumentBlock;

static inline uint32_t quorel_argument_handle(const ArgumentBlock* block) {
  uint32_t number;
  memcpy(&number, block->bytes + QUOREL_ARGUMENT_HANDLE_OFFSET, sizeof number);
  return number;
}

static inline void quorel_set_argument_handle(ArgumentBlock* block, uint32_t number) {
  memcpy(block->bytes + QUOREL_ARGUMENT_HANDLE_OFFSET, &number, sizeof number);
}

#pragma pack(push, 1)

typedef struct ApiRequest {
  uintptr_t value;             /* first input; the result of commands that have one */
  uintptr_t extra;             /* second input; InterfaceVersion after INIT_THREAD / QUERY_LIBRARY */
  unsigned char reserved1[12]; /* never touched by the library */
  uint32_t command;            /* ApiCommand */
  uintptr_t routine;           /* routine to call; for INIT_THREAD any value, kept, never called */
  unsigned char reserved2[8];  /* never touched by the library */
  ArgumentBlock arguments;
} ApiRequest;

typedef struct FunctionEntry {
  uintptr_t name;       /* const char*, NUL-terminated */
  uintptr_t routine;    /* QuorelFunction */
  uint16_t paramCount;
  uintptr_t paramTypes; /* const char*, one letter per parameter */
} FunctionEntry;

typedef struct LibraryTable {
  uintptr_t link; /* always 0 */
  uint16_t count;
  uintptr_t entries; /* const FunctionEntry*, count of them back to back */
} LibraryTable;

/* Host-owned table of memory blocks. Entry 0 is never handed out. A block's
   first two bytes hold its tag; its data start 2 bytes in. */
typedef struct HandleTable {
  uint16_t searchStart;
  uint16_t capacity;
  uintptr_t blocks[]; /* capacity entries; 0 = free */
} HandleTable;

/* Host-owned table of non-zero 32-bit values. Slot 0 is never handed out. */
typedef struct SlotTable {
  uint16_t searchStart;
  uint16_t inUse;
  uint16_t capacity;
  uint32_t values[]; /* capacity entries; 0 = free */
} SlotTable;

typedef enum GradientDirection {
  QUOREL_TOP_TO_BOTTOM = 1,
  QUOREL_LEFT_TO_RIGHT = 2,
  QUOREL_DIAGONAL = 3
} GradientDirection;

/* The data of a call of either offered function:
     "quorel_fillgradient"           the linear blend, each channel truncated toward the
                                     first colour;
     "quorel_fillgradient_dithered"  the same blend rounded by the 8x8 Bayer matrix at
                                     each pixel's place in the picture, exact in integers
                                     (docs/host-guide.md gives the formula).
   The bitmap is stored bottom-up, blue-green-red; rows and columns of the
   rectangle count from 1 at the top left of the picture, bounds inclusive.
   Colours use the low byte of each field. */
typedef struct GradientRequest {
  uintptr_t pixels;
  int32_t bytesPerPixel;
  int32_t rowPadding;
  int32_t bitmapHeight;
  int32_t bitmapWidth;
  int32_t direction;
  int32_t top, bottom, left, right;
  int32_t startRed, startGreen, startBlue;
  int32_t endRed, endGreen, endBlue;
} GradientRequest;

#pragma pack(pop)

typedef int32_t(QUOREL_CALL* DispatchApiFn)(ApiRequest* request);
typedef void(QUOREL_CALL* QuorelFunction)(ArgumentBlock* arguments);
typedef void(QUOREL_CALL* QuorelValuesRoutine)(uintptr_t value, uintptr_t extra);
typedef uintptr_t(QUOREL_CALL* QuorelArgumentsRoutine)(uintptr_t value, ArgumentBlock* arguments);

#ifdef __cplusplus
#define QUOREL_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define QUOREL_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

#if UINTPTR_MAX == 0xFFFFFFFFu
QUOREL_STATIC_ASSERT(offsetof(ApiRequest, extra) == 4 && offsetof(ApiRequest, command) == 20 &&
                         offsetof(ApiRequest, routine) == 24 && offsetof(ApiRequest, arguments) == 36,
                     "ApiRequest layout");
QUOREL_STATIC_ASSERT(sizeof(LibraryTable) == 10 && offsetof(LibraryTable, entries) == 6, "LibraryTable layout");
QUOREL_STATIC_ASSERT(sizeof(FunctionEntry) == 14 && offsetof(FunctionEntry, paramCount) == 8 &&
                         offsetof(FunctionEntry, paramTypes) == 10,
                     "FunctionEntry layout");
QUOREL_STATIC_ASSERT(offsetof(HandleTable, blocks) == 4 && sizeof(((HandleTable*)0)->blocks[0]) == 4,
                     "HandleTable layout");
QUOREL_STATIC_ASSERT(sizeof(GradientRequest) == 64 && offsetof(GradientRequest, bytesPerPixel) == 4 &&
                         offsetof(GradientRequest, endBlue) == 60,
                     "GradientRequest layout");
#else
QUOREL_STATIC_ASSERT(offsetof(ApiRequest, extra) == 8 && offsetof(ApiRequest, command) == 28 &&
                         offsetof(ApiRequest, routine) == 32 && offsetof(ApiRequest, arguments) == 48,
                     "ApiRequest layout");
QUOREL_STATIC_ASSERT(sizeof(LibraryTable) == 18 && offsetof(LibraryTable, entries) == 10, "LibraryTable layout");
QUOREL_STATIC_ASSERT(sizeof(FunctionEntry) == 26 && offsetof(FunctionEntry, paramCount) == 16 &&
                         offsetof(FunctionEntry, paramTypes) == 18,
                     "FunctionEntry layout");
QUOREL_STATIC_ASSERT(offsetof(HandleTable, blocks) == 4 && sizeof(((HandleTable*)0)->blocks[0]) == 8,
                     "HandleTable layout");
QUOREL_STATIC_ASSERT(sizeof(GradientRequest) == 68 && offsetof(GradientRequest, bytesPerPixel) == 8 &&
                         offsetof(GradientRequest, endBlue) == 64,
                     "GradientRequest layout");
#endif
QUOREL_STATIC_ASSERT(offsetof(SlotTable, capacity) == 4 && offsetof(SlotTable, values) == 6, "SlotTable layout");

#ifdef __cplusplus
}
#endif

#endif /* QUOREL_QUOREL_H */
