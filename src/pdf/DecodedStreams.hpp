// The decoded data of a file's streams. Only so much is kept: the data that was used longest ago is dropped, and
// decoded again from the same plan when it is asked for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <optional>
#include <unordered_map>

#include "pdf/Filters.hpp"
#include "pdf/Limits.hpp"
#include "pdf/Objects.hpp"

namespace quirela::RozIDU {

class Security;

class DecodedStreams {
 public:
  // `security` is null for a stream that is stored in the clear. Only the first decoding of a stream draws on
  // `allowance` (see `Filters::decode`), and its outcome stands.
  SharedBytes data(const Stream& stream, const Security* security, uint64_t& allowance);

  using Scan = StreamScan;

  // Asks for the stream as `data` does, but hands its data to `visit`, in pieces where the stream is decoded now. Data
  // too long for `keptWhole` is not kept, and is decoded again when it is asked for. `visit` may stop the decoding only
  // of such data, by returning false.
  //
  // Pieces handed over can still be refused at the end, when the whole exceeds the allowance: so unless they `stand`,
  // a visitor must not act on them before it knows. Where they must stand, only data that no allowance can refuse comes
  // in pieces, and the rest whole, once decoded as `data` decodes it.
  enum class Pieces : uint8_t { mayBeRefused, stand };
  Scan scan(const Stream& stream, const Security* security, uint64_t& allowance, const PieceSink& visit,
            Pieces pieces = Pieces::mayBeRefused);
  static constexpr size_t keptWhole = 4 * limits::mebibyte;

  // The data of a stream that was asked for and has data, as it was, leaving what is kept as it is and counting
  // nothing: decoded again where memory does not hold it.
  SharedBytes rescanned(const Stream& stream);

  // Reads the filters of the stream, as the first ask for its data does, and gives the most that the data can hold
  // where asking for it draws on no allowance that other streams share: nothing otherwise.
  std::optional<size_t> mostDataOfItsOwn(const Stream& stream, const Security* security);

  // Whether the stream counts as kept, though its data may have to be decoded again.
  bool holds(const Stream& stream) const;

  // How often a stream was asked for that an allowance had refused, or whose filters a limit of their own cut short.
  uint64_t refusals() const { return refusals_; }

 private:
  struct Kept {
    const Stream* stream;
    SharedBytes data;  // null for data that was too long to be kept whole
    size_t size;
  };

  struct Plan {
    std::optional<Filters::Chain> filters;
    const Security* security = nullptr;
    std::optional<std::list<Kept>::iterator> kept;
    bool isPaidFor = false;
    bool isRefused = false;
    bool isCut = false;
  };

  Plan& planFor(const Stream& stream, const Security* security);
  static bool comesInPieces(const Plan& plan, uint64_t allowance, Pieces pieces);
  // Records how the first decoding of a stream went; returns whether it has data.
  bool settle(Plan& plan, bool isDecoded, bool isCut);
  SharedBytes decodeAgain(const Stream& stream, const Plan& plan);
  void keep(const Stream& stream, Plan& plan, SharedBytes data, size_t size);
  static ByteView decrypted(const Stream& stream, const Plan& plan, Bytes& room);
  static std::optional<Bytes> decode(const Stream& stream, const Plan& plan, uint64_t& allowance, bool& isCut);
  static std::optional<size_t> decodeInPieces(const Stream& stream, const Plan& plan, uint64_t& allowance, bool& isCut,
                                              const PieceSink& sink, bool& isStopped);
  void makeRoom(size_t byteCount);

  std::unordered_map<const Stream*, Plan> plans_;
  std::list<Kept> kept_;  // The most recently used last.
  size_t keptBytes_ = 0;
  uint64_t refusals_ = 0;
};

}  // namespace quirela::RozIDU
