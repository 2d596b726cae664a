/*
 * Takes a placement request as bytes, decodes it, resolves it and returns the report as bytes; the
 * report is written from the same filtered input that the resolver saw.
 */
#include "ink_placement/BucketEvidence.hpp"
#include "ink_placement/InkPlacementWire.hpp"
#include "platform/ExportFrame.hpp"
#include "quirela/placement.h"

using namespace quirela;

uint8_t* quirela_ink_place(const uint8_t* requestBytes, int32_t requestLen, int32_t* outLen) {
  return exportBytes(outLen, [&] {
    const auto input =
        InkPlacementResolver::readingEvidenceOnly(InkPlacementWire::resolverInput(required(requestBytes, requestLen)));
    return InkPlacementWire::report(InkPlacementResolver::resolve(input), input);
  });
}
