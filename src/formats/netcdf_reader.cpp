#include "formats/netcdf_reader.h"

#include <string_view>
#include <vector>

#include "formats/netcdf_library.h"
#include "formats/units.h"

namespace specrange {
namespace {

class OpenFile {
 public:
  explicit OpenFile(const std::string& path)
      : status_(netcdfLibrary().nc_open(path.c_str(), NC_NOWRITE, &id_)) {}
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

struct Variable {
  int id = -1;
  std::string name;
  nc_type type = NC_NAT;
  std::vector<int> dimensions;
};

std::vector<Variable> variablesOf(int file) {
  int count = 0;
  if (netcdfLibrary().nc_inq_nvars(file, &count) != NC_NOERR) return {};
  std::vector<Variable> variables;
  for (int id = 0; id < count; ++id) {
    char name[NC_MAX_NAME + 1] = {};
    int rank = 0;
    Variable variable;
    variable.id = id;
    if (netcdfLibrary().nc_inq_var(file, id, name, &variable.type, &rank, nullptr, nullptr) !=
        NC_NOERR)
      continue;
    variable.name = name;
    variable.dimensions.resize(static_cast<std::size_t>(rank));
    if (rank > 0 &&
        netcdfLibrary().nc_inq_vardimid(file, id, variable.dimensions.data()) != NC_NOERR)
      continue;
    variables.push_back(std::move(variable));
  }
  return variables;
}

std::string dimensionName(int file, int dimension) {
  char name[NC_MAX_NAME + 1] = {};
  netcdfLibrary().nc_inq_dimname(file, dimension, name);
  return name;
}

std::size_t dimensionLength(int file, int dimension) {
  std::size_t length = 0;
  netcdfLibrary().nc_inq_dimlen(file, dimension, &length);
  return length;
}

bool isCoordinate(int file, const Variable& variable) {
  return variable.dimensions.size() == 1 &&
         dimensionName(file, variable.dimensions[0]) == variable.name && variable.type != NC_CHAR &&
         variable.type != NC_STRING;
}

bool isFloating(nc_type type) { return type == NC_FLOAT || type == NC_DOUBLE; }

ImportProblem libraryProblem(int status) { return {0, netcdfLibrary().nc_strerror(status)}; }

ImportProblem readTitles(int file, const Variable& variable, std::size_t count,
                         std::vector<std::string>& titles) {
  titles.assign(count, std::string());
  if (count == 0) return {};
  if (variable.type == NC_STRING) {
    std::vector<char*> texts(count, nullptr);
    if (const int status = netcdfLibrary().nc_get_var_string(file, variable.id, texts.data());
        status != NC_NOERR) {
      return libraryProblem(status);
    }
    for (std::size_t i = 0; i < count; ++i) {
      if (texts[i] != nullptr) titles[i] = texts[i];
    }
    netcdfLibrary().nc_free_string(count, texts.data());
    return {};
  }
  // Fixed-width characters: spectrum x length, padded with NUL bytes.
  const std::size_t width = dimensionLength(file, variable.dimensions[1]);
  std::vector<char> characters(count * width);
  if (const int status = netcdfLibrary().nc_get_var_text(file, variable.id, characters.data());
      status != NC_NOERR) {
    return libraryProblem(status);
  }
  for (std::size_t i = 0; i < count; ++i) {
    std::string_view text(characters.data() + i * width, width);
    text = text.substr(0, text.find('\0'));
    titles[i] = std::string(text);
  }
  return {};
}

// A variable's units attribute as a unit name (units.h); empty where it has none in text.
std::string unitsOf(int file, int variable, UnitAxis axis) {
  nc_type type = NC_NAT;
  std::size_t length = 0;
  if (netcdfLibrary().nc_inq_att(file, variable, "units", &type, &length) != NC_NOERR ||
      type != NC_CHAR || length == 0 || length > 256) {
    return {};
  }
  std::string text(length, '\0');
  if (netcdfLibrary().nc_get_att_text(file, variable, "units", text.data()) != NC_NOERR) return {};
  return unitNamed(text.substr(0, text.find('\0')), axis);
}

}  // namespace

ImportProblem readNetcdfSpectra(const std::string& path, SpectrumTable& spectra) {
  spectra = SpectrumTable{};
  if (const std::string& missing = loadNetcdfLibrary(); !missing.empty()) return {0, missing};
  const OpenFile open(path);
  if (open.status() != NC_NOERR) return libraryProblem(open.status());
  const int file = open.id();
  const std::vector<Variable> variables = variablesOf(file);

  // The data: a float variable over a coordinate and at most one other dimension.
  const Variable* data = nullptr;
  const Variable* axis = nullptr;
  std::string names;
  for (const Variable& variable : variables) {
    if (!isFloating(variable.type) || isCoordinate(file, variable)) continue;
    if (variable.dimensions.empty() || variable.dimensions.size() > 2) continue;
    for (const Variable& coordinate : variables) {
      if (!isCoordinate(file, coordinate) ||
          coordinate.dimensions[0] != variable.dimensions.back()) {
        continue;
      }
      if (data != nullptr) {
        return {0, "more than one variable of spectra: " + data->name + " and " + variable.name};
      }
      data = &variable;
      axis = &coordinate;
    }
  }
  if (data == nullptr) {
    return {0, "no float variable over a 1-D coordinate (the wavelengths) in the file"};
  }
  const std::size_t points = dimensionLength(file, axis->dimensions[0]);
  const std::size_t count =
      data->dimensions.size() == 2 ? dimensionLength(file, data->dimensions[0]) : 1;

  spectra.wavelengths.resize(points);
  if (points > 0) {
    if (const int status =
            netcdfLibrary().nc_get_var_double(file, axis->id, spectra.wavelengths.data());
        status != NC_NOERR) {
      return libraryProblem(status);
    }
  }
  spectra.values.resize(count * points);
  if (!spectra.values.empty()) {
    if (const int status = netcdfLibrary().nc_get_var_float(file, data->id, spectra.values.data());
        status != NC_NOERR) {
      return libraryProblem(status);
    }
  }
  // The export's header, where the file has it.
  float start = 0;
  float increment = 0;
  spectra.gridStated =
      netcdfLibrary().nc_get_att_float(file, NC_GLOBAL, "swl", &start) == NC_NOERR &&
      netcdfLibrary().nc_get_att_float(file, NC_GLOBAL, "inc", &increment) == NC_NOERR;
  spectra.statedStart = start;
  spectra.statedIncrement = increment;
  spectra.xUnits = unitsOf(file, axis->id, UnitAxis::x);
  spectra.yUnits = unitsOf(file, data->id, UnitAxis::y);
  spectra.titles.assign(count, std::string());
  if (data->dimensions.size() == 2) {
    for (const Variable& variable : variables) {
      const bool strings = variable.type == NC_STRING && variable.dimensions.size() == 1;
      const bool characters = variable.type == NC_CHAR && variable.dimensions.size() == 2;
      if ((strings || characters) && variable.dimensions[0] == data->dimensions[0]) {
        return readTitles(file, variable, count, spectra.titles);
      }
    }
  }
  return {};
}

}  // namespace specrange
