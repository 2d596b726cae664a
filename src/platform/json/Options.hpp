#pragma once

#include "platform/Time.hpp"

namespace quirela::json {

// Options belong to a call, not to a record: the archive writes the same records as the stores do, differently.
struct Options {
  // Reading accepts both styles and keeps this precision, so that what was read is what would be written.
  DateStyle dates = DateStyle::wholeSeconds;
  bool escapeSlashes = true;
  bool indented = false;
};

}  // namespace quirela::json
