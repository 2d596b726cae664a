/* Annotation documents. The conventions of the boundary are in quirela.h, the records and rules in
 * docs/reference/annotations.md.
 *
 * `doc` is an annotation document and `params` a JSON object, whose keys each function lists ("?" marks an optional
 * one). Unless it says otherwise, a function returns the whole new document. It returns NULL when an input is missing
 * or unreadable, when the result would hold a number that is not finite, and on the refusals that it lists; one that
 * lists none refuses nothing.
 *
 * An edit logs its actor as `actorDisplayName`, and as "Android" when the parameters have none, so pass it always.
 * Pages of positions count from 1; one of 0 or below is stored as given, not refused.
 */
#ifndef QUIRELA_ANNOTATIONS_H
#define QUIRELA_ANNOTATIONS_H

#include "quirela/base.h"

/* A new document for the PDF that the host knows as `fileId`, which may be empty, though not NULL. Fails when it is
 * missing or not UTF-8. */
QUIRELA_API uint8_t* quirela_annotations_empty(const uint8_t* fileId, int32_t fileIdLen, int32_t* outLen);

/* The document in its stored form: keys sorted, defaults written out, unknown keys dropped. */
QUIRELA_API uint8_t* quirela_annotations_load(const uint8_t* doc, int32_t docLen, int32_t* outLen);

/* Appends an annotation: {positions, kind?, text?, color?, fontSize?, anchor?, actorDisplayName?}. The new record is
 * the last of the result. A kind that the library does not know makes a highlight. Fails without positions. */
QUIRELA_API uint8_t* quirela_annotations_add(const uint8_t* doc, int32_t docLen, const uint8_t* params,
                                             int32_t paramsLen, int32_t* outLen);

/* Leaves a tombstone and suppresses the remote id: {localId, actorDisplayName?}. Deleting twice changes nothing.
 * Fails on an unknown id. */
QUIRELA_API uint8_t* quirela_annotations_delete(const uint8_t* doc, int32_t docLen, const uint8_t* params,
                                                int32_t paramsLen, int32_t* outLen);

/* Pins a sticky note elsewhere: {localId, page, x, y, actorDisplayName?}. Fails unless the id names a live sticky
 * note. */
QUIRELA_API uint8_t* quirela_annotations_move_sticky(const uint8_t* doc, int32_t docLen, const uint8_t* params,
                                                     int32_t paramsLen, int32_t* outLen);

/* Recolours an annotation: {localId, color, actorDisplayName?}. Fails unless the id names a live record. */
QUIRELA_API uint8_t* quirela_annotations_set_color(const uint8_t* doc, int32_t docLen, const uint8_t* params,
                                                   int32_t paramsLen, int32_t* outLen);

/* Sets the text of a sticky note or free-text box, or the comment of any other kind: {localId, text,
 * actorDisplayName?}. A blank text removes it. Fails unless the id names a live record. */
QUIRELA_API uint8_t* quirela_annotations_update_text(const uint8_t* doc, int32_t docLen, const uint8_t* params,
                                                     int32_t paramsLen, int32_t* outLen);

/* Reshapes an annotation or turns a free-text box: {localId, positions?, rotation?, actorDisplayName?}. Fails with
 * neither, with empty positions, with positions for a sticky note, with a rotation for another kind, and unless the
 * id names a live record that is not pending deletion. */
QUIRELA_API uint8_t* quirela_annotations_update_geometry(const uint8_t* doc, int32_t docLen, const uint8_t* params,
                                                         int32_t paramsLen, int32_t* outLen);

/* Brings back the before-image of a change-log entry: {entryId, actorProfileId?, actorDisplayName?}. This is no
 * undelete: the image of a deleted record comes back as a copy under a new id, and the tombstone stays as it was,
 * pending deletion if it was; quirela_annotations_revert takes a deletion back. Fails unless the entry exists and holds
 * the record as it was before an update, a deletion, a sync from remote or a conflict kept remote. */
QUIRELA_API uint8_t* quirela_annotations_restore(const uint8_t* doc, int32_t docLen, const uint8_t* params,
                                                 int32_t paramsLen, int32_t* outLen);

/* Closes a sync conflict: {localId, choice, actorDisplayName?}. Any choice but "keepLocal" takes the remote side.
 * `remote` is a JSON array of remote records, required even when empty. Fails on an unknown id, unless the record is
 * in conflict, and where two remote records carry one id. Where records share the local id, it closes the first of them
 * that is in conflict.
 *
 * Pass all the records of the pull just merged, and store the result before the next push: keeping the local side
 * then counts the listed remote version as seen, so that the push replaces it rather than raising the conflict again,
 * and a mark that only a partial pull lacked keeps its remote id rather than being made anew. A mark whose item was
 * deleted from here in the meantime, as where the user undid its deletion while that went out, is sent anew as a
 * create, whichever side is kept. */
QUIRELA_API uint8_t* quirela_annotations_resolve(const uint8_t* doc, int32_t docLen, const uint8_t* params,
                                                 int32_t paramsLen, const uint8_t* remote, int32_t remoteLen,
                                                 int32_t* outLen);

/* Undo and redo: brings the records back to those of `snapshot`, another annotation document, and logs each change
 * under the given action: {action, actorProfileId?, actorDisplayName?}, where `actorProfileId` is the reader's own
 * profile at the service, as restore takes it, which no entry logs. Fails on an unknown action and when an id repeats
 * in either document. A record made since that the remote side has, or that waits for a push that may be on its way,
 * stays as a tombstone: apply the push's reply to the result, and the deletion goes to the item; one made since and
 * deleted, its deletion still to send or on its way, stays as it is. A record that the call changes is stamped with its
 * time, so that the reply to a push sent before it leaves the change to be sent. A deletion taken back before it was
 * sent leaves the item to the record, and a record brought back after its deletion went is sent anew as a create,
 * unless another record is that very mark on an item that the call leaves, as one that a merge brought in since or the
 * other record of a mark whose create went out twice (only while the call leaves it holding the snapshot's words,
 * colour and box: two adds of one selection are alike too, and one moved, reworded or recoloured elsewhere since may be
 * a mark of its own): of the same kind, pages, quads as the service rounds them,
 * colour, words, font size and rotation, as it stands after the call or as it stood before edits that merges took in
 * since, both the same reader's, while the record holds no tags. A record made here names no one and is the reader's;
 * one that names a profile is the reader's only where that is `actorProfileId`, and is otherwise another reader's, who
 * may delete it, unless both name the same. The mark is here already, and the record stays deleted as it is, whoever
 * deleted it, rather than stand twice; each such record stands for one record only, and where none does the record is
 * sent anew. A record brought back waiting for its create (or tied to an item that it left since, as a mark kept
 * against that item's deletion and sent anew is), which the reader had given up for the item of that create as its
 * duplicate, takes that item back from the record that a merge brought it in as since, rather than deleting it (only
 * where one such record holds its colour and box, and its item was made before the reader gave the mark up, as the item
 * of the create was: one made since is another reader's mark; an item of a colour or box that the mark has left counts
 * only if made no later than 300 seconds, as far as a service clock may run ahead, and the 0.75 seconds of a stamp
 * after the mark left it), with what merges since took into that record from another device where they did, and a redo
 * of that keep gives the item back to that record. A record deleted in both documents stays as it is now, and sends no
 * deletion. What a merge took in from another device since the snapshot stays as the merge left it: a mark that it
 * brought in, and another device's edit that it took into a record, which only the reader's changes after it give way
 * to; not a mark that the reader made since and gave up for the item of its lost create, which goes with that item.
 * This holds where the document's change log ends with the snapshot's entries, known by their ids (taking out margin
 * stamps rewrites their words), as it does when the host keeps both logs whole; otherwise every record goes back to the
 * snapshot's. Replies to pushes and deletions sent before the call go to its result, as to any document stored since.
 */
QUIRELA_API uint8_t* quirela_annotations_revert(const uint8_t* doc, int32_t docLen, const uint8_t* snapshot,
                                                int32_t snapshotLen, const uint8_t* params, int32_t paramsLen,
                                                int32_t* outLen);

/* Lists the live records as a JSON array of {localId, kind, positions, anchor?, text?, glyphs?}. */
QUIRELA_API uint8_t* quirela_annotations_anchors(const uint8_t* doc, int32_t docLen, int32_t* outLen);

/* The functions below work on many records at once. They skip whatever does not apply, and when that is everything
 * they return a copy of `doc`, byte for byte. */

/* Gives anchors to records that have no current one, without logging: {anchors: [{localId, anchor}]}. */
QUIRELA_API uint8_t* quirela_annotations_set_anchors(const uint8_t* doc, int32_t docLen, const uint8_t* params,
                                                     int32_t paramsLen, int32_t* outLen);

/* Stores or removes glyph runs, without logging: {sourceContentSha1, glyphs: [{localId, positions, glyphs?}]}. */
QUIRELA_API uint8_t* quirela_annotations_set_glyphs(const uint8_t* doc, int32_t docLen, const uint8_t* params,
                                                    int32_t paramsLen, int32_t* outLen);

/* Moves records to new positions and anchors, each as a logged edit: {moves: [{localId, positions, anchor}],
 * actorDisplayName?}. */
QUIRELA_API uint8_t* quirela_annotations_reanchor(const uint8_t* doc, int32_t docLen, const uint8_t* params,
                                                  int32_t paramsLen, int32_t* outLen);

/* Takes margin texts out of highlights, underlines and the change log: {stamps: {"<page index>": [text]},
 * markPending?, actorDisplayName?}. */
QUIRELA_API uint8_t* quirela_annotations_take_out_margin_stamps(const uint8_t* doc, int32_t docLen,
                                                                const uint8_t* params, int32_t paramsLen,
                                                                int32_t* outLen);

/* Gives records new ids, in order, and has the change log follow them: {renames: [{from, to}]}. Apply a reply to a
 * push sent before the rename under the record's new id. */
QUIRELA_API uint8_t* quirela_annotations_rename(const uint8_t* doc, int32_t docLen, const uint8_t* params,
                                                int32_t paramsLen, int32_t* outLen);

#endif
