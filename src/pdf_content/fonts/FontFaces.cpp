/*
 * Classifies fonts by comparing their names with fixed lists of name parts. A Courier or
 * typewriter part may stand anywhere in the name, while a TeX mathematics part must stand at its
 * start, so a subset tag has to be stripped before that test.
 */
#include "pdf_content/fonts/FontFaces.hpp"

#include <algorithm>

#include "platform/text/Graphemes.hpp"
#include "platform/text/Operations.hpp"

namespace quirela::FontFaces {
namespace {

constexpr TextView typewriterNameParts[] = {
    "cmtt",  "cmitt",  "cmsltt",      "cmtcsc",        "sftt",      "sfit",          "sfst",        "sftc",
    "lmtt",  "txtt",   "pxtt",        "courier",       "nimbusmon", "typewriter",    "monospace",   "consolas",
    "menlo", "monaco", "inconsolata", "sourcecodepro", "firacode",  "lucidaconsole", "lettergothic"};

constexpr TextView texMathPrefixes[] = {"cmmi",  "cmsy", "cmex", "msam", "msbm", "cmbsy",
                                        "cmmib", "lasy", "rsfs", "eufm", "euex"};

// "Mono" as a word of a camel-case name: in "LMMono10", but not in "MonotypeCorsiva".
bool hasWordMono(TextView name) {
  while (const auto found = text::find(name, "Mono")) {
    // The search goes on behind each match, so "MonotypeMono" still counts for its second one.
    name = std::string_view(found->bytes().end(), name.bytes().end());
    const auto next = text::firstGrapheme(name);
    if (!next || !next->isLowercase()) return true;
  }
  return false;
}

}  // namespace

TextView withoutSubsetTag(TextView name) {
  constexpr size_t capitals = 6;
  const std::string_view tag = text::firstGraphemes(name, capitals + 1).bytes();
  // The size is tested first, so a name shorter than a tag never reaches the test of its six
  // capitals.
  const bool isTag = tag.size() == capitals + 1 && tag.ends_with('+') &&
                     std::all_of(tag.begin(), tag.begin() + capitals, ascii::isUppercase);
  // A name that is nothing but a tag, such as "ABCDEF+", stays whole rather than becoming empty.
  return isTag && name.byteCount() > tag.size() ? TextView(name.bytes().substr(tag.size())) : name;
}

bool isCourier(TextView name) { return text::contains(text::lowercased(name), "courier"); }

bool isTypewriterFace(TextView name) {
  const Text lowered = text::lowercased(name);
  const auto has = [&](TextView part) { return text::contains(lowered, part); };
  if (has("americantypewriter")) return false;  // proportional, despite its name
  // The last test takes the name as written, since lowercasing hides where a word ends: "LMMono10"
  // passes by that test alone.
  return std::any_of(std::begin(typewriterNameParts), std::end(typewriterNameParts), has) ||
         text::endsWith(lowered, "mono") || hasWordMono(name);
}

bool isTeXMathFace(TextView name) {
  const Text lowered = text::lowercased(name);
  return std::any_of(std::begin(texMathPrefixes), std::end(texMathPrefixes),
                     [&](TextView prefix) { return text::startsWith(lowered, prefix); });
}

}  // namespace quirela::FontFaces
