/* Re-placement of reading-mode ink. The conventions of the boundary are in quirela.h. */
#ifndef QUIRELA_PLACEMENT_H
#define QUIRELA_PLACEMENT_H

#include "quirela/base.h"

/* Decides where each reading-mode stroke belongs in a newly estimated document.
 *
 * The request is JSON, {document, buckets, tombstones?, options?}: the new blocks, and the stored buckets with their
 * strokes and what is known of their old blocks. The result is a JSON report that lists every stroke of the request
 * with its place and the proof of it, or as skipped, or with the reason why it stays unplaced. Both are described in
 * docs/reference/placement.md. No ink document is read or changed: the host writes the placed strokes back itself.
 *
 * Returns NULL when the request cannot be read, which includes the numbers and records nested in it as texts. Ink that
 * cannot be placed is no failure. The result depends on the request alone. */
QUIRELA_API uint8_t* quirela_ink_place(const uint8_t* requestBytes, int32_t requestLen, int32_t* outLen);

#endif
