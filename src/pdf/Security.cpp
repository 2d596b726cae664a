#include "pdf/Security.hpp"

#include <algorithm>
#include <array>
#include <numeric>

#include "pdf/Ciphers.hpp"
#include "platform/Digests.hpp"
#include "platform/Lookup.hpp"

namespace quirela::RozIDU {
namespace {

// The empty password, padded.
constexpr std::array<uint8_t, 32> padding{0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E,
                                          0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68,
                                          0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

constexpr size_t hashSize = 32;
constexpr size_t saltSize = 8;
constexpr int64_t firstSha2Revision = 5;

// The entries that every revision requires.
struct Parameters {
  int64_t version;
  int64_t revision;
  ByteView owner;
  ByteView user;
};

Bytes copyOf(ByteView bytes) { return {bytes.begin(), bytes.end()}; }
bool startsWith(ByteView bytes, ByteView start) { return asChars(bytes).starts_with(asChars(start)); }

std::optional<size_t> md5KeyLength(const Dictionary& encrypt, const Parameters& parameters) {
  if (parameters.version == 1) return 5;
  if (parameters.version == 4) return 16;
  const int64_t bits = encrypt.integer("Length").value_or(40);
  if (bits < 40 || bits > 128 || bits % 8 != 0) return std::nullopt;
  return parameters.revision == 2 ? 5 : static_cast<size_t>(bits / 8);
}

// What /U opens with when `key` is right (algorithms 4 and 5).
Bytes userCheck(ByteView key, int64_t revision, ByteView id) {
  if (revision == 2) return rc4(key, padding);
  ByteWriter input(asChars(padding));
  input.bytes(id);
  Bytes check = copyOf(md5(std::move(input).take()));
  for (uint8_t round = 0; round < 20; ++round) {
    Bytes roundKey = copyOf(key);
    for (uint8_t& byte : roundKey) byte ^= round;
    check = rc4(roundKey, check);
  }
  return check;
}

// Algorithm 2, for revisions 2 to 4.
std::optional<Bytes> md5FileKey(const Dictionary& encrypt, const Parameters& parameters, ByteView id) {
  const auto length = md5KeyLength(encrypt, parameters);
  if (!length || parameters.owner.size() < hashSize || parameters.user.size() < hashSize) return std::nullopt;
  ByteWriter input(asChars(padding));
  input.bytes(parameters.owner.first(hashSize));
  input.int32(encrypt.integer("P").value_or(0));
  input.bytes(id);
  if (parameters.revision == 4 && !encrypt.boolean("EncryptMetadata").value_or(true)) input.int32(-1);

  auto digest = md5(std::move(input).take());
  const ByteView key = ByteView(digest).first(*length);
  const int rehashes = parameters.revision == 2 ? 0 : 50;
  for (int round = 0; round < rehashes; ++round) digest = md5(key);
  if (!startsWith(parameters.user, userCheck(key, parameters.revision, id))) return std::nullopt;
  return copyOf(key);
}

// Algorithm 2.B, for the empty password.
Bytes hardenedHash(ByteView salt) {
  Bytes key = copyOf(sha256(salt));
  for (int round = 0, last = 0; round < 64 || last > round - 32; ++round) {
    Bytes repeated;
    for (int copy = 0; copy < 64; ++copy) repeated.insert(repeated.end(), key.begin(), key.end());
    const Bytes encrypted = AES::encryptCBC(ByteView(key).first(16), ByteView(key).subspan(16, 16), repeated);
    switch (std::accumulate(encrypted.begin(), encrypted.begin() + 16, 0) % 3) {
      case 0: key = copyOf(sha256(encrypted)); break;
      case 1: key = copyOf(sha384(encrypted)); break;
      default: key = copyOf(sha512(encrypted));
    }
    last = encrypted.back();
  }
  key.resize(hashSize);
  return key;
}

// Algorithm 2.A, for revisions 5 and 6. /U is a hash, the salt that validates it, and the salt of the key.
std::optional<Bytes> sha2FileKey(const Dictionary& encrypt, const Parameters& parameters) {
  const ByteView wrappedKey = encrypt.string("UE").value_or(ByteView());
  if (parameters.user.size() < hashSize + 2 * saltSize || wrappedKey.size() < hashSize) return std::nullopt;
  const auto hashOfSaltAt = [&](size_t position) {
    const ByteView salt = parameters.user.subspan(position, saltSize);
    return parameters.revision == firstSha2Revision ? copyOf(sha256(salt)) : hardenedHash(salt);
  };
  if (!startsWith(parameters.user, hashOfSaltAt(hashSize))) return std::nullopt;
  constexpr std::array<uint8_t, AES::blockSize> zeros{};
  return AES::decryptCBC(hashOfSaltAt(hashSize + saltSize), zeros, wrappedKey.first(hashSize));
}

}  // namespace

std::optional<Security> Security::open(const Dictionary& encrypt, ByteView id) {
  if (encrypt.name("Filter") != TextView("Standard")) return std::nullopt;
  const auto version = encrypt.integer("V");
  const auto revision = encrypt.integer("R");
  const auto owner = encrypt.string("O");
  const auto user = encrypt.string("U");
  if (!version || !revision || !owner || !user || *revision < 2 || *revision > 6) return std::nullopt;

  Security security;
  if (!security.readMethods(encrypt, *version)) return std::nullopt;
  const Parameters parameters{*version, *revision, *owner, *user};
  auto key = *revision < firstSha2Revision ? md5FileKey(encrypt, parameters, id) : sha2FileKey(encrypt, parameters);
  if (!key) return std::nullopt;
  security.fileKey_ = *std::move(key);
  security.revision_ = *revision;
  return security;
}

bool Security::readMethods(const Dictionary& encrypt, int64_t version) {
  if (version == 1 || version == 2) return true;
  if (version != 4 && version != 5) return false;
  filters_.emplace("Identity", Method::identity);
  if (const Dictionary* table = encrypt.dictionary("CF")) registerFilters(*table);
  const auto forStreams = methodOf(encrypt.name("StmF").value_or("Identity"));
  const auto forStrings = methodOf(encrypt.name("StrF").value_or("Identity"));
  if (!forStreams || !forStrings) return false;
  streamMethod_ = *forStreams;
  stringMethod_ = *forStrings;
  return true;
}

void Security::registerFilters(const Dictionary& table) {
  constexpr std::array<std::pair<TextView, Method>, 4> methods{
      {{"None", Method::identity}, {"V2", Method::rc4}, {"AESV2", Method::aes128}, {"AESV3", Method::aes256}}};
  for (const TextView name : table.keys()) {
    const Dictionary* filter = table.dictionary(name);
    if (!filter) continue;
    const TextView wanted = filter->name("CFM").value_or("None");
    for (const auto& [methodName, method] : methods) {
      if (methodName == wanted) filters_.emplace(name, method);
    }
  }
}

std::optional<Security::Method> Security::methodOf(TextView filter) const { return lookUp(filters_, filter); }

Bytes Security::decryptStream(ByteView bytes, ObjectId owner, std::optional<TextView> filter) const {
  return decrypt(bytes, filter ? methodOf(*filter).value_or(Method::identity) : streamMethod_, owner);
}

Bytes Security::decrypt(ByteView bytes, Method method, ObjectId owner) const {
  switch (method) {
    case Method::rc4: return rc4(objectKey(owner, false), bytes);
    case Method::aes128: return aesStrip(objectKey(owner, true), bytes);
    case Method::aes256: return aesStrip(fileKey_, bytes);
    case Method::identity: break;
  }
  return copyOf(bytes);
}

// Algorithm 1.
Bytes Security::objectKey(ObjectId owner, bool aes) const {
  if (revision_ >= firstSha2Revision) return fileKey_;
  ByteWriter input(asChars(fileKey_));
  for (const int shift : {0, 8, 16}) input.uint8(static_cast<uint8_t>(owner.number >> shift));
  for (const int shift : {0, 8}) input.uint8(static_cast<uint8_t>(owner.generation >> shift));
  const size_t length = input.size();
  if (aes) input.bytes(asBytes("sAlT"));
  const auto digest = md5(std::move(input).take());
  return copyOf(ByteView(digest).first(std::min(length, digest.size())));
}

Bytes Security::aesStrip(ByteView key, ByteView bytes) {
  if (bytes.size() <= AES::blockSize) return {};
  if (bytes.size() % AES::blockSize != 0) return Bytes(bytes.size() - AES::blockSize);
  Bytes plain = AES::decryptCBC(key, bytes.first(AES::blockSize), bytes.subspan(AES::blockSize));
  if (!plain.empty() && plain.back() <= plain.size()) plain.resize(plain.size() - plain.back());
  return plain;
}

}  // namespace quirela::RozIDU
