// The standard security handler (ISO 32000-2, 7.6.4), revisions 2 to 6, for files whose user password is empty.
// Permissions are not enforced. Decryption never fails: damaged data gives nonsense or nothing.
#pragma once

#include <cstdint>
#include <map>
#include <optional>

#include "pdf/Objects.hpp"

namespace quirela::RozIDU {

class Security {
 public:
  // `id` is the first string of the trailer's /ID. Absent when the file needs a password or another handler.
  static std::optional<Security> open(const Dictionary& encrypt, ByteView id);

  Bytes decryptString(ByteView bytes, ObjectId owner) const { return decrypt(bytes, stringMethod_, owner); }
  // `filter` is the crypt filter that the stream names for itself.
  Bytes decryptStream(ByteView bytes, ObjectId owner, std::optional<TextView> filter) const;

  // Decrypts data that opens with its initialisation vector. Of the padding only the last byte is read.
  static Bytes aesStrip(ByteView key, ByteView bytes);

 private:
  enum class Method : uint8_t { identity, rc4, aes128, aes256 };

  Security() = default;

  bool readMethods(const Dictionary& encrypt, int64_t version);
  void registerFilters(const Dictionary& table);
  std::optional<Method> methodOf(TextView filter) const;
  Bytes objectKey(ObjectId owner, bool aes) const;
  Bytes decrypt(ByteView bytes, Method method, ObjectId owner) const;

  Bytes fileKey_;
  int64_t revision_ = 0;
  Method streamMethod_ = Method::rc4;
  Method stringMethod_ = Method::rc4;
  std::map<Text, Method, std::less<>> filters_;
};

}  // namespace quirela::RozIDU
