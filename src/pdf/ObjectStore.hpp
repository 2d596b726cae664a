// Turns object numbers into values: the index says where an object lies, and each object is parsed once.
//
// Loading is re-entrant. A stream's /Length or an object stream loads further objects, and the first load that fails
// sets off the repair, which replaces the index and perhaps the trailer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <unordered_set>
#include <vector>

#include "pdf/BlankRuns.hpp"
#include "pdf/DecodedStreams.hpp"
#include "pdf/Limits.hpp"
#include "pdf/NumberMap.hpp"
#include "pdf/ObjectHeap.hpp"
#include "pdf/ObjectIndex.hpp"
#include "pdf/ObjectParser.hpp"
#include "pdf/Objects.hpp"
#include "pdf/Security.hpp"

namespace quirela::RozIDU {

// The highest object number that cross-reference data may start from, and that the repair takes.
constexpr int64_t highestObjectNumber = 10'000'000;

class ObjectStore final : public ObjectSource {
 public:
  // A pair from the header of an object stream.
  struct Member {
    int64_t number;
    int64_t offset;
  };

  struct ObjectStreamHeader {
    size_t first;
    std::vector<Member> members;
  };

  explicit ObjectStore(Bytes bytes);

  ObjectStore(const ObjectStore&) = delete;
  ObjectStore& operator=(const ObjectStore&) = delete;

  std::optional<Value> object(int64_t number) override;
  SharedBytes decodedData(const Stream& stream) override;
  StreamScan scanDecodedData(const Stream& stream, const PieceSink& visit) override;
  SharedBytes rescannedData(const Stream& stream) override;
  std::optional<size_t> mostDataOfItsOwn(const Stream& stream) override;

  const Dictionary* trailer() const { return trailer_; }
  const Dictionary* catalog();

  // Installs the security handler that the trailer asks for. False when the file cannot be read without a password.
  bool unlock();
  bool isDecrypting() const { return security_.has_value(); }

  void repair();

  // How often loading or decoding was refused, or cut short, since the file ran out of an allowance or its loads nested
  // too deep.
  uint64_t refusals() const { return refusals_ + decoded_.refusals(); }

  // The rest serves the readers of cross-reference data and the repair.
  ByteView bytes() const { return bytes_; }
  ObjectHeap& heap() { return heap_; }
  ObjectParser parserAt(size_t position) { return {heap_, bytes_, position}; }
  void setTrailer(const Dictionary* trailer) { trailer_ = trailer; }

  bool hasEntries() const { return entries_.size() > 0; }
  // The first entry for a number stays.
  void addEntry(int64_t number, Entry entry);

  // The object whose header lies at `offset`. When a number is given, the header must carry it.
  std::optional<Value> readIndirect(int64_t offset, std::optional<int64_t> number = std::nullopt);
  // The data of an object stream or a cross-reference stream; null once the file has had its share of those.
  SharedBytes structureData(const Stream& stream);
  // Hands what `structureData` gives to `visit`, in pieces where it is decoded now and its allowance cannot refuse it,
  // so that every piece stands.
  StreamScan scanStructureData(const Stream& stream, const PieceSink& visit);
  std::optional<ObjectStreamHeader> readObjectStreamHeader(const Stream& stream);

 private:
  struct ObjectStream {
    const Stream* stream = nullptr;
    size_t first = 0;
    std::span<const Member> members;  // By number. None when the stream is unusable.
  };

  std::optional<Value> load(int64_t number);
  const Security* securityFor(int64_t number) const;
  // Whether the file has had its share of structure data yet; a refusal counts.
  bool admitsStructureData();
  ByteView storedData(const Dictionary& dictionary, size_t behindKeyword);
  size_t streamEnd(const Dictionary& dictionary, size_t start);
  std::optional<size_t> nextEndstream(size_t start);
  std::optional<Value> compressedObject(int64_t number, int64_t streamNumber);
  ObjectStream objectStream(int64_t number);

  Bytes bytes_;
  ObjectHeap heap_;
  ObjectIndex entries_;
  NumberMap<Value> cache_;
  std::set<int64_t> readWithRefusals_;  // of those cached
  std::map<int64_t, ObjectStream> objectStreams_;
  DecodedStreams decoded_;
  // What filters may still yield beyond the shares of their streams. Pages are first read in one fixed order, but
  // objects in any; with an allowance for each, the order of a host's requests cannot decide which content is refused.
  uint64_t contentAllowance_ = limits::decodingAllowance;
  uint64_t structureAllowance_ = limits::decodingAllowance;
  const Dictionary* trailer_ = nullptr;
  std::optional<Security> security_;
  std::optional<int64_t> encryptObject_;
  bool rebuilt_ = false;

  std::vector<int64_t> resolving_;  // The objects being loaded.
  std::vector<int64_t> opening_;    // The object streams whose headers are being read.
  uint64_t loadsNestedTooDeep_ = 0;
  uint64_t refusals_ = 0;
  uint64_t structureBytes_ = 0;  // What object streams and cross-reference streams decoded to, each time they were.
  std::unordered_set<const Stream*> objectStreamsSeen_;
  // Where the data of streams may end: the blanks behind their /Length, and where each `endstream` begins, once a
  // stream needed one.
  BlankRuns blanks_;
  std::optional<std::vector<size_t>> endstreams_;
};

}  // namespace quirela::RozIDU
