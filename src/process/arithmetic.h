#pragma once

#include <span>

namespace specrange::process {

// Point by point arithmetic in double precision with IEEE results: a division by zero gives an
// infinity of the numerator's sign (NaN for 0 / 0), and a NaN or infinity goes through as the
// arithmetic takes it.
enum class Operation { add, subtract, multiply, divide };

// output[k] = values[k] OPERATION operand[k]; output may be values.
void combine(std::span<const double> values, Operation operation, std::span<const double> operand,
             std::span<double> output);
// The same with one number for every point.
void combine(std::span<const double> values, Operation operation, double operand,
             std::span<double> output);

}  // namespace specrange::process
