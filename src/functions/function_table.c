/* function_table.c: the functions this library offers, and the table the
   host reads them from.

   Written in C: there an address may stand in an integer field of a static
   initialiser, so the compiler lays both out at build time, they hold their
   values before any of the library's code runs, and reading them needs no
   guard. The count is taken from the entries. */
#include "functions/fill_gradient.h"
#include "host_link/library_table.h"

static const FunctionEntry kFunctions[] = {
    {(uintptr_t) "quorel_fillgradient", (uintptr_t)&FillGradient, 1, (uintptr_t) "C"},
    {(uintptr_t) "quorel_fillgradient_dithered", (uintptr_t)&FillGradientDithered, 1, (uintptr_t) "C"},
};

static const LibraryTable kLibraryTable = {0, sizeof kFunctions / sizeof kFunctions[0], (uintptr_t)kFunctions};

const LibraryTable* TheLibraryTable(void) { return &kLibraryTable; }
