// The compiled half of the Python package `specrange`: the companion's own readers and writers
// (src/tool/spectra_files.h) over numpy arrays. The package's __init__.py builds the Python
// objects; this file only moves arrays and messages across, and lets go of the interpreter
// while a file is read or written, so that other threads run meanwhile.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "formats/units.h"
#include "tool/ordered_work.h"
#include "tool/spectra_files.h"

namespace py = pybind11;
using namespace specrange;

namespace {

// A problem on its way to Python: an OSError where the system gave a reason, else FormatError.
struct Failure {
  FileProblem problem;
  std::string path;
};

// The values handed to numpy without a copy: the array keeps the vector alive.
py::array_t<float> arrayOf(std::vector<float>&& values, std::vector<py::ssize_t> shape) {
  auto* owned = new std::vector<float>(std::move(values));
  py::capsule keeper(owned, [](void* vector) { delete static_cast<std::vector<float>*>(vector); });
  return py::array_t<float>(std::move(shape), owned->data(), keeper);
}

py::tuple readFile(const std::string& path, const std::string& format, std::int64_t block,
                   const std::vector<std::int64_t>& spectra, bool allowShort,
                   const std::string& shownName, bool values) {
  LoadRequest request;
  request.format = format;
  request.block = block;
  request.spectra = spectra;
  request.allowShort = allowShort;
  request.shownName = shownName;
  request.values = values;
  LoadedSpectra loaded;
  FileProblem problem;
  {
    py::gil_scoped_release unlocked;
    problem = loadSpectra(path, request, loaded);
  }
  if (problem.failed()) throw Failure{problem, shownName.empty() ? path : shownName};
  const auto count = static_cast<py::ssize_t>(loaded.titles.size());
  const auto points = static_cast<py::ssize_t>(loaded.wavelengths.size());
  py::object grid = py::none();
  if (loaded.grid) {
    // Python floats hold the single-precision values exactly.
    grid = py::make_tuple(static_cast<double>(loaded.grid->start),
                          static_cast<double>(loaded.grid->increment),
                          static_cast<double>(loaded.grid->end));
  }
  py::object flag = py::none();
  if (loaded.flag) flag = py::float_(static_cast<double>(*loaded.flag));
  py::list titles;
  for (const std::string& title : loaded.titles) {
    // A title is bytes of the file; one that is not UTF-8 keeps them as surrogates, as Python
    // does for names.
    titles.append(py::reinterpret_steal<py::object>(
        PyUnicode_DecodeUTF8(title.data(), static_cast<py::ssize_t>(title.size()), "surrogateescape")));
  }
  py::list metadata;
  for (const auto& [name, value] : loaded.metadata) metadata.append(py::make_tuple(name, value));
  return py::make_tuple(arrayOf(std::move(loaded.values), {values ? count : 0, points}),
                        arrayOf(std::move(loaded.wavelengths), {points}), titles, flag, grid,
                        loaded.xUnits, loaded.yUnits, metadata, loaded.format);
}

void writeFile(const std::string& path, const std::string& format,
               const py::array_t<float, py::array::c_style | py::array::forcecast>& values,
               const py::array_t<float, py::array::c_style | py::array::forcecast>& wavelengths,
               const std::vector<std::string>& titles, const std::optional<py::tuple>& grid,
               const std::string& source, const std::string& xUnits) {
  SaveRequest request;
  if (!saveFormatNamed(format, request.format)) {
    throw Failure{{0, path + ": no format is named '" + format + "'"}, path};
  }
  if (values.ndim() != 2 || wavelengths.ndim() != 1 || values.shape(1) != wavelengths.shape(0) ||
      values.shape(0) != static_cast<py::ssize_t>(titles.size())) {
    throw Failure{{0, path + ": the values are not one row of " +
                          std::to_string(wavelengths.size()) + " per title"},
                  path};
  }
  LoadedSpectra spectra;
  spectra.titles = titles;
  spectra.values.assign(values.data(), values.data() + values.size());
  spectra.wavelengths.assign(wavelengths.data(), wavelengths.data() + wavelengths.size());
  if (grid) {
    spectra.grid = EvenGrid{(*grid)[0].cast<float>(), (*grid)[1].cast<float>(),
                            (*grid)[2].cast<float>()};
  }
  request.source = source;
  request.xUnits = xUnits;
  request.threads = workerThreads();
  FileProblem problem;
  {
    py::gil_scoped_release unlocked;
    problem = saveSpectra(spectra, path, request);
  }
  if (problem.failed()) throw Failure{problem, path};
}

}  // namespace

PYBIND11_MODULE(_specrange, module) {
  module.doc() = "The readers and writers of the spectra command line, over numpy arrays";
  static py::exception<Failure> formatError(module, "FormatError", PyExc_ValueError);
  py::register_exception_translator([](std::exception_ptr raised) {
    try {
      if (raised) std::rethrow_exception(raised);
    } catch (const Failure& failure) {
      if (failure.problem.error > 0) {
        py::object error = py::module_::import("builtins").attr("OSError")(
            failure.problem.error, std::strerror(failure.problem.error),
            py::reinterpret_steal<py::object>(PyUnicode_DecodeFSDefaultAndSize(
                failure.path.data(), static_cast<py::ssize_t>(failure.path.size()))));
        PyErr_SetObject(PyExc_OSError, error.ptr());
      } else {
        formatError(failure.problem.text.c_str());
      }
    }
  });
  module.def("read", &readFile, py::arg("path"), py::arg("format"), py::arg("block"),
             py::arg("spectra"), py::arg("allow_short"), py::arg("shown_name"),
             py::arg("values") = true);
  module.def("write", &writeFile, py::arg("path"), py::arg("format"), py::arg("values"),
             py::arg("wavelengths"), py::arg("titles"), py::arg("grid"), py::arg("source"),
             py::arg("x_units"));
  // The CF text of a unit name ("" where none is known), as the netCDF export writes it.
  module.def("cf_units", [](const std::string& unit, bool values) {
    return cfUnits(unit, values ? UnitAxis::y : UnitAxis::x);
  });
  module.def("readers", [] {
    std::vector<std::string> names;
    for (const std::string_view name : readerNames()) names.emplace_back(name);
    return names;
  });
  module.def("format_of_path", [](const std::string& path) -> std::optional<std::string> {
    SaveFormat format = SaveFormat::spectrum;
    if (!saveFormatOfPath(path, format)) return std::nullopt;
    return std::string(saveFormatName(format));
  });
}
