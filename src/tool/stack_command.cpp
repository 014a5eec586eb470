/*
 * Stacks spectra in two passes over one list of files. run() checks the options, loads a layout
 * per file and has chooseGrid settle one output grid, either the files' common one or an even one
 * made from --step. write() then sets up the netCDF file, loads each file again and copies or
 * resamples its spectra into a buffer that is flushed as compressed chunks. The layouts run
 * parallel to files_, so one index serves both.
 */
#include <fast_float/fast_float.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "formats/netcdf_writer.h"
#include "process/linear_resample.h"
#include "scan/spectrum_layout.h"
#include "tool/command.h"
#include "tool/commands.h"
#include "tool/messages.h"
#include "tool/output_file.h"
#include "tool/spectra_files.h"
#include "tool/text_fields.h"

namespace specrange {
namespace {

std::string gridText(const std::vector<float>& wavelengths) {
  std::string text = std::to_string(wavelengths.size()) + " points";
  if (wavelengths.empty()) return text;
  text += " from ";
  appendNumber(text, wavelengths.front());
  text += " to ";
  appendNumber(text, wavelengths.back());
  return text;
}

// The points of `grid` (rising or falling) as values in double, rising, with the values of one
// spectrum in the same order.
void rising(const std::vector<float>& grid, const float* values, std::vector<double>& x,
            std::vector<double>& y) {
  // Both vectors are turned together, so each value stays with its wavelength: 700, 600, 500 with
  // values 1, 2, 3 becomes 500, 600, 700 with 3, 2, 1. values must hold as many floats as grid.
  x.assign(grid.begin(), grid.end());
  y.assign(values, values + grid.size());
  if (x.size() > 1 && x.front() > x.back()) {
    std::reverse(x.begin(), x.end());
    std::reverse(y.begin(), y.end());
  }
}

// The spectra of many files, one after another, in one netCDF file. The files' titles and
// grids are read first (a spectrum file's without its values), so that nothing is written
// where one of them cannot be stacked; then each file's values are read in turn and written in
// the output's chunks as they fill, so that memory holds one file and one row of chunks.
class StackCommand final : public Command {
 public:
  std::string name() const override { return "stack"; }
  CommandGroup group() const override { return CommandGroup::exchange; }
  std::string summary() const override {
    return "Put the spectra of many files on one grid into one netCDF file";
  }

  void describe(CommandDescription& description) override {
    description.text("-o,--output", output_, "The netCDF file to write (required)");
    description.text("--step", step_,
                     "Resample every file onto the grid from the first file's first wavelength "
                     "in steps of S, over the range all files cover");
    description.files(files_, true, "The files whose spectra are stacked, in this order");
  }

  int run() override {
    if (output_.empty() || output_ == "-") {
      reportLine("stack writes a netCDF file, which cannot go to standard output: name it with -o");
      return exitFailure;
    }
    // 0 stands for no --step from here on, in chooseGrid and write too, which is why a typed 0 is
    // refused below.
    double step = 0;
    if (!step_.empty()) {
      const auto result = fast_float::from_chars(step_.data(), step_.data() + step_.size(), step);
      // The end pointer must reach the end of the text, or "5x" would pass as 5; isfinite is
      // needed because from_chars also reads "inf" and "nan".
      if (result.ec != std::errc() || result.ptr != step_.data() + step_.size() ||
          !std::isfinite(step) || step == 0) {
        reportLine("--step '" + step_ + "' is not a number other than 0");
        return exitFailure;
      }
    }
    std::vector<LoadedSpectra> layouts(files_.size());
    for (std::size_t f = 0; f < files_.size(); ++f) {
      LoadRequest request;
      request.values = false;
      request.shownName = std::string(shownName(files_[f]));
      if (const FileProblem problem = loadSpectra(files_[f], request, layouts[f]);
          problem.failed()) {
        reportLine(problem.text);
        return exitFailure;
      }
    }
    std::vector<float> grid;
    if (!chooseGrid(layouts, static_cast<float>(step), grid)) return exitFailure;
    return write(layouts, grid, static_cast<float>(step));
  }

 private:
  bool chooseGrid(const std::vector<LoadedSpectra>& layouts, float step, std::vector<float>& grid) {
    const LoadedSpectra& first = layouts.front();
    if (step == 0) {
      for (std::size_t f = 1; f < layouts.size(); ++f) {
        // The comparison is exact, so grids that differ in one float, in length or in direction
        // count as different.
        if (layouts[f].wavelengths != first.wavelengths) {
          reportProblem(files_[f], "the spectra lie on another grid than those of " + files_[0] +
                                       " (" + gridText(layouts[f].wavelengths) + ", not " +
                                       gridText(first.wavelengths) +
                                       "; --step S resamples them): nothing was written");
          return false;
        }
      }
      // write() takes the increment from first.grid when nothing is resampled, so a first file
      // without one has to stop here.
      if (!first.grid) {
        reportProblem(files_[0], "the wavelengths are not evenly spaced (--step S resamples them)");
        return false;
      }
      grid = first.wavelengths;
      return true;
    }
    // The range every file covers.
    double low = -HUGE_VAL;
    double high = HUGE_VAL;
    for (const LoadedSpectra& layout : layouts) {
      if (layout.wavelengths.empty()) continue;
      const auto [least, most] =
          std::minmax_element(layout.wavelengths.begin(), layout.wavelengths.end());
      // The range shrinks to the highest low end and the lowest high end: files over 400 to 700
      // and 450 to 800 leave 450 to 700. Without an overlap low ends above high, and the grid
      // stays empty.
      low = std::max(low, static_cast<double>(*least));
      high = std::min(high, static_cast<double>(*most));
    }
    // The first file's grid points within that range, as a spectrum file computes them from
    // the first of them.
    const float start = first.wavelengths.empty() ? 0.0f : first.wavelengths.front();
    float from = 0;
    std::int32_t count = 0;
    // The walk stops at the first point past the far end in the direction of step; points before
    // the near end are passed over uncounted. Where the points run 400, 405, 410 and so on and the
    // range is 450 to 700, from becomes 450 and count 51.
    for (std::int32_t k = 1; k < std::numeric_limits<std::int32_t>::max(); ++k) {
      const auto x = static_cast<double>(endWavelength(start, k, step));
      if (step > 0 ? x > high : x < low) break;
      if (x >= low && x <= high && count++ == 0) from = static_cast<float>(x);
    }
    // The points are computed anew from the first one kept, because the output's description gives
    // that point and step as its start and increment; values from the walk above could differ in
    // rounding.
    for (std::int32_t k = 1; k <= count; ++k) grid.push_back(endWavelength(from, k, step));
    if (grid.empty()) {
      reportLine("the files cover no common range on the grid from " + files_[0] +
                 "'s first wavelength in steps of " + step_ + ": nothing was written");
      return false;
    }
    return true;
  }

  // step: --step S as single precision, or 0 for the files' own grid.
  int write(const std::vector<LoadedSpectra>& layouts, const std::vector<float>& grid,
            float step) {
    const bool resample = step != 0;
    OutputFile out;
    if (const int error = out.open(output_, files_); error != 0) {
      reportProblem(out.name(), outputErrorText(error));
      return exitFailure;
    }
    const std::string path = out.libraryPath();
    if (path.empty()) {
      reportProblem(out.name(), "a netCDF file needs a regular file that the library can seek in");
      return exitFailure;
    }
    std::vector<std::string> titles;
    // Title n must belong to output spectrum n, so this goes through files and spectra in the same
    // order as the loop that loads the values below.
    for (std::size_t f = 0; f < layouts.size(); ++f) {
      for (const std::string& title : layouts[f].titles) {
        titles.push_back(std::string(shownName(files_[f])) + ": " + title);
      }
    }
    const LoadedSpectra& first = layouts.front();
    const auto points = static_cast<std::int64_t>(grid.size());
    NetcdfDescription description;
    description.spectra = static_cast<std::int64_t>(titles.size());
    description.points = points;
    if (!first.xUnits.empty()) description.wavelengthUnits = first.xUnits;
    description.source = std::to_string(files_.size()) + " files stacked by spectra, the first " +
                         std::string(shownName(files_[0]));
    description.flag = fullLayoutFlag;
    description.startWavelength = grid.front();
    description.increment = resample ? step : first.grid->increment;
    description.endWavelength = grid.back();
    NetcdfWriter writer;
    std::string problem = writer.create(path, description);
    if (problem.empty()) problem = writer.writeWavelengths(0, grid.data(), points);
    if (problem.empty()) problem = writer.writeTitles(0, titles);
    if (!problem.empty()) {
      reportProblem(out.name(), problem);
      return exitFailure;
    }
    // One row of chunks at a time: shape.spectra spectra of the grid's points.
    const ChunkShape shape = writer.chunkShape();
    // Whole spectra of `points` floats each, waiting to be written; rowStart is the output index
    // of the first of them.
    std::vector<float> row;
    std::int64_t rowStart = 0;
    std::vector<float> chunk;
    std::string compressed;
    auto flush = [&]() -> bool {
      const std::int64_t height = static_cast<std::int64_t>(row.size()) / std::max<std::int64_t>(points, 1);
      for (std::int64_t p = 0; p < points && height > 0; p += shape.points) {
        // A chunk is handed over at full size, with zeros where it reaches past the data. With
        // chunks of 4 spectra by 100 points, 3 waiting spectra of 250 points give chunks at p = 0,
        // 100 and 200; the last copies a width of 50, and the fourth spectrum's place stays zero
        // in all three.
        chunk.assign(static_cast<std::size_t>(shape.spectra * shape.points), 0.0f);
        const std::int64_t width = std::min(shape.points, points - p);
        for (std::int64_t s = 0; s < height; ++s) {
          std::copy_n(row.begin() + s * points + p, width, chunk.begin() + s * shape.points);
        }
        compressed.clear();
        compressChunk(chunk, compressed);
        if (problem = writer.writeChunk(rowStart, p, compressed); !problem.empty()) return false;
      }
      rowStart += height;
      row.clear();
      return true;
    };
    std::vector<double> x;
    std::vector<double> y;
    // linearResample gets rising x values on both sides, whichever way a file or the output grid
    // runs; the answers are turned back below where the output falls.
    std::vector<double> wanted(grid.begin(), grid.end());
    const bool wantedFalls = wanted.size() > 1 && wanted.front() > wanted.back();
    if (wantedFalls) std::reverse(wanted.begin(), wanted.end());
    std::vector<double> answers(wanted.size());
    for (std::size_t f = 0; f < files_.size(); ++f) {
      LoadedSpectra spectra;
      LoadRequest request;
      request.shownName = std::string(shownName(files_[f]));
      if (const FileProblem failed = loadSpectra(files_[f], request, spectra); failed.failed()) {
        reportLine(failed.text);
        return exitFailure;
      }
      // The number of spectra and the grid were fixed by the first pass. A file that differs now
      // would shift later spectra away from their titles or no longer fit the grid.
      if (spectra.titles.size() != layouts[f].titles.size() ||
          spectra.wavelengths != layouts[f].wavelengths) {
        reportProblem(request.shownName, "the file changed while it was read");
        return exitFailure;
      }
      const std::size_t own = spectra.wavelengths.size();
      for (std::size_t i = 0; i < spectra.titles.size(); ++i) {
        const float* values = spectra.values.data() + i * own;
        if (!resample) {
          // own equals points here, since chooseGrid accepted only equal grids. Row thus grows by
          // exactly `points` on either branch, and the equality test below meets the full size
          // without overshooting.
          row.insert(row.end(), values, values + own);
        } else {
          rising(spectra.wavelengths, values, x, y);
          process::linearResample(x, y, wanted, answers);
          if (wantedFalls) std::reverse(answers.begin(), answers.end());
          for (const double answer : answers) row.push_back(static_cast<float>(answer));
        }
        // This break leaves only the loop over spectra; the test of problem after it ends the loop
        // over files.
        if (static_cast<std::int64_t>(row.size()) == shape.spectra * points && !flush()) break;
      }
      if (!problem.empty()) break;
    }
    // Writes the spectra left over when their total is no multiple of shape.spectra. The result
    // can be ignored, as flush leaves its failure in problem.
    if (problem.empty() && !row.empty()) flush();
    if (problem.empty()) problem = writer.finish();
    if (!problem.empty()) {
      reportProblem(out.name(), problem);
      return exitFailure;
    }
    if (const int error = out.finish(); error != 0) {
      reportError(out.name(), error);
      return exitFailure;
    }
    return exitClean;
  }

  std::string output_;
  std::string step_;
  std::vector<std::string> files_;
};

}  // namespace

std::unique_ptr<Command> makeStackCommand() { return std::make_unique<StackCommand>(); }

}  // namespace specrange
