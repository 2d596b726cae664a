/* What all export families share. The conventions of the boundary are in quirela.h. */
#ifndef QUIRELA_BASE_H
#define QUIRELA_BASE_H

#include <stdint.h>

#ifdef __cplusplus
#define QUIRELA_LINKAGE extern "C"
#else
#define QUIRELA_LINKAGE extern
#endif

#ifdef __GNUC__
#define QUIRELA_API QUIRELA_LINKAGE __attribute__((visibility("default")))
#else
#define QUIRELA_API QUIRELA_LINKAGE
#endif

/* Releases a block that any function of this library returned. NULL is allowed and does nothing. */
QUIRELA_API void quirela_free(void* block);

#endif
