// The lines that hosts hold under handles. A stored array never changes: a reader shares it at no cost, and a pass
// replaces it whole.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "estimator/Line.hpp"
#include "platform/HandleTable.hpp"

namespace quirela::ReadingLineHandles {

using Lines = std::vector<DocumentStructureEstimator::Line>;

HandleTable<const Lines>& table();

int64_t add(Lines lines);

// Fails for a handle that is not open.
std::shared_ptr<const Lines> snapshot(int64_t handle);

}  // namespace quirela::ReadingLineHandles
