// The JSON that the PDF exports read and write. docs/reference/pdf.md describes it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "pdf_content/PDFEmbeddedStructure.hpp"
#include "pdf_content/PageGlyphAddress.hpp"
#include "pdf_content/PageGlyphInventory.hpp"

namespace quirela::PDFWire {

// Fails on anything but arrays of four numbers in an array.
std::vector<PageGlyphAddress::Box> readBoxes(std::string_view text);

std::string write(const PageGlyphAddress::Address& address);
std::string write(const PDFEmbeddedStructure::Document& document);
std::string write(const std::vector<PageGlyphInventory::Artifact>& artifacts);
std::string write(const std::vector<Text>& fontNames);

}  // namespace quirela::PDFWire
