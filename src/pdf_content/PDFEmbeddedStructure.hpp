// What a PDF declares about its structure, as opposed to what its pages show. Coordinates are kept as the file writes
// them. Whatever is malformed is left out, and the read goes on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "platform/text/Text.hpp"
#include "quirela/Geometry.hpp"

namespace quirela::RozIDU {
class Dictionary;
class File;
}  // namespace quirela::RozIDU

namespace quirela::PDFEmbeddedStructure {

struct Destination {
  int64_t pageIndex = 0;
  std::optional<double> top;
  std::optional<double> left;

  bool operator==(const Destination&) const = default;
};

struct NamedDestination {
  Text name;
  Destination destination;

  bool operator==(const NamedDestination&) const = default;
};

struct Link {
  int64_t pageIndex = 0;
  CGRect rect;  // finite, and of no negative size
  std::optional<Text> destinationName;
  std::optional<Destination> destination;
  bool isURI = false;

  bool operator==(const Link&) const = default;
};

// A summary of the tag tree.
struct StructureTree {
  std::map<Text, Text> roleMap;          // as written
  std::map<Text, int64_t> countsByRole;  // after mapping
  int64_t elements = 0;
  int64_t figuresWithBBox = 0;
  int64_t tablesWithBBox = 0;
  bool truncated = false;

  bool operator==(const StructureTree&) const = default;
};

struct Document {
  std::optional<Text> producer;
  std::optional<Text> creator;
  bool isMarked = false;
  std::optional<StructureTree> structure;
  bool hasOutlines = false;
  std::vector<NamedDestination> destinations;  // by name
  std::vector<Link> links;                     // by page, then in the order of its annotations

  bool operator==(const Document&) const = default;
};

// What a destination points at, told from the name that LaTeX's hyperref gives it: "section.2.1", "cite.smith20".
struct Anchor {
  enum class Kind : uint8_t {
    chapter,
    section,
    subsection,
    subsubsection,
    paragraph,
    subparagraph,
    appendix,
    figure,
    table,
    equation,
    theorem,
    algorithm,
    listing,
    footnote,
    cite,
    page,
    docStart,
  };

  Kind kind = Kind::docStart;
  Text number;  // the rest of the name

  static std::optional<Anchor> named(TextView name);

  // From 1, for the kinds that head a numbered part of the document.
  std::optional<int64_t> headingDepth() const;

  bool operator==(const Anchor&) const = default;
};

// Only the first `pageCount` pages are sources and targets of links. Absent for a file without a catalog.
std::optional<Document> read(RozIDU::File& file, size_t pageCount);

// `root` is the catalog's /StructTreeRoot.
StructureTree structureTree(const RozIDU::Dictionary& root);

}  // namespace quirela::PDFEmbeddedStructure
