/* Reading mode: a paper laid out as one reflowed column.
 *
 * The conventions of the boundary are in quirela.h. Each function takes the host's document model as JSON
 * (docs/reference/document-model.md), returns JSON (docs/reference/reading.md) and keeps nothing. Each returns NULL
 * when the model is missing or cannot be read, and on the refusals that it lists.
 */
#ifndef QUIRELA_READING_H
#define QUIRELA_READING_H

#include "quirela/base.h"

/* The codes of the audit's findings and anomalies; docs/reference/document-model.md says when each is found. */
#define QUIRELA_AUDIT_PARA_SPLIT_MIDSENTENCE "PARA_SPLIT_MIDSENTENCE"
#define QUIRELA_AUDIT_PARA_TINY "PARA_TINY"
#define QUIRELA_AUDIT_PARA_FORMULA_FRAGMENT "PARA_FORMULA_FRAGMENT"
#define QUIRELA_AUDIT_CAP_ORPHAN_MENTION "CAP_ORPHAN_MENTION"
#define QUIRELA_AUDIT_CAP_WITHOUT_FIGURE "CAP_WITHOUT_FIGURE"
#define QUIRELA_AUDIT_CAP_DUPLICATE_KEY "CAP_DUPLICATE_KEY"
#define QUIRELA_AUDIT_REF_LIST_SINGLE_BLOCK "REF_LIST_SINGLE_BLOCK"
#define QUIRELA_AUDIT_REF_NO_YEARS "REF_NO_YEARS"
#define QUIRELA_AUDIT_WORD_RUN_NO_SPACE "WORD_RUN_NO_SPACE"
#define QUIRELA_AUDIT_EQ_NO_MATH_WITNESS "EQ_NO_MATH_WITNESS"
#define QUIRELA_AUDIT_TEXT_SUSPECT_SCALAR "TEXT_SUSPECT_SCALAR"
#define QUIRELA_AUDIT_TEXT_COMBINING_MARK_BEFORE_BASE "TEXT_COMBINING_MARK_BEFORE_BASE"
#define QUIRELA_AUDIT_PAGE_TINY_BLOCKS "PAGE_TINY_BLOCKS"
#define QUIRELA_AUDIT_PAGE_MARGIN_EXTREME "PAGE_MARGIN_EXTREME"
#define QUIRELA_AUDIT_PAGE_COLUMN_MISMATCH "PAGE_COLUMN_MISMATCH"
#define QUIRELA_AUDIT_PAGE_RESORTED_ONE_COLUMN "PAGE_RESORTED_ONE_COLUMN"
#define QUIRELA_AUDIT_PAGE_GLYPH_JOIN_UNRELIABLE "PAGE_GLYPH_JOIN_UNRELIABLE"
#define QUIRELA_AUDIT_PAGE_DROPPED_GLYPHS "PAGE_DROPPED_GLYPHS"
#define QUIRELA_AUDIT_PAGE_OVERLAID_DROPS "PAGE_OVERLAID_DROPS"
#define QUIRELA_AUDIT_PAGE_HIDDEN_DROPS "PAGE_HIDDEN_DROPS"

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
