#include "pdf_content/PDFGlyphFile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

namespace quirela::PDFGlyphFile {
namespace {

constexpr size_t minimumGrowth = 64 * 1024;

class OwnedDescriptor {
 public:
  explicit OwnedDescriptor(int descriptor) : descriptor_(descriptor) {}
  OwnedDescriptor(const OwnedDescriptor&) = delete;
  OwnedDescriptor& operator=(const OwnedDescriptor&) = delete;
  ~OwnedDescriptor() { ::close(descriptor_); }

  // What is left of a regular file. Pipes and devices do not tell, and give 0.
  uint64_t expectedSize() const {
    struct stat status {};
    if (::fstat(descriptor_, &status) != 0 || !S_ISREG(status.st_mode)) return 0;
    const off_t position = std::max<off_t>(::lseek(descriptor_, 0, SEEK_CUR), 0);
    return static_cast<uint64_t>(std::max<off_t>(status.st_size - position, 0));
  }

  // The number of bytes read, 0 at the end.
  std::optional<size_t> read(std::span<uint8_t> buffer) const {
    for (;;) {
      const ssize_t count = ::read(descriptor_, buffer.data(), std::min(buffer.size(), maxFileSize));
      if (count >= 0) return static_cast<size_t>(count);
      if (errno != EINTR) return std::nullopt;
    }
  }

 private:
  int descriptor_;
};

}  // namespace

std::optional<Bytes> read(TextView path) {
  // The system would take the part before a NUL for the whole path, and open another file.
  if (path.bytes().find('\0') != std::string_view::npos) return std::nullopt;
  const std::string terminated(path.bytes());
  int descriptor = -1;
  do {
    descriptor = ::open(terminated.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  } while (descriptor < 0 && errno == EINTR);
  return read(descriptor);
}

std::optional<Bytes> read(int descriptor, size_t sizeLimit) {
  if (descriptor < 0) return std::nullopt;
  const OwnedDescriptor file(descriptor);
  const uint64_t expectedSize = file.expectedSize();
  if (expectedSize > sizeLimit) return std::nullopt;

  // One spare byte lets the read that finds the end, or the excess, happen without growing the buffer.
  Bytes bytes(static_cast<size_t>(expectedSize) + 1);
  size_t size = 0;
  while (const auto count = file.read(std::span(bytes).subspan(size))) {
    if (*count == 0) {
      bytes.resize(size);
      return bytes;
    }
    size += *count;
    if (size > sizeLimit) break;
    if (size == bytes.size()) bytes.resize(size + std::min(std::max(size, minimumGrowth), sizeLimit + 1 - size));
  }
  return std::nullopt;
}

}  // namespace quirela::PDFGlyphFile
