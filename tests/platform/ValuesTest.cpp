/*
 * Checks small value helpers at the edges of their ranges: geometry, page numbers, a box that
 * copies, integer conversion, stable sorting, dates, digests and UUIDs. The tests share no
 * fixture, so one can be run or changed without the others. Expected values are either spelt out
 * or reached by a second route, such as a digest of the whole message against one fed in parts.
 * The page types are checked while compiling, so a mistake there stops the build instead of
 * failing a test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/AnnotationPosition.hpp"
#include "platform/Boxed.hpp"
#include "platform/Digests.hpp"
#include "platform/Numbers.hpp"
#include "platform/PageNumbers.hpp"
#include "platform/Sorting.hpp"
#include "platform/text/Pattern.hpp"
#include "support/Fakes.hpp"

namespace quirela {
namespace {

TEST(Geometry, ReadsARectangleThroughItsCorners) {
  // A width of -4 from x = 10 spans 6 to 10 and a height of -2 from y = 10 spans 8 to 10, hence
  // (6, 8, 4, 2). An inset of 3 carries the x edges past each other, to 9 and 7, which leaves a
  // width of -2 from 9.
  const CGRect flipped(10, 10, -4, -2);
  EXPECT_EQ(flipped.insetBy(0, 0), CGRect(6, 8, 4, 2));
  EXPECT_EQ(flipped.insetBy(3, 0), CGRect(9, 8, -2, 2));
  // The far edges belong to the rectangle, which is also why it contains itself. NaN fails every
  // ordered comparison, so a point with such a coordinate is outside.
  EXPECT_TRUE(flipped.contains(CGPoint{10, 8}));
  EXPECT_TRUE(flipped.contains(flipped));
  EXPECT_FALSE(flipped.contains(CGPoint{NAN, 9}));
  // The far corner is 3 + NaN, so the maximum has to pick the number of the two, whichever order
  // they come in.
  EXPECT_EQ(CGRect(3, 0, NAN, 0).maxX(), 3);
}

TEST(Geometry, HasNoSpecialCaseForTheNullRectangle) {
  const CGRect unit(0, 0, 1, 1);
  // The null rectangle has its origin at infinity, and the ordinary corner arithmetic runs on
  // that: the union stretches to infinity, and the intersection comes out as the zero rectangle.
  EXPECT_EQ(unit.unionWith(CGRect::null()), CGRect(0, 0, INFINITY, INFINITY));
  EXPECT_EQ(unit.intersection(CGRect::null()), CGRect());
  // Rectangles that merely touch still intersect, in a strip of zero width along the shared edge
  // at x = 1.
  EXPECT_EQ(unit.intersection({1, 0, 1, 1}), CGRect(1, 0, 0, 1));
  EXPECT_TRUE(CGRect(INFINITY, 0, 1, 1).isNull());
  // The two zeros compare equal but differ in their bits, so hashing the raw bits would let an
  // unordered container hold one point twice.
  EXPECT_EQ(std::hash<CGPoint>{}(CGPoint{-0.0, 1}), std::hash<CGPoint>{}(CGPoint{0.0, 1}));
}

// A page number passed for a page index, or a bare integer for either, does not compile.
static_assert(!std::is_convertible_v<PageNumber, PageIndex> && !std::is_convertible_v<PageIndex, PageNumber>);
// Only implicit conversion is ruled out; the explicit constructors used below still take an
// integer.
static_assert(!std::is_convertible_v<int64_t, PageNumber> && !std::is_convertible_v<int64_t, PageIndex>);
static_assert(PageNumber(1).index() == PageIndex(0) && PageIndex(0).number() == PageNumber(1));
// A number is its index plus one, which would overflow here, so the last two indexes share the
// largest number.
static_assert(PageIndex(INT64_MAX).number() == PageNumber(INT64_MAX));

TEST(PageQuad, RoundsItsCornersAndSaturatesItsPage) {
  // The corners are the origin and the origin plus the size, each rounded to two decimals: 15.004
  // becomes 15 and 20.125 becomes 20.13. They are not put in order, so the negative height leaves
  // the second corner lower than the first.
  EXPECT_EQ(CoordinateMapper::mendeleyPosition({10.004, 20.125, 5, -10}, PageIndex(0)),
            (AnnotationPosition{{10, 20.13}, {15, 10.13}, 1}));
  // The way back does order the corners: x from 5 and 2 gives 2 with width 3. The page would drop
  // below the smallest integer when one is subtracted, so it stays there.
  const auto [rect, pageIndex] = CoordinateMapper::pdfRect({{5, 1}, {2, 3}, INT64_MIN});
  EXPECT_EQ(rect, CGRect(2, 1, 3, 2));
  EXPECT_EQ(pageIndex, PageIndex(INT64_MIN));
}

// Each copy holds a value of its own, and two compare as optionals do.
TEST(Boxed, CopiesItsValueAndComparesAsAnOptional) {
  using Gaps = Boxed<std::vector<int64_t>>;
  const Gaps gaps = std::vector<int64_t>{1, 2};
  Gaps copy = gaps;
  copy->push_back(3);
  EXPECT_EQ(*gaps, std::vector<int64_t>({1, 2}));
  EXPECT_NE(copy, gaps);
  copy = gaps;
  EXPECT_EQ(copy, gaps);
  copy = std::nullopt;
  EXPECT_FALSE(copy);
  EXPECT_NE(copy, gaps);
  EXPECT_EQ(copy, Gaps());
  EXPECT_NE(Gaps(std::vector<int64_t>()), Gaps()) << "an empty list is present";
}

TEST(Numbers, StayInRange) {
  EXPECT_EQ(saturatingAdd(INT64_MAX, 1), INT64_MAX);
  // The true result is 2^63, one more than the type can hold.
  EXPECT_EQ(saturatingSubtract(0, INT64_MIN), INT64_MAX);
  EXPECT_EQ(saturatingDistance(INT64_MIN, 1), INT64_MAX);
  // INT64_MAX turns into 2^63 as a double, so a check of the form "value <= INT64_MAX" would let
  // this one through. The lower bound is exact and is accepted.
  EXPECT_EQ(checkedInteger(0x1p63), std::nullopt);
  EXPECT_EQ(checkedInteger(-0x1p63), INT64_MIN);
  // The fraction is cut off before the range is judged, so -0.5 counts as 0 even for an unsigned
  // type.
  EXPECT_EQ(checkedInteger<uint8_t>(-0.5), 0);
  EXPECT_EQ(checkedInteger(NAN), std::nullopt);
  EXPECT_EQ(saturatingInteger<int32_t>(-1e300), INT32_MIN);
}

TEST(Numbers, ParseOneSignAndDigitsOnly) {
  EXPECT_EQ(parseInteger("+007"), 7);
  // The magnitude is one above INT64_MAX, so reading it as a positive number and negating
  // afterwards would refuse it.
  EXPECT_EQ(parseInteger("-9223372036854775808"), INT64_MIN);
  EXPECT_EQ(parseInteger<uint64_t>("18446744073709551615"), UINT64_MAX);
  EXPECT_EQ(parseInteger<uint64_t>("-1"), std::nullopt);
  for (const char* bad : {"", "-", "+-1", " 1", "1 ", "1.0", "0x1", "9223372036854775808"}) {
    EXPECT_EQ(parseInteger(bad), std::nullopt) << bad;
  }
}

TEST(Sorting, IsStableAndPutsNaNLast) {
  const double keys[] = {NAN, 2, 0.0, -NAN, -0.0, -INFINITY};
  std::vector order{0, 1, 2, 3, 4, 5};
  stableSortBy(order, [&](int index) { return keys[index]; });
  // Index 5 holds -infinity; 2 and 4 hold equal zeros and keep their order, as do the NaNs at 0
  // and 3, whose sign is ignored.
  EXPECT_EQ(order, (std::vector{5, 2, 4, 1, 0, 3}));
  // Keys that tie fall through to the second member, and NaNs tie with each other: the zeros now
  // come as 4, 2 and the NaNs as 3, 0.
  stableSortBy(order, [&](int index) { return std::tuple(-keys[index], -index); });
  EXPECT_EQ(order, (std::vector{1, 4, 2, 5, 3, 0}));
}

TEST(Dates, ReadBackExactly) {
  for (const char* date : {"0000-01-01T00:00:00.000Z", "0001-01-01T00:00:00.000Z", "1969-12-31T23:59:59.999Z",
                           "2024-02-29T03:04:05.678Z", "9999-12-31T23:59:59.999Z"}) {
    EXPECT_EQ(formatDate(parseDate(date).value(), DateStyle::milliseconds), date);
  }
  EXPECT_EQ(parseDate("0001-01-01T00:00:00Z"), Timestamp::distantPast());
  // The offset is subtracted, so 01:30 at +01:30 is midnight, and one digit of fraction means
  // tenths: .5 is 500 ms.
  EXPECT_EQ(parseDate("1970-01-01T01:30:00.5+01:30"), Timestamp{500});
  // Digits after the third are dropped, not rounded, and the offset may lack its colon.
  EXPECT_EQ(parseDate("1969-12-31T23:00:00.12399-0100"), Timestamp{123});
  // Whole seconds round towards the past, not towards zero, or times before 1970 would land one
  // second late.
  EXPECT_EQ(formatDate({-1}, DateStyle::wholeSeconds), "1969-12-31T23:59:59Z");
  EXPECT_EQ(Timestamp{-1}.wholeSeconds(), Timestamp{-1000});
}

// The writer's own spellings are read apart from other spellings of the same time, which an offset of zero gives.
TEST(Dates, ReadTheWritersSpellingsAsTheSameTimeSpeltOtherwise) {
  // These include both ends of 29 February 2000, the last millisecond of February 2100, which has
  // no leap day, and both ends of the years 0000 to 9999.
  for (const int64_t milliseconds :
       {int64_t{0}, int64_t{-1}, int64_t{999}, int64_t{-86'400'000}, int64_t{951'782'400'000}, int64_t{951'868'799'999},
        int64_t{1'709'164'800'123}, int64_t{4'107'542'399'999}, int64_t{-62'167'219'200'000},
        int64_t{253'402'300'799'999}, Timestamp::distantPast().milliseconds}) {
    const Timestamp time{milliseconds};
    for (const DateStyle style : {DateStyle::milliseconds, DateStyle::wholeSeconds}) {
      const Timestamp written = style == DateStyle::milliseconds ? time : time.wholeSeconds();
      const std::string date = formatDate(time, style);
      EXPECT_EQ(parseDate(date), written) << date;
      // Swapping the final Z for +00:00 keeps the instant but takes the text off the path for the
      // writer's own spelling.
      const std::string withOffset = date.substr(0, date.size() - 1) + "+00:00";
      EXPECT_EQ(parseDate(withOffset), written) << withOffset;
    }
  }
}

TEST(Dates, RefuseWhatIsNoInstant) {
  const char* const notInstants[] = {"",
                                     "2024-01-02",
                                     "2024-01-02T03:04:05",
                                     "2023-02-29T00:00:00Z",
                                     "2024-01-02T03:60:00Z",
                                     "2024-01-02T03:04:05.Z",
                                     "2024-01-02T03:04:05Zx",
                                     "9999-12-31T23:59:59-01:00",
                                     "2024-00-02T03:04:05Z",
                                     "2024-13-02T03:04:05Z",
                                     "2024-04-31T03:04:05.000Z",
                                     "2024-01-00T03:04:05Z",
                                     "2024-01-02T24:04:05.000Z",
                                     "2024-01-02T03:04:60Z",
                                     "2024-01-02T03:04:05.0a0Z",
                                     "2024-01-02t03:04:05Z",
                                     "2024-01-02T03:04:05.000z",
                                     "2024/01-02T03:04:05Z",
                                     "2024-01-02T03-04:05Z",
                                     "2024-01-02T03:04:05,000Z",
                                     "20a4-01-02T03:04:05Z",
                                     "2024-01-02T03:04: 5Z"};
  for (const char* bad : notInstants) {
    EXPECT_EQ(parseDate(bad), std::nullopt) << bad;
  }
  const Timestamp yearZero = parseDate("0000-01-01T00:00:00Z").value();
  const Timestamp lastOfYear9999 = parseDate("9999-12-31T23:59:59.999Z").value();
  // One millisecond beyond either end is refused. INT64_MIN also has no whole second below it that
  // fits in 64 bits, so it must be refused without overflowing.
  for (const Timestamp outside : {Timestamp{yearZero.milliseconds - 1}, Timestamp{lastOfYear9999.milliseconds + 1},
                                  Timestamp{INT64_MIN}, Timestamp{INT64_MAX}}) {
    EXPECT_THROW(formatDate(outside, DateStyle::wholeSeconds), Failure) << outside.milliseconds;
  }
}

TEST(Digests, MatchPublishedValues) {
  EXPECT_EQ(hexadecimal(md5({})), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_TRUE(hexadecimal(sha256(asBytes("abc"))).starts_with("ba7816bf8f01cfea"));
  EXPECT_TRUE(hexadecimal(sha384(asBytes("abc"))).starts_with("cb00753f45a35e8b"));
  EXPECT_TRUE(hexadecimal(sha512(asBytes("abc"))).starts_with("ddaf35a193617aba"));
  // The second argument is the hash so far, so hashing "foo" and then "bar" equals hashing
  // "foobar" at once.
  EXPECT_EQ(fnv1a32("bar", fnv1a32("foo")), 0xbf9cf968);
  EXPECT_EQ(fnv1a64("foobar"), 0x85944171f73967e8);
}

// Every length about the block edges, cut into parts anywhere, and a state that finishes one message and goes on.
TEST(Digests, Sha256InPartsMatchesTheWholeMessage) {
  test::SeededRandom random;
  std::string message;
  // The message grows by one byte after each check, so length 0 tests a state that was never given
  // anything.
  for (size_t length = 0; length <= 300; ++length) {
    Sha256 parts;
    for (size_t taken = 0; taken < length;) {
      // SHA-256 works in blocks of 64 bytes, so a part can stay inside a block, end on its edge or
      // run over it. A draw of zero adds an empty part and the loop draws again.
      const size_t part = std::min(length - taken, random.below(80));
      parts.add(asBytes(std::string_view(message).substr(taken, part)));
      taken += part;
    }
    ASSERT_EQ(parts.finish(), sha256(asBytes(message))) << length;
    message += static_cast<char>(random.below(256));
  }
  Sha256 shared;
  shared.add(asBytes("ab"));
  // The copy must carry the buffered "ab" with it, and adding to it must leave the first state as
  // it was.
  Sha256 longer = shared;
  longer.add(asBytes("c"));
  EXPECT_EQ(shared.finish(), sha256(asBytes("ab")));
  EXPECT_EQ(longer.finish(), sha256(asBytes("abc")));
}

TEST(Uuids, AreFreshAndOfVersionFour) {
  const Text uuid = makeUuid(systemRandom());
  // The third group starts with the version, 4, and the top two bits of the fourth are 10, which
  // leaves 8, 9, a or b as its first digit.
  static constinit const Pattern form(R"([0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12})");
  EXPECT_TRUE(form.matchesWhole(uuid)) << uuid.bytes();
  EXPECT_NE(uuid, makeUuid(systemRandom()));
}

TEST(Uuids, SpellTheirBytesInOrder) {
  struct Ascending final : RandomSource {
    void fill(std::span<uint8_t> bytes) override {
      // The counter outlives a call, so the bytes run 00, 11, 22 up to ff however many fills they
      // are drawn in. In the result only 66 changes, to 46 for the version; 88 already has the
      // variant bits.
      for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(0x11 * next++);
    }
    int next = 0;
  } ascending;
  EXPECT_EQ(makeUuid(ascending), "00112233-4455-4677-8899-aabbccddeeff");
}

TEST(Uuids, AreTheSameWhenDrawnInBatches) {
  test::SeededRandom direct;
  test::SeededRandom source;
  BatchedRandom batched(source);
  // Both sources start from the same default seed, so a byte skipped or reordered by the batching
  // shows up as a different UUID.
  for (int count = 0; count < 40; ++count) ASSERT_EQ(makeUuid(batched), makeUuid(direct));
}

}  // namespace
}  // namespace quirela
