/* The public header compiles as C; its layout checks run here too. */
#include <quorel/quorel.h>

size_t quorel_c_request_arguments_offset(void) { return offsetof(ApiRequest, arguments); }
size_t quorel_c_gradient_request_size(void) { return sizeof(GradientRequest); }
