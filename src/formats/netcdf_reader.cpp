/*
 * Reads the spectra of a netCDF file into a SpectrumTable. The variables are listed first, then
 * layoutOf picks the one with the data and its wavelength axis, the sizes they claim are weighed
 * against the file, and only then are wavelengths, values, stated grid, units and titles read.
 * Steps report through an ImportProblem whose empty text means success, and the first problem ends
 * the import. The public function loads the library before anything else and hands back an empty
 * table on failure.
 */
#include "formats/netcdf_reader.h"

#include <sys/stat.h>

#include <new>
#include <string_view>
#include <vector>

#include "formats/netcdf_library.h"
#include "formats/netcdf_values.h"
#include "formats/units.h"

namespace specrange {
namespace {

// Holds the file open for as long as the object lives, so each return and each exception closes
// it. An open that failed has nothing to close, hence the test of the status in the destructor.
class OpenFile {
 public:
  explicit OpenFile(const std::string& path)
      : status_(netcdfLibrary().nc_open(path.c_str(), NC_NOWRITE, &id_)) {}
  // A copy would close the same id a second time.
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() {
    if (status_ == NC_NOERR) netcdfLibrary().nc_close(id_);
  }
  int status() const { return status_; }
  int id() const { return id_; }

 private:
  int id_ = -1;  // before status_: the open sets it
  int status_;
};

// Describes the file's variables with their dimensions' names and lengths. One that the library
// cannot describe is left out, so a position in the list need not be the variable's id; the id is
// kept in the entry for later calls.
std::vector<NetcdfVariable> variablesOf(int file) {
  int count = 0;
  if (netcdfLibrary().nc_inq_nvars(file, &count) != NC_NOERR) return {};
  std::vector<NetcdfVariable> variables;
  for (int id = 0; id < count; ++id) {
    char name[NC_MAX_NAME + 1] = {};
    int rank = 0;
    NetcdfVariable variable;
    variable.file = file;
    variable.id = id;
    // The rank is checked here because it sizes the dimension list below.
    if (netcdfLibrary().nc_inq_var(file, id, name, &variable.type, &rank, nullptr, nullptr) !=
            NC_NOERR ||
        rank < 0 || rank > NC_MAX_VAR_DIMS) {
      continue;
    }
    variable.name = name;
    variable.dimensions.resize(static_cast<std::size_t>(rank));
    if (rank > 0 &&
        netcdfLibrary().nc_inq_vardimid(file, id, variable.dimensions.data()) != NC_NOERR)
      continue;
    for (const int dimension : variable.dimensions) {
      char dimensionName[NC_MAX_NAME + 1] = {};
      std::size_t length = 0;
      netcdfLibrary().nc_inq_dimname(file, dimension, dimensionName);
      netcdfLibrary().nc_inq_dimlen(file, dimension, &length);
      variable.dimensionNames.emplace_back(dimensionName);
      variable.lengths.push_back(length);
    }
    variables.push_back(std::move(variable));
  }
  return variables;
}

// The netCDF convention for coordinates: a 1-D variable with the name of its own dimension, such
// as wavelength(wavelength). The size is tested first, so that a scalar's empty list of names is
// not indexed.
bool isCoordinate(const NetcdfVariable& variable) {
  return variable.dimensions.size() == 1 && variable.dimensionNames[0] == variable.name &&
         isNetcdfNumber(variable.type);
}

bool isFloating(nc_type type) { return type == NC_FLOAT || type == NC_DOUBLE; }

ImportProblem libraryProblem(int status) { return {0, netcdfLibrary().nc_strerror(status)}; }

// The spectra: a numeric variable over the wavelengths' coordinate and at most one other
// dimension, in either order. Integers count where no floating variable does (packed data
// is stored as integers with a scale_factor).
struct Layout {
  // Both point into the list from variablesOf, which must outlive the layout and must not change
  // meanwhile.
  const NetcdfVariable* data = nullptr;
  const NetcdfVariable* axis = nullptr;
  bool transposed = false;  // intensity(wavelength, spectrum)
};

// The coordinate that can be the wavelengths over a dimension. Numbers over `spectrum` (a
// spectrum index, as array tools add one) never are: taking them as wavelengths would put
// every spectrum at a point.
const NetcdfVariable* coordinateOver(const std::vector<NetcdfVariable>& variables, int dimension) {
  for (const NetcdfVariable& variable : variables) {
    if (isCoordinate(variable) && variable.dimensions[0] == dimension &&
        variable.name != "spectrum") {
      return &variable;
    }
  }
  return nullptr;
}

// Two passes, floating types first and integers only if that pass found nothing: a float intensity
// beside an integer flags over the same dimensions gives intensity. Two candidates within one pass
// are an error, as nothing tells which of them holds the spectra.
ImportProblem layoutOf(const std::vector<NetcdfVariable>& variables, Layout& layout) {
  for (const bool floating : {true, false}) {
    for (const NetcdfVariable& variable : variables) {
      // Coordinates are left out because a coordinate lies over itself and would otherwise count
      // as a spectrum.
      if (!isNetcdfNumber(variable.type) || isFloating(variable.type) != floating ||
          isCoordinate(variable) || variable.dimensions.empty() || variable.dimensions.size() > 2) {
        continue;
      }
      // For a 1-D variable back() is its only dimension; first is then null and the layout is not
      // transposed.
      const NetcdfVariable* last = coordinateOver(variables, variable.dimensions.back());
      const NetcdfVariable* first = variable.dimensions.size() == 2
                                        ? coordinateOver(variables, variable.dimensions[0])
                                        : nullptr;
      // Where both dimensions have coordinates, the wavelengths are the last one's unless
      // only the first is named so.
      const bool transposed =
          first != nullptr &&
          (last == nullptr || (first->name == "wavelength" && last->name != "wavelength"));
      // Without a coordinate on either side there are no wavelengths, so the variable is passed
      // over and does not stop the import.
      if (last == nullptr && first == nullptr) continue;
      if (layout.data != nullptr) {
        return {
            0, "more than one variable of spectra: " + layout.data->name + " and " + variable.name};
      }
      // With coordinates over both dimensions, intensity(wavelength, time) becomes transposed with
      // wavelength as its axis, while intensity(time, wavelength) keeps the last dimension.
      layout = {&variable, transposed ? first : last, transposed};
    }
    if (layout.data != nullptr) return {};
  }
  return {0, "no numeric variable over a 1-D coordinate (the wavelengths) in the file"};
}

// Leaves one title for each spectrum, empty where the file has none. The variable must be strings
// over the spectra, or characters with the spectra as first of two dimensions, as readSpectra
// chooses it; count is then the length of its first dimension.
ImportProblem readTitles(const NetcdfVariable& variable, std::size_t count,
                         std::vector<std::string>& titles) {
  titles.assign(count, std::string());
  if (count == 0) return {};
  const int file = variable.file;
  if (variable.type == NC_STRING) {
    std::vector<char*> texts(count, nullptr);
    if (const int status = netcdfLibrary().nc_get_var_string(file, variable.id, texts.data());
        status != NC_NOERR) {
      return libraryProblem(status);
    }
    for (std::size_t i = 0; i < count; ++i) {
      // A null entry keeps the empty title, since a std::string cannot be made from a null
      // pointer.
      if (texts[i] != nullptr) titles[i] = texts[i];
    }
    // The library allocated these texts and has to free them, which can happen only once they are
    // copied.
    netcdfLibrary().nc_free_string(count, texts.data());
    return {};
  }
  // Fixed-width characters: spectrum x length, padded with NUL bytes.
  const std::size_t width = variable.lengths[1];
  std::vector<char> characters(count * width);
  if (characters.empty()) return {};
  if (const int status = netcdfLibrary().nc_get_var_text(file, variable.id, characters.data());
      status != NC_NOERR) {
    return libraryProblem(status);
  }
  for (std::size_t i = 0; i < count; ++i) {
    std::string_view text(characters.data() + i * width, width);
    // Where there is no NUL, find gives npos and the whole width is kept, so a title that fills
    // its row loses nothing. With a width of 5, "abc" and two NUL bytes give "abc".
    text = text.substr(0, text.find('\0'));
    titles[i] = std::string(text);
  }
  return {};
}

// A variable's units attribute as a unit name (units.h); empty where it has none in text.
std::string unitsOf(int file, int variable, UnitAxis axis) {
  nc_type type = NC_NAT;
  std::size_t length = 0;
  // The limit on the length comes before the allocation below, since the number is the file's own
  // claim.
  if (netcdfLibrary().nc_inq_att(file, variable, "units", &type, &length) != NC_NOERR ||
      type != NC_CHAR || length == 0 || length > 256) {
    return {};
  }
  // Text attributes are counted and need not end in NUL, so the length sizes the string; if there
  // is a NUL, the text ends there.
  std::string text(length, '\0');
  if (netcdfLibrary().nc_get_att_text(file, variable, "units", text.data()) != NC_NOERR) return {};
  return unitNamed(text.substr(0, text.find('\0')), axis);
}

ImportProblem readWavelengths(const NetcdfVariable& axis, std::vector<double>& wavelengths) {
  NetcdfDecoding decoding;
  if (std::string problem = netcdfDecodingOf(axis, decoding); !problem.empty()) {
    return {0, problem};
  }
  // Sized before the read because the callback copies each slab to its place by row. The axis has
  // one dimension, so a slab is a single column and its values are consecutive wavelengths.
  wavelengths.resize(axis.lengths[0]);
  return {0, readNetcdfDecoded(axis, decoding,
                               [&](std::size_t row, std::size_t rows, std::size_t, std::size_t,
                                   const double* values) {
                                 std::copy(values, values + rows,
                                           wavelengths.begin() + static_cast<std::ptrdiff_t>(row));
                               })};
}

// Fills values spectrum after spectrum, whichever way round the file stores them. The product of
// count and points must be the number of values in the variable, because the slabs are written by
// index without a further check.
ImportProblem readValues(const Layout& layout, std::size_t count, std::size_t points,
                         std::vector<float>& values) {
  NetcdfDecoding decoding;
  if (std::string problem = netcdfDecodingOf(*layout.data, decoding); !problem.empty()) {
    return {0, problem};
  }
  values.resize(count * points);
  // The rows of the slabs are wavelengths where the wavelengths come first, and where they
  // are the only dimension.
  const bool transposed = layout.transposed || layout.data->dimensions.size() == 1;
  return {0, readNetcdfDecoded(*layout.data, decoding,
                               [&](std::size_t row, std::size_t rows, std::size_t column,
                                   std::size_t columns, const double* slab) {
                                 for (std::size_t r = 0; r < rows; ++r) {
                                   for (std::size_t c = 0; c < columns; ++c) {
                                     // With 3 points per spectrum, a transposed file's row 2,
                                     // column 1 is spectrum 1, point 2, and goes to 1 * 3 + 2 = 5.
                                     // The other order has the same value at row 1, column 2, and
                                     // arrives at 5 too.
                                     const std::size_t spectrum = transposed ? column + c : row + r;
                                     const std::size_t point = transposed ? row + r : column + c;
                                     values[spectrum * points + point] =
                                         static_cast<float>(slab[r * columns + c]);
                                   }
                                 }
                               })};
}

// A size of 0 stands for a file that cannot be examined; the claim check then refuses any
// unfiltered variable that has values.
std::int64_t fileSize(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 ? static_cast<std::int64_t>(status.st_size) : 0;
}

ImportProblem readSpectra(const std::string& path, SpectrumTable& spectra) {
  // Declared first and kept to the end, as the variables hold this file's id and are read through
  // it.
  const OpenFile open(path);
  if (open.status() != NC_NOERR) return libraryProblem(open.status());
  const int file = open.id();
  const std::vector<NetcdfVariable> variables = variablesOf(file);
  Layout layout;
  if (ImportProblem problem = layoutOf(variables, layout); !problem.text.empty()) return problem;
  const NetcdfVariable& data = *layout.data;
  const std::size_t points = layout.axis->lengths[0];
  // The spectra are counted along the dimension that is not the axis; data of one dimension is a
  // single spectrum.
  const std::size_t count =
      data.dimensions.size() == 2 ? data.lengths[layout.transposed ? 1 : 0] : 1;
  // No dimension has the id -1, so a lone spectrum matches no variable of titles below.
  const int spectrumDimension =
      data.dimensions.size() == 2 ? data.dimensions[layout.transposed ? 1 : 0] : -1;
  const NetcdfVariable* titles = nullptr;
  for (const NetcdfVariable& variable : variables) {
    // Either one string per spectrum or one row of characters per spectrum; the first such
    // variable over the spectra's dimension is taken.
    const bool strings = variable.type == NC_STRING && variable.dimensions.size() == 1;
    const bool characters = variable.type == NC_CHAR && variable.dimensions.size() == 2;
    if ((strings || characters) && variable.dimensions[0] == spectrumDimension) {
      titles = &variable;
      break;
    }
  }
  // Every claim is weighed before anything is allocated for it.
  const std::int64_t bytes = fileSize(path);
  for (const NetcdfVariable* variable : {layout.axis, layout.data, titles}) {
    if (variable == nullptr) continue;
    if (std::string problem = netcdfClaimProblem(*variable, bytes); !problem.empty()) {
      return {0, problem};
    }
  }
  if (ImportProblem problem = readWavelengths(*layout.axis, spectra.wavelengths);
      !problem.text.empty()) {
    return problem;
  }
  if (ImportProblem problem = readValues(layout, count, points, spectra.values);
      !problem.text.empty()) {
    return problem;
  }
  // The export's header, where the file has it.
  float start = 0;
  float increment = 0;
  // The grid counts as stated only when both attributes are read. With swl alone, statedStart is
  // still set but gridStated stays false, so the flag has to be looked at first.
  spectra.gridStated =
      netcdfLibrary().nc_get_att_float(file, NC_GLOBAL, "swl", &start) == NC_NOERR &&
      netcdfLibrary().nc_get_att_float(file, NC_GLOBAL, "inc", &increment) == NC_NOERR;
  spectra.statedStart = start;
  spectra.statedIncrement = increment;
  spectra.xUnits = unitsOf(file, layout.axis->id, UnitAxis::x);
  spectra.yUnits = unitsOf(file, data.id, UnitAxis::y);
  if (titles != nullptr) return readTitles(*titles, count, spectra.titles);
  // Without a variable of titles the list still has one entry per spectrum, like the list from
  // readTitles.
  spectra.titles.assign(count, std::string());
  return {};
}

}  // namespace

ImportProblem readNetcdfSpectra(const std::string& path, SpectrumTable& spectra) {
  spectra = SpectrumTable{};
  // This must come before readSpectra, whose first step already calls through the loaded table.
  if (const std::string& missing = loadNetcdfLibrary(); !missing.empty()) return {0, missing};
  ImportProblem problem;
  try {
    problem = readSpectra(path, spectra);
  } catch (const std::bad_alloc&) {
    // The sizes come from the file, and one that passes the claim check can still be more than the
    // memory at hand. The file is already closed here, by the unwinding.
    problem = {0, "not enough memory for the spectra of the file"};
  }
  // Drops what was read before the failure, for example wavelengths and values when only the
  // titles could not be read.
  if (!problem.text.empty()) spectra = SpectrumTable{};
  return problem;
}

}  // namespace specrange
