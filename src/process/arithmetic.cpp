/*
 * Applies one operation to each point of a span, with either a second span or a single number on
 * the right.
 */
#include "process/arithmetic.h"

#include <cstddef>

namespace specrange::process {
namespace {

double apply(double a, Operation operation, double b) {
  switch (operation) {
    case Operation::add: return a + b;
    case Operation::subtract: return a - b;
    case Operation::multiply: return a * b;
    case Operation::divide: return a / b;
  }
  // Reached only when operation is none of the four enumerators.
  return a;
}

}  // namespace

void combine(std::span<const double> values, Operation operation, std::span<const double> operand,
             std::span<double> output) {
  // The length comes from values alone, so operand and output must be at least as long.
  for (std::size_t k = 0; k < values.size(); ++k) {
    output[k] = apply(values[k], operation, operand[k]);
  }
}

void combine(std::span<const double> values, Operation operation, double operand,
             std::span<double> output) {
  for (std::size_t k = 0; k < values.size(); ++k) output[k] = apply(values[k], operation, operand);
}

}  // namespace specrange::process
