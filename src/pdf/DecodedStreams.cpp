#include "pdf/DecodedStreams.hpp"

#include "pdf/Limits.hpp"
#include "pdf/Security.hpp"

namespace quirela::RozIDU {

SharedBytes DecodedStreams::data(const Stream& stream, const Security* security, uint64_t& allowance) {
  Plan& plan = planFor(stream, security);
  refusals_ += plan.isRefused || plan.isCut;
  if (!plan.filters) return nullptr;
  if (plan.kept) {
    kept_.splice(kept_.end(), kept_, *plan.kept);
    return kept_.back().data;
  }
  uint64_t wholeAllowance = limits::decodingAllowance;
  bool isCut = false;
  auto bytes = decode(stream, plan, plan.isPaidFor ? wholeAllowance : allowance, isCut);
  if (!bytes) {
    plan.filters.reset();
    plan.isRefused = true;
    ++refusals_;
    return nullptr;
  }
  plan.isPaidFor = true;
  refusals_ += isCut && !plan.isCut;
  plan.isCut = isCut;
  // Only sizes are counted, and a predictor or a hexadecimal filter can leave most of its buffer unused.
  const bool wastesMemory = bytes->capacity() - bytes->size() > bytes->size() / 8;
  if (wastesMemory) bytes->shrink_to_fit();
  auto decoded = std::make_shared<const Bytes>(*std::move(bytes));
  if (decoded->size() <= limits::decodedBytesKept) {
    makeRoom(decoded->size());
    plan.kept = kept_.insert(kept_.end(), {&stream, decoded});
    keptBytes_ += decoded->size();
  }
  return decoded;
}

bool DecodedStreams::holds(const Stream& stream) const {
  const auto found = plans_.find(&stream);
  return found != plans_.end() && found->second.kept;
}

DecodedStreams::Plan& DecodedStreams::planFor(const Stream& stream, const Security* security) {
  if (const auto found = plans_.find(&stream); found != plans_.end()) return found->second;
  // Reading the filters can load objects, and so come back here; the first plan to be finished holds.
  Plan plan{Filters::chainOf(stream.dictionary()), security};
  if (security && stream.dictionary().name("Type") == TextView("XRef")) plan.security = nullptr;
  return plans_.try_emplace(&stream, std::move(plan)).first->second;
}

std::optional<Bytes> DecodedStreams::decode(const Stream& stream, const Plan& plan, uint64_t& allowance, bool& isCut) {
  const Filters::Chain& filters = *plan.filters;
  if (!plan.security) return Filters::decode(stream.stored(), filters, allowance, isCut);
  const bool namesCryptFilter = !filters.empty() && filters.front().kind == Filters::Filter::Kind::crypt;
  const auto cryptFilter = namesCryptFilter ? std::optional(filters.front().cryptFilter) : std::nullopt;
  return Filters::decode(plan.security->decryptStream(stream.stored(), stream.id(), cryptFilter), filters, allowance,
                         isCut);
}

void DecodedStreams::makeRoom(size_t byteCount) {
  while (keptBytes_ + byteCount > limits::decodedBytesKept) {
    keptBytes_ -= kept_.front().data->size();
    plans_.at(kept_.front().stream).kept.reset();
    kept_.pop_front();
  }
}

}  // namespace quirela::RozIDU
