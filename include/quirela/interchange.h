/* Sync, Zotero items, archives and shared translations. The conventions of the boundary are in quirela.h, the records
 * and rules in docs/reference/interchange.md.
 *
 * The library does no networking: the host fetches, sends and reports back. Inputs and results are JSON ("?" marks an
 * optional key), and `doc` is an annotation document. Every function returns NULL when an input is missing or
 * unreadable, and on the refusals that it lists; one that lists none refuses nothing.
 */
#ifndef QUIRELA_INTERCHANGE_H
#define QUIRELA_INTERCHANGE_H

#include "quirela/base.h"

/* Merges all the remote records of one PDF into the document. `pull` is an array of them, or {remotes,
 * answeredByPairedPC?}. Returns {doc, merged, conflicts, pullDistrusted, pullFromPairedPCHeld, clockSkew}, where `doc`
 * is a string that holds the new document. Fails when the pull repeats an id.
 *
 * A record that the pull lacks may be taken as deleted, so never pass one page of a longer listing. Store the new
 * document in place of the one passed, and apply every later reply to it. A mark taken as deleted because a pull lacked
 * it comes back with the next pull that holds it. Pass each record's `version` where the service numbers its items: two
 * writes within one second of its clock are then told apart. Pass its `created` date too: by it a push whose reply was
 * lost is told from another reader's mark in the same place, and a second item that a create sent again made is
 * deleted through the delete plan rather than kept as a copy. A record whose push waits, and whose item the pull lists
 * written since the record last changed, at no version below the one acknowledged, and holding all that the push
 * writes, as where the reply to that push never came, is settled as the reply would have settled it, and nothing is
 * asked. An item stamped in whole seconds counts as written at the start of its second, so an edit made within that
 * second is asked about: another device may have written the same words just before it. */
QUIRELA_API uint8_t* quirela_sync_merge_remote(const uint8_t* doc, int32_t docLen, const uint8_t* pull, int32_t pullLen,
                                               int32_t* outLen);

/* Lists the deletions to send: [{localId, remoteIds, confirmedAbsent, version?}]. `remote` is an array of remote
 * records, in which the twins of records without a remote id are looked for: only records with the same words that
 * were not made after the deletion, nor written since they were made, as their own two dates show however far ahead
 * of this device's clock they lie (such a record holds another device's write, which a merge brings in). Pass the
 * pull just merged. Delete every id listed before confirming with "markDeletePushed". Where `version` is given, the
 * item is a second one of a mark that lives on in another, and another device may hold it as a mark of its own:
 * delete it only if it is still at `version` (for Zotero, as If-Unmodified-Since-Version). When it is not, confirm
 * nothing and merge a fresh pull, which brings it back with that device's edit. A deleted record whose remote id a
 * live record holds too is left out while it does: the item is that record's mark. Each item is listed once, for the
 * first record that deletes it (with a `version` only where every record that deletes it asks for one); confirming
 * that entry settles every record that waits to delete the item, and one that found it by its place and is left out
 * finds nothing there in a later plan. */
QUIRELA_API uint8_t* quirela_sync_plan_deletes(const uint8_t* doc, int32_t docLen, const uint8_t* remote,
                                               int32_t remoteLen, int32_t* outLen);

/* Lists the creates and updates to send: [{localId, op, mendeleyId?, remoteKey?, revision, version?}], in document
 * order, save that records of one kind, colour and box go in the order in which they last changed. Send them in that
 * order: where the document shows one mark in two records, as where a create sent twice left two items, the order of
 * the writes tells a later merge which words came last. Keep `revision` and hand it back with the reply: an edit made
 * while the request was on its way is then kept for the next push. Send an update only if the item is still at
 * `version` (for Zotero, as If-Unmodified-Since-Version); when it is not, merge a fresh pull first, or another device's
 * change is overwritten unseen. */
QUIRELA_API uint8_t* quirela_sync_pending_pushes(const uint8_t* doc, int32_t docLen, int32_t* outLen);

/* The Zotero item for a new annotation: {localId, documentId, revision?}, the second being the key of the parent item.
 * Fails on an unknown id and on a missing or blank parent. Pass the push list's `revision`: where records share a local
 * id, it names the one whose item is wanted. Where it names none of them, an edit or a deletion made since changed
 * the first of them, which is then taken while its push or its deletion waits; without `revision`, or failing that,
 * the first of them whose push waits, else the first. A local id that one record holds names that record whatever the
 * revision. The host adds `annotationSortIndex` and wraps the item in an array. Pass the key that the service gives the
 * item to "markSynced", even when the record was deleted meanwhile: the deletion is then sent to it. */
QUIRELA_API uint8_t* quirela_sync_create_body(const uint8_t* doc, int32_t docLen, const uint8_t* params,
                                              int32_t paramsLen, int32_t* outLen);

/* The Zotero patch for a changed annotation: {localId, remoteText?, revision?}, with `revision` as for the create body.
 * The marked text is sent only when it differs from `remoteText`, and a cleared text or comment is sent empty. Fails on
 * an unknown id. The host sends it only if the item is still at the push list's `version`; when the service refuses it,
 * nothing is confirmed and the next merge shows the other change. */
QUIRELA_API uint8_t* quirela_sync_update_body(const uint8_t* doc, int32_t docLen, const uint8_t* params,
                                              int32_t paramsLen, int32_t* outLen);

/* Records what came of a request: {op, localId?, remoteId?, lastModified?, version?, revision?}, where `op` is
 * "markSynced", "adoptRemoteID", "markDeletePushed" or "suppressRemoteID". Returns {doc}. Fails on any other `op`, and
 * without the record or the remote id that it needs.
 *
 * Apply each reply to the document as it is now, with whatever the user did while the request was out, never to the one
 * that the body was built from, and store the result. For "markSynced" pass the remote id of a create, the item's stamp
 * and version after the write, and the `revision` from the push list: a record changed since then stays due for a
 * push, and a record deleted meanwhile keeps its deletion due, or has it due again where it was confirmed before the
 * reply came. Without `revision` only a change stamped after `lastModified` is known for one, so an edit made before
 * the service wrote the item is lost. A reply whose `version` is below the one that the record last took in is late,
 * and changes nothing; without `version` it is not told from a current one, and where a merge and a resolve that kept
 * the local side came before it, it takes that keep back. A "markSynced" that gives a tied record another remote id, as
 * where the host sent it anew after a pull that the merge did not trust, makes it anew: a later merge takes for its
 * create sent before, whose reply was lost, no item made after its last change that holds only what it held before,
 * and asks the reader about one written elsewhere since. When a reply never came, the next merge finds the pushed item
 * by its place and raises a duplicate; keeping the local side of it ties the record to the item. For
 * "markDeletePushed", first delete every id that the plan lists; a record that the user brought back meanwhile, as by
 * an undo, is then sent anew as a create. A "markDeletePushed" also settles every other record that waits to delete
 * the same item, which the plan left out for it. Where records share a local id, each "markDeletePushed" settles the
 * first of them whose deletion waits, and a repeat a deleted one, never a live one beside it, so confirm the plan's
 * entries one by one; each "markSynced" goes to the one whose revision it names, or, where that revision was left
 * behind, to the one that holds the item named, else to the one that the body was taken from. */
QUIRELA_API uint8_t* quirela_sync_apply(const uint8_t* doc, int32_t docLen, const uint8_t* op, int32_t opLen,
                                        int32_t* outLen);

/* Turns a Zotero items listing into an array of remote records, passing over ink and whatever has no rectangle. */
QUIRELA_API uint8_t* quirela_zotero_annotations_decode(const uint8_t* listing, int32_t listingLen, int32_t* outLen);

/* The ink items of such a listing: [{key, version, pageIndex, colorHex?, width, paths}]. */
QUIRELA_API uint8_t* quirela_zotero_ink_decode(const uint8_t* listing, int32_t listingLen, int32_t* outLen);

/* The Zotero item for new ink: {parentItem, pageIndex, paths, width, colorHex}. Fails on an empty parent and on a page
 * index that is negative or INT64_MAX. The colour is sent as given, so the host passes lower-case "#rrggbb"; it also
 * adds `annotationSortIndex` and wraps the item in an array. */
QUIRELA_API uint8_t* quirela_zotero_ink_write(const uint8_t* params, int32_t paramsLen, int32_t* outLen);

/* The Zotero patch that replaces an ink item's strokes: {pageIndex, paths, width}. Fails on a negative page index. The
 * host sends the item's version with it. */
QUIRELA_API uint8_t* quirela_zotero_ink_patch(const uint8_t* params, int32_t paramsLen, int32_t* outLen);

/* Packs the live annotations, the change log and the ink into an archive: {title, zoteroItemKey?, zoteroFilehash?,
 * contentSha1?}. `ink` is an optional ink document; one that does not read, or holds no handwriting, is left out. */
QUIRELA_API uint8_t* quirela_archive_make(const uint8_t* doc, int32_t docLen, const uint8_t* params, int32_t paramsLen,
                                          const uint8_t* ink, int32_t inkLen, int32_t* outLen);

/* Makes an annotation document of an archive: {bindToZotero}. It replaces `doc`, of which only the file id is kept. The
 * ink is the host's to take from the archive. Fails on a `schemaVersion` below 1. */
QUIRELA_API uint8_t* quirela_archive_apply(const uint8_t* doc, int32_t docLen, const uint8_t* archive,
                                           int32_t archiveLen, const uint8_t* params, int32_t paramsLen,
                                           int32_t* outLen);

/* The key that a text's translation is shared under: 16 hexadecimal digits, not JSON. Any bytes give one, even none,
 * but a missing text fails: pass an empty one with a pointer that is not NULL. */
QUIRELA_API uint8_t* quirela_translation_key(const uint8_t* text, int32_t textLen, int32_t* outLen);

/* Merges two shared translation files into one. Fails unless the `kind` of both is "quirela-translation". */
QUIRELA_API uint8_t* quirela_translation_share_merge(const uint8_t* a, int32_t aLen, const uint8_t* b, int32_t bLen,
                                                     int32_t* outLen);

#endif
