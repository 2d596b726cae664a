// Cutting pieces out one after another gives what searching the whole text afresh after each cut gives, and searching
// from a stamp's edges finds what searching by its pairs of keys finds.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "annotations/MarginStampFragments.hpp"
#include "annotations/MarginStampText.hpp"
#include "platform/text/Operations.hpp"

namespace quirela::MarginStampFragments {
namespace {

constexpr std::u32string_view separators = U"\t\n\r \u2028\u2029\u3000";
constexpr size_t none = std::u32string_view::npos;

bool isNewline(char32_t scalar) { return std::u32string_view(U"\n\r\u2028\u2029").find(scalar) != none; }
bool isSeparator(char32_t scalar) { return separators.find(scalar) != none; }

// One separator goes with a piece inside the text, a line break kept in preference to a space; at either end of the
// text all of them go.
Range cutOf(Range found, std::u32string_view scalars) {
  const size_t previous = scalars.substr(0, found.start).find_last_not_of(separators);
  const size_t next = scalars.find_first_not_of(separators, found.end);
  if (previous == none) return {0, next == none ? scalars.size() : next};
  if (next == none) return {previous + 1, scalars.size()};
  const char32_t before = scalars[found.start - 1];
  const char32_t after = scalars[found.end];
  if (!isSeparator(before) || !isSeparator(after)) return found;
  if (!isNewline(before) && isNewline(after)) return {found.start - 1, found.end};
  const bool isCrLf = scalars.substr(found.end).starts_with(U"\r\n");
  return {found.start, found.end + (isNewline(before) && isCrLf ? 2 : 1)};
}

std::u32string searchedAfresh(const RecordSet& records, std::u32string scalars) {
  while (const auto found = PieceSearch(records, scalars).best()) {
    const Range cut = cutOf(*found, scalars);
    scalars.erase(cut.start, cut.length());
  }
  return scalars;
}

std::u32string scalarsOf(const std::string& text) { return text::scalarList(Text(text)); }

std::string repeated(const std::string& syllable, size_t times) {
  std::string text;
  for (size_t time = 0; time < times; ++time) text += syllable;
  return text;
}

// Stamps with a name, with edges at lines and sentences, with ligatures and with one syllable over and over, and
// texts built of their pieces, altered as text layers alter them, among words of a paper.
struct Pieces {
  std::vector<std::u32string> stamps;
  std::vector<Record> records;
  std::vector<Record> byPairs;  // the same records without their edge matchers

  static std::vector<std::string> assorted() {
    return {
        "Downloaded by Jane Q. Doe on 12 March 2021. For personal use only, all rights reserved.",
        "Downloaded from Example Press.\nNot for redistribution. See the terms online",
        "Downloaded via Sofia Fiore at 5 May 2020 fi ﬁ",
        "Downloaded by la la la la la la la la la la la la la la la la",
        "Downloaded by" + repeated(" la", 120),
        "Downloaded by" + repeated(" La la.", 20) + "\nla" + repeated(" la", 30),
    };
  }

  // The notices of one page, alike but for the reader, some short enough to be judged by fewer keys, with the name at
  // either end or nowhere.
  static std::vector<std::string> manyOfOnePage() {
    std::vector<std::string> stamps;
    for (int reader = 0; reader < 60; ++reader) {
      stamps.push_back("Downloaded by reader " + std::to_string(reader * 37 % 1000) + " on 1 May 2020");
    }
    for (int reader = 0; reader < 40; ++reader) {
      const std::string number = std::to_string(reader * 53 % 700);
      const std::string forms[] = {"Downloaded via reader " + number, "Downloaded for reader " + number + " on 1 May",
                                   "Downloaded from the archive of papers by " + number + " on 1 May 2020",
                                   "Reader " + number + " downloaded this"};
      stamps.push_back(forms[reader % std::size(forms)]);
    }
    // Notices of two lines or sentences, cut off at each.
    for (int reader = 0; reader < 30; ++reader) {
      const std::string number = std::to_string(reader * 71 % 500);
      const std::string forms[] = {
          "Downloaded by reader " + number + " on 1 May 2020.\nFor personal use only.",
          "Downloaded from the archive.\nReader " + number + ". All rights reserved",
          "Downloaded by Reader " + number + ". Do not copy. Ask the archive first",
          "Downloaded by reader " + number + " on 1 May.\nReadership belongs to its holder.\nNo copies"};
      stamps.push_back(forms[reader % std::size(forms)]);
    }
    stamps.emplace_back("Downloaded by Ann");
    stamps.emplace_back("Downloaded by Ann.\nFor personal use only");
    stamps.emplace_back("Downloaded by Bo");
    stamps.emplace_back("Download it");
    return stamps;
  }

  explicit Pieces(const std::vector<std::string>& texts = assorted()) {
    for (const std::string& stamp : texts) {
      stamps.push_back(scalarsOf(stamp));
      records.push_back(downloadRecord(stamps.back()).value());
      byPairs.push_back(records.back());
      byPairs.back().openings.clear();
      byPairs.back().closings.clear();
    }
  }

  static RecordSet setOf(const std::vector<Record>& records, bool mayShareTrees = true) {
    std::vector<const Record*> pointers;
    for (const Record& record : records) pointers.push_back(&record);
    return RecordSet(pointers, mayShareTrees);
  }

  std::u32string text(std::mt19937_64& random) const {
    const std::u32string words[] = {
        U"by",       U"on", U"the",    U"Jane",   U"la",     U"download", U"of", U"use", U"ﬁne", U"e\u0301t\u00E9",
        U"Ｄｏｗｎ", U"-",  U"\u00AD", U"\u200B", U"\u00A0", U"."};
    const std::u32string spaces[] = {U" ", U" ", U"\n", U"\r\n", U"\t", U"\u2028", U""};
    const auto below = [&](size_t count) { return static_cast<size_t>(random() % count); };
    std::u32string text;
    for (size_t chunk = 0, chunks = 1 + below(24); chunk < chunks; ++chunk) {
      if (below(3) == 0) {
        text += words[below(std::size(words))];
      } else if (below(6) == 0) {
        // A whole copy broken over two lines, which only a search in pieces finds.
        std::u32string copy = stamps[below(stamps.size())];
        const size_t space = copy.find(U' ', below(copy.size()));
        if (space != none) copy[space] = below(2) == 0 ? U'\n' : U'\u2028';
        text += copy;
      } else if (below(8) == 0) {
        // Lines or sentences of a stamp glued to the paper's words, so that only its edges end them.
        const std::u32string& stamp = stamps[below(stamps.size())];
        const size_t edge = stamp.find_first_of(U"\n.", below(stamp.size()));
        const size_t start = edge == none ? 0 : std::min(stamp.find_first_not_of(U"\n. ", edge), stamp.size());
        const size_t next = stamp.find_first_of(U"\n.", start);
        const size_t kind = below(3);
        text += kind == 0   ? stamp.substr(0, start) + U"Zebra"
                : kind == 1 ? U"zebra" + stamp.substr(start)
                            : U"zebra" + stamp.substr(start, next == none ? none : next + 1 - start) + U"Zebra";
      } else {
        const std::u32string& stamp = stamps[below(stamps.size())];
        const size_t start = below(3) == 0 ? 0 : below(stamp.size());
        std::u32string piece = stamp.substr(start, below(4) == 0 ? none : below(stamp.size()));
        for (char32_t& scalar : piece) {
          if (below(8) == 0 && scalar < 0x80) scalar = static_cast<char32_t>(std::toupper(static_cast<int>(scalar)));
        }
        if (!piece.empty() && below(3) == 0) {
          const char32_t* const hyphen = below(2) == 0 ? U"-\n" : U"\u00AD";
          piece.insert(below(piece.size()), hyphen);
        }
        // A whole copy of another inside it, which closes the piece up once it is cut out.
        if (!piece.empty() && below(5) == 0) {
          const std::u32string& copy = stamps[below(stamps.size())];
          piece.insert(below(piece.size()), copy);
        }
        text += piece;
      }
      text += spaces[below(std::size(spaces))];
    }
    return text;
  }
};

TEST(MarginStampPieces, CuttingOneAfterAnotherGivesWhatSearchingAfreshGives) {
  const Pieces pieces;
  const auto records = Pieces::setOf(pieces.records);
  const auto byPairs = Pieces::setOf(pieces.byPairs, false);
  ASSERT_FALSE(pieces.records.back().openings.empty());
  std::mt19937_64 random(16);
  size_t cutTexts = 0;
  for (int trial = 0; trial < 4'000; ++trial) {
    const std::u32string text = pieces.text(random);
    const std::u32string expected = searchedAfresh(byPairs, text);
    ASSERT_EQ(MarginStampText::withoutPieces(records, text), expected) << Text::fromScalars(text).bytes();
    ASSERT_EQ(MarginStampText::withoutPieces(byPairs, text), expected) << Text::fromScalars(text).bytes();
    cutTexts += expected != text;
  }
  EXPECT_GT(cutTexts, 2'000u);
}

// Each edge's matchers cost the stamp's length again: a stamp of thousands of lines is searched by its pairs alone,
// or a page of such stamps would hold gigabytes of matchers.
TEST(MarginStampPieces, AStampOfManyLinesKeepsNoMatchers) {
  const Record few = downloadRecord(scalarsOf("Downloaded by" + repeated(" la", 4'000))).value();
  EXPECT_FALSE(few.openings.empty());
  const Record many =
      downloadRecord(scalarsOf("Downloaded by reader K on 1 May 2020" + repeated("\na", 2'800))).value();
  EXPECT_TRUE(many.openings.empty());
  EXPECT_TRUE(many.closings.empty());
}

// Many stamps that share most of their keys, so that a window of the text names many of them at once, and a cut can
// join keys into a run of a stamp that no window named before.
// Stamps of a few lines are searched for together in trees of their keys, which finds what each searched for on its
// own by its pairs finds.
TEST(MarginStampPieces, ManyStampsOfOnePageAreCutAsSearchingAfreshCutsThem) {
  const Pieces pieces(Pieces::manyOfOnePage());
  const auto records = Pieces::setOf(pieces.records);
  const auto byPairs = Pieces::setOf(pieces.byPairs, false);
  ASSERT_GT(records.closings().children(StampTree::root).size(), 3u);  // ways up to edges before keys of their own
  std::mt19937_64 random(61);
  size_t cutTexts = 0;
  for (int trial = 0; trial < 3'000; ++trial) {
    const std::u32string text = pieces.text(random);
    const std::u32string expected = searchedAfresh(byPairs, text);
    ASSERT_EQ(MarginStampText::withoutPieces(records, text), expected) << Text::fromScalars(text).bytes();
    ASSERT_EQ(MarginStampText::withoutPieces(byPairs, text), expected) << Text::fromScalars(text).bytes();
    cutTexts += expected != text;
  }
  EXPECT_GT(cutTexts, 1'400u);
}

// Each hash names the records that hold a window of it, each once and in order, however the hashes fall in the table:
// a few hashes that many records share, and hashes that crowd the slots of one another.
TEST(MarginStampWindows, EachHashNamesItsRecordsOnceInOrder) {
  std::mt19937_64 random(7);
  for (int trial = 0; trial < 200; ++trial) {
    const uint64_t hashes = 1 + random() % 64;
    const uint64_t spread = random() % 2 == 0 ? 1 : uint64_t{1} << (random() % 64);
    std::vector<std::pair<uint64_t, size_t>> windows;
    std::map<uint64_t, std::vector<size_t>> expected;
    for (size_t record = 0, records = random() % 40; record < records; ++record) {
      for (size_t window = 0, count = random() % 12; window < count; ++window) {
        const uint64_t hash = random() % hashes * spread;
        windows.emplace_back(hash, record);
        std::vector<size_t>& named = expected[hash];
        if (named.empty() || named.back() != record) named.push_back(record);
      }
    }
    const WindowIndex index(windows);
    for (uint64_t hash = 0; hash <= hashes; ++hash) {
      const auto named = index.named(hash * spread);
      const auto found = expected.find(hash * spread);
      EXPECT_EQ(std::vector(named.begin(), named.end()),
                found == expected.end() ? std::vector<size_t>() : found->second);
    }
  }
}

// Each pair of adjacent keys gives every place where it occurs, in order, and no other pair gives any.
TEST(MarginStampWindows, EachPairGivesWhereItOccurs) {
  std::mt19937_64 random(12);
  for (int trial = 0; trial < 200; ++trial) {
    std::u32string keys;
    for (size_t key = 0, count = random() % 300; key < count; ++key) keys += static_cast<char32_t>('a' + random() % 5);
    std::map<uint64_t, std::vector<uint32_t>> expected;
    for (size_t position = 0; position + 1 < keys.size(); ++position) {
      expected[pair(keys[position], keys[position + 1])].push_back(static_cast<uint32_t>(position));
    }
    const PairStarts starts(keys);
    std::vector<uint64_t> pairs;
    for (const auto& [adjacent, positions] : expected) pairs.push_back(adjacent);
    EXPECT_EQ(std::vector(starts.pairs().begin(), starts.pairs().end()), pairs);
    for (char32_t first = 'a'; first <= 'f'; ++first) {
      for (char32_t second = 'a'; second <= 'f'; ++second) {
        const auto found = expected.find(pair(first, second));
        const auto positions = starts.of(pair(first, second));
        EXPECT_EQ(std::vector(positions.begin(), positions.end()),
                  found == expected.end() ? std::vector<uint32_t>() : found->second);
      }
    }
  }
}

// From any key that no key of the scalar or a later one stands before, the first key of a scalar is found where a
// search of all the keys finds it: among spaces that give no key and ligatures that give several.
TEST(MarginStampWindows, TheFirstKeyOfAScalarIsFoundFromAnEarlierOne) {
  std::mt19937_64 random(5);
  const std::u32string pieces[] = {U"a", U"b", U" ", U"\u00AD", U"\uFB01", U"\uFB03", U"\u00E9", U"-"};
  for (int trial = 0; trial < 100; ++trial) {
    std::u32string scalars;
    for (size_t piece = 0, count = random() % 200; piece < count; ++piece) scalars += pieces[random() % 8];
    const Skeleton shape = skeleton(scalars);
    for (size_t scalar = 0; scalar <= scalars.size(); ++scalar) {
      const size_t expected = shape.key(scalar);
      for (size_t from = 0; from <= expected; from += 1 + random() % 3) {
        ASSERT_EQ(shape.key(scalar, from), expected) << scalar << " from " << from;
      }
      ASSERT_EQ(shape.key(scalar, expected), expected);
    }
  }
}

}  // namespace
}  // namespace quirela::MarginStampFragments

namespace quirela::MarginStampText {
namespace {

// Each stamp, longest first, searched for from the start and again from each cut, as the text stands after the cut.
std::u32string takenOutOneByOne(std::vector<std::u32string> forms, std::u32string text) {
  std::stable_sort(forms.begin(), forms.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
  for (const std::u32string& form : forms) {
    for (size_t at = text.find(form); at != std::u32string::npos; at = text.find(form, at)) {
      const MarginStampFragments::Range cut = MarginStampFragments::cutOf({at, at + form.size()}, text);
      text.erase(cut.start, cut.length());
      at = cut.start;
    }
  }
  return text;
}

// Stamps met in one pass over the text are taken out as taking them out one at a time, longest first, takes them out:
// a shorter stamp inside a longer one or inside what begins as one, and copies that only a cut before joins; and so
// are stamps that stand one within another so often that the text holds more of them than it has scalars.
TEST(MarginStampForms, ManyFormsAreTakenOutAsOneAtATimeTakesThemOut) {
  std::vector<std::string> journals = {"Journal of Results 12 (2020) online", "Journal of Results 12 (2019)",
                                       "Results 12 (2020)", "Results 12 (2020) online"};
  for (int issue = 0; issue < 30; ++issue) journals.push_back("Proceedings volume " + std::to_string(issue * 7));
  std::vector<std::string> syllables;
  for (size_t length = 16; length < 40; length += 3) syllables.push_back(std::string(length, 'a'));
  syllables.push_back(std::string(17, 'a') + "b");
  syllables.push_back("b" + std::string(20, 'a'));

  for (const auto& texts : {journals, syllables}) {
    std::vector<Stamp> stamps;
    std::vector<std::u32string> forms;
    for (const std::string& text : texts) {
      stamps.push_back(Stamp::prepare(Text(text)).value());
      forms.push_back(stamps.back().form);
    }
    std::vector<const Stamp*> all;
    for (const Stamp& stamp : stamps) all.push_back(&stamp);

    std::mt19937_64 random(7);
    const auto below = [&](size_t count) { return static_cast<size_t>(random() % count); };
    size_t cutTexts = 0;
    for (int trial = 0; trial < 1'000; ++trial) {
      std::string text;
      for (size_t chunk = 0, chunks = 1 + below(12); chunk < chunks; ++chunk) {
        const std::string& stamp = texts[below(texts.size())];
        if (below(3) == 0) {
          text += "word";
        } else if (below(4) == 0) {
          text += stamp.substr(0, stamp.size() - 1);  // cut short, yet holding a shorter stamp
        } else if (below(4) == 0) {
          // A copy with another inside it, which closes up once the inner one is gone.
          const size_t middle = below(stamp.size());
          text += stamp.substr(0, middle) + texts[below(texts.size())] + stamp.substr(middle);
        } else {
          text += stamp;
        }
        text += below(2) == 0 ? " " : "\n";
      }
      const std::u32string scalars = text::scalarList(Text(text));
      const std::u32string expected = takenOutOneByOne(forms, scalars);
      const auto rest = Remover(all).removing(Text(text));
      ASSERT_EQ(rest.has_value(), expected != scalars) << text;
      if (rest) {
        EXPECT_EQ(text::scalarList(*rest), expected) << text;
      }
      cutTexts += rest.has_value();
    }
    EXPECT_GT(cutTexts, 900u);
  }
}

}  // namespace
}  // namespace quirela::MarginStampText
