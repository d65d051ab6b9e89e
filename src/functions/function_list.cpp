#include "functions/function_list.h"

// No function is offered yet; the array keeps one blank record so that the
// table's entries address is valid.
const FunctionEntry kFunctions[1] = {};
const uint16_t kFunctionCount = 0;
