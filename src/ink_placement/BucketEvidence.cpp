/*
 * Reads what a bucket's identity and basis tell about its old block. Block id, page and kind come
 * from the identity where there is one, and from the basis only otherwise; text comes from the
 * basis alone. The remaining tests judge how far that basis can be relied on, by its source, its
 * estimator and the old PDF lines.
 */
#include "ink_placement/BucketEvidence.hpp"

#include "document/BlockTextNormalizer.hpp"
#include "document/DocumentAST.hpp"
#include "platform/text/Graphemes.hpp"
#include "platform/text/Pattern.hpp"

namespace quirela::InkPlacementResolver {
namespace {

constexpr int64_t firstEstimatorInDoubt = 12;

// The space must stand directly before one to four digits, so "see 1234" matches and "see 12345"
// does not.
constinit const Pattern trailingNumber(R"( (\d{1,4})\s*$)");

// Puts the basis's kind into the short tokens that an identity's kind is compared in, so that
// kindToken answers alike from either source.
TextView tokenOf(DocumentBlockKind kind) {
  switch (kind) {
    case DocumentBlockKind::heading: return "h0";
    case DocumentBlockKind::paragraph: return "p";
    case DocumentBlockKind::figure: return "fig";
    case DocumentBlockKind::table: return "tbl";
    case DocumentBlockKind::equation: return "eq";
    case DocumentBlockKind::reference: return "ref";
    default: return json::nameOf(kind);
  }
}

}  // namespace

Input readingEvidenceOnly(Input input) {
  for (Bucket& bucket : input.buckets) {
    if (bucket.basis && bucket.basis->text && !bucket.basis->hasAnchoringText()) bucket.basis->dropText();
  }
  return input;
}

std::optional<TextView> oldBlockID(const Bucket& bucket) {
  if (bucket.identity) return bucket.identity->blockID;
  if (bucket.basis && bucket.basis->blockID) return *bucket.basis->blockID;
  return std::nullopt;
}

std::optional<int64_t> oldPage(const Bucket& bucket) {
  if (bucket.identity) return bucket.identity->sourcePage;
  return bucket.basis ? bucket.basis->page : std::nullopt;
}

std::optional<TextView> kindToken(const Bucket& bucket) {
  if (bucket.identity) return bucket.identity->kind;
  if (!bucket.basis || !bucket.basis->kind) return std::nullopt;
  // A kind name that is not recognised gives no token, the same as a basis without a kind.
  const auto kind = json::named<DocumentBlockKind>(bucket.basis->kind->bytes());
  return kind ? std::optional(tokenOf(*kind)) : std::nullopt;
}

std::optional<TextView> provenText(const Bucket& bucket) {
  return bucket.basis ? bucket.basis->provenText() : std::nullopt;
}

const ReadingInkBasis* uniqueBasis(const Bucket& bucket) {
  return provenText(bucket) && bucket.basis->uniqueChecked ? &*bucket.basis : nullptr;
}

bool reliesOnBasisPages(const Bucket& bucket) {
  return bucket.basis && bucket.basis->isFromStaleModel() && bucket.oldPDFLines.empty();
}

bool mayStemFromOtherText(const Bucket& bucket) {
  if (!bucket.basis || !bucket.basis->hasProvenSource()) return true;
  // A missing estimator counts as 0 and so raises no doubt; from a stale model, 11 passes and 12
  // is in doubt.
  return bucket.basis->isFromStaleModel() && bucket.basis->estimator.value_or(0) >= firstEstimatorInDoubt;
}

std::optional<UnitRange> trailingNumberTheIdIgnores(TextView text) {
  const auto match = trailingNumber.firstMatch(text);
  if (!match) return std::nullopt;
  const auto& [range, digits] = *match->group(1);
  // Where the normalised text still ends in the digits, the id does depend on them and nothing is
  // reported. The range covers the digits alone, without the space before them or any white space
  // after.
  if (text::endsWith(BlockTextNormalizer::normalize(text), digits)) return std::nullopt;
  return UnitRange{static_cast<int64_t>(range.start), static_cast<int64_t>(range.end)};
}

}  // namespace quirela::InkPlacementResolver
