// The exports that let a host merge and compare ink documents, and tie buckets to blocks, without knowing the rules.

#include <string_view>
#include <utility>

#include "ink/InkNeutralMerge.hpp"
#include "ink/InkPolicyWire.hpp"
#include "ink/InkSidecarGenerations.hpp"
#include "ink/InkSidecarSameContent.hpp"
#include "ink/InkWire.hpp"
#include "ink/ReadingInkBasis.hpp"
#include "ink/ReadingInkTextWindow.hpp"
#include "platform/ExportFrame.hpp"
#include "quirela/ink.h"

using namespace quirela;

namespace {

// A result object leaves "/" as it is, while the JSON texts nested in it escape it as stored documents do.
template <class Result>
std::string writeResult(const Result& result) {
  return json::write(result, {.escapeSlashes = false});
}

// Wraps a record so that it is written as a JSON text within the result; an absent record stays
// absent.
template <class Record>
std::optional<json::Nested<Record>> nested(const std::optional<Record>& record) {
  return record ? std::optional(json::Nested<Record>{*record}) : std::nullopt;
}

// The copies of two documents that their readings made, which the documents view.
using KeptTexts = std::pair<json::KeptText, json::KeptText>;

// Both documents are taken before either is read, and the first is read first.
std::pair<InkNeutralDocument, InkNeutralDocument> documentsIn(const uint8_t* firstBytes, int32_t firstLen,
                                                              const uint8_t* secondBytes, int32_t secondLen,
                                                              KeptTexts& kept) {
  // If the second input is refused, that happens before any parsing, whatever state the first is
  // in.
  const std::string_view firstIn = required(firstBytes, firstLen);
  const std::string_view secondIn = required(secondBytes, secondLen);
  // Each document gets a KeptText of its own, since it views the text that was kept for it.
  InkNeutralDocument first = InkNeutralDocument::decodeKeepingSpelling(firstIn, kept.first);
  return {std::move(first), InkNeutralDocument::decodeKeepingSpelling(secondIn, kept.second)};
}

// A merge holds no more than both documents.
size_t mergedLength(int32_t aLen, int32_t bLen) { return static_cast<size_t>(aLen) + static_cast<size_t>(bLen); }

// The one rule that answers with facts about an identity besides the identity itself, which is why
// it has a result type of its own and does not go through choose.
std::string describeWireForm(const IdentityText& text) {
  const BlockInkIdentity identity = orFail(text, "no identity").value;
  return writeResult(
      WireFormResult{identity.hasOrdinal(), identity.isReduced(), identity.namesCard(), {identity.wireForm()}});
}

// Runs a rule that takes two optional identities and returns one or none. The order of the
// arguments is part of the rule, so the callers must keep it: offered, for instance, takes the
// wire form first and the full one second.
template <class Rule>
std::string choose(Rule rule, const IdentityText& first, const IdentityText& second) {
  // Takes the identity out of its JSON wrapper, as the rules know nothing of the wire.
  const auto plain = [](const IdentityText& text) { return text ? std::optional(text->value) : std::nullopt; };
  return writeResult(ChosenIdentity{nested(rule(plain(first), plain(second)))});
}

// Both kept and refilled read params.offered, and both pass it second; they differ in what it is
// weighed against.
std::string applyIdentityPolicy(const IdentityPolicyParams& params) {
  switch (params.function) {
    case IdentityRule::wireForm: return describeWireForm(params.identity);
    case IdentityRule::offered: return choose(BlockInkIdentity::offered, params.wire, params.full);
    case IdentityRule::kept: return choose(BlockInkIdentity::kept, params.local, params.offered);
    case IdentityRule::refilled: return choose(BlockInkIdentity::refilled, params.retained, params.offered);
  }
  // Reached only by a value outside the four enumerators. The switch has no default, so a compiler
  // can point out a rule that was added without a case.
  fail("unknown rule");
}

// Builds the basis of ink on a written block from what the host knows of it.
std::optional<InkNeutralBasis> writtenBasis(const WrittenBasisParams& params) {
  ReadingInkBasis basis{{.source = "written",
                         .blockID = params.blockID,
                         .kind = params.kind,
                         .page = params.page,
                         .lastPage = params.lastPage,
                         .text = params.text}};
  // The form of the text, its ambiguous ranges and the mark that uniqueness was checked go
  // together. Without a text none of them is set, so the basis does not claim a check that never
  // ran.
  if (params.text) {
    basis.textForm = "lineJoin";
    basis.ambiguous = ReadingInkTextWindow::ambiguousRanges(*params.text, params.documentTexts);
    basis.uniqueChecked = true;
  }
  // An identity that does not read is passed as absent, and the basis is still made.
  return basis.sending(readIfSound<BlockInkIdentity>(params.fullIdentity));
}

}  // namespace

// Merges two documents and returns the result as JSON, with its length in outLen.
uint8_t* quirela_merge_ink_documents(const uint8_t* aBytes, int32_t aLen, const uint8_t* bBytes, int32_t bLen,
                                     int32_t* outLen) {
  return exportBytes(outLen, [&] {
    // Declared before the documents so that it outlives them: they view its texts, and untouched
    // strokes are written by copying those texts. It must last until json::written has returned.
    KeptTexts kept;
    auto [a, b] = documentsIn(aBytes, aLen, bBytes, bLen, kept);
    // The length is only a size to expect. It is summed as size_t because two int32_t lengths can
    // exceed that type: 1,500,000,000 twice is 3,000,000,000, above its limit of 2,147,483,647.
    return json::written(InkNeutralMerge::merge(std::move(a), std::move(b)), mergedLength(aLen, bLen));
  });
}

// Differs from the plain merge in calling mergeRound, where the two sides have roles: the local
// document must come first.
uint8_t* quirela_merge_ink_round(const uint8_t* localBytes, int32_t localLen, const uint8_t* remoteBytes,
                                 int32_t remoteLen, int32_t* outLen) {
  return exportBytes(outLen, [&] {
    KeptTexts kept;
    auto [local, remote] = documentsIn(localBytes, localLen, remoteBytes, remoteLen, kept);
    return json::written(InkNeutralMerge::mergeRound(std::move(local), std::move(remote)),
                         mergedLength(localLen, remoteLen));
  });
}

// Reports both comparisons at once, so the host can tell a real change from one that only this
// build's additions make.
uint8_t* quirela_ink_same_content(const uint8_t* aBytes, int32_t aLen, const uint8_t* bBytes, int32_t bLen,
                                  int32_t* outLen) {
  return exportBytes(outLen, [&] {
    KeptTexts kept;
    const auto [a, b] = documentsIn(aBytes, aLen, bBytes, bLen, kept);
    return writeResult(SameContentResult{InkSidecarSyncEngine::sameContent(a, b),
                                         InkSidecarSyncEngine::sameContentApartFromWhatThisBuildAdds(a, b)});
  });
}

// Unlike the merges, this takes the documents as strings within one parameter block. A generation
// that does not read is counted or skipped and does not fail the call; a parameter block that does
// not read does.
uint8_t* quirela_ink_fold_generations(const uint8_t* paramsBytes, int32_t paramsLen, int32_t* outLen) {
  return exportBytes(outLen, [&] {
    const auto params = json::read<FoldGenerationsParams>(required(paramsBytes, paramsLen));
    return writeResult(InkSidecarGenerations::fold(params.generations));
  });
}

uint8_t* quirela_ink_identity_policy(const uint8_t* paramsBytes, int32_t paramsLen, int32_t* outLen) {
  return exportBytes(
      outLen, [&] { return applyIdentityPolicy(json::read<IdentityPolicyParams>(required(paramsBytes, paramsLen))); });
}

// A basis that is not worth sending still gives a result object, with null in its place.
uint8_t* quirela_ink_written_basis(const uint8_t* paramsBytes, int32_t paramsLen, int32_t* outLen) {
  return exportBytes(outLen, [&] {
    const auto params = json::read<WrittenBasisParams>(required(paramsBytes, paramsLen));
    return writeResult(WrittenBasisResult{nested(writtenBasis(params))});
  });
}
