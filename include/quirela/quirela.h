/* QuirelaCore: the C boundary.
 *
 * These conventions hold for every function; each declaration adds only what is its own.
 *
 * Life cycle   There is nothing to initialise or shut down. A call runs to completion on the calling thread. The
 *              library starts no threads, logs nothing, reads no environment and ignores the locale.
 *
 * Inputs       Bytes come as a pointer and a 32-bit length. A null pointer or a negative length means that the input
 *              is missing, which fails the call unless the input is documented as optional. So an empty input
 *              needs a pointer that is not null, with the length 0: a host whose empty buffers have no address,
 *              as an empty Data in Swift and many JNI paths, passes the address of any byte instead. A call that
 *              fails for a missing input reads none of its other inputs, and every call reads its inputs in the
 *              order they are passed. The library neither writes to an input nor keeps it after the call. Texts
 *              and JSON are UTF-8, without a terminator.
 *
 * Results      Bytes come back in a fresh block, never null on success and not terminated, with their length stored
 *              through `outLen`. The host owns the block and releases it with quirela_free, and in no other way.
 *
 * Failure      The return value alone tells: NULL for bytes, 0 for a handle, -1 for an integer, NaN for a real.
 *              `*outLen` is then left as it was and there is nothing to release. A null `outLen`, a result above
 *              INT32_MAX bytes and running out of memory are failures like any other. No exception ever escapes.
 *
 * Handles      Open PDFs and line tables live under positive 64-bit handles until they are closed. PDF handles and
 *              lines handles are numbered apart, each kind from 1, so one number may name a PDF and a line table
 *              at once: a function of one kind given a handle of the other answers for its own handle of that
 *              number, if there is one. Handles are never reused; one that its kind has not issued, or has
 *              closed, fails the call, and closing it does nothing.
 *
 * Documents    Annotation and ink documents are JSON that the host stores. A call takes a whole document and returns
 *              a whole new one; the library keeps nothing in between.
 *
 * Threads      Any function may be called from any thread at any time. Calls on one PDF handle run one after another;
 *              everything else runs in parallel. A handle may be closed while another thread is using it.
 */
#ifndef QUIRELA_QUIRELA_H
#define QUIRELA_QUIRELA_H

#include "quirela/annotations.h"
#include "quirela/base.h"
#include "quirela/ink.h"
#include "quirela/interchange.h"
#include "quirela/lines.h"
#include "quirela/pdf.h"
#include "quirela/placement.h"
#include "quirela/reading.h"

#endif
