/* version_info.c: prints a DLL's version resource as Windows reads it
   (GetFileVersionInfoW), one line:
     file 0.0.0.1 product 0.0.0.1 FileVersion "0.0.0.1" ProductVersion "0.0.0.1"
   Exit status 1 when the file has no version resource. */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

/* The value is found inside the resource block, not copied out, so data must stay allocated while
   it is printed. A string the table lacks, or one of length 0, prints as none and leaves the exit
   status alone. */
static void print_string(const void* data, const wchar_t* name) {
  wchar_t key[128];
  swprintf(key, 128, L"\\StringFileInfo\\040904b0\\%ls", name);
  wchar_t* value = NULL;
  UINT length = 0;
  if (VerQueryValueW(data, key, (void**)&value, &length) && length > 0) {
    printf(" %ls \"%ls\"", name, value);
  } else {
    printf(" %ls none", name);
  }
}

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: version_info FILE.dll\n");
    return 2;
  }
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeW(argv[1], &ignored);
  /* A size of 0 means there is no resource to read. It skips the allocation and shares the error
     exit with a failed malloc and a failed read. */
  void* data = size != 0 ? malloc(size) : NULL;
  if (data == NULL || !GetFileVersionInfoW(argv[1], 0, size, data)) {
    fprintf(stderr, "no version resource in %ls\n", argv[1]);
    return 1;
  }
  VS_FIXEDFILEINFO* fixed = NULL;
  UINT length = 0;
  /* The root block holds the binary version numbers. The length check keeps the reads below within
     it. */
  if (!VerQueryValueW(data, L"\\", (void**)&fixed, &length) || length < sizeof *fixed) {
    fprintf(stderr, "no fixed version information in %ls\n", argv[1]);
    return 1;
  }
  printf("file %u.%u.%u.%u product %u.%u.%u.%u", HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
         HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS), HIWORD(fixed->dwProductVersionMS),
         LOWORD(fixed->dwProductVersionMS), HIWORD(fixed->dwProductVersionLS), LOWORD(fixed->dwProductVersionLS));
  print_string(data, L"FileVersion");
  print_string(data, L"ProductVersion");
  printf("\n");
  /* fixed points into data, so this waits until the last print. */
  free(data);
  return 0;
}
