/*
 * Checks what can be learnt of a font from its name: the class of its face, and for the TeX
 * mathematics fonts the encoding that turns a position into text. A face is first classed on its
 * own, then again by how often each font of a document is used, since the main font becomes the
 * text face whatever its name suggests.
 */
#include <gmock/gmock.h>

#include "estimator/DocumentFonts.hpp"
#include "estimator/TexMathCodes.hpp"

namespace quirela {
namespace {

using namespace DocumentStructureEstimator;
using TexMathCodes::Encoding;

TEST(FaceClass, IsReadFromTheName) {
  using enum FaceClass;
  // A bold face counts as italic. In the weight suffix, hex 2580000 with sixteen fraction bits is
  // 600, and 257FFFF lies just below the border. A full-width zero or a number out of range makes
  // the suffix void.
  const std::pair<const char*, FaceClass> cases[] = {
      {"CMMI10", math},
      {"STIXTwoMath-Bold", math},
      {"CMBX12", italic},
      {"LMRoman10-Italic", italic},
      {"ABCDEF+CMR10", mathRoman},
      {"ABCDEF+Times-Roman", text},
      {"Demi\u0301-Sans", text},
      {"Sans_WGHT2580000", italic},
      {"Sans_wght257FFFF", text},
      {"Sans_wght", text},
      {"Sans_wght2BC0000０", text},
      {"Sans_wght10000000000000000", text},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(faceClass(name), expected) << name;
}

TEST(FaceClass, TheMostUsedFontOutsideMathematicsIsTheTextFace) {
  using enum FaceClass;
  using testing::ElementsAre;
  const std::vector<Text> names{"CMSY10", "CMR10", "CMR7", "CMTI10", "CMTI10"};
  DocumentFonts fonts;
  fonts.meet(std::span(names).first(2));
  // The longer list repeats the first two names, yet five classes come out: fonts already met are
  // not added again.
  fonts.meet(names);
  const auto classes = [&](const std::vector<int64_t>& counts) { return fonts.faceClasses(counts); };
  EXPECT_THAT(classes({99, 5, 1, 5, 0}), ElementsAre(math, text, text, italic, italic));
  EXPECT_THAT(classes({99, 5, 1, 6, 0}), ElementsAre(math, mathRoman, mathRoman, text, text));
  // Two counts for five fonts settle no text face, even with 9 for CMR10.
  EXPECT_THAT(classes({0, 9}), ElementsAre(math, mathRoman, mathRoman, italic, italic));
}

TEST(TexMathCodes, KnowsTheEncodingsByTheirFontNames) {
  const std::pair<const char*, std::optional<Encoding>> cases[] = {
      {"cmex", Encoding::mathExtension},        {"LMMathExtension10-Regular", Encoding::mathExtension},
      {"CMBSY7", Encoding::mathSymbols},        {"LMMathSymbols8", Encoding::mathSymbols},
      {"XYZABC+LMMIB12", Encoding::mathItalic}, {"abcdef+CMSY10", std::nullopt},
      {"cmsy10-regular", std::nullopt},         {"", std::nullopt},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(TexMathCodes::encoding(name), expected) << name;
}

TEST(TexMathCodes, MapsPositionsToText) {
  EXPECT_EQ(TexMathCodes::text(Encoding::mathExtension, 88), "∑");
  // An empty text means that the position is known but yields no characters; nullopt is for
  // positions outside 0 to 127.
  EXPECT_EQ(TexMathCodes::text(Encoding::mathSymbols, 55), "");
  EXPECT_EQ(TexMathCodes::text(Encoding::mathSymbols, 90), "\U0001D4B5");
  EXPECT_EQ(TexMathCodes::text(Encoding::mathItalic, 11), "α");
  EXPECT_EQ(TexMathCodes::text(Encoding::mathItalic, 128), std::nullopt);
  EXPECT_EQ(TexMathCodes::text(Encoding::mathItalic, -1), std::nullopt);
}

}  // namespace
}  // namespace quirela
