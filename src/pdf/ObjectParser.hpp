// Builds values from the tokens of a file or of an object stream, and charges every byte it reads to the file's heap.
// It follows no reference, so no other object is loaded while it parses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "pdf/Lexer.hpp"
#include "pdf/ObjectHeap.hpp"
#include "pdf/Objects.hpp"

namespace quirela::RozIDU {

class Security;

class ObjectParser {
 public:
  // Names and strings are borrowed from bytes that last as long as the heap, and copied from others.
  enum class Lifetime : uint8_t { lasting, passing };

  // The indirect object whose strings are decrypted.
  struct Owner {
    const Security* security;
    ObjectId id;
  };

  ObjectParser(ObjectHeap& heap, ByteView bytes, size_t position, Lifetime lifetime = Lifetime::lasting)
      : heap_(heap), lexer_(bytes, position, heap.arena()), start_(position), lifetime_(lifetime) {}
  ~ObjectParser() { heap_.chargeWork(position() - start_); }

  ObjectParser(const ObjectParser&) = delete;
  ObjectParser& operator=(const ObjectParser&) = delete;

  size_t position() const { return lexer_.position(); }
  void goBackTo(size_t earlier);

  // These two take a token only if it is what they ask for.
  std::optional<int64_t> takeInteger();
  bool takeKeyword(std::string_view word) { return lexer_.takeKeyword(word); }

  Lexer::Token nextToken() { return lexer_.next(); }

  // An array or a dictionary that is cut short holds what came before the damage.
  std::optional<Value> parseValue(std::optional<Owner> owner = std::nullopt);

 private:
  std::optional<Value> valueFrom(const Lexer::Token& token, size_t depth);
  Value integerOrReference(int64_t number);
  Value kept(Value value);
  void readMembers(size_t depth);
  void readEntries(size_t depth);

  ObjectHeap& heap_;
  Lexer lexer_;
  size_t start_;
  Lifetime lifetime_;
  std::optional<Owner> owner_;
  bool abandoned_ = false;  // The heap was exhausted in the middle of the value.
};

}  // namespace quirela::RozIDU
