#include "pdf_content/PDFEmbeddedStructure.hpp"
#include "platform/text/Graphemes.hpp"

namespace quirela::PDFEmbeddedStructure {
namespace {

using Kind = Anchor::Kind;

struct Prefix {
  TextView text;
  Kind kind;
};

// The first that a name begins with decides alone.
constexpr Prefix prefixes[] = {
    {"chapter.", Kind::chapter},
    {"section.", Kind::section},
    {"subsection.", Kind::subsection},
    {"subsubsection.", Kind::subsubsection},
    {"paragraph.", Kind::paragraph},
    {"subparagraph.", Kind::subparagraph},
    {"appendix.", Kind::appendix},
    {"figure.caption.", Kind::figure},
    {"figure.", Kind::figure},
    {"table.caption.", Kind::table},
    {"table.", Kind::table},
    {"equation.", Kind::equation},
    {"theorem.", Kind::theorem},
    {"algorithm.", Kind::algorithm},
    {"lstlisting.", Kind::listing},
    {"Hfootnote.", Kind::footnote},
    {"cite.", Kind::cite},
    {"page.", Kind::page},
};

}  // namespace

std::optional<Anchor> Anchor::named(TextView name) {
  if (name == "Doc-Start") return Anchor{Kind::docStart};
  for (const Prefix& prefix : prefixes) {
    if (!text::startsWith(name, prefix.text)) continue;
    const TextView rest = text::droppingFirstGraphemes(name, prefix.text.byteCount());
    return rest.empty() ? std::nullopt : std::optional(Anchor{prefix.kind, Text(rest)});
  }
  return std::nullopt;
}

std::optional<int64_t> Anchor::headingDepth() const {
  if (kind == Kind::chapter || kind == Kind::section || kind == Kind::appendix) return 1;
  if (kind == Kind::subsection) return 2;
  if (kind == Kind::subsubsection) return 3;
  return std::nullopt;
}

}  // namespace quirela::PDFEmbeddedStructure
