/* Reading mode: a paper laid out as one reflowed column.
 *
 * The conventions of the boundary are in quirela.h. Each function takes the host's document model as JSON
 * (docs/reference/document-model.md), returns JSON (docs/reference/reading.md) and keeps nothing. Each returns NULL
 * when the model is missing or cannot be read, and on the refusals that it lists.
 */
#ifndef QUIRELA_READING_H
#define QUIRELA_READING_H

#include "quirela/base.h"

/* Gives every block an id and a fingerprint derived from its content, and lays the document out. Returns {ast, blocks,
 * blockFingerprints}: the renamed model as a JSON text, the rows to show in order, each with the bucket number and
 * identity that its ink is stored under, and the fingerprints by block id as decimal texts. Fails when the titles of
 * the sections that the blocks repeat would alone exceed what a result can hold. */
QUIRELA_API uint8_t* quirela_reading_prepare(const uint8_t* astBytes, int32_t astLen, int32_t* outLen);

/* The blocks that the layout moves to the end as notes: an array of the ids that the host gave them, in model order,
 * each once. */
QUIRELA_API uint8_t* quirela_reading_endnote_ids(const uint8_t* astBytes, int32_t astLen, int32_t* outLen);

/* Grades the model's structure. Returns {findings, blocks, pages}, under the ids that the host gave.
 *
 * The page heights, an object such as {"1": 792}, tell running heads and feet from cut sentences. They are optional:
 * if they are missing or cannot be read, the audit goes without. The report lists every page, so the call fails when
 * a block lies beyond page 100,000. */
QUIRELA_API uint8_t* quirela_reading_audit(const uint8_t* astBytes, int32_t astLen, const uint8_t* heightBytes,
                                           int32_t heightLen, int32_t* outLen);

#endif
