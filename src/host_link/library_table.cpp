/*
 * Answers the same static table on each call, holding the function list's address.
 */
#include "host_link/library_table.h"

#include "functions/function_list.h"

const LibraryTable* TheLibraryTable() {
  static const LibraryTable table = {0, kFunctionCount, reinterpret_cast<uintptr_t>(kFunctions)};
  return &table;
}
