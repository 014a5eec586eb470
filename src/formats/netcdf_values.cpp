/*
 * Turns the stored numbers of a netCDF variable into the values they stand for, and judges whether
 * a file can hold what a variable claims. netcdfDecodingOf gathers the attributes into a
 * NetcdfDecoding, and readNetcdfDecoded then reads slab by slab, decodes in place and passes each
 * slab to the caller's function. netcdfClaimProblem stands apart from these and is meant to be
 * asked before memory is set aside. Problems come back as text, empty on success.
 */
#include "formats/netcdf_values.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace specrange {
namespace {

// Deflate's longest run makes at most about 1032 bytes from one.
constexpr double deflateRatio = 1032;
// Filters other than deflate may make more; what they decode is held to this much, or to
// deflate's bound where that is more.
constexpr double otherFilterBytes = 256.0 * 1024 * 1024;
// The slab read at once: 1 Mi values of double.
constexpr std::size_t slabValues = std::size_t{1} << 20;

// Bytes of one stored value, used for the size a variable claims and for the width at which its
// sign wraps.
std::size_t sizeOf(nc_type type) {
  switch (type) {
    case NC_BYTE:
    case NC_UBYTE:
    case NC_CHAR: return 1;
    case NC_SHORT:
    case NC_USHORT: return 2;
    case NC_INT:
    case NC_UINT:
    case NC_FLOAT: return 4;
    case NC_DOUBLE:
    case NC_INT64:
    case NC_UINT64: return 8;
    default: return 1;  // a string takes at least a byte of the file
  }
}

bool isSigned(nc_type type) {
  return type == NC_BYTE || type == NC_SHORT || type == NC_INT || type == NC_INT64;
}
bool isUnsigned(nc_type type) {
  return type == NC_UBYTE || type == NC_USHORT || type == NC_UINT || type == NC_UINT64;
}

std::string attributeName(const NetcdfVariable& variable, const char* name) {
  return std::string("the attribute ") + name + " of " + variable.name;
}

// A numeric attribute: absent (an empty list), or its values; one value where `single`.
std::string numbersOf(const NetcdfVariable& variable, const char* name, bool single,
                      std::vector<double>& values) {
  // The caller uses one list for several attributes; without this, an absent scale_factor would
  // seem to have the value of _FillValue.
  values.clear();
  nc_type type = NC_NAT;
  std::size_t length = 0;
  if (netcdfLibrary().nc_inq_att(variable.file, variable.id, name, &type, &length) != NC_NOERR) {
    return {};
  }
  if (!isNetcdfNumber(type)) return attributeName(variable, name) + " is not a number";
  // Checked before the resize, so that a file cannot ask for a huge list through an attribute.
  if (length == 0 || (single && length != 1) || length > 4096) {
    return attributeName(variable, name) + " holds " + std::to_string(length) +
           " values where array tools take " + (single ? "one" : "a few");
  }
  values.resize(length);
  if (const int status =
          netcdfLibrary().nc_get_att_double(variable.file, variable.id, name, values.data());
      status != NC_NOERR) {
    return attributeName(variable, name) + ": " + netcdfLibrary().nc_strerror(status);
  }
  return {};
}

// Handles _Unsigned, by which a file says that its integers are to be read with the other
// signedness than their type has. Without the attribute decoding stays as it was.
std::string flipOf(const NetcdfVariable& variable, NetcdfDecoding& decoding) {
  nc_type type = NC_NAT;
  std::size_t length = 0;
  if (netcdfLibrary().nc_inq_att(variable.file, variable.id, "_Unsigned", &type, &length) !=
      NC_NOERR) {
    return {};
  }
  if (type != NC_CHAR || length > 16) return attributeName(variable, "_Unsigned") + " is not text";
  std::string text(length, '\0');
  if (length > 0 && netcdfLibrary().nc_get_att_text(variable.file, variable.id, "_Unsigned",
                                                    text.data()) != NC_NOERR) {
    return attributeName(variable, "_Unsigned") + " cannot be read";
  }
  text = text.substr(0, text.find('\0'));
  // Only text that contradicts the type flips: "true" on NC_BYTE does, "true" on NC_UBYTE changes
  // nothing, and neither does any text but these two words.
  decoding.flipSign =
      (text == "true" && isSigned(variable.type)) || (text == "false" && isUnsigned(variable.type));
  decoding.bits = static_cast<int>(sizeOf(variable.type) * 8);
  return {};
}

// The order matters: fill and missing values are compared with the number as stored, before sign,
// scale and offset change it. Then the sign is put right, and the scale comes before the offset:
// 100 with scale 0.5 and offset 10 gives 60.
double decoded(double stored, const NetcdfDecoding& decoding) {
  // NaN is not equal even to itself, so a NaN marker has to be found with isnan and not by
  // comparison.
  const bool missing = std::isnan(stored)
                           ? (decoding.filled && std::isnan(decoding.fill)) ||
                                 std::any_of(decoding.missing.begin(), decoding.missing.end(),
                                             [](double m) { return std::isnan(m); })
                           : (decoding.filled && stored == decoding.fill) ||
                                 std::find(decoding.missing.begin(), decoding.missing.end(),
                                           stored) != decoding.missing.end();
  if (missing) return std::numeric_limits<double>::quiet_NaN();
  if (decoding.flipSign) {
    // With 8 bits the wrap is 256: a stored -1 becomes 255, and an unsigned 200 becomes -56. A
    // signed type stays below half the wrap and an unsigned one has no negatives, so one test
    // serves both directions.
    const double wrap = std::ldexp(1.0, decoding.bits);
    if (stored < 0) {
      stored += wrap;
    } else if (stored >= wrap / 2) {
      stored -= wrap;
    }
  }
  if (decoding.scaled) stored *= decoding.scale;
  if (decoding.offsetted) stored += decoding.offset;
  return stored;
}

}  // namespace

bool isNetcdfNumber(nc_type type) {
  return type != NC_CHAR && type >= NC_BYTE && type <= NC_UINT64 && type != NC_STRING;
}

// Starts from an empty decoding, so nothing is left of an earlier variable. The flags tell an
// absent attribute from one whose value is 0. After a problem the decoding may be half filled and
// is not to be used.
std::string netcdfDecodingOf(const NetcdfVariable& variable, NetcdfDecoding& decoding) {
  decoding = NetcdfDecoding{};
  std::vector<double> values;
  if (std::string problem = numbersOf(variable, "_FillValue", true, values); !problem.empty()) {
    return problem;
  }
  decoding.filled = !values.empty();
  if (decoding.filled) decoding.fill = values[0];
  if (std::string problem = numbersOf(variable, "missing_value", false, decoding.missing);
      !problem.empty()) {
    return problem;
  }
  if (std::string problem = numbersOf(variable, "scale_factor", true, values); !problem.empty()) {
    return problem;
  }
  decoding.scaled = !values.empty();
  if (decoding.scaled) decoding.scale = values[0];
  if (std::string problem = numbersOf(variable, "add_offset", true, values); !problem.empty()) {
    return problem;
  }
  decoding.offsetted = !values.empty();
  if (decoding.offsetted) decoding.offset = values[0];
  return flipOf(variable, decoding);
}

// Compares the bytes that the dimensions multiply to with the most that the file could yield,
// given its filters. Dimensions cost a file almost nothing to state, so their lengths alone are no
// ground for an allocation.
std::string netcdfClaimProblem(const NetcdfVariable& variable, std::int64_t fileBytes) {
  // In double, which holds any product of lengths closely enough to compare.
  double bytes = static_cast<double>(sizeOf(variable.type));
  std::string dimensions;
  for (std::size_t d = 0; d < variable.lengths.size(); ++d) {
    bytes *= static_cast<double>(variable.lengths[d]);
    dimensions += (d > 0 ? ", " : "") + variable.dimensionNames[d] + " = " +
                  std::to_string(variable.lengths[d]);
  }
  const int file = variable.file;
  int format = 0;
  netcdfLibrary().nc_inq_format(file, &format);
  bool compressed = false;
  bool otherFilter = false;
  if (format == NC_FORMAT_NETCDF4 || format == NC_FORMAT_NETCDF4_CLASSIC) {
    std::size_t filters = 0;
    // The null list asks for the number of filters only; the second call fills a list of that
    // size. If the filters cannot be told, the wider bound for other filters applies.
    if (netcdfLibrary().nc_inq_var_filter_ids(file, variable.id, &filters, nullptr) != NC_NOERR) {
      otherFilter = true;
    } else if (filters > 0) {
      std::vector<unsigned> ids(filters);
      netcdfLibrary().nc_inq_var_filter_ids(file, variable.id, &filters, ids.data());
      for (const unsigned id : ids) {
        // Shuffle only reorders bytes and Fletcher32 only adds a checksum, so neither lets a file
        // hold more than its own size.
        if (id == H5Z_FILTER_DEFLATE) compressed = true;
        if (id != H5Z_FILTER_DEFLATE && id != H5Z_FILTER_SHUFFLE && id != H5Z_FILTER_FLETCHER32)
          otherFilter = true;
      }
    }
  }
  const double size = static_cast<double>(fileBytes);
  // For a file of 1000 bytes the bound is 1000 without compression, 1032000 with deflate, and
  // 268435456 with another filter.
  double holds = size;
  if (compressed || otherFilter) holds = size * deflateRatio;
  if (otherFilter) holds = std::max(holds, otherFilterBytes);
  if (bytes <= holds) return {};
  char shown[32];
  // Whole bytes while they fit in the text, the exponent beyond.
  const auto written =
      bytes < 1e18 ? std::to_chars(shown, shown + sizeof shown, bytes, std::chars_format::fixed, 0)
                   : std::to_chars(shown, shown + sizeof shown, bytes);
  // to_chars writes no NUL at the end, so the length has to come from the pointer it returns.
  const std::string_view total(shown, static_cast<std::size_t>(written.ptr - shown));
  std::string said = variable.name + " (" + dimensions + ") claims " + std::string(total) +
                     " bytes of values, more than a file of " + std::to_string(fileBytes) +
                     " bytes holds";
  if (compressed || otherFilter) said += " compressed";
  return said;
}

// Goes through the variable in slabs, rows outermost, and calls take once for each. The slab's
// memory is used again for the next one, so take must copy what it needs. If a later read fails,
// the earlier slabs have already been handed over.
std::string readNetcdfDecoded(const NetcdfVariable& variable, const NetcdfDecoding& decoding,
                              const NetcdfSlab& take) {
  const std::size_t rows = variable.lengths.empty() ? 0 : variable.lengths[0];
  const std::size_t columns = variable.lengths.size() > 1 ? variable.lengths[1] : 1;
  // Also keeps the division below from a zero divisor. A variable without dimensions counts as no
  // rows and is not read.
  if (rows == 0 || columns == 0) return {};
  const std::size_t columnsAtOnce = std::min(columns, slabValues);
  // With 3000 columns, 349 whole rows fit in a slab. With more columns than a slab has values,
  // this gives one row at a time, and the inner loop takes it in pieces.
  const std::size_t rowsAtOnce = std::max<std::size_t>(1, slabValues / columnsAtOnce);
  std::vector<double> slab(std::min(rows, rowsAtOnce) * columnsAtOnce);
  for (std::size_t row = 0; row < rows; row += rowsAtOnce) {
    const std::size_t rowCount = std::min(rowsAtOnce, rows - row);
    for (std::size_t column = 0; column < columns; column += columnsAtOnce) {
      const std::size_t columnCount = std::min(columnsAtOnce, columns - column);
      // For a 1-D variable the library reads just the first entry of start and count; the second
      // is then 0 and 1.
      const std::size_t start[2] = {row, column};
      const std::size_t count[2] = {rowCount, columnCount};
      if (const int status = netcdfLibrary().nc_get_vara_double(variable.file, variable.id, start,
                                                                count, slab.data());
          status != NC_NOERR) {
        return variable.name + ": " + netcdfLibrary().nc_strerror(status);
      }
      // The last slab may be smaller. Its values lie packed, with columnCount to a row, which is
      // how take has to index them.
      const std::size_t values = rowCount * columnCount;
      for (std::size_t v = 0; v < values; ++v) slab[v] = decoded(slab[v], decoding);
      take(row, rowCount, column, columnCount, slab.data());
    }
  }
  return {};
}

}  // namespace specrange
