// One PDF file, held whole in memory. Objects are parsed when they are first read, so even reading changes the file:
// it has no lock, and belongs to one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "pdf/Objects.hpp"
#include "pdf/Page.hpp"

namespace quirela::RozIDU {

class ObjectStore;

class File : public std::enable_shared_from_this<File> {
 public:
  // Null for a file that needs a password or is damaged beyond repair.
  static std::shared_ptr<File> open(Bytes bytes);

  ~File();

  // Any read may set off the repair, which can choose another trailer.
  const Dictionary& trailer() const;
  // The trailer's /Root, when that has a /Pages dictionary; otherwise null.
  const Dictionary* catalog();
  std::optional<Value> object(int64_t number);

  // Counts the pages that the page tree announces, also those it fails to hold.
  size_t pageCount();
  // Null and absent for such a page, and for an index out of range.
  const Dictionary* pageDictionary(size_t index);
  std::optional<Page> page(size_t index);
  // The resources of that page, without decoding its content.
  const Dictionary* pageResources(size_t index);

  // Grows whenever an object or a stream is read as missing, or cut short, because the file has used up what loading
  // and decoding may take, or because loads that set off further loads nest too deep.
  uint64_t refusals() const;

 private:
  explicit File(std::unique_ptr<ObjectStore> store);

  const std::vector<const Dictionary*>& pages();

  std::unique_ptr<ObjectStore> store_;
  std::optional<std::vector<const Dictionary*>> pageList_;
};

}  // namespace quirela::RozIDU
