/* function_list.h: the functions this library offers, back to back. */
#ifndef QUOREL_FUNCTION_LIST_H
#define QUOREL_FUNCTION_LIST_H

#include <quorel/quorel.h>

extern const FunctionEntry kFunctions[];
extern const uint16_t kFunctionCount;

#endif
