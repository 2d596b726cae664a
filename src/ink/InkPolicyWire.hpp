// The parameter blocks and results of the exports that compare documents and apply the rules for identities and bases.
#pragma once

#include <optional>
#include <vector>

#include "ink/BlockInkIdentity.hpp"
#include "ink/InkNeutralBasis.hpp"
#include "ink/InkSidecarGenerations.hpp"
#include "platform/json/Fields.hpp"

namespace quirela {

using IdentityText = std::optional<json::Nested<BlockInkIdentity>>;

// The first flag implies the second, because sameContent ends by calling
// sameContentApartFromWhatThisBuildAdds. A host can thus meet true/true, false/true or
// false/false. False/true means that only the schema number, the paper card or bases differ.
struct SameContentResult {
  bool sameContent = false;
  bool sameContentApartFromWhatThisBuildAdds = false;
};

template <>
inline constexpr auto json::fields<SameContentResult> = json::record(  //
    json::field("sameContent", &SameContentResult::sameContent),       //
    json::field("sameContentApartFromWhatThisBuildAdds", &SameContentResult::sameContentApartFromWhatThisBuildAdds));

// Order matters: the generations are merged from the left, in the order of this list.
struct FoldGenerationsParams {
  std::vector<Text> generations;
};

template <>
inline constexpr auto json::fields<FoldGenerationsParams> =
    json::record(json::field("generations", &FoldGenerationsParams::generations));

// The folded document goes out as a JSON text inside a string, because data is a Text and not a
// nested record.
template <>
inline constexpr auto json::fields<InkSidecarRemote> = json::record(  //
    json::field("folded", &InkSidecarRemote::data).nullIfAbsent(),    //
    json::field("unreadable", &InkSidecarRemote::unreadableGenerations));

// Chooses the branch in applyIdentityPolicy, and with it the parameters that count.
enum class IdentityRule : uint8_t { wireForm, offered, kept, refilled };

template <>
inline constexpr auto json::names<IdentityRule> = json::enumeration<IdentityRule>({
    {IdentityRule::wireForm, "wireForm"},
    {IdentityRule::offered, "offered"},
    {IdentityRule::kept, "kept"},
    {IdentityRule::refilled, "refilled"},
});

// Each rule reads only its own identities: wireForm takes identity, offered takes wire and full,
// kept takes local and offered, refilled takes retained and offered. The others may be absent.
struct IdentityPolicyParams {
  IdentityRule function = IdentityRule::wireForm;
  IdentityText identity;
  IdentityText wire;
  IdentityText full;
  IdentityText local;
  IdentityText offered;
  IdentityText retained;
};

// A bad identity is dropped, so the rule runs as if it had not been sent. Only wireForm cannot do
// without: describeWireForm fails when its identity is absent.
template <>
inline constexpr auto json::fields<IdentityPolicyParams> = json::record(      //
    json::field("function", &IdentityPolicyParams::function),                 //
    json::field("identity", &IdentityPolicyParams::identity).droppedIfBad(),  //
    json::field("wire", &IdentityPolicyParams::wire).droppedIfBad(),          //
    json::field("full", &IdentityPolicyParams::full).droppedIfBad(),          //
    json::field("local", &IdentityPolicyParams::local).droppedIfBad(),        //
    json::field("offered", &IdentityPolicyParams::offered).droppedIfBad(),    //
    json::field("retained", &IdentityPolicyParams::retained).droppedIfBad());

// describeWireForm fills this by position, so the order of the members must match its initializer.
// Swapping two of the flags would still compile and report the wrong facts.
struct WireFormResult {
  bool hasOrdinal = false;
  bool isStripped = false;
  bool namesCard = false;
  json::Nested<BlockInkIdentity> wireForm;
};

template <>
inline constexpr auto json::fields<WireFormResult> = json::record(  //
    json::field("hasOrdinal", &WireFormResult::hasOrdinal),         //
    json::field("isStripped", &WireFormResult::isStripped),         //
    json::field("namesCard", &WireFormResult::namesCard),           //
    json::field("wireForm", &WireFormResult::wireForm));

// Absent when the rule picks neither identity.
struct ChosenIdentity {
  IdentityText result;
};

template <>
inline constexpr auto json::fields<ChosenIdentity> =
    json::record(json::field("result", &ChosenIdentity::result).nullIfAbsent());

// The presence of text decides how much is recorded: documentTexts is looked at only when there is
// a text to search for. fullIdentity stays a plain text here, so that one that does not read can
// be treated as absent later.
struct WrittenBasisParams {
  std::optional<Text> text;
  std::optional<Text> blockID;
  std::optional<Text> kind;
  std::optional<int64_t> page;
  std::optional<int64_t> lastPage;
  std::vector<Text> documentTexts;
  std::optional<Text> fullIdentity;  // a JSON text
};

template <>
inline constexpr auto json::fields<WrittenBasisParams> = json::record(             //
    json::field("text", &WrittenBasisParams::text),                                //
    json::field("blockID", &WrittenBasisParams::blockID),                          //
    json::field("kind", &WrittenBasisParams::kind),                                //
    json::field("page", &WrittenBasisParams::page),                                //
    json::field("lastPage", &WrittenBasisParams::lastPage),                        //
    json::field("documentTexts", &WrittenBasisParams::documentTexts).orDefault(),  //
    json::field("fullIdentity", &WrittenBasisParams::fullIdentity));

// Absent when the basis comes to nothing worth sending.
struct WrittenBasisResult {
  std::optional<json::Nested<InkNeutralBasis>> basis;
};

template <>
inline constexpr auto json::fields<WrittenBasisResult> =
    json::record(json::field("basis", &WrittenBasisResult::basis).nullIfAbsent());

}  // namespace quirela
