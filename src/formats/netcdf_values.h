#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "formats/netcdf_library.h"

namespace specrange {

// One variable of an open netCDF file, its values as array tools decode them (the CF
// conventions): stored numbers equal to `_FillValue` or to one of `missing_value` become NaN,
// `_Unsigned` says how to take integers, then value x `scale_factor` + `add_offset`. Any of
// these that cannot be read as such (text, several values where one belongs) is refused by
// name rather than passed over.
//
// What a variable claims is bounded by what the file can hold before anything is allocated
// for it: values stored as they are take their bytes in the file; compressed ones (deflate)
// at most 1032 bytes per byte of the file; other filters, whose ratios are unknown here, that
// or 256 MiB, whichever is more. Chunks never written (the fill) hold nothing: a file that
// leaves most of a dimension unwritten is refused rather than read as fill.
struct NetcdfVariable {
  int file = -1;
  int id = -1;
  std::string name;
  nc_type type = NC_NAT;
  std::vector<int> dimensions;
  std::vector<std::size_t> lengths;
  std::vector<std::string> dimensionNames;
};

bool isNetcdfNumber(nc_type type);

struct NetcdfDecoding {
  bool filled = false;
  double fill = 0;
  std::vector<double> missing;
  bool flipSign = false;  // _Unsigned turns signed integers unsigned or unsigned ones signed
  int bits = 0;
  bool scaled = false;  // only a stated scale or offset is applied: -0 + 0 would lose its sign
  double scale = 1;
  bool offsetted = false;
  double offset = 0;
};

// The decoding the variable's attributes state; "" or why not.
std::string netcdfDecodingOf(const NetcdfVariable& variable, NetcdfDecoding& decoding);

// "" where the file of `fileBytes` bytes can hold the variable's values, else why not.
std::string netcdfClaimProblem(const NetcdfVariable& variable, std::int64_t fileBytes);

// The values decoded, a slab at a time through a buffer of a bounded size: `take` gets the
// slab's first index along each dimension, its extent along each, and the values in the
// file's order. A 1-D variable has its second extent 1.
using NetcdfSlab = std::function<void(std::size_t row, std::size_t rows, std::size_t column,
                                      std::size_t columns, const double* values)>;
std::string readNetcdfDecoded(const NetcdfVariable& variable, const NetcdfDecoding& decoding,
                              const NetcdfSlab& take);

}  // namespace specrange
