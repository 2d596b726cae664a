// The objects of a PDF file. A `Value` is two words and copied freely; names, strings, arrays, dictionaries and
// streams are borrowed from whoever parsed them:
//
//   - what comes from a `File` stays valid, at the same address, for as long as that file lives, so a pointer is an
//     object's identity;
//   - what comes from a `ContentLexer` stays valid until the operator that takes it has run.
//
// References are stored as written and followed on every read, which loads objects on demand. No accessor fails: a
// missing entry or one of another kind is an absent optional or a null pointer.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/Bytes.hpp"
#include "platform/text/Text.hpp"

namespace quirela::RozIDU {

class Arena;
class Array;
class Dictionary;
class Stream;

using SharedBytes = std::shared_ptr<const Bytes>;

class Value {
 public:
  enum class Tag : uint8_t { boolean, integer, real, name, string, array, dictionary, stream, reference, null };

  // The null object.
  constexpr Value() = default;
  explicit Value(const Array* array) : Value(Tag::array, {.address = array}) {}
  explicit Value(const Dictionary* dictionary) : Value(Tag::dictionary, {.address = dictionary}) {}
  explicit Value(const Stream* stream) : Value(Tag::stream, {.address = stream}) {}

  static Value ofBoolean(bool truth) { return {Tag::boolean, {.integer = truth}}; }
  static Value ofInteger(int64_t integer) { return {Tag::integer, {.integer = integer}}; }
  static Value ofReal(double real) { return {Tag::real, {.real = real}}; }
  static Value ofName(TextView name) { return {Tag::name, {.address = name.bytes().data()}, name.byteCount()}; }
  static Value ofString(ByteView bytes) { return {Tag::string, {.address = bytes.data()}, bytes.size()}; }
  // Objects are found by number alone, so the generation is not kept.
  static Value ofReference(int64_t number) { return {Tag::reference, {.integer = number}}; }

  Tag tag() const { return static_cast<Tag>(tagAndSize_ & 0xFF); }
  bool isNull() const { return tag() == Tag::null; }

  std::optional<bool> boolean() const {
    return tag() == Tag::boolean ? std::optional(payload_.integer != 0) : std::nullopt;
  }
  // A real is not converted.
  std::optional<int64_t> integer() const {
    return tag() == Tag::integer ? std::optional(payload_.integer) : std::nullopt;
  }
  // An integer or a real.
  std::optional<double> number() const {
    if (tag() == Tag::integer) return static_cast<double>(payload_.integer);
    return tag() == Tag::real ? std::optional(payload_.real) : std::nullopt;
  }
  std::optional<TextView> name() const {
    if (tag() != Tag::name) return std::nullopt;
    return TextView(std::string_view(static_cast<const char*>(payload_.address), size()));
  }
  std::optional<ByteView> string() const {
    if (tag() != Tag::string) return std::nullopt;
    return ByteView(static_cast<const uint8_t*>(payload_.address), size());
  }
  const Array* array() const { return pointer<Array>(Tag::array); }
  // Not the dictionary of a stream.
  const Dictionary* dictionary() const { return pointer<Dictionary>(Tag::dictionary); }
  const Stream* stream() const { return pointer<Stream>(Tag::stream); }
  // The number of the object referred to.
  std::optional<int64_t> reference() const {
    return tag() == Tag::reference ? std::optional(payload_.integer) : std::nullopt;
  }

 private:
  union Payload {
    int64_t integer;
    double real;
    const void* address;
  };

  Value(Tag kind, Payload payload, uint64_t byteCount = 0)
      : tagAndSize_(byteCount << 8 | static_cast<uint8_t>(kind)), payload_(payload) {}

  size_t size() const { return static_cast<size_t>(tagAndSize_ >> 8); }

  template <class Object>
  const Object* pointer(Tag wanted) const {
    return tag() == wanted ? static_cast<const Object*>(payload_.address) : nullptr;
  }

  uint64_t tagAndSize_ = static_cast<uint8_t>(Tag::null);
  Payload payload_{};
};

// The file behind an object.
// Takes decoded data piece by piece, in order, and returns false to stop the decoding.
using PieceSink = std::function<bool(ByteView piece)>;

// What scanning the data of a stream found.
struct StreamScan {
  SharedBytes data;  // the stream's data, unless it has none or is too long to be kept whole
  bool hasData = false;
  size_t size = 0;         // of the whole data
  bool isStopped = false;  // the decoding was stopped, and was then as though the stream had not been asked for
};

class ObjectSource {
 public:
  virtual std::optional<Value> object(int64_t number) = 0;
  virtual SharedBytes decodedData(const Stream& stream) = 0;
  virtual StreamScan scanDecodedData(const Stream& stream, const PieceSink& visit) = 0;
  virtual SharedBytes rescannedData(const Stream& stream) = 0;
  virtual std::optional<size_t> mostDataOfItsOwn(const Stream& stream) = 0;

 protected:
  ~ObjectSource() = default;
};

// An object that cannot be loaded reads as null. One that is itself a reference is not followed further.
inline Value follow(Value value, ObjectSource* source) {
  const auto number = value.reference();
  return number && source ? source->object(*number).value_or(Value()) : value;
}

// The reads that dictionaries offer by name and arrays by index.
template <class Container, class Key>
class TypedAccess {
 public:
  std::optional<bool> boolean(Key key) const { return valueOrNull(key).boolean(); }
  std::optional<int64_t> integer(Key key) const { return valueOrNull(key).integer(); }
  std::optional<double> number(Key key) const { return valueOrNull(key).number(); }
  std::optional<TextView> name(Key key) const { return valueOrNull(key).name(); }
  std::optional<ByteView> string(Key key) const { return valueOrNull(key).string(); }
  const Array* array(Key key) const { return valueOrNull(key).array(); }
  const Dictionary* dictionary(Key key) const { return valueOrNull(key).dictionary(); }
  const Stream* stream(Key key) const { return valueOrNull(key).stream(); }

  Value valueOrNull(Key key) const { return static_cast<const Container&>(*this)[key].value_or(Value()); }
};

class Array : public TypedAccess<Array, size_t> {
 public:
  constexpr Array() = default;
  Array(std::span<const Value> values, ObjectSource* source) : values_(values), source_(source) {}

  size_t count() const { return values_.size(); }

  std::optional<Value> operator[](size_t index) const {
    return index < count() ? std::optional(follow(values_[index], source_)) : std::nullopt;
  }

  // The elements as written. Those of a content-stream operand hold no references.
  std::span<const Value> unresolved() const { return values_; }

  // The first elements, when there are enough and all of them are numbers.
  template <size_t wanted>
  std::optional<std::array<double, wanted>> numbers() const {
    if (count() < wanted) return std::nullopt;
    std::array<double, wanted> found{};
    for (size_t index = 0; index < wanted; ++index) {
      const auto element = number(index);
      if (!element) return std::nullopt;
      found[index] = *element;
    }
    return found;
  }

 private:
  std::span<const Value> values_;
  ObjectSource* source_ = nullptr;
};

class Dictionary : public TypedAccess<Dictionary, TextView> {
 public:
  constexpr Dictionary() = default;
  // Takes names and values in turn. Of two equal names the later one gives the value.
  Dictionary(int64_t key, std::span<const Value> namesAndValues, ObjectSource* source, Arena& arena);

  // Tells apart the dictionaries of one file, counting from 1; 0 for those written in a content stream.
  int64_t key() const { return key_; }

  std::optional<Value> unresolved(TextView name) const;
  std::optional<Value> operator[](TextView name) const;

  // In ascending order.
  std::vector<TextView> keys() const;

 private:
  struct Entry {
    std::string_view normalized;  // Equal texts have equal bytes here, so a look-up compares nothing but bytes.
    TextView name;
    Value value;
  };

  // Up to this many entries stay in the order written and are searched one by one; more are sorted.
  static constexpr size_t fewEntries = 16;

  std::optional<Value> find(std::string_view normalized) const;

  int64_t key_ = 0;
  std::span<const Entry> entries_;
  ObjectSource* source_ = nullptr;
};

// The number and generation of an indirect object, on which its encryption depends.
struct ObjectId {
  int64_t number = 0;
  int64_t generation = 0;
};

class Stream {
 public:
  // An inline image has no source, and so no data.
  explicit Stream(const Dictionary& dictionary, ByteView stored = {}, ObjectId id = {}, ObjectSource* source = nullptr)
      : dictionary_(&dictionary), stored_(stored), id_(id), source_(source) {}

  const Dictionary& dictionary() const { return *dictionary_; }
  ByteView stored() const { return stored_; }
  ObjectId id() const { return id_; }

  // Decrypted and unfiltered; null when a filter is not supported. Hold the pointer while reading the bytes: the file
  // keeps only so much decoded data.
  SharedBytes data() const { return source_ ? source_->decodedData(*this) : nullptr; }
  // What `data` gives, handed to `visit`, in pieces where it is long (see `DecodedStreams::scan`). Only data that is
  // short enough to be kept whole comes back.
  StreamScan scan(const PieceSink& visit) const {
    return source_ ? source_->scanDecodedData(*this, visit) : StreamScan();
  }
  // The data of a stream that `scan` asked for and that has data, as that ask gave it, without asking again: no
  // allowance, refusal or memory of what was used last tells it from that ask.
  SharedBytes rescanned() const { return source_ ? source_->rescannedData(*this) : nullptr; }
  // Reads the filters, as the first ask for the data does, and gives the most that the data can hold where asking for
  // it draws on nothing that other streams share, such as the file's allowance: nothing otherwise.
  std::optional<size_t> mostDataOfItsOwn() const { return source_ ? source_->mostDataOfItsOwn(*this) : 0; }

 private:
  const Dictionary* dictionary_;
  ByteView stored_;
  ObjectId id_;
  ObjectSource* source_;
};

}  // namespace quirela::RozIDU
