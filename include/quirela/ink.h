/* Ink documents: the handwriting of one PDF, with its paper card and each device's reading progress.
 *
 * The conventions of the boundary are in quirela.h, and every JSON form is in docs/reference/ink.md. All functions
 * here return NULL when an input is missing or cannot be read, and on the refusals that they list; one that lists
 * none refuses nothing. In the parameter blocks sketched below, "?" marks an optional key. A point of a stroke is
 * {x, y, t, p, az?, al?}, and one that lacks x, y, t or p makes what holds it unreadable.
 */
#ifndef QUIRELA_INK_H
#define QUIRELA_INK_H

#include "quirela/base.h"

/* ---- Ids, schema numbers and whole documents ---- */

/* A new stroke id: 26 ASCII characters, not JSON. Unless the clock is set back, the ids of one process sort in the
 * order they were made, whichever threads asked. */
QUIRELA_API uint8_t* quirela_ulid(int32_t* outLen);

/* The schema numbers that this build writes, as a JSON object. */
QUIRELA_API uint8_t* quirela_ink_schema(int32_t* outLen);

/* A document without ink. The file id is plain UTF-8 and may be empty, though not NULL. Fails when it is missing or
 * not UTF-8. */
QUIRELA_API uint8_t* quirela_ink_empty(const uint8_t* fileIdBytes, int32_t fileIdLen, int32_t* outLen);

/* The document read and written again. A damaged paper card or bucket basis is dropped, and of the notes only a note or
 * note stroke that does not read, here as in every other call; any other damage fails. */
QUIRELA_API uint8_t* quirela_ink_load(const uint8_t* bytes, int32_t len, int32_t* outLen);

/* ---- Strokes. Each edit returns the whole document, with `updatedAt` set to the current time. ---- */

/* Adds a stroke with a new id to a PDF page: {pageIndex, points, tool?, color?, width?, zoteroKey?, documentId?,
 * restores?}. Fails on a negative page or fewer than two points.
 *
 * To undo an erase, send the erased stroke again with its id as `restores`: it comes back under a later version of that
 * id, which is tombstoned. However many devices bring one stroke back, it stays one stroke, and the version made last
 * stays unless it is erased itself. Drawn again without `restores`, it would be a stroke of its own, and where another
 * device brought it back too, a merge would keep one of the two and drop the other as a twin, so that an erase of the
 * one kept would take both undos away. A `restores` that names a stroke the document still holds, on a page, in a
 * bucket or on a note, leaves that one as it is: the stroke sent is then one of its own, which a merge folds into the
 * one held where the two draw the same. One that names a stroke of which the pages hold a later version returns the
 * document as it was, `updatedAt` too: another device brought the stroke back, and what changed since, such as its
 * Zotero key, stays. */
QUIRELA_API uint8_t* quirela_ink_add_stroke(const uint8_t* docBytes, int32_t docLen, const uint8_t* paramsBytes,
                                            int32_t paramsLen, int32_t* outLen);

/* Adds a stroke with a new id to a reading-mode bucket, which is made if need be: {bucket, points, tool?, color?,
 * width?, identity?, space?, anchorWidth?, basis?, documentId?, restores?}. Fails on a negative bucket or fewer than
 * two points. `restores` brings an erased stroke back as in quirela_ink_add_stroke; one of which the buckets hold a
 * later version changes nothing, and the points that a rewrite gave that version stay. A bucket holds its strokes in
 * one layout, and one that exists keeps its own `space`: where it is in another layout than the points sent, rewrite
 * it into theirs first, or the stroke is kept with coordinates of a layout that the bucket does not name. */
QUIRELA_API uint8_t* quirela_ink_add_reading_stroke(const uint8_t* docBytes, int32_t docLen, const uint8_t* paramsBytes,
                                                    int32_t paramsLen, int32_t* outLen);

/* Removes a stroke from pages and buckets and leaves a tombstone, also for an unknown id: {strokeId}. Every device that
 * merges the result loses the stroke for good: an undo goes through `restores`. */
QUIRELA_API uint8_t* quirela_ink_remove_stroke(const uint8_t* docBytes, int32_t docLen, const uint8_t* paramsBytes,
                                               int32_t paramsLen, int32_t* outLen);

/* Sets or clears the Zotero keys of strokes on PDF pages: {keys}, from stroke id to a key or null.
 *
 * A stroke whose key is set, changed or cleared goes on under a new version of its id, on every page it lies on, and
 * the old id is tombstoned, so that the last key given stays on every device, also against copies that still hold an
 * older one. Read the ids from the returned document, and pass the key that a Zotero reply gives to the document as it
 * is now, under the id that the stroke has now. */
QUIRELA_API uint8_t* quirela_ink_set_zotero_keys(const uint8_t* docBytes, int32_t docLen, const uint8_t* paramsBytes,
                                                 int32_t paramsLen, int32_t* outLen);

/* Gives strokes of one bucket new widths and points in another layout: {bucket, space, anchorWidth?, strokes}. Fails
 * when the document has no such bucket. Of two copies of a stroke, merges keep the one from the later space and then
 * from the wider anchor, so name the space that the new points are in, and rewrite every stroke that the layout
 * moves. */
QUIRELA_API uint8_t* quirela_ink_rewrite_reading_bucket(const uint8_t* docBytes, int32_t docLen,
                                                        const uint8_t* paramsBytes, int32_t paramsLen, int32_t* outLen);

/* ---- Notes, paper card and reading progress ---- */

/* The document with strokes of one note added, replaced or erased, and other notes absorbed into it: {note, strokes?,
 * erased?, from?}. Fails on an empty note key.
 *
 * A stroke sent with the id of one that the note holds, but drawn differently, and a stroke sent with the id of one
 * that was erased (to undo the erase) are kept under a new id, and the old id is tombstoned: no device that still holds
 * the old version can bring it back, and of two devices that change one stroke the later change stays. A stroke sent
 * with the id of one that the document holds elsewhere, on a page, in a bucket or on another note, was copied or moved
 * here: it is kept under a new id, so that erasing the other leaves it. Read the ids from the returned document, send
 * a stroke only when the user drew, changed or brought it back, and never send one again after a merge removed it
 * unless the user asks for it back. An id listed in `erased` stays erased even when it is also sent. A note absorbed
 * through `from` holds ink again after a merge with a device that drew in it, or changed a stroke of it, in the
 * meantime: after each merge, absorb again every note that the host no longer shows. */
QUIRELA_API uint8_t* quirela_ink_set_note_strokes(const uint8_t* docBytes, int32_t docLen, const uint8_t* paramsBytes,
                                                  int32_t paramsLen, int32_t* outLen);

/* The document without the listed notes, their strokes tombstoned so that merges remove them too: {notes}. This is how
 * a note's ink is deleted on every device; what another device draws on the note later stays. */
QUIRELA_API uint8_t* quirela_ink_retire_notes(const uint8_t* docBytes, int32_t docLen, const uint8_t* paramsBytes,
                                              int32_t paramsLen, int32_t* outLen);

/* The document without the listed notes and without any trace of them: {notes}. Without tombstones, the next merge
 * with a device that still has them brings them back: this drops ink from one copy, say one to hand on, and deletes
 * nothing. */
QUIRELA_API uint8_t* quirela_ink_without_notes(const uint8_t* docBytes, int32_t docLen, const uint8_t* paramsBytes,
                                               int32_t paramsLen, int32_t* outLen);

/* The document holding the newer of its own paper card and the one given, which is a bare card object. `updatedAt`
 * stays as it was. Merges keep the card with the later `madeAt` on every device, so give each card the time it was
 * made. */
QUIRELA_API uint8_t* quirela_ink_set_paper_card(const uint8_t* docBytes, int32_t docLen, const uint8_t* cardBytes,
                                                int32_t cardLen, int32_t* outLen);

/* The document with one device's reading state replaced, and without those of other devices that are more than 180 days
 * old: {deviceId, state}. `updatedAt` stays as it was. Merges keep each device's newer state whole, so each device
 * passes one id of its own, the same on every launch, and never another device's. */
QUIRELA_API uint8_t* quirela_ink_set_reading_state(const uint8_t* docBytes, int32_t docLen, const uint8_t* paramsBytes,
                                                   int32_t paramsLen, int32_t* outLen);

/* The reading states of all devices and the caller's unsaved one, {local?}, folded into one: {state?}. */
QUIRELA_API uint8_t* quirela_ink_fold_reading_state(const uint8_t* docBytes, int32_t docLen, const uint8_t* paramsBytes,
                                                    int32_t paramsLen, int32_t* outLen);

/* ---- Merging and comparing. No result here depends on the clock. ---- */

/* The merge of two documents. Their order decides only `fileId`, `documentId`, `contentSha1`, the buckets' identities
 * and reading states that tie: these come from the first. Documents of different file ids merge like any others, so
 * the host checks that they belong to one PDF.
 *
 * For nothing to be lost, keep the merged document as the device's own and make every later edit on it, upload that
 * document and no older one, and merge before each upload whatever the remote holds then: an upload that went astray or
 * that another device wrote over is mended by the next merge, since every device keeps all it has merged. Where the
 * merge fails because the fetched document does not read, keep a copy of it before uploading over it: it may hold
 * another device's ink that this build cannot read. Of two changes of one stroke that devices made without seeing each
 * other's, the one made later by their clocks stays, so leave each device's clock to the system. A change that follows
 * one dated up to a minute ahead of its device's clock is dated just after that one, and so are the device's later
 * changes until its clock catches up; where one clock is more than a minute behind, or was that far ahead, a change
 * made after one dated ahead of its device's clock can stay over later changes made elsewhere. */
QUIRELA_API uint8_t* quirela_merge_ink_documents(const uint8_t* aBytes, int32_t aLen, const uint8_t* bBytes,
                                                 int32_t bLen, int32_t* outLen);

/* The same with the local document first, except that buckets take the identities of the remote one. What the merge
 * above asks of a host holds here too.
 *
 * A bucket holds its strokes in one layout, and of two copies of a stroke a merge keeps the one from the later layout.
 * A stroke that another device drew under an older layout, after this device rewrote its copy of the bucket for a
 * later one, keeps the coordinates of the older layout. So before merging, rewrite into this device's layout every
 * bucket of the fetched document whose `space` is older than that of its own copy, as for the device's own buckets. */
QUIRELA_API uint8_t* quirela_merge_ink_round(const uint8_t* localBytes, int32_t localLen, const uint8_t* remoteBytes,
                                             int32_t remoteLen, int32_t* outLen);

/* Whether two documents differ in bookkeeping only: {sameContent, sameContentApartFromWhatThisBuildAdds}. It tells a
 * host whether a merged document needs uploading; it never makes a document safe to throw away. */
QUIRELA_API uint8_t* quirela_ink_same_content(const uint8_t* aBytes, int32_t aLen, const uint8_t* bBytes, int32_t bLen,
                                              int32_t* outLen);

/* Merges the stored generations of a document, {generations}, each a JSON text, into {folded, unreadable}. One that
 * cannot be read is skipped and is no failure. Pass every generation that is kept, merge the folded document into the
 * device's own as any fetched one, and keep the generations counted as unreadable: they may hold ink that this build
 * cannot read. */
QUIRELA_API uint8_t* quirela_ink_fold_generations(const uint8_t* paramsBytes, int32_t paramsLen, int32_t* outLen);

/* ---- What ties a bucket to its block ---- */

/* Applies one rule to block identities that are given as JSON texts: {function, ...}, where `function` is "wireForm",
 * "offered", "kept" or "refilled". Fails on any other, and on "wireForm" without a readable identity. */
QUIRELA_API uint8_t* quirela_ink_identity_policy(const uint8_t* paramsBytes, int32_t paramsLen, int32_t* outLen);

/* The basis to store with a bucket that is first written on: {text?, blockID?, kind?, page?, lastPage?, documentTexts?,
 * fullIdentity?} gives {basis}, a JSON text or null. */
QUIRELA_API uint8_t* quirela_ink_written_basis(const uint8_t* paramsBytes, int32_t paramsLen, int32_t* outLen);

#endif
