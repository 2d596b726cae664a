/* What all export families share. The conventions of the boundary are in quirela.h. */
#ifndef QUIRELA_BASE_H
#define QUIRELA_BASE_H

#include <stdint.h>

/* The version of this header, which is also that of the library it came with. The soname changes with the major
 * version; docs/host-guide.md says what each part promises. */
#define QUIRELA_VERSION_MAJOR 1
#define QUIRELA_VERSION_MINOR 0
#define QUIRELA_VERSION_PATCH 0
/* One number that grows with every release, for comparisons such as #if QUIRELA_VERSION >= 10100. */
#define QUIRELA_VERSION (QUIRELA_VERSION_MAJOR * 10000 + QUIRELA_VERSION_MINOR * 100 + QUIRELA_VERSION_PATCH)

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
