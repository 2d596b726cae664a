// The page tree (ISO 32000-1, 7.7.3). Damaged trees are common, so pages are numbered by the tree's own counts, which
// keeps them in place when a part of it is lost. Only when that finds no first page are the leaves simply collected.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "pdf/Objects.hpp"
#include "pdf/Page.hpp"

namespace quirela::RozIDU {

using PageList = std::vector<const Dictionary*>;

// A page that the counts announce but the tree fails to hold is null. Absent when that goes for the first page.
std::optional<PageList> numberedPages(const Dictionary& root);

PageList leafPages(const Dictionary& root);

// The page's own or inherited; null when it has none.
const Dictionary* resourcesOf(const Dictionary& node);

// The results have no owner yet.
Page buildPage(const Dictionary& node);
Page buildBlankPage(const Dictionary& node);
// Tells, of a page's resources (null when it has none), whether its content can matter to the caller at all.
using ResourcesTest = std::function<bool(const Dictionary* resources)>;

// Builds the page as `buildPage` does, but decodes its content in pieces and hands them to `matters`, which tells
// whether the content can matter to the caller; a page whose content cannot is built without it. A long stream is then
// never held whole, though it is asked for as `buildPage` asks. Where `mayMatterWith` says no, content whose decoding
// would leave the file as it was, but for what it keeps of decoded data, is not decoded at all.
Page buildPageIfContentMatters(const Dictionary& node, const ResourcesTest& mayMatterWith, const PieceSink& matters);

}  // namespace quirela::RozIDU
