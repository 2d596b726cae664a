/*
 * Carries a sample through its life: words lays the arguments out as C parameters, invoke hands
 * them to the export, and settle turns the raw result into comparable text and releases it.
 * Keeping the three apart lets a test limit memory or alter the words round invoke alone. The
 * paper's path and rows are worked out once and shared, while each SampleHandles opens handles of
 * its own.
 */
#include "host/SampleCall.hpp"

#include <fcntl.h>

#include <algorithm>
#include <cmath>

#include "support/Files.hpp"

namespace quirela::test {
namespace {

int64_t openSamplePaper() { return callPlain(quirela_pdf_open_path, samplePaperPath()); }

int64_t openSampleLines() {
  const ScopedPdf pdf(openSamplePaper());
  return callPlain(quirela_lines_open, int64_t{pdf}, -1, lineTable(samplePaperRows(), RowPart::head));
}

template <class Number>
std::string bytesOf(const std::vector<Number>& numbers) {
  return {reinterpret_cast<const char*>(numbers.data()), numbers.size() * sizeof(Number)};
}

int64_t make(Resource resource, const SampleHandles& handles) {
  if (resource == Resource::descriptor) return open(samplePaperPath().c_str(), O_RDONLY);
  return resource == Resource::pdf ? int64_t{handles.pdf} : int64_t{handles.lines};
}

// Takes over the handle and gives it to a guard that lives until the returned text is made. Zero
// is the failure value and gets no guard.
Outcome describeAndClose(int64_t handle, bool isPdf) {
  if (handle == 0) return std::nullopt;
  if (isPdf) return std::to_string(quirela_pdf_page_count(ScopedPdf(handle))) + " pages";
  const ScopedLines lines(handle);
  return call(quirela_lines_units_range, handle, 0, quirela_lines_count(handle));
}

}  // namespace

const std::string& samplePaperPath() {
  static const std::string path = sourcePath("examples/sample/paper.pdf");
  return path;
}

const std::vector<TableRow>& samplePaperRows() {
  static const std::vector<TableRow> rows = extractedRows(ScopedPdf(openSamplePaper()));
  return rows;
}

// The lines come through an opening of their own, so making them leaves pdf unread.
SampleHandles::SampleHandles() : pdf(openSamplePaper()), lines(openSampleLines()) {}

// count reads bytes, not content, which has been moved from; this relies on bytes being declared
// before count.
Input::Input(std::string content, Takes accepted)
    : bytes(std::move(content)), count(static_cast<int32_t>(bytes.size())), takes(accepted) {}

Input::Input(const Numbers& numbers)
    : bytes(bytesOf(numbers)), count(static_cast<int32_t>(numbers.size())), isNumberList(true) {}

Input::Input(const Reals& reals)
    : bytes(bytesOf(reals)), count(static_cast<int32_t>(reals.size())), isNumberList(true) {}

// The pointers lead into this sample's arguments, which must outlive the words. The arguments
// {lines, 3, Numbers{8, 6, 7}} become four words: the handle, 3, the pointer and the count 3,
// which is in numbers, not bytes.
std::vector<Word> SampleCall::words(const SampleHandles& handles) const {
  std::vector<Word> result;
  for (const Argument& argument : arguments) {
    if (const auto* input = std::get_if<Input>(&argument)) {
      result.insert(result.end(), {{.pointer = input->bytes.data()}, {.integer = input->count}});
    } else if (const auto* resource = std::get_if<Resource>(&argument)) {
      result.push_back({.integer = make(*resource, handles)});
    } else if (const auto* integer = std::get_if<int32_t>(&argument)) {
      result.push_back({.integer = *integer});
    } else {
      result.push_back({.real = std::get<double>(argument)});
    }
  }
  return result;
}

// An Input takes two words, so in a call with (doc, remotes) the second argument begins at word 2.
size_t SampleCall::position(size_t argument) const {
  size_t words = 0;
  for (size_t i = 0; i < argument; ++i) words += std::holds_alternative<Input>(arguments[i]) ? 2 : 1;
  return words;
}

RawResult SampleCall::invoke(std::span<const Word> words, bool withOutLength) const {
  RawResult result;
  result.value = invoke_(words.data(), withOutLength ? &result.length : nullptr);
  return result;
}

Outcome SampleCall::settle(const RawResult& result) const {
  if (const auto* handle = std::get_if<int64_t>(&result.value)) {
    // An int64_t result is a handle, and the export's name alone tells which kind it is and so how
    // it is closed.
    return describeAndClose(*handle, name.starts_with("quirela_pdf_"));
  }
  if (const auto* integer = std::get_if<int32_t>(&result.value)) {
    return *integer == -1 ? Outcome() : std::to_string(*integer);
  }
  if (const auto* real = std::get_if<double>(&result.value))
    return std::isnan(*real) ? Outcome() : std::to_string(*real);

  // The guard frees the block on each way out and does nothing for null. The text needs the
  // length, so a block must come from a call that was given its out-length.
  const std::unique_ptr<uint8_t, decltype(&quirela_free)> block(std::get<uint8_t*>(result.value), quirela_free);
  if (block) return std::string(block.get(), block.get() + result.length);
  if (result.length != RawResult::unwritten) throw std::logic_error(name + " failed and wrote its out-length");
  return std::nullopt;
}

bool SampleCall::takesHandle() const {
  return std::ranges::any_of(arguments, [](const Argument& each) { return std::holds_alternative<Resource>(each); });
}

}  // namespace quirela::test
