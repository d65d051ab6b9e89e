/* minimal_host.c: a complete quorel host in plain C, to read top to bottom.

   It loads the library by path, prepares its thread with tables of its own,
   finds "quorel_fillgradient" in the library's function table, paints a
   diagonal gradient into a small bottom-up bitmap, checks a few pixels,
   writes the picture as gradient.bmp and unloads the library.

   Build it with CMake (CMakeLists.txt beside this file: find_package(quorel))
   or with pkg-config:

     cc minimal_host.c $(pkg-config --cflags quorel) \
        -DQUOREL_LIBRARY_PATH="\"$(pkg-config --variable=libraryfile quorel)\"" -ldl -o minimal_host

   Run:  minimal_host [LIBRARY [OUT.bmp]]
   LIBRARY defaults to the path the build was given; OUT.bmp to gradient.bmp.
   Exit status 0 when every step and every checked pixel is right. */
#include <quorel/quorel.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* ---- 1. The platform's loader ------------------------------------------ */

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#define DEFAULT_LIBRARY "quorel.dll"

static void* open_library(const char* path) {
  wchar_t wide[1024];
  if (MultiByteToWideChar(CP_ACP, 0, path, -1, wide, 1024) == 0) return NULL;
  return (void*)LoadLibraryW(wide);
}
static void* find_entry(void* library, const char* name) {
  return (void*)GetProcAddress((HMODULE)library, name);
}
static void close_library(void* library) { FreeLibrary((HMODULE)library); }
#else
#include <dlfcn.h>
#define DEFAULT_LIBRARY "libquorel.so"

static void* open_library(const char* path) { return dlopen(path, RTLD_NOW | RTLD_LOCAL); }
static void* find_entry(void* library, const char* name) { return dlsym(library, name); }
static void close_library(void* library) { dlclose(library); }
#endif

#ifndef QUOREL_LIBRARY_PATH
#define QUOREL_LIBRARY_PATH DEFAULT_LIBRARY
#endif

/* ---- 2. Requests -------------------------------------------------------- */

/* Every request is an ApiRequest sent to DispatchAPI. The answer comes back
   in the request's own fields (value, extra); DispatchAPI itself returns 0. */
static DispatchApiFn dispatch;

static ApiRequest send_request(uint32_t command, uintptr_t value, uintptr_t extra, uintptr_t routine,
                               const ArgumentBlock* arguments) {
  ApiRequest request;
  memset(&request, 0, sizeof request);
  request.command = command;
  request.value = value;
  request.extra = extra;
  request.routine = routine;
  if (arguments != NULL) request.arguments = *arguments;
  dispatch(&request);
  return request;
}

/* The routine the host names when it prepares a thread. The library keeps
   its address and never calls it. */
static void QUOREL_CALL host_routine(ArgumentBlock* arguments) { (void)arguments; }

/* ---- 3. Pixels ---------------------------------------------------------- */

/* A 50 x 30 picture, 3 bytes per pixel (blue, green, red), each row followed
   by 2 bytes of padding so that rows are 4-byte aligned as BMP files want.
   Rows are stored bottom-up: the picture's top row is the last in memory. */
enum { WIDTH = 50, HEIGHT = 30, BYTES_PER_PIXEL = 3, PADDING = 2, STRIDE = WIDTH * BYTES_PER_PIXEL + PADDING };

/* Column x and row y count from 1 at the top left, as the request does. */
static unsigned char* pixel_at(unsigned char* pixels, int x, int y) {
  return pixels + (size_t)(HEIGHT - y) * STRIDE + (size_t)(x - 1) * BYTES_PER_PIXEL;
}

/* The blend at step t of n: start + (end - start) * t / n, truncated toward 0. */
static int channel(int start, int end, int t, int n) { return start + (end - start) * t / n; }

static int check_pixel(unsigned char* pixels, int x, int y, int t, int n, const GradientRequest* g) {
  const unsigned char* p = pixel_at(pixels, x, y);
  int blue = channel(g->startBlue, g->endBlue, t, n);
  int green = channel(g->startGreen, g->endGreen, t, n);
  int red = channel(g->startRed, g->endRed, t, n);
  if (p[0] == blue && p[1] == green && p[2] == red) return 1;
  fprintf(stderr, "pixel (%d,%d) is %d,%d,%d (BGR), expected %d,%d,%d\n", x, y, p[0], p[1], p[2], blue, green,
          red);
  return 0;
}

/* A BMP file is the same bottom-up pixel array behind a 54-byte header. */
static void put_le(unsigned char* at, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = (unsigned char)(v >> (8 * i));
}

static int write_bmp(const char* path, const unsigned char* pixels) {
  unsigned char header[54] = {'B', 'M'};
  put_le(header + 2, 54 + STRIDE * HEIGHT, 4); /* file size */
  put_le(header + 10, 54, 4);                  /* where the pixels start */
  put_le(header + 14, 40, 4);                  /* BITMAPINFOHEADER */
  put_le(header + 18, WIDTH, 4);
  put_le(header + 22, HEIGHT, 4); /* positive: bottom-up */
  put_le(header + 26, 1, 2);      /* planes */
  put_le(header + 28, 24, 2);     /* bits per pixel */
  put_le(header + 34, STRIDE * HEIGHT, 4);
  FILE* file = fopen(path, "wb");
  if (file == NULL) return 0;
  int ok = fwrite(header, 1, sizeof header, file) == sizeof header &&
           fwrite(pixels, 1, STRIDE * HEIGHT, file) == (size_t)(STRIDE * HEIGHT);
  return fclose(file) == 0 && ok;
}

/* ---- 4. The host, step by step ------------------------------------------ */

int main(int argc, char** argv) {
  const char* library_path = argc > 1 ? argv[1] : QUOREL_LIBRARY_PATH;
  const char* out_path = argc > 2 ? argv[2] : "gradient.bmp";
  int ok = 1;

  /* Load the library and find its one entry. */
  void* library = open_library(library_path);
  if (library == NULL) {
    fprintf(stderr, "cannot load %s\n", library_path);
    return 1;
  }
  dispatch = (DispatchApiFn)find_entry(library, "DispatchAPI");
  if (dispatch == NULL) {
    fprintf(stderr, "%s has no DispatchAPI\n", library_path);
    close_library(library);
    return 1;
  }

  /* The thread's two tables live in the host's memory: zero-filled (every
     entry free), the search starting at 1 (entry 0 is never handed out). An
     entry of the handle table is pointer-sized; a slot is 32 bits. */
  enum { HANDLES = 16, SLOTS = 16 };
  HandleTable* handles = calloc(1, sizeof(HandleTable) + HANDLES * sizeof(uintptr_t));
  SlotTable* slots = calloc(1, sizeof(SlotTable) + SLOTS * sizeof(uint32_t));
  unsigned char* pixels = calloc(HEIGHT, STRIDE);
  if (handles == NULL || slots == NULL || pixels == NULL) return 1;
  handles->searchStart = 1;
  handles->capacity = HANDLES;
  slots->searchStart = 1;
  slots->capacity = SLOTS;

  /* Prepare this thread. The answer: extra = the interface version, value =
     the library's function table. */
  ApiRequest answer = send_request(QUOREL_INIT_THREAD, (uintptr_t)handles, (uintptr_t)slots,
                                   (uintptr_t)&host_routine, NULL);
  if (answer.extra != QUOREL_INTERFACE_VERSION) {
    fprintf(stderr, "interface version %lu, this host knows %d\n", (unsigned long)answer.extra,
            QUOREL_INTERFACE_VERSION);
    ok = 0;
  }
  const LibraryTable* table = (const LibraryTable*)answer.value;

  /* Find "quorel_fillgradient" among the table's entries, which stand back
     to back (the records are packed, so copy each one out before use). */
  uintptr_t fill = 0;
  for (uint16_t i = 0; ok && i < table->count; ++i) {
    FunctionEntry entry;
    memcpy(&entry, (const unsigned char*)table->entries + i * sizeof entry, sizeof entry);
    if (strcmp((const char*)entry.name, "quorel_fillgradient") == 0) fill = entry.routine;
  }
  if (ok && fill == 0) {
    fprintf(stderr, "the library offers no quorel_fillgradient\n");
    ok = 0;
  }

  /* The request: a diagonal blend from orange to blue over the rectangle
     from column 1, row 1 (top left) to column 50, row 30 (bottom right). */
  GradientRequest gradient;
  memset(&gradient, 0, sizeof gradient);
  gradient.pixels = (uintptr_t)pixels;
  gradient.bytesPerPixel = BYTES_PER_PIXEL;
  gradient.rowPadding = PADDING;
  gradient.bitmapHeight = HEIGHT;
  gradient.bitmapWidth = WIDTH;
  gradient.direction = QUOREL_DIAGONAL;
  gradient.top = 1;
  gradient.bottom = HEIGHT;
  gradient.left = 1;
  gradient.right = WIDTH;
  gradient.startRed = 0xff, gradient.startGreen = 0x7a, gradient.startBlue = 0x00;
  gradient.endRed = 0x20, gradient.endGreen = 0x40, gradient.endBlue = 0xff;

  /* The request travels in a handle: allocate one big enough (0 = refused),
     take its data address (0 = no such handle), copy the request in. */
  uint32_t handle = 0;
  if (ok) {
    handle = (uint32_t)send_request(QUOREL_ALLOC_HANDLE, sizeof gradient, 0, 0, NULL).value;
    void* data = handle != 0 ? (void*)send_request(QUOREL_HANDLE_TO_POINTER, handle, 0, 0, NULL).value : NULL;
    if (data == NULL) {
      fprintf(stderr, "no handle for the request\n");
      ok = 0;
    } else {
      memcpy(data, &gradient, sizeof gradient);
    }
  }

  /* Call: the handle's number goes at byte 30 of the arguments. */
  if (ok) {
    ArgumentBlock arguments;
    memset(&arguments, 0, sizeof arguments);
    quorel_set_argument_handle(&arguments, handle);
    send_request(QUOREL_CALL_FUNCTION, 0, 0, fill, &arguments);

    /* Diagonal: the pixel dx columns and dy rows from the top left takes
       step dx + dy of W + H. Check the four corners. */
    int n = WIDTH + HEIGHT;
    ok = check_pixel(pixels, 1, 1, 0, n, &gradient) && check_pixel(pixels, WIDTH, 1, WIDTH - 1, n, &gradient) &&
         check_pixel(pixels, 1, HEIGHT, HEIGHT - 1, n, &gradient) &&
         check_pixel(pixels, WIDTH, HEIGHT, WIDTH + HEIGHT - 2, n, &gradient);
    if (ok && !write_bmp(out_path, pixels)) {
      fprintf(stderr, "cannot write %s\n", out_path);
      ok = 0;
    }
  }

  /* Give the handle back, then unload: no request may be running then, and
     the tables stay in place until the library is gone. */
  if (handle != 0) send_request(QUOREL_FREE_HANDLE, handle, 0, 0, NULL);
  close_library(library);
  free(pixels);
  free(slots);
  free(handles);
  if (ok) printf("wrote %s: %dx%d, diagonal gradient checked\n", out_path, WIDTH, HEIGHT);
  return ok ? 0 : 1;
}
