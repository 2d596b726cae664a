// Writes JSON text token by token. The text is behaviour, since merges break ties on written bytes: non-ASCII stays
// raw, and a real takes its shortest round-trip form, without ".0", with negative zero as 0, and with an exponent from
// 1e16 up and below 1e-4.
//
// Typed writing (Json.hpp) sorts keys; use the writer directly where the order of keys is fixed by hand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/json/Options.hpp"
#include "platform/text/Text.hpp"

namespace quirela::json {

class Writer {
 public:
  explicit Writer(const Options& options = {}) : options_(options) {}

  void beginObject() { open('{'); }
  void endObject() { close('}'); }
  void beginArray() { open('['); }
  void endArray() { close(']'); }

  void key(TextView name);
  // For a key known to need no escaping.
  void plainKey(std::string_view name);

  void null() { raw("null"); }
  void boolean(bool value) { raw(value ? "true" : "false"); }
  void integer(int64_t value);
  void unsignedInteger(uint64_t value);
  void real(double value);  // fails unless finite
  void string(TextView value);
  void date(Timestamp value);
  // A value that is JSON text already.
  void raw(std::string_view json);

  const Options& options() const { return options_; }

  std::string take() &&;

 private:
  enum class Place : uint8_t { afterKey, afterOpening, afterValue };

  void open(char bracket);
  void close(char bracket);
  char* beginItem(size_t maxLength);
  void endItem(const char* end, Place place);
  void breakLine();
  char* room(size_t length);

  Options options_;
  std::string buffer_;
  size_t size_ = 0;
  size_t depth_ = 0;
  Place place_ = Place::afterKey;
};

}  // namespace quirela::json
