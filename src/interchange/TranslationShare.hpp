// The machine translations of one document, which its readers' devices share. The host translates; the library gives
// each text unit its key and merges two files, the same way on every device.
#pragma once

#include <cstdint>
#include <map>
#include <optional>

#include "platform/text/Text.hpp"

namespace quirela::TranslationShare {

// Times are texts here and below: they are compared, never parsed.
struct Entry {
  Text text;
  Text model;
  int64_t pipeline = 0;  // the generation of the translation pipeline
  Text at;
};

struct Header {
  Text documentId;
  Text contentSha1;
  Text sourceLanguage = "en";
  Text targetLanguage;
  Text updatedAt;
  std::optional<Text> glossary;
};

struct File {
  Header header;
  std::map<Text, Entry> entries;
};

// Sixteen hexadecimal digits, alike for two extractions of the same words.
Text key(TextView unitText);

File merge(File a, const File& b);

}  // namespace quirela::TranslationShare
