// The document model: the host's account of the logical structure of one PDF. The library never builds one; it reads
// it, renames its blocks and hands it back. Records refer to each other by id only. Offsets and lengths count UTF-16
// units of the block's text and, like every number here, can be anything.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/AnnotationPosition.hpp"
#include "platform/Boxed.hpp"
#include "platform/Time.hpp"
#include "platform/json/Fields.hpp"
#include "platform/text/Text.hpp"

namespace quirela {

enum class DocumentBlockKind : uint8_t {
  heading,
  paragraph,
  headerFooter,
  figure,
  caption,
  table,
  equation,
  reference,
  unknown
};

enum class DocumentStructureSource : uint8_t { pdfOutline, heuristic, model, mixed };

// One printed line of a block's text, mapped to the characters of its page.
struct DocumentBlockLine {
  int64_t pageIndex = 0;
  int64_t pdfStartIndex = 0;
  int64_t utf16Length = 0;
  int64_t blockTextOffset = 0;
  std::optional<double> fontSize;
  // Seldom given, and a long model holds lines by the ten thousand.
  Boxed<std::vector<int64_t>> insertedSpaces;
  Boxed<std::vector<int64_t>> omittedCharacters;

  bool operator==(const DocumentBlockLine&) const = default;
};

// The drawn region of one printed line.
struct DocumentLineCrop {
  int64_t blockTextOffset = 0;
  int64_t utf16Length = 0;
  AnnotationPosition quad;
  double fontSize = 0;
  int64_t droppedGlyphs = 0;  // glyphs of the region that the text does not show
  std::optional<int64_t> detachedScripts;
  std::optional<int64_t> stacked;
  std::optional<bool> verbatim;
  std::optional<std::vector<double>> unitX;
  std::optional<std::vector<AnnotationPosition>> paperRects;

  bool operator==(const DocumentLineCrop&) const = default;
};

struct DocumentInlineMathSpan {
  int64_t blockTextOffset = 0;
  int64_t utf16Length = 0;
  AnnotationPosition quad;
  double fontSize = 0;
  bool suppressed = false;

  bool operator==(const DocumentInlineMathSpan&) const = default;
};

struct DocumentScriptRun {
  enum class Kind : uint8_t { superscript, subscript };

  int64_t blockTextOffset = 0;
  int64_t utf16Length = 0;
  Kind kind = Kind::superscript;
  std::optional<bool> gluedBefore;
  std::optional<bool> gluedAfter;

  bool operator==(const DocumentScriptRun&) const = default;
};

struct DocumentBlock {
  Text id;
  DocumentBlockKind kind = DocumentBlockKind::unknown;
  std::optional<Text> text;
  std::vector<AnnotationPosition> quads;
  std::optional<Text> sectionId;  // the outline node of the section that holds the block
  int64_t readingOrder = 0;
  std::vector<DocumentBlockLine> lineMap;
  std::optional<Text> captionBlockId;  // of a figure or table
  std::vector<Text> sectionPath;       // normalised section titles, outermost first
  std::optional<uint64_t> fingerprint;
  // Where a paper has many blocks, few of them carry these lists.
  Boxed<std::vector<DocumentInlineMathSpan>> inlineMath;
  Boxed<std::vector<DocumentScriptRun>> scripts;
  std::optional<bool> verbatim;
  Boxed<std::vector<DocumentLineCrop>> lineCrops;
  std::optional<int64_t> droppedGlyphs;
  std::optional<bool> marginNote;
  std::optional<int64_t> headingLevel;
  std::optional<bool> continuesEntry;  // goes on with the reference entry that an earlier block began

  TextView textOrEmpty() const { return text ? TextView(*text) : TextView(); }
  std::optional<int64_t> firstPage() const { return quads.empty() ? std::nullopt : std::optional(quads.front().page); }
  bool isFloat() const { return kind == DocumentBlockKind::figure || kind == DocumentBlockKind::table; }
  bool isStandaloneFloat() const { return isFloat() && !captionBlockId; }

  bool operator==(const DocumentBlock&) const = default;
};

struct DocumentDestination {
  int64_t page = 0;
  std::optional<CGPoint> point;

  bool operator==(const DocumentDestination&) const = default;
};

struct DocumentOutlineNode {
  Text id;  // "heuristic-" and a block id where the node stands for that heading block
  Text title;
  int64_t level = 0;
  std::optional<DocumentDestination> destination;
  std::vector<DocumentOutlineNode> children;
  std::vector<Text> blockIds;

  bool operator==(const DocumentOutlineNode&) const = default;
};

struct DocumentCitationMention {
  AnnotationPosition quad;
  Text targetBlockId;
  Text label;

  bool operator==(const DocumentCitationMention&) const = default;
};

// Lines of one page that the host dropped because they lay over other text.
struct DocumentOverlaidLineDrops {
  int64_t page = 0;
  int64_t twins = 0;
  int64_t shadows = 0;

  bool operator==(const DocumentOverlaidLineDrops&) const = default;
};

struct DocumentHiddenTextDrops {
  int64_t page = 0;
  int64_t lines = 0;
  int64_t characters = 0;

  bool operator==(const DocumentHiddenTextDrops&) const = default;
};

// For look-ups only: its order means nothing.
using FigureRegions = std::unordered_map<Text, CGRect, TextHash, std::equal_to<>>;

struct DocumentAST {
  Text fileId;
  int64_t schemaVersion = 0;
  DocumentStructureSource source = DocumentStructureSource::heuristic;
  std::vector<DocumentOutlineNode> outline;
  std::vector<DocumentBlock> blocks;
  std::vector<DocumentCitationMention> citationMentions;
  Timestamp builtAt;
  std::optional<std::vector<DocumentOverlaidLineDrops>> overlaidLineDrops;
  std::optional<std::vector<DocumentHiddenTextDrops>> hiddenTextDrops;

  // The region of each figure and table under its caption's id (its own if it has no caption), and of each equation
  // under its own. Of two blocks with one key the later wins.
  FigureRegions figureRegions() const;

  bool operator==(const DocumentAST&) const = default;
};

template <>
inline constexpr auto json::names<DocumentBlockKind> = json::enumeration<DocumentBlockKind>({
    {DocumentBlockKind::heading, "heading"},
    {DocumentBlockKind::paragraph, "paragraph"},
    {DocumentBlockKind::headerFooter, "headerFooter"},
    {DocumentBlockKind::figure, "figure"},
    {DocumentBlockKind::caption, "caption"},
    {DocumentBlockKind::table, "table"},
    {DocumentBlockKind::equation, "equation"},
    {DocumentBlockKind::reference, "reference"},
    {DocumentBlockKind::unknown, "unknown"},
});

template <>
inline constexpr auto json::names<DocumentStructureSource> = json::enumeration<DocumentStructureSource>({
    {DocumentStructureSource::pdfOutline, "pdfOutline"},
    {DocumentStructureSource::heuristic, "heuristic"},
    {DocumentStructureSource::model, "model"},
    {DocumentStructureSource::mixed, "mixed"},
});

template <>
inline constexpr auto json::names<DocumentScriptRun::Kind> = json::enumeration<DocumentScriptRun::Kind>({
    {DocumentScriptRun::Kind::superscript, "sup"},
    {DocumentScriptRun::Kind::subscript, "sub"},
});

template <>
inline constexpr auto json::fields<DocumentBlockLine> = json::record(     //
    json::field("pageIndex", &DocumentBlockLine::pageIndex),              //
    json::field("pdfStartIndex", &DocumentBlockLine::pdfStartIndex),      //
    json::field("utf16Length", &DocumentBlockLine::utf16Length),          //
    json::field("blockTextOffset", &DocumentBlockLine::blockTextOffset),  //
    json::field("fontSize", &DocumentBlockLine::fontSize),                //
    json::field("insertedSpaces", &DocumentBlockLine::insertedSpaces),    //
    json::field("omittedCharacters", &DocumentBlockLine::omittedCharacters));

template <>
inline constexpr auto json::fields<DocumentLineCrop> = json::record(     //
    json::field("blockTextOffset", &DocumentLineCrop::blockTextOffset),  //
    json::field("utf16Length", &DocumentLineCrop::utf16Length),          //
    json::field("quad", &DocumentLineCrop::quad),                        //
    json::field("fontSize", &DocumentLineCrop::fontSize),                //
    json::field("droppedGlyphs", &DocumentLineCrop::droppedGlyphs),      //
    json::field("detachedScripts", &DocumentLineCrop::detachedScripts),  //
    json::field("stacked", &DocumentLineCrop::stacked),                  //
    json::field("verbatim", &DocumentLineCrop::verbatim),                //
    json::field("unitX", &DocumentLineCrop::unitX),                      //
    json::field("paperRects", &DocumentLineCrop::paperRects));

template <>
inline constexpr auto json::fields<DocumentInlineMathSpan> = json::record(     //
    json::field("blockTextOffset", &DocumentInlineMathSpan::blockTextOffset),  //
    json::field("utf16Length", &DocumentInlineMathSpan::utf16Length),          //
    json::field("quad", &DocumentInlineMathSpan::quad),                        //
    json::field("fontSize", &DocumentInlineMathSpan::fontSize),                //
    json::field("suppressed", &DocumentInlineMathSpan::suppressed));

template <>
inline constexpr auto json::fields<DocumentScriptRun> = json::record(     //
    json::field("blockTextOffset", &DocumentScriptRun::blockTextOffset),  //
    json::field("utf16Length", &DocumentScriptRun::utf16Length),          //
    json::field("kind", &DocumentScriptRun::kind),                        //
    json::field("gluedBefore", &DocumentScriptRun::gluedBefore),          //
    json::field("gluedAfter", &DocumentScriptRun::gluedAfter));

template <>
inline constexpr auto json::fields<DocumentBlock> = json::record(   //
    json::field("id", &DocumentBlock::id),                          //
    json::field("kind", &DocumentBlock::kind),                      //
    json::field("text", &DocumentBlock::text),                      //
    json::field("quads", &DocumentBlock::quads),                    //
    json::field("sectionId", &DocumentBlock::sectionId),            //
    json::field("readingOrder", &DocumentBlock::readingOrder),      //
    json::field("lineMap", &DocumentBlock::lineMap),                //
    json::field("captionBlockId", &DocumentBlock::captionBlockId),  //
    json::field("sectionPath", &DocumentBlock::sectionPath),        //
    json::field("fingerprint", &DocumentBlock::fingerprint),        //
    json::field("inlineMath", &DocumentBlock::inlineMath),          //
    json::field("scripts", &DocumentBlock::scripts),                //
    json::field("verbatim", &DocumentBlock::verbatim),              //
    json::field("lineCrops", &DocumentBlock::lineCrops),            //
    json::field("droppedGlyphs", &DocumentBlock::droppedGlyphs),    //
    json::field("marginNote", &DocumentBlock::marginNote),          //
    json::field("headingLevel", &DocumentBlock::headingLevel),      //
    json::field("continuesEntry", &DocumentBlock::continuesEntry));

// A block's text runs to hundreds of tokens, each of which counting the blocks would walk once more: the room for the
// list is judged from the text of its first blocks instead.
template <>
inline constexpr bool json::growsWhileRead<DocumentBlock> = true;

template <>
inline constexpr auto json::fields<DocumentDestination> = json::record(  //
    json::field("page", &DocumentDestination::page),                     //
    json::field("point", &DocumentDestination::point));

template <>
inline constexpr auto json::fields<DocumentOutlineNode> = json::record(  //
    json::field("id", &DocumentOutlineNode::id),                         //
    json::field("title", &DocumentOutlineNode::title),                   //
    json::field("level", &DocumentOutlineNode::level),                   //
    json::field("destination", &DocumentOutlineNode::destination),       //
    json::field("children", &DocumentOutlineNode::children),             //
    json::field("blockIds", &DocumentOutlineNode::blockIds));

template <>
inline constexpr auto json::fields<DocumentCitationMention> = json::record(  //
    json::field("quad", &DocumentCitationMention::quad),                     //
    json::field("targetBlockId", &DocumentCitationMention::targetBlockId),   //
    json::field("label", &DocumentCitationMention::label));

template <>
inline constexpr auto json::fields<DocumentOverlaidLineDrops> = json::record(  //
    json::field("page", &DocumentOverlaidLineDrops::page),                     //
    json::field("twins", &DocumentOverlaidLineDrops::twins),                   //
    json::field("shadows", &DocumentOverlaidLineDrops::shadows));

template <>
inline constexpr auto json::fields<DocumentHiddenTextDrops> = json::record(  //
    json::field("page", &DocumentHiddenTextDrops::page),                     //
    json::field("lines", &DocumentHiddenTextDrops::lines),                   //
    json::field("characters", &DocumentHiddenTextDrops::characters));

template <>
inline constexpr auto json::fields<DocumentAST> = json::record(         //
    json::field("fileId", &DocumentAST::fileId),                        //
    json::field("schemaVersion", &DocumentAST::schemaVersion),          //
    json::field("source", &DocumentAST::source),                        //
    json::field("outline", &DocumentAST::outline),                      //
    json::field("blocks", &DocumentAST::blocks),                        //
    json::field("citationMentions", &DocumentAST::citationMentions),    //
    json::field("builtAt", &DocumentAST::builtAt),                      //
    json::field("overlaidLineDrops", &DocumentAST::overlaidLineDrops),  //
    json::field("hiddenTextDrops", &DocumentAST::hiddenTextDrops));

}  // namespace quirela
