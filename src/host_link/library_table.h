/* library_table.h: the list of offered functions answered to the host. */
#ifndef QUOREL_LIBRARY_TABLE_H
#define QUOREL_LIBRARY_TABLE_H

#include <quorel/quorel.h>

const LibraryTable* TheLibraryTable();

#endif
