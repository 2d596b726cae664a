/*
 * Gathers BaseFont names from the resources of pages and of the forms they list, until the limit
 * is reached. One Collector serves all pages: it keeps the names found per font dictionary and per
 * XObject dictionary, so shared resources are read once, yet appends them again for each page that
 * declares them.
 */
#include "pdf_content/PDFFontNames.hpp"

#include <optional>
#include <span>
#include <utility>

#include "pdf_content/Entries.hpp"
#include "pdf_content/SharedNames.hpp"

namespace quirela::PDFFontNames {
namespace {

using RozIDU::Dictionary;
using Names = std::span<const TextView>;

// The font's own name comes first, then its descendant's. A font with neither is left out of the
// list.
std::optional<TextView> baseFont(const Dictionary& font) {
  if (const auto own = font.name("BaseFont")) return own;
  const Dictionary* descendant = descendantOf(font);
  return descendant ? descendant->name("BaseFont") : std::nullopt;
}

std::vector<TextView> baseFonts(const Dictionary& fonts) {
  std::vector<TextView> names;
  for (const TextView key : fonts.keys()) {
    const Dictionary* font = fonts.dictionary(key);
    if (const auto name = font ? baseFont(*font) : std::nullopt) names.push_back(*name);
  }
  return names;
}

// Pages often share their resources, so a page costs no more than the names that it adds.
class Collector {
 public:
  explicit Collector(size_t maxNames) : maxNames_(maxNames) {}

  // Equality is enough, because append checks before each push. A limit of 0 is full from the
  // start.
  bool isFull() const { return names_.size() == maxNames_; }
  std::vector<Text> take() && { return std::move(names_); }

  void collect(const Dictionary* resources) {
    append(declaredIn(resources));
    // Checked again after the page's own fonts, so that no XObjects are looked up for names that
    // would not fit.
    const Dictionary* objects = isFull() ? nullptr : dictionaryAt(resources, "XObject");
    if (!objects) return;
    for (const Names names :
         ofForms_.get(*objects, [&](const Dictionary& unread) { return declaredInForms(unread); })) {
      append(names);
    }
  }

 private:
  // The result is a view into the list kept in ofFonts_, and ofForms_ stores such views. A kept
  // list must therefore not change or go away while the Collector lives.
  Names declaredIn(const Dictionary* resources) {
    const Dictionary* fonts = dictionaryAt(resources, "Font");
    return fonts ? ofFonts_.get(*fonts, baseFonts) : Names();
  }

  std::vector<Names> declaredInForms(const Dictionary& objects) {
    std::vector<Names> lists;
    for (const TextView key : objects.keys()) {
      const RozIDU::Stream* form = objects.stream(key);
      if (!form || keywordAt(form->dictionary(), "Subtype") != "Form") continue;
      const Names names = declaredIn(form->dictionary().dictionary("Resources"));
      // Dropping empty lists spares later pages with the same XObjects from walking forms that
      // declare no fonts.
      if (!names.empty()) lists.push_back(names);
    }
    return lists;
  }

  void append(Names names) {
    for (const TextView name : names) {
      if (isFull()) return;
      names_.push_back(shared_.copy(name.bytes()));
    }
  }

  size_t maxNames_;
  std::vector<Text> names_;
  SharedNames shared_;
  OncePerObject<Dictionary, std::vector<TextView>> ofFonts_;
  OncePerObject<Dictionary, std::vector<Names>> ofForms_;
};

}  // namespace

std::vector<Text> collect(RozIDU::File& file, size_t pageCount, size_t maxNames) {
  Collector collector(maxNames);
  for (size_t page = 0; page < pageCount && !collector.isFull(); ++page) collector.collect(file.pageResources(page));
  return std::move(collector).take();
}

}  // namespace quirela::PDFFontNames
