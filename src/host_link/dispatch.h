/* dispatch.h: the library's one exported entry. */
#ifndef QUOREL_DISPATCH_H
#define QUOREL_DISPATCH_H

#include <quorel/quorel.h>

#if defined(_WIN32)
#define QUOREL_EXPORT
#else
#define QUOREL_EXPORT __attribute__((visibility("default")))
#endif

extern "C" QUOREL_EXPORT int32_t QUOREL_CALL DispatchAPI(ApiRequest* request);

#endif
