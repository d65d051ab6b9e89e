/* library_table.h: the list of offered functions answered to the host.
   The table is laid out by the compiler (library_table.c, in C like the
   function list), so it holds its values before any of the library's code
   runs and reading it needs no guard. */
#ifndef QUOREL_LIBRARY_TABLE_H
#define QUOREL_LIBRARY_TABLE_H

#include <quorel/quorel.h>

#ifdef __cplusplus
extern "C" {
#endif

const LibraryTable* TheLibraryTable(void);

#ifdef __cplusplus
}
#endif

#endif
