/*
 * Reads the PDF files of two corpus folders, if there are any: papers must open with all their
 * pages, while odd files may be refused.
 */
#include <gtest/gtest.h>

#include "support/Files.hpp"
#include "support/PdfReading.hpp"

namespace quirela::test {
namespace {

TEST(PdfCorpus, EveryPageOfEveryPaperHasContent) {
  const auto paths = corpusFiles("papers");
  if (paths.empty()) GTEST_SKIP() << "QUIRELA_CORPUS is not set";
  size_t pages = 0;
  for (const std::string& path : paths) {
    const auto file = openPdf(readFile(path));
    ASSERT_TRUE(file) << path;
    for (size_t index = 0; index < file->pageCount(); ++index) ASSERT_TRUE(file->page(index)) << path << " " << index;
    EXPECT_GT(countOperators(*file), file->pageCount()) << path;
    pages += file->pageCount();
  }
  // The sum is tied to the set of papers, so adding or removing one changes it.
  EXPECT_EQ(pages, 331U);
}

TEST(PdfCorpus, OddFilesAreReadOrRefused) {
  const auto paths = corpusFiles("odd");
  if (paths.empty()) GTEST_SKIP() << "QUIRELA_CORPUS is not set";
  size_t opened = 0;
  for (const std::string& path : paths) {
    const auto file = openPdf(readFile(path));
    if (!file) continue;
    ++opened;
    countOperators(*file);
  }
  // The division rounds down: of 9 files, more than 7 must open.
  EXPECT_GT(opened, paths.size() * 4 / 5);
}

}  // namespace
}  // namespace quirela::test
