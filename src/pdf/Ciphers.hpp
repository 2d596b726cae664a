#pragma once

#include <cstddef>

#include "platform/Bytes.hpp"

namespace quirela::RozIDU {

// An empty key leaves the data as it is.
Bytes rc4(ByteView key, ByteView data);

// FIPS 197 in CBC mode, without padding: a last partial block is left out. A key that has neither 16 nor 32 bytes, or
// a vector that is not one block, gives nothing.
namespace AES {

constexpr size_t blockSize = 16;

Bytes encryptCBC(ByteView key, ByteView iv, ByteView data);
Bytes decryptCBC(ByteView key, ByteView iv, ByteView data);

}  // namespace AES

}  // namespace quirela::RozIDU
