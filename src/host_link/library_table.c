/*
 * Answers one constant table that carries the function count and list address.
 */
#include "host_link/library_table.h"

#include "functions/function_list.h"

static const LibraryTable kLibraryTable = {0, QUOREL_FUNCTION_COUNT, (uintptr_t)kFunctions};

const LibraryTable* TheLibraryTable(void) { return &kLibraryTable; }
