/*
 * Picks recovery slices whose equations are independent and inverts their matrix over GF(2^16).
 * PlanPar2Decode builds a row per exponent and a column per missing slice, keeps as many
 * independent rows as there are missing slices, and gives back the inverse as the factors.
 */
#include "par2/par2_decode_plan.h"

#include <stdexcept>

#include "par2/gf16.h"

namespace partiva {

uint16_t Par2RecoveryFactor(int64_t index, uint32_t exponent) {
  return gf16::Power(gf16::InputSliceConstant(static_cast<int>(index)), exponent);
}

namespace {

gf16::Matrix OfferedRows(std::span<const int64_t> missing, std::span<const uint32_t> exponents) {
  gf16::Matrix offered(exponents.size(), missing.size());
  for (size_t r = 0; r < exponents.size(); ++r) {
    for (size_t j = 0; j < missing.size(); ++j) offered.At(r, j) = Par2RecoveryFactor(missing[j], exponents[r]);
  }
  return offered;
}

}  // namespace

std::optional<Par2DecodePlan> PlanPar2Decode(std::span<const int64_t> missing, std::span<const uint32_t> exponents) {
  Par2DecodePlan plan;
  plan.missing.assign(missing.begin(), missing.end());
  const size_t k = missing.size();
  if (k == 0) return plan;
  if (exponents.size() < k) return std::nullopt;
  // Checked before any factor is built, as Par2RecoveryFactor narrows the index to int without a
  // check.
  for (const int64_t index : missing) {
    if (index < 0 || index >= gf16::kMaxInputSlices) throw std::invalid_argument("no PAR2 input slice of this index");
  }
  // The first k rows almost always do; the others are built only if not.
  gf16::Matrix offered = OfferedRows(missing, exponents.first(k));
  plan.chosen = gf16::IndependentRows(offered);
  // With 3 missing and 5 offered, a dependent row among the first 3 leaves 2 chosen; all 5 rows
  // are then built, and chosen might become 0, 2, 3.
  if (plan.chosen.size() < k && exponents.size() > k) {
    offered = OfferedRows(missing, exponents);
    plan.chosen = gf16::IndependentRows(offered);
  }
  if (plan.chosen.size() < k) return std::nullopt;
  gf16::Matrix system(k, k);
  for (size_t r = 0; r < k; ++r) {
    for (size_t j = 0; j < k; ++j) system.At(r, j) = offered.At(plan.chosen[r], j);
  }
  std::optional<gf16::Matrix> inverse = gf16::Inverse(system);
  if (!inverse) throw std::logic_error("independent rows made a singular GF(2^16) system");
  plan.factors = std::move(*inverse);
  return plan;
}

}  // namespace partiva
