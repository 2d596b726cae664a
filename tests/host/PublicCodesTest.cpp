// Every code that a host passes or reads is a constant of the public headers, and the reference pages give each the
// same value. A page names a constant in a table row whose first cell is its value, or in prose as "value (`NAME`)";
// a question of lines.md stands for QUIRELA_PREDICATE_ and its name in capitals, and a code of the audit's table in
// document-model.md for QUIRELA_AUDIT_ and the code.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "quirela/quirela.h"

namespace quirela {
namespace {

namespace fs = std::filesystem;
using Constants = std::map<std::string, std::string>;

std::string contentsOf(const fs::path& path) {
  std::ifstream file(path);
  std::ostringstream contents;
  contents << file.rdbuf();
  return contents.str();
}

// Integers are compared by value, whatever base they are written in; anything else as text.
std::string canonical(const std::string& value) {
  // Base 0 lets the prefix decide: 0x1F and 31 both become 31. Anything else gains quote marks, so
  // it can never equal the bare digits of an integer.
  static const std::regex integer(R"(-?(0x[0-9A-Fa-f]+|[0-9]+))");
  return std::regex_match(value, integer) ? std::to_string(std::stoll(value, nullptr, 0)) : "\"" + value + "\"";
}

std::string trimmed(const std::string& cell) {
  const auto first = cell.find_first_not_of(" `");
  const auto last = cell.find_last_not_of(" `");
  return first == std::string::npos ? "" : cell.substr(first, last - first + 1);
}

std::string capitals(const std::string& camel) {
  std::string upper;
  for (size_t i = 0; i < camel.size(); ++i) {
    // A capital opens a word after a small letter, or before one, which ends a run of capitals:
    // isHTMLBlock gets its breaks at H and at B and becomes IS_HTML_BLOCK.
    const bool wordStarts = std::isupper(camel[i]) && i > 0 &&
                            (std::islower(camel[i - 1]) || (i + 1 < camel.size() && std::islower(camel[i + 1])));
    if (wordStarts) upper += '_';
    upper += static_cast<char>(std::toupper(camel[i]));
  }
  return upper;
}

Constants declared() {
  // Needs the value written out on the enumerator's own line, with one space on each side of the
  // equals sign.
  static const std::regex enumerator(R"((QUIRELA_[A-Z0-9_]+) = (-?\w+))");
  // The backslash before the last quote keeps a bracket and a quote from meeting, which would end
  // the raw string early; the regex still reads it as a plain quote.
  static const std::regex text(R"(^#define (QUIRELA_[A-Z0-9_]+) "([^"]*)\")");
  Constants constants;
  for (const auto& entry : fs::directory_iterator(fs::path(QUIRELA_SOURCE_DIR) / "include/quirela")) {
    std::istringstream lines(contentsOf(entry.path()));
    for (std::string line; std::getline(lines, line);) {
      const auto declare = [&](const auto& match) {
        EXPECT_TRUE(constants.emplace(match[1], canonical(match[2])).second) << match[1] << " is declared twice";
      };
      for (std::sregex_iterator match(line.begin(), line.end(), enumerator), end; match != end; ++match)
        declare(*match);
      if (std::smatch match; std::regex_search(line, match, text)) declare(match);
    }
  }
  return constants;
}

void note(Constants& constants, const std::string& name, const std::string& value, const fs::path& page) {
  // emplace keeps the first value, so at->second is what the earlier mention gave. Pages may
  // repeat a constant as long as the values agree, 0x10 and 16 included.
  const auto [at, isNew] = constants.emplace(name, canonical(value));
  EXPECT_TRUE(isNew || at->second == canonical(value)) << page.filename() << " gives " << name << " two values";
}

Constants documented() {
  // Takes the first number of a stretch that no bracket, bar, comma, semicolon or backtick breaks:
  // in "1 for yes (`QUIRELA_A`), 2 for no (`QUIRELA_B`)" A gets 1 and B gets 2.
  static const std::regex inProse(R"((-?\b(?:0x[0-9A-Fa-f]+|[0-9]+))\b[^`()|;,]*\(`(QUIRELA_[A-Z0-9_]+)`\))");
  static const std::regex constantCell(R"(^ *`(QUIRELA_[A-Z0-9_]+)` *$)");
  static const std::regex questionCell(R"(^ *`([a-z][A-Za-z]*)` *$)");
  static const std::regex integerCell(R"(^ *[0-9]+ *$)");
  // The pattern works on bytes, so the class holds each byte of the two footnote marks and the
  // star takes a whole mark.
  static const std::regex auditCodeCell(R"(^ *`([A-Z][A-Z_]+)`[ †‡]*$)");
  Constants constants;
  for (const auto& entry : fs::directory_iterator(fs::path(QUIRELA_SOURCE_DIR) / "docs/reference")) {
    const bool isLines = entry.path().filename() == "lines.md";
    const bool isModel = entry.path().filename() == "document-model.md";
    std::istringstream lines(contentsOf(entry.path()));
    for (std::string line; std::getline(lines, line);) {
      for (std::sregex_iterator match(line.begin(), line.end(), inProse), end; match != end; ++match) {
        note(constants, (*match)[2], (*match)[1], entry.path());
      }
      if (!line.starts_with('|')) continue;
      std::vector<std::string> cells;
      // Dropping the leading bar makes cells[0] the first column; with the bar it would be an
      // empty cell.
      std::istringstream row(line.substr(1));
      for (std::string cell; std::getline(row, cell, '|');) cells.push_back(cell);
      std::smatch match;
      for (size_t i = 1; i < cells.size(); ++i) {
        if (std::regex_match(cells[i], match, constantCell)) note(constants, match[1], trimmed(cells[0]), entry.path());
      }
      // The row "| 3 | `breaksParagraph` |" notes QUIRELA_PREDICATE_BREAKS_PARAGRAPH as 3. Rows
      // whose first cell is not a plain number, such as headings, fail integerCell.
      if (isLines && cells.size() > 1 && std::regex_match(cells[0], integerCell) &&
          std::regex_match(cells[1], match, questionCell)) {
        note(constants, "QUIRELA_PREDICATE_" + capitals(match[1]), trimmed(cells[0]), entry.path());
      }
      if (isModel && std::regex_match(cells[0], match, auditCodeCell)) {
        // An audit code is its own value: the header has to define the constant as a string equal
        // to the name after QUIRELA_AUDIT_.
        note(constants, "QUIRELA_AUDIT_" + match[1].str(), match[1], entry.path());
      }
    }
  }
  return constants;
}

TEST(PublicCodes, TheReferencePagesGiveEveryConstantOfTheHeadersItsValue) {
  const Constants inHeaders = declared();
  const Constants inPages = documented();
  // Without this floor, two empty maps would pass both loops below.
  EXPECT_THAT(inHeaders, testing::SizeIs(testing::Gt(80)));
  for (const auto& [name, value] : inHeaders) {
    EXPECT_THAT(inPages, testing::Contains(testing::Pair(name, value))) << name << " is not documented as " << value;
  }
  for (const auto& [name, value] : inPages) {
    EXPECT_THAT(inHeaders, testing::Contains(testing::Pair(name, value))) << name << " is not declared as " << value;
  }
}

}  // namespace
}  // namespace quirela
