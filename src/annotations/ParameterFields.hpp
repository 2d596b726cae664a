// The JSON keys of the parameter blocks and of the anchor listing.
#pragma once

#include "annotations/Anchors.hpp"
#include "annotations/Edits.hpp"
#include "annotations/MarginStampRemoval.hpp"
#include "annotations/Rename.hpp"
#include "annotations/Versions.hpp"
#include "platform/json/Fields.hpp"

namespace quirela {

// A key's string is the contract with whoever writes the JSON, while the member pointer binds it
// to C++: renaming a member leaves the format alone, but changing the string breaks existing
// callers. The pointer names a member of ActorParams, so this one constant serves the blocks below
// that share that member, and its `orDefault()` goes with it into each of them.
inline constexpr auto actorField = json::field("actorDisplayName", &ActorParams::actorDisplayName).orDefault();
// Unlike the actor's name, this key carries no `orDefault()`, and neither does a record that
// reuses it.
inline constexpr auto targetField = json::field("localId", &TargetParams::localId);

// Here `kind`, `fontSize` and the actor's name are marked `orDefault()`; the other four keys are
// not. There is no `localId` key, since the block describes a new mark, not one to be looked up.
template <>
inline constexpr auto json::fields<AddAnnotationParams> = json::record(   //
    json::field("kind", &AddAnnotationParams::kind).orDefault(),          //
    json::field("text", &AddAnnotationParams::text),                      //
    json::field("color", &AddAnnotationParams::color),                    //
    json::field("fontSize", &AddAnnotationParams::fontSize).orDefault(),  //
    json::field("positions", &AddAnnotationParams::positions),            //
    json::field("anchor", &AddAnnotationParams::anchor),                  //
    actorField);

template <>
inline constexpr auto json::fields<DeleteParams> = json::record(targetField, actorField);

// Takes a page and one point where the geometry update takes `positions`: {"localId": "a", "page":
// 2, "x": 10, "y": 20} fills `page` with 2, `x` with 10 and `y` with 20.
template <>
inline constexpr auto json::fields<MoveStickyParams> = json::record(  //
    targetField,                                                      //
    json::field("page", &MoveStickyParams::page),                     //
    json::field("x", &MoveStickyParams::x),                           //
    json::field("y", &MoveStickyParams::y),                           //
    actorField);

template <>
inline constexpr auto json::fields<SetColorParams> =
    json::record(targetField, json::field("color", &SetColorParams::color), actorField);

template <>
inline constexpr auto json::fields<UpdateTextParams> =
    json::record(targetField, json::field("text", &UpdateTextParams::text), actorField);

template <>
inline constexpr auto json::fields<UpdateGeometryParams> = json::record(  //
    targetField,                                                          //
    json::field("positions", &UpdateGeometryParams::positions),           //
    json::field("rotation", &UpdateGeometryParams::rotation),             //
    actorField);

// Addressed by `entryId` instead of the shared `localId` key, and carries the actor's profile id
// beside the display name.
template <>
inline constexpr auto json::fields<RestoreParams> = json::record(   //
    json::field("entryId", &RestoreParams::entryId),                //
    json::field("actorProfileId", &RestoreParams::actorProfileId),  //
    actorField);

template <>
inline constexpr auto json::fields<ResolveParams> =
    json::record(targetField, json::field("choice", &ResolveParams::choice), actorField);

// Has no `localId` or `entryId` key of its own: whatever is to be reverted has to be told by
// `action`.
template <>
inline constexpr auto json::fields<RevertParams> =
    json::record(json::field("action", &RevertParams::action),
                 json::field("actorProfileId", &RevertParams::actorProfileId), actorField);

// Carries no actor key, unlike the edits above.
template <>
inline constexpr auto json::fields<WireAnchorSubject> = json::record(  //
    json::field("localId", &WireAnchorSubject::localId),               //
    json::field("kind", &WireAnchorSubject::kind),                     //
    json::field("positions", &WireAnchorSubject::positions),           //
    json::field("anchor", &WireAnchorSubject::anchor),                 //
    json::field("text", &WireAnchorSubject::text),                     //
    json::field("glyphs", &WireAnchorSubject::glyphs));

// Specialized ahead of the block that encloses it: an explicit specialization must be declared
// before anything would instantiate the primary template for the same type, so keep this order
// when adding nested types.
template <>
inline constexpr auto json::fields<SetAnchorsParams::Entry> = json::record(  //
    json::field("localId", &SetAnchorsParams::Entry::localId),               //
    json::field("anchor", &SetAnchorsParams::Entry::anchor));

template <>
inline constexpr auto json::fields<SetAnchorsParams> = json::record(json::field("anchors", &SetAnchorsParams::anchors));

template <>
inline constexpr auto json::fields<SetGlyphsParams::Entry> = json::record(  //
    json::field("localId", &SetGlyphsParams::Entry::localId),               //
    json::field("positions", &SetGlyphsParams::Entry::positions),           //
    json::field("glyphs", &SetGlyphsParams::Entry::glyphs));

// The key `glyphs` occurs at two levels, here for the whole block and again inside an Entry; the
// two are bound to different members and must not be merged into one shared constant.
template <>
inline constexpr auto json::fields<SetGlyphsParams> = json::record(         //
    json::field("sourceContentSha1", &SetGlyphsParams::sourceContentSha1),  //
    json::field("glyphs", &SetGlyphsParams::glyphs));

template <>
inline constexpr auto json::fields<ReanchorParams::Move> = json::record(  //
    json::field("localId", &ReanchorParams::Move::localId),               //
    json::field("positions", &ReanchorParams::Move::positions),           //
    json::field("anchor", &ReanchorParams::Move::anchor));

template <>
inline constexpr auto json::fields<ReanchorParams> =
    json::record(json::field("moves", &ReanchorParams::moves), actorField);

// `markPending` is the one key marked `orDefault()` here besides the actor's name.
template <>
inline constexpr auto json::fields<TakeOutParams> = json::record(         //
    json::field("stamps", &TakeOutParams::stamps),                        //
    json::field("markPending", &TakeOutParams::markPending).orDefault(),  //
    actorField);

template <>
inline constexpr auto json::fields<RenameParams::Rename> = json::record(  //
    json::field("from", &RenameParams::Rename::from),                     //
    json::field("to", &RenameParams::Rename::to));

template <>
inline constexpr auto json::fields<RenameParams> = json::record(json::field("renames", &RenameParams::renames));

}  // namespace quirela
