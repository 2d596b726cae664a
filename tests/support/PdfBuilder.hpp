// Writes small PDF files from the text of their objects:
//
//   PdfBuilder pdf;
//   const int font = pdf.add("<</Type/Font/Subtype/Type1/BaseFont/Times-Roman>>");
//   pdf.addPage("BT /F1 10 Tf (Hi) Tj ET", "/Resources<</Font<</F1 " + ref(font) + ">>>>");
//   const std::string bytes = pdf.build();
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace quirela::test {

// "7 0 R", with a space behind it.
std::string ref(int number);

// The text of a stream object. `entries` are those of its dictionary besides /Length.
std::string streamObject(std::string_view entries, std::string_view data);

class PdfBuilder {
 public:
  static constexpr int catalog = 1;
  static constexpr int pageTree = 2;

  // Each returns the number of the new object.
  int add(std::string_view object);
  int addStream(std::string_view entries, std::string_view data) { return add(streamObject(entries, data)); }
  // The page is US Letter; `entries` come last, and so override its own. Its content is the object before it.
  int addPage(std::string_view content, std::string_view entries = {});

  // Sets or replaces an object, the catalog and the page tree too. `add` goes on after the highest number.
  void set(int number, std::string_view object) { objects_[number] = object; }
  int nextNumber() const;

  // A file with a classic cross-reference table.
  std::string build(std::string_view catalogEntries = {}, std::string_view trailerEntries = {}) const;

 private:
  std::map<int, std::string> objects_;
  std::vector<int> pages_;
};

}  // namespace quirela::test
