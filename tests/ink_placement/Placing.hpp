/*
 * Places one bucket of ink on the blocks of an Estimate through quirela_ink_place and returns the
 * outcomes of its strokes as text.
 */
#pragma once

#include <gmock/gmock.h>

#include <string>
#include <string_view>
#include <vector>

#include "quirela/placement.h"
#include "support/Host.hpp"
#include "support/JsonText.hpp"
#include "support/PlacementBuilder.hpp"

namespace quirela::test {

using testing::ElementsAre;

// The inner quotes belong to the value, since anchors go into the request as raw JSON.
inline constexpr std::string_view rowAnchor = R"("row")";
inline constexpr std::string_view withoutClusters = R"(,"options":{"clusterRadius":0})";

inline std::vector<std::string> place(const InkedBucket& bucket, const Estimate& on,
                                      std::string_view documentExtra = "", std::string_view extra = "") {
  return on.outcomes(call(quirela_ink_place, on.request({bucket}, documentExtra, extra)));
}

}  // namespace quirela::test
