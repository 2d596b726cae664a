// The exports that read Zotero listings and write ink bodies, and the JSON form of their parameters and results.
#include <tuple>

#include "interchange/ZoteroWire.hpp"
#include "platform/ExportFrame.hpp"
#include "platform/json/Json.hpp"
#include "quirela/interchange.h"

using namespace quirela;
using namespace quirela::ZoteroAnnotationMapping;

// One element of the array that quirela_zotero_ink_decode returns. Of these members, only colorHex
// may have no value.
template <>
inline constexpr auto json::fields<InkItem> = json::record(  //
    json::field("key", &InkItem::key),                       //
    json::field("version", &InkItem::version),               //
    json::field("pageIndex", &InkItem::pageIndex),           //
    json::field("colorHex", &InkItem::colorHex),             //
    json::field("width", &InkItem::width),                   //
    json::field("paths", &InkItem::paths));

template <>
inline constexpr auto json::fields<InkPatchParams> = json::record(  //
    json::field("pageIndex", &InkPatchParams::pageIndex),           //
    json::field("paths", &InkPatchParams::paths),                   //
    json::field("width", &InkPatchParams::width));

// InkWriteParams derives from InkPatchParams, so a create takes the patch's members and its own
// two side by side in one object. The base's record must be specialised above this one.
template <>
inline constexpr auto json::fields<InkWriteParams> =
    std::tuple_cat(json::fields<InkPatchParams>, json::record(                                                //
                                                     json::field("parentItem", &InkWriteParams::parentItem),  //
                                                     json::field("colorHex", &InkWriteParams::colorHex)));

// Ink, and items without a usable rectangle, are passed over, so the result can be shorter than
// the listing.
uint8_t* quirela_zotero_annotations_decode(const uint8_t* listing, int32_t listingLen, int32_t* outLen) {
  return exportBytes(
      outLen, [&] { return json::write(remoteRecords(ZoteroJSON::decodeListing(required(listing, listingLen)))); });
}

// It takes the same listing as quirela_zotero_annotations_decode and returns what that one leaves
// out as ink. A caller who wants both passes the bytes to each.
uint8_t* quirela_zotero_ink_decode(const uint8_t* listing, int32_t listingLen, int32_t* outLen) {
  return exportBytes(outLen,
                     [&] { return json::write(inkItems(ZoteroJSON::decodeListing(required(listing, listingLen)))); });
}

// Page indexes count from 0 here, while the label in the body counts from 1: pageIndex 4 is
// labelled "5".
uint8_t* quirela_zotero_ink_write(const uint8_t* params, int32_t paramsLen, int32_t* outLen) {
  return exportBytes(
      outLen, [&] { return ZoteroJSON::encode(inkWrite(json::read<InkWriteParams>(required(params, paramsLen)))); });
}

// The body holds a position and nothing else, so colour and page label stay as Zotero has them.
uint8_t* quirela_zotero_ink_patch(const uint8_t* params, int32_t paramsLen, int32_t* outLen) {
  return exportBytes(
      outLen, [&] { return ZoteroJSON::encode(inkPatch(json::read<InkPatchParams>(required(params, paramsLen)))); });
}
