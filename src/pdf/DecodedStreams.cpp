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
    Kept& kept = kept_.back();
    if (!kept.data) kept.data = decodeAgain(stream, plan);
    return kept.data;
  }
  uint64_t whole = limits::decodingAllowance;
  bool isCut = false;
  auto bytes = decode(stream, plan, plan.isPaidFor ? whole : allowance, isCut);
  if (!settle(plan, bytes.has_value(), isCut)) return nullptr;
  // Only sizes are counted, and a predictor or a hexadecimal filter can leave most of its buffer unused.
  const bool wastesMemory = bytes->capacity() - bytes->size() > bytes->size() / 8;
  if (wastesMemory) bytes->shrink_to_fit();
  auto decoded = std::make_shared<const Bytes>(*std::move(bytes));
  keep(stream, plan, decoded, decoded->size());
  return decoded;
}

DecodedStreams::Scan DecodedStreams::scan(const Stream& stream, const Security* security, uint64_t& allowance,
                                          const PieceSink& visit, Pieces pieces) {
  Plan& plan = planFor(stream, security);
  if (plan.kept || !comesInPieces(plan, allowance, pieces)) {
    SharedBytes bytes = data(stream, security, allowance);
    if (bytes) visit(*bytes);
    return {.data = bytes, .hasData = bytes != nullptr, .size = bytes ? bytes->size() : 0};
  }
  // Data that is small enough is kept, as `data` keeps it; the rest is only counted as kept, and decoded again when it
  // is asked for. So what is kept, and what pushes what out, is as though `data` had been asked.
  Bytes collected;
  bool isWhole = true;
  const PieceSink keepAndVisit = [&](ByteView piece) {
    isWhole = isWhole && collected.size() + piece.size() <= keptWhole;
    if (isWhole) {
      collected.insert(collected.end(), piece.begin(), piece.end());
    } else if (collected.capacity() != 0) {
      Bytes().swap(collected);
    }
    return visit(piece) || isWhole;
  };
  uint64_t wholeAllowance = limits::decodingAllowance;
  bool isCut = false;
  bool isStopped = false;
  const auto size =
      decodeInPieces(stream, plan, plan.isPaidFor ? wholeAllowance : allowance, isCut, keepAndVisit, isStopped);
  if (isStopped) return {.isStopped = true};
  refusals_ += plan.isCut;
  if (!settle(plan, size.has_value(), isCut)) return {};
  SharedBytes decoded = isWhole ? std::make_shared<const Bytes>(std::move(collected)) : nullptr;
  keep(stream, plan, decoded, *size);
  return {.data = decoded, .hasData = true, .size = *size};
}

// A lone filter yields at most the cap of a filter, so an allowance that covers the cap never refuses what it yields.
bool DecodedStreams::comesInPieces(const Plan& plan, uint64_t allowance, Pieces pieces) {
  if (!plan.filters || !Filters::yieldsInPieces(*plan.filters)) return false;
  const uint64_t drawnOn = plan.isPaidFor ? limits::decodingAllowance : allowance;
  return pieces == Pieces::mayBeRefused || (plan.filters->size() == 1 && drawnOn >= limits::filterOutput);
}

SharedBytes DecodedStreams::rescanned(const Stream& stream) {
  const auto found = plans_.find(&stream);
  if (found == plans_.end() || !found->second.filters) return nullptr;
  const Plan& plan = found->second;
  if (!plan.kept) return decodeAgain(stream, plan);
  Kept& kept = **plan.kept;
  if (!kept.data) kept.data = decodeAgain(stream, plan);
  return kept.data;
}

std::optional<size_t> DecodedStreams::mostDataOfItsOwn(const Stream& stream, const Security* security) {
  const Plan& plan = planFor(stream, security);
  if (!plan.filters) return 0;
  if (plan.kept) return (*plan.kept)->size;
  return Filters::mostYieldedWithinShare(*plan.filters, stream.stored().size());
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

bool DecodedStreams::settle(Plan& plan, bool isDecoded, bool isCut) {
  if (!isDecoded) {
    plan.filters.reset();
    plan.isRefused = true;
    ++refusals_;
    return false;
  }
  plan.isPaidFor = true;
  refusals_ += isCut && !plan.isCut;
  plan.isCut = isCut;
  return true;
}

// A stream decoded before decodes the same again: the allowance of a second decoding covers all that the first could
// draw.
SharedBytes DecodedStreams::decodeAgain(const Stream& stream, const Plan& plan) {
  uint64_t wholeAllowance = limits::decodingAllowance;
  bool isCut = false;
  auto bytes = decode(stream, plan, wholeAllowance, isCut);
  return bytes ? std::make_shared<const Bytes>(*std::move(bytes)) : nullptr;
}

void DecodedStreams::keep(const Stream& stream, Plan& plan, SharedBytes data, size_t size) {
  if (size > limits::decodedBytesKept) return;
  makeRoom(size);
  plan.kept = kept_.insert(kept_.end(), {&stream, std::move(data), size});
  keptBytes_ += size;
}

ByteView DecodedStreams::decrypted(const Stream& stream, const Plan& plan, Bytes& room) {
  if (!plan.security) return stream.stored();
  const Filters::Chain& filters = *plan.filters;
  const bool namesCryptFilter = !filters.empty() && filters.front().kind == Filters::Filter::Kind::crypt;
  const auto cryptFilter = namesCryptFilter ? std::optional(filters.front().cryptFilter) : std::nullopt;
  room = plan.security->decryptStream(stream.stored(), stream.id(), cryptFilter);
  return room;
}

std::optional<Bytes> DecodedStreams::decode(const Stream& stream, const Plan& plan, uint64_t& allowance, bool& isCut) {
  Bytes room;
  return Filters::decode(decrypted(stream, plan, room), *plan.filters, allowance, isCut);
}

std::optional<size_t> DecodedStreams::decodeInPieces(const Stream& stream, const Plan& plan, uint64_t& allowance,
                                                     bool& isCut, const PieceSink& sink, bool& isStopped) {
  Bytes room;
  return Filters::decodeInPieces(decrypted(stream, plan, room), *plan.filters, allowance, isCut, sink, isStopped);
}

void DecodedStreams::makeRoom(size_t byteCount) {
  while (keptBytes_ + byteCount > limits::decodedBytesKept) {
    keptBytes_ -= kept_.front().size;
    plans_.at(kept_.front().stream).kept.reset();
    kept_.pop_front();
  }
}

}  // namespace quirela::RozIDU
