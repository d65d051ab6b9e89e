/* function_list.h: the functions this library offers, back to back.

   The table is written in C (function_list.c): there an address may stand
   in an integer field of a static initialiser, so the compiler lays the
   table out at build time and no code runs at load to fill it. A count that
   disagrees with the entries is a compile error. */
#ifndef QUOREL_FUNCTION_LIST_H
#define QUOREL_FUNCTION_LIST_H

#include <quorel/quorel.h>

#define QUOREL_FUNCTION_COUNT 1

#ifdef __cplusplus
extern "C" {
#endif

extern const FunctionEntry kFunctions[QUOREL_FUNCTION_COUNT];

/* The routines the entries name. */
void QUOREL_CALL FillGradient(ArgumentBlock* arguments);

#ifdef __cplusplus
}
#endif

#endif
