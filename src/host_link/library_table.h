/* library_table.h: the list of offered functions answered to the host.
   The host link only answers it; the functions define it, beside the
   routines its entries name (functions/function_table.c). */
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
