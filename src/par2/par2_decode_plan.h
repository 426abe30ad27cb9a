// Which recovery slices rebuild a set's missing input slices, and how: each
// recovery slice is the sum over the input slices of constant^exponent times
// the slice, so those of the missing slices form a square system with one
// row per recovery slice chosen. It is solved once, for the factors; the
// bytes are then sums of regions (par2_decoder.h).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "par2/gf16_matrix.h"

namespace partiva {

struct Par2DecodePlan {
  std::vector<int64_t> missing;  // input slice indices, as given
  // For each row of the system, the index into the exponents offered of the
  // recovery slice chosen for it: as many as missing.
  std::vector<size_t> chosen;
  // factors.At(j, r): what recovery slice chosen[r], once the present input
  // slices' share is taken out of it, adds to missing slice j.
  gf16::Matrix factors;
};

// The plan for rebuilding missing (input slice indices below
// gf16::kMaxInputSlices, none twice) from recovery slices of the exponents
// offered, which are tried in their order: a recovery slice whose row adds
// nothing to those before it is passed over for the next. Nothing when the
// offered slices cannot rebuild them: fewer than missing, or not enough of
// them independent. No missing slices: an empty plan.
std::optional<Par2DecodePlan> PlanPar2Decode(std::span<const int64_t> missing, std::span<const uint32_t> exponents);

// The factor of input slice index in recovery slice exponent.
uint16_t Par2RecoveryFactor(int64_t index, uint32_t exponent);

}  // namespace partiva
