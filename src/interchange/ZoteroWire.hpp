// Zotero's own JSON: the listings it answers with and the request bodies it takes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "interchange/ZoteroAnnotationMapping.hpp"

namespace quirela::ZoteroJSON {

// An unknown type or an unreadable position spoils only its item; any other value of the wrong type fails the listing.
std::vector<ZoteroAnnotation> decodeListing(std::string_view bytes);

std::string encode(const ZoteroAnnotationWrite& body);
std::string encode(const ZoteroAnnotationPatch& body);

}  // namespace quirela::ZoteroJSON
