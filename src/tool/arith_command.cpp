/*
 * Combines each spectrum of a file with either one number or a spectrum of a second file, and
 * writes the results. The spectrum file is opened first; the operand is then tried as a number
 * and, failing that, opened as a second pass. A file operand must share the grid exactly and hold
 * one spectrum or as many as the main file. Both paths end in writeSpectra, which calls a lambda
 * that fills the result for one spectrum.
 */
#include <charconv>
#include <string>
#include <vector>

#include "process/arithmetic.h"
#include "process/statistics.h"
#include "tool/command.h"
#include "tool/commands.h"
#include "tool/messages.h"
#include "tool/spectrum_pass.h"

namespace specrange {
namespace {

using process::Operation;

// The operation is written only on a match, so on false the caller's value stands. Names match
// exactly, case included.
bool operationNamed(const std::string& name, Operation& operation) {
  const std::pair<const char*, Operation> names[] = {{"add", Operation::add},
                                                     {"subtract", Operation::subtract},
                                                     {"multiply", Operation::multiply},
                                                     {"divide", Operation::divide}};
  for (const auto& [text, named] : names) {
    if (name == text) {
      operation = named;
      return true;
    }
  }
  return false;
}

bool isNumber(const std::string& text, double& value) {
  const char* end = text.data() + text.size();
  const std::from_chars_result result = std::from_chars(text.data(), end, value);
  // The whole text must be used up: "1e3" is a number, but "2x" stops at the x and is taken as a
  // file name. from_chars ignores the locale and refuses a leading '+'. A file whose name is a
  // plain number needs a path, such as ./2, to be read as a file.
  return result.ec == std::errc() && result.ptr == end && !text.empty();
}

class ArithCommand final : public Command {
 public:
  std::string name() const override { return "arith"; }
  std::string summary() const override {
    return "Add, subtract, multiply or divide the spectra by a number or by spectra";
  }

  void describe(CommandDescription& description) override {
    description.text("--spectra", options_.spectra, "Only these spectra, by number, such as 1,3-5");
    description.text("-o,--output", options_.output,
                     "Write to this file instead of standard output");
    description.flag("--allow-short", options_.allowShort,
                     "Take values the file does not hold as 0, as they read");
    description.files(arguments_, true,
                      "add|subtract|multiply|divide, then OPERAND (a number, or a spectrum file "
                      "on the same grid), then the spectrum file (- for standard input)");
  }

  int run() override {
    Operation operation = Operation::add;
    // The count is tested first, since the name lookup reads the first argument.
    if (arguments_.size() != 3 || !operationNamed(arguments_[0], operation)) {
      reportProblem("arith", "give add, subtract, multiply or divide, then OPERAND, then FILE");
      return exitFailure;
    }
    // The file comes last on the command line, and the pass takes its input from the options
    // rather than from the argument list.
    options_.files = {arguments_[2]};
    SpectrumPass pass;
    if (!pass.open(options_)) return exitFailure;
    double number = 0;
    if (isNumber(arguments_[1], number)) {
      return pass.writeSpectra(
          options_.output, pass.sourceGrid(),
          [&](std::int64_t, std::span<const double> values, std::vector<double>& result) {
            // The result is sized before combine is handed it, here and in the operand path below.
            result.resize(values.size());
            process::combine(values, operation, number, result);
            return std::string();
          });
    }
    // Standard input can be read through only once. A numeric operand has already returned, so "-"
    // stays usable as the file there.
    if (arguments_[1] == "-" && arguments_[2] == "-") {
      reportProblem("arith", "standard input can be the operand or the file, not both");
      return exitFailure;
    }
    // The operand gets its own options: --allow-short applies to both files, while --spectra is
    // not handed on to it.
    PassOptions operandOptions;
    operandOptions.files = {arguments_[1]};
    operandOptions.allowShort = options_.allowShort;
    SpectrumPass operand;
    // The grid test reads both layouts, so it has to follow a successful open; the short circuit
    // keeps that order.
    if (!operand.open(operandOptions) || !sameGrid(pass, operand)) return exitFailure;
    const std::int64_t operandSpectra = operand.layout().spectra();
    // For a main file of 5 spectra, an operand of 1 or 5 is accepted and one of 2 is refused, as
    // there would be no rule for pairing them.
    if (operandSpectra != 1 && operandSpectra != pass.layout().spectra()) {
      reportProblem(operand.fileName(), "holds " + std::to_string(operandSpectra) +
                                            " spectra: an operand holds one "
                                            "(applied to each) or as many as " +
                                            pass.fileName() + " (" +
                                            std::to_string(pass.layout().spectra()) + ")");
      return exitFailure;
    }
    if (!pass.heldSpectraFit("arith")) return exitFailure;
    pass.alsoReads(operand);
    return pass.writeSpectra(
        options_.output, pass.sourceGrid(),
        [&](std::int64_t spectrum, std::span<const double> values, std::vector<double>& result) {
          // Each call reads its own copy of the operand: the workers share nothing.
          thread_local std::vector<float> singles;
          // Being thread_local, the buffers outlive the call, and a worker can reuse their storage
          // for its next spectrum.
          thread_local std::vector<double> other;
          // A lone operand spectrum is read as index 0 for every spectrum; otherwise the operand
          // spectrum with the same index is used.
          operand.read(operandSpectra == 1 ? 0 : spectrum, singles, other);
          result.resize(values.size());
          process::combine(values, operation, other, result);
          return std::string();
        });
  }

 private:
  static bool sameGrid(const SpectrumPass& pass, const SpectrumPass& operand) {
    const SpectrumHeader& a = pass.layout().header;
    const SpectrumHeader& b = operand.layout().header;
    // The values are compared exactly, with no tolerance: points are combined by position, so even
    // a tiny difference in start or step is refused.
    if (a.pointCount == b.pointCount && a.startWavelength == b.startWavelength &&
        a.increment == b.increment) {
      return true;
    }
    reportProblem(operand.fileName(), "its grid (M, SWL, INC) differs from " + pass.fileName() +
                                          "'s; resample one onto the other's grid first");
    return false;
  }

  // Both are filled by the parser through the references given in describe, before run is called.
  PassOptions options_;
  std::vector<std::string> arguments_;
};

}  // namespace

std::unique_ptr<Command> makeArithCommand() { return std::make_unique<ArithCommand>(); }

}  // namespace specrange
