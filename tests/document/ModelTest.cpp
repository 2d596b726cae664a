#include <gtest/gtest.h>

#include "document/BlockLookup.hpp"
#include "platform/json/Json.hpp"
#include "support/Files.hpp"
#include "support/JsonText.hpp"
#include "support/ModelBuilder.hpp"
#include "support/Strings.hpp"

namespace quirela::test {
namespace {

std::string modelWithEveryField() { return readFile(sourcePath("fuzz/corpus/reading/every-field.json")); }

TEST(DocumentModel, WritesBackEveryField) {
  const std::string model = modelWithEveryField();
  const std::string written = json::write(json::read<DocumentAST>(model));
  for (const char* key : {"fileId", "schemaVersion", "source", "outline", "blocks", "citationMentions", "builtAt",
                          "overlaidLineDrops", "hiddenTextDrops"}) {
    EXPECT_EQ(jsonAt(written, key), jsonAt(model, key)) << key;
  }
}

TEST(DocumentModel, RefusesMissingKeysAndUnknownNames) {
  const std::string model = modelWithEveryField();
  const std::pair<TextView, TextView> damages[] = {{"citationMentions", "other"},
                                                   {"lineMap", "other"},
                                                   {"sectionPath", "other"},
                                                   {"paragraph", "Paragraph"},
                                                   {"\"sup\"", "\"superscript\""},
                                                   {"18446744073709551615", "-1"},
                                                   {"\"2025-01-02T03:04:05Z\"", "1735787045"}};
  for (const auto& [from, to] : damages) {
    EXPECT_FALSE(json::tryRead<DocumentAST>(test::replaced(model, from.bytes(), to.bytes()))) << from.bytes();
  }
}

// A long model's blocks take their room once the first of them are read, judged from the text those took: grown by
// doubling instead, 2,100 blocks would hold room for 4,096, and a model that fails after its blocks would have held
// two lists at once. Too few to judge by, they grow as read.
TEST(DocumentModel, TakesRoomForAboutAsManyBlocksAsItsTextHolds) {
  for (const size_t pages : {3, 210, 1'000}) {
    const DocumentAST paper = samplePaper(pages);
    const DocumentAST read = json::read<DocumentAST>(json::write(paper));
    EXPECT_EQ(read, paper) << pages;
    const size_t count = paper.blocks.size();
    EXPECT_GE(read.blocks.capacity(), count) << pages;
    EXPECT_LE(read.blocks.capacity(), count * 5 / 4 + 1) << pages;
  }
}

TEST(DocumentModel, KeysFloatRegionsByCaptionAndUnitesAnEquationOnItsFirstPage) {
  using enum DocumentBlockKind;
  const AnnotationPosition reversed{{50, 10}, {20, 40}, 1};
  const DocumentAST ast{
      .blocks = {
          {.id = "early", .kind = figure, .quads = {quadAt(1, 0, 9, 9)}, .captionBlockId = "caption"},
          {.id = "late", .kind = table, .quads = {reversed}, .captionBlockId = "caption"},
          {.id = "bare", .kind = figure, .quads = {quadAt(1, 0, 10, 5), reversed}},
          {.id = "nowhere", .kind = figure},
          {.id = "sum", .kind = equation, .quads = {quadAt(1, 0, 10, 5), quadAt(2, 0, 99, 99), reversed}},
      }};
  const FigureRegions expected{{"caption", {20, 10, 30, 30}}, {"bare", {0, 0, 5, 10}}, {"sum", {0, 0, 50, 40}}};
  EXPECT_EQ(ast.figureRegions(), expected);
}

// Enough ids that some hash to the same slot, each given to three blocks.
TEST(BlockIndex, FindsTheFirstBlockOfEachIdUnderEitherSpelling) {
  DocumentAST ast;
  for (int i = 0; i < 3000; ++i) ast.blocks.push_back({.id = Text("b" + std::to_string(i % 1000)), .readingOrder = i});
  ast.blocks.push_back({.id = "caf\u00E9", .readingOrder = -1});
  ast.blocks.push_back({.id = "cafe\u0301", .readingOrder = -2});
  for (const BlockIndex& index : {BlockIndex(ast), BlockIndex(inModelOrder(ast))}) {
    for (int i = 0; i < 1000; ++i) {
      const DocumentBlock* found = index.find(Text("b" + std::to_string(i)));
      ASSERT_NE(found, nullptr);
      EXPECT_EQ(found->readingOrder, i);
    }
    EXPECT_EQ(index.find("b1000"), nullptr);
    EXPECT_EQ(index.find(""), nullptr);
    EXPECT_EQ(index.find("cafe\u0301")->readingOrder, -1);
  }
  EXPECT_EQ(BlockIndex(DocumentAST{}).find("b0"), nullptr);
}

// A list longer than the reach of its fetches ahead, with ids found, repeated, respelt and missing, and shorter ones.
TEST(BlockIndex, FindsEachIdOfAListAsItFindsOne) {
  DocumentAST ast;
  for (int i = 0; i < 300; ++i) ast.blocks.push_back({.id = Text("b" + std::to_string(i % 100)), .readingOrder = i});
  ast.blocks.push_back({.id = "caf\u00E9", .readingOrder = -1});
  std::vector<Text> ids;
  for (int i = 0; i < 250; ++i) ids.emplace_back((i % 7 == 0 ? "a" : "b") + std::to_string(i % 120));
  ids.insert(ids.begin() + 100, {Text("cafe\u0301"), Text(""), Text("caf\u00E9")});
  const BlockIndex index(ast);
  for (const size_t count : {size_t{0}, size_t{1}, size_t{9}, ids.size()}) {
    const std::vector<TextView> some(ids.begin(), ids.begin() + static_cast<ptrdiff_t>(count));
    std::vector<const DocumentBlock*> expected;
    for (const TextView id : some) expected.push_back(index.find(id));
    EXPECT_EQ(index.findEach(some), expected) << count;
  }
  EXPECT_EQ(index.findEach(std::vector<TextView>(ids.begin() + 100, ids.begin() + 103)),
            (std::vector<const DocumentBlock*>{&ast.blocks.back(), nullptr, &ast.blocks.back()}));
}

// Blocks that share an id are asked about each on its own, and an answer stays where it was as more are made.
TEST(OncePerBlock, AsksOnceAboutEachBlockOfTheModelOrNot) {
  DocumentAST ast;
  for (int i = 0; i < 1000; ++i) ast.blocks.push_back({.id = Text("b" + std::to_string(i % 10)), .readingOrder = i});
  size_t asked = 0;
  OncePerBlock<int64_t> rankOf(ast, [&](const DocumentBlock& block) {
    ++asked;
    return block.readingOrder;
  });
  const int64_t& first = rankOf(ast.blocks[0]);
  for (int round = 0; round < 2; ++round) {
    for (const DocumentBlock& block : ast.blocks) EXPECT_EQ(rankOf(block), block.readingOrder);
  }
  const DocumentBlock elsewhere{.id = "b0", .readingOrder = -1};
  EXPECT_EQ(rankOf(elsewhere), -1);
  EXPECT_EQ(rankOf(elsewhere), -1);
  EXPECT_EQ(asked, ast.blocks.size() + 1);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(&first, &rankOf(ast.blocks[0]));
}

}  // namespace
}  // namespace quirela::test
