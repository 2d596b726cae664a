// What a bucket's identity and basis say about the block it was written on. Views and pointers borrow from the bucket.
#pragma once

#include <cstdint>
#include <optional>

#include "ink_placement/Input.hpp"

namespace quirela::InkPlacementResolver {

// Drops the texts that were captured in display form: anchors do not count in them.
Input readingEvidenceOnly(Input input);

std::optional<TextView> oldBlockID(const Bucket& bucket);
std::optional<int64_t> oldPage(const Bucket& bucket);
std::optional<TextView> kindToken(const Bucket& bucket);

std::optional<TextView> provenText(const Bucket& bucket);
// The basis, if its text is proven and was checked for passages that recur.
const ReadingInkBasis* uniqueBasis(const Bucket& bucket);

// The basis was read back from an outdated model, and only its pages say where the block was.
bool reliesOnBasisPages(const Bucket& bucket);
// Nothing vouches that the old text was cut from the page as it is today: the basis is missing or inferred, or comes
// from an estimator that may have read other text.
bool mayStemFromOtherText(const Bucket& bucket);

// The digits of the page number that the normaliser drops from the end of a long text. Two texts that differ only
// there have one block id.
std::optional<UnitRange> trailingNumberTheIdIgnores(TextView text);

}  // namespace quirela::InkPlacementResolver
