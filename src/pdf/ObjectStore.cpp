#include "pdf/ObjectStore.hpp"

#include <algorithm>
#include <utility>

#include "pdf/Limits.hpp"
#include "pdf/Repair.hpp"
#include "pdf/Syntax.hpp"
#include "platform/Sorting.hpp"

namespace quirela::RozIDU {
namespace {

// Lists a number as being worked on, for the length of a scope.
class InProgress {
 public:
  InProgress(std::vector<int64_t>& numbers, int64_t number) : numbers_(numbers) { numbers.push_back(number); }
  ~InProgress() { numbers_.pop_back(); }

  InProgress(const InProgress&) = delete;
  InProgress& operator=(const InProgress&) = delete;

 private:
  std::vector<int64_t>& numbers_;
};

// Gives a variable a new value, and the old one again at the end of the scope unless the new one is kept.
template <class T>
class Replacement {
 public:
  Replacement(T& variable, T value) : variable_(variable), old_(std::exchange(variable, std::move(value))) {}
  ~Replacement() {
    if (!kept_) variable_ = std::move(old_);
  }

  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;

  void keep() { kept_ = true; }

 private:
  T& variable_;
  T old_;
  bool kept_ = false;
};

bool contains(const std::vector<int64_t>& numbers, int64_t number) {
  return std::ranges::find(numbers, number) != numbers.end();
}

// A count or an offset from the file, when it lies between 0 and `most`.
std::optional<size_t> sizeUpTo(std::optional<int64_t> number, size_t most) {
  if (!number || *number < 0 || static_cast<uint64_t>(*number) > most) return std::nullopt;
  return static_cast<size_t>(*number);
}

}  // namespace

ObjectStore::ObjectStore(Bytes bytes) : bytes_(std::move(bytes)), heap_(*this, bytes_.size()) {}

const Dictionary* ObjectStore::catalog() {
  const Dictionary* root = trailer_ ? trailer_->dictionary("Root") : nullptr;
  return root && root->dictionary("Pages") ? root : nullptr;
}

bool ObjectStore::unlock() {
  const auto written = security_ || !trailer_ ? std::nullopt : trailer_->unresolved("Encrypt");
  if (!written) return true;
  const Dictionary* encrypt = follow(*written, this).dictionary();
  if (!encrypt) return false;
  const Array* ids = trailer_->array("ID");
  security_ = Security::open(*encrypt, (ids ? ids->string(0) : std::nullopt).value_or(ByteView()));
  if (!security_) return false;
  encryptObject_ = written->reference();
  // What was parsed so far has not been decrypted.
  cache_ = {};
  readWithRefusals_.clear();
  objectStreams_.clear();
  return true;
}

const Security* ObjectStore::securityFor(int64_t number) const {
  return security_ && encryptObject_ != number ? &*security_ : nullptr;
}

// Half an index would lose objects for good, so a repair that runs out of memory is undone and can run again.
void ObjectStore::repair() {
  Replacement index(entries_, {});
  Replacement rebuilt(rebuilt_, true);
  rebuild(*this);
  index.keep();
  rebuilt.keep();
}

void ObjectStore::addEntry(int64_t number, Entry entry) { entries_.add(number, entry); }

// An object whose loading was refused something, such as the /Length of its stream, is kept as it was read, and each
// later use counts as a refusal again: whatever reads it first, it lacks the same for every reader.
std::optional<Value> ObjectStore::object(int64_t number) {
  if (const auto cached = cache_.find(number)) {
    if (!readWithRefusals_.empty() && readWithRefusals_.contains(number)) ++refusals_;
    return cached;
  }
  if (heap_.isExhausted()) {
    ++refusals_;
    return std::nullopt;
  }
  if (contains(resolving_, number)) return std::nullopt;
  if (resolving_.size() >= limits::nestedLoads) {
    ++loadsNestedTooDeep_;
    ++refusals_;
    return std::nullopt;
  }

  const InProgress loading(resolving_, number);
  const uint64_t refusedBefore = refusals();
  const uint64_t tooDeepBefore = loadsNestedTooDeep_;
  auto value = load(number);
  refusals_ += heap_.isExhausted();
  const bool ranIntoLimit = loadsNestedTooDeep_ != tooDeepBefore || heap_.isExhausted();
  if (!value && !rebuilt_ && !ranIntoLimit) {
    repair();
    value = load(number);
  }
  if (!value) return value;
  cache_.add(number, *value);
  if (refusals() != refusedBefore) readWithRefusals_.insert(number);
  return value;
}

std::optional<Value> ObjectStore::load(int64_t number) {
  const auto entry = entries_.find(number);
  if (!entry) return std::nullopt;
  return entry->kind == Entry::Kind::offset ? readIndirect(entry->place, number)
                                            : compressedObject(number, entry->place);
}

std::optional<Value> ObjectStore::readIndirect(int64_t offset, std::optional<int64_t> number) {
  const auto start = sizeUpTo(offset, bytes_.size());
  if (!start) return std::nullopt;
  ObjectParser parser = parserAt(*start);
  const auto found = parser.takeInteger();
  if (!found || *found != number.value_or(*found)) return std::nullopt;
  const auto generation = parser.takeInteger();
  if (!generation || !parser.takeKeyword("obj")) return std::nullopt;

  const ObjectId id{*found, *generation};
  const Security* security = securityFor(id.number);
  const size_t valueStart = parser.position();
  auto value = security ? parser.parseValue(ObjectParser::Owner{security, id}) : parser.parseValue();
  const auto dictionary = [&] { return value ? value->dictionary() : nullptr; };
  // A cross-reference stream is never encrypted.
  if (security && dictionary() && dictionary()->name("Type") == TextView("XRef")) {
    parser.goBackTo(valueStart);
    value = parser.parseValue();
  }
  if (!dictionary() || !parser.takeKeyword("stream")) return value;
  return Value(heap_.arena().make<Stream>(*dictionary(), storedData(*dictionary(), parser.position()), id, this));
}

// A stream whose keyword does not end its line has no data.
ByteView ObjectStore::storedData(const Dictionary& dictionary, size_t behindKeyword) {
  size_t start = std::min(asChars(bytes_).find_first_not_of(" \t", behindKeyword), bytes_.size());
  heap_.chargeWork(start - behindKeyword);
  const size_t lineEnd = start;
  start += matches(bytes_, start, "\r");
  start += matches(bytes_, start, "\n");
  return start == lineEnd ? ByteView() : bytes().subspan(start, streamEnd(dictionary, start) - start);
}

// /Length is trusted when `endstream` follows the data, or when there is no `endstream` at all.
size_t ObjectStore::streamEnd(const Dictionary& dictionary, size_t start) {
  const auto length = sizeUpTo(dictionary.integer("Length"), bytes_.size() - start);
  const size_t announcedEnd = start + length.value_or(0);
  if (length) {
    if (matches(bytes_, blanks_.skip(bytes_, announcedEnd), "endstream")) return announcedEnd;
  }
  return nextEndstream(start).value_or(announcedEnd);
}

// Where each `endstream` lies is found in one pass, the first time it is asked, so that streams without one are not
// each searched to the end of the file. No two of them overlap.
std::optional<size_t> ObjectStore::nextEndstream(size_t start) {
  constexpr std::string_view keyword = "endstream";
  if (!endstreams_) {
    endstreams_.emplace();
    const std::string_view text = asChars(bytes_);
    for (size_t at = text.find(keyword); at != text.npos; at = text.find(keyword, at + keyword.size())) {
      endstreams_->push_back(at);
    }
  }
  const auto found = std::ranges::lower_bound(*endstreams_, start);
  if (found == endstreams_->end()) return std::nullopt;
  return *found;
}

SharedBytes ObjectStore::decodedData(const Stream& stream) {
  return decoded_.data(stream, securityFor(stream.id().number), contentAllowance_);
}

StreamScan ObjectStore::scanDecodedData(const Stream& stream, const PieceSink& visit) {
  return decoded_.scan(stream, securityFor(stream.id().number), contentAllowance_, visit);
}

SharedBytes ObjectStore::rescannedData(const Stream& stream) { return decoded_.rescanned(stream); }

std::optional<size_t> ObjectStore::mostDataOfItsOwn(const Stream& stream) {
  return decoded_.mostDataOfItsOwn(stream, securityFor(stream.id().number));
}

// Each decoding counts, the second of a stream that memory could not keep too: streams that push each other out of
// memory cannot be decoded again for ever.
SharedBytes ObjectStore::structureData(const Stream& stream) {
  if (decoded_.holds(stream)) return decodedData(stream);
  if (!admitsStructureData()) return nullptr;
  SharedBytes data = decoded_.data(stream, securityFor(stream.id().number), structureAllowance_);
  if (data) structureBytes_ += data->size();
  return data;
}

StreamScan ObjectStore::scanStructureData(const Stream& stream, const PieceSink& visit) {
  if (decoded_.holds(stream)) {
    const SharedBytes data = decodedData(stream);
    if (data) visit(*data);
    return {.data = data, .hasData = data != nullptr, .size = data ? data->size() : 0};
  }
  if (!admitsStructureData()) return {};
  const StreamScan scan =
      decoded_.scan(stream, securityFor(stream.id().number), structureAllowance_, visit, DecodedStreams::Pieces::stand);
  structureBytes_ += scan.size;
  return scan;
}

bool ObjectStore::admitsStructureData() {
  const uint64_t share = limits::structureData + uint64_t{limits::structureDataPerByte} * bytes_.size();
  if (heap_.isExhausted() || structureBytes_ > share) {
    ++refusals_;
    return false;
  }
  return true;
}

std::optional<ObjectStore::ObjectStreamHeader> ObjectStore::readObjectStreamHeader(const Stream& stream) {
  constexpr size_t mostMembers = 999'999;
  const SharedBytes data = structureData(stream);
  if (!data) return std::nullopt;
  if (objectStreamsSeen_.insert(&stream).second) heap_.allowWorkOn(data->size());
  const auto count = sizeUpTo(stream.dictionary().integer("N"), mostMembers);
  const auto first = count ? sizeUpTo(stream.dictionary().integer("First"), data->size()) : std::nullopt;
  if (!first) return std::nullopt;

  ObjectStreamHeader header{*first};
  ObjectParser parser(heap_, ByteView(*data).first(*first), 0);
  while (header.members.size() < *count) {
    const auto number = parser.takeInteger();
    const auto offset = number ? parser.takeInteger() : std::nullopt;
    if (!offset) break;
    header.members.push_back({*number, *offset});
  }
  return header;
}

ObjectStore::ObjectStream ObjectStore::objectStream(int64_t number) {
  if (const auto known = objectStreams_.find(number); known != objectStreams_.end()) return known->second;
  // Not remembered: the stream may only be in the middle of loading.
  const auto value = contains(opening_, number) ? std::nullopt : object(number);
  if (!value) return {};

  const InProgress opening(opening_, number);
  ObjectStream table{value->stream()};
  if (auto header = table.stream ? readObjectStreamHeader(*table.stream) : std::nullopt) {
    std::erase_if(header->members, [](const Member& member) { return member.offset < 0; });
    stableSortBy(header->members, &Member::number);
    table.first = header->first;
    table.members = heap_.arena().copy<Member>(header->members);
  }
  return objectStreams_[number] = table;
}

std::optional<Value> ObjectStore::compressedObject(int64_t number, int64_t streamNumber) {
  const ObjectStream table = objectStream(streamNumber);
  const auto member = std::ranges::lower_bound(table.members, number, {}, &Member::number);
  if (member == table.members.end() || member->number != number) return std::nullopt;
  const SharedBytes data = structureData(*table.stream);
  const auto offset = data ? sizeUpTo(member->offset, data->size() - table.first) : std::nullopt;
  if (!offset) return std::nullopt;
  return ObjectParser(heap_, *data, table.first + *offset, ObjectParser::Lifetime::passing).parseValue();
}

}  // namespace quirela::RozIDU
