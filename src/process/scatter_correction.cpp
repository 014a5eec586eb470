/*
 * Fits a spectrum to a reference by least squares, then takes the fitted offset and slope out of
 * it. correctScatter fits each spectrum anew and does not call scatterReferenceObstacle, so the
 * reference is for the caller to check beforehand.
 */
#include "process/scatter_correction.h"

#include <cmath>
#include <cstddef>

#include "process/statistics.h"

namespace specrange::process {

ScatterFit fitScatter(std::span<const double> reference, std::span<const double> values) {
  // Centred sums: the slope of a spectrum far from zero keeps its digits.
  const double referenceMean = momentsOf(reference).mean;
  const double valuesMean = momentsOf(values).mean;
  double products = 0;
  double squares = 0;
  // Both spans are read at the same k. Reference 1, 2, 3 with values 3, 5, 7 gives products 4 and
  // squares 2, so slope 2 and offset 5 - 2 x 2 = 1.
  for (std::size_t k = 0; k < reference.size(); ++k) {
    const double r = reference[k] - referenceMean;
    products += r * (values[k] - valuesMean);
    squares += r * r;
  }
  ScatterFit fit;
  fit.slope = products / squares;
  fit.offset = valuesMean - fit.slope * referenceMean;
  return fit;
}

std::string scatterReferenceObstacle(std::span<const double> reference) {
  if (reference.size() < 2) return "a reference of one point fits no slope";
  for (const double r : reference) {
    if (r != reference[0]) return {};
  }
  return "every value of the reference is the same, so no slope fits to it";
}

std::string correctScatter(std::span<const double> reference, std::span<const double> values,
                           std::span<double> output) {
  const ScatterFit fit = fitScatter(reference, values);
  // Tested before the first write, so a failure leaves output untouched. A NaN in either span
  // makes the slope NaN and ends here too.
  if (fit.slope == 0 || !std::isfinite(fit.slope)) {
    return "its fit to the reference has a slope of 0, which cannot be divided out";
  }
  for (std::size_t k = 0; k < values.size(); ++k) {
    output[k] = (values[k] - fit.offset) / fit.slope;
  }
  return {};
}

}  // namespace specrange::process
