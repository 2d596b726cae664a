/*
 * Opens a PDF held in memory and answers requests for its objects and pages. `open` reads the
 * structure through one store, repairing and unlocking it where needed, and gives a file only when
 * a catalog is found. Later reads go through that same store, while the page list is built at the
 * first request for a page and then kept.
 */
#include "pdf/File.hpp"

#include "pdf/CrossReferences.hpp"
#include "pdf/ObjectStore.hpp"
#include "pdf/PageTree.hpp"

namespace quirela::RozIDU {
namespace {

// Each of these is false for a file that stays locked.
bool repairAndUnlock(ObjectStore& store) {
  store.repair();
  // When `readStructure` unlocked the store before it found no catalog, this repair already ran
  // with decryption in place, so one pass is enough.
  if (store.isDecrypting()) return true;
  if (!store.unlock()) return false;
  // Encrypted object streams could not be read the first time.
  if (store.isDecrypting()) store.repair();
  return true;
}

bool readStructure(ObjectStore& store) {
  if (!readCrossReferences(store)) return repairAndUnlock(store);
  // A failed unlock ends here without a repair, while a missing catalog sets one off.
  return store.unlock() && (store.catalog() || repairAndUnlock(store));
}

}  // namespace

std::shared_ptr<File> File::open(Bytes bytes) {
  auto store = std::make_unique<ObjectStore>(std::move(bytes));
  if (!readStructure(*store) || !store->catalog()) return nullptr;
  // The constructor is private, which `std::make_shared` could not call.
  return std::shared_ptr<File>(new File(std::move(store)));
}

File::File(std::unique_ptr<ObjectStore> store) : store_(std::move(store)) {}
// Defined here because `ObjectStore` is incomplete in the header, where `unique_ptr` could not
// delete it.
File::~File() = default;

const Dictionary& File::trailer() const { return *store_->trailer(); }
const Dictionary* File::catalog() { return store_->catalog(); }
std::optional<Value> File::object(int64_t number) { return store_->object(number); }

const std::vector<const Dictionary*>& File::pages() {
  if (pageList_) return *pageList_;
  // Asked for anew each time, since numbering the pages can set off a repair that chooses another catalog.
  const auto tree = [&] {
    const Dictionary* root = catalog();
    return root ? root->dictionary("Pages") : nullptr;
  };
  if (const Dictionary* root = tree()) pageList_ = numberedPages(*root);
  if (pageList_) return *pageList_;
  const Dictionary* root = tree();
  // An empty list is kept too, so a file without a page tree has no pages and is not searched
  // again.
  pageList_ = root ? leafPages(*root) : PageList();
  return *pageList_;
}

size_t File::pageCount() { return pages().size(); }

const Dictionary* File::pageDictionary(size_t index) { return index < pageCount() ? pages()[index] : nullptr; }

std::optional<Page> File::page(size_t index) {
  const Dictionary* node = pageDictionary(index);
  if (!node) return std::nullopt;
  Page page = buildPage(*node);
  page.owner = shared_from_this();
  return page;
}

const Dictionary* File::pageResources(size_t index) {
  const Dictionary* node = pageDictionary(index);
  return node ? resourcesOf(*node) : nullptr;
}

uint64_t File::refusals() const { return store_->refusals(); }

}  // namespace quirela::RozIDU
