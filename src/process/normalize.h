#pragma once

#include <span>
#include <string>

namespace specrange::process {

// Normalisation of one spectrum of finite values:
//   largest: divided by its largest magnitude;
//   area:    divided by its area, the trapezoid rule over points `spacing` apart (the area is
//            signed, so a spectrum below zero keeps its shape and changes sign);
//   snv:     the standard normal variate, (y - mean) / s with s the sample standard deviation.
enum class Normalization { largest, area, snv };

// Writes the result and returns "", or says why the spectrum has no such scale (all zeros, an
// area of 0, a constant spectrum, a single point for snv) and leaves output alone.
std::string normalize(std::span<const double> values, Normalization kind, double spacing,
                      std::span<double> output);

}  // namespace specrange::process
