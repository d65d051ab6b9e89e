/* The public header compiles as C, its layout assertions included: a C
   host sees the records as the library does. */
#include <quorel/quorel.h>
