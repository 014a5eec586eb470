/*
 * Finds the solver's shared module, loads it at first use and passes fits to it through a plain C
 * interface. The load result is kept for the whole process as either an entry point or a reason
 * for failure. A caller must see an empty reason from loadFitSolver before calling solveFit, which
 * calls the entry point without testing it.
 */
#include "process/fit_solver.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

#include <array>
#include <string_view>

#include "process/fit_solver_abi.h"

namespace specrange::process {
namespace {

constexpr std::string_view moduleName = "spectra-fit-solver.so";

// Once load returns, problem is empty exactly when solve is set.
struct LoadedSolver {
  std::string problem;
  SpectraFitSolveFunction solve = nullptr;
};

// The folder of the running program, with its last slash; "" where the system will not say.
std::string programFolder() {
  std::array<char, PATH_MAX> path{};
  // readlink adds no terminating zero, so the text is bounded by the length it returns.
  const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (length <= 0) return {};
  const std::string_view whole(path.data(), static_cast<std::size_t>(length));
  const std::size_t slash = whole.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(whole.substr(0, slash + 1));
}

LoadedSolver load() {
  LoadedSolver loaded;
  // Installed, the module is in libexec/specrange beside bin/; in a build tree it is beside the
  // program, or where the build put it for the test programs in their folders.
  const std::string folder = programFolder();
  const std::string candidates[] = {
      folder + "../libexec/specrange/" + std::string(moduleName),
      folder + std::string(moduleName),
#ifdef SPECRANGE_FIT_SOLVER_BUILT
      SPECRANGE_FIT_SOLVER_BUILT,
#endif
  };
  std::string reasons;
  for (const std::string& candidate : candidates) {
    // An absent candidate leaves no reason behind, so the final text says "not installed" only
    // when no candidate exists. Of several that exist but fail, the last one's reason is reported.
    if (::access(candidate.c_str(), F_OK) != 0) continue;
    // RTLD_NOW makes an unresolved function fail here, where the next candidate can still be
    // tried, and not in the middle of a fit. RTLD_LOCAL keeps the module's symbols out of the
    // lookups of libraries loaded later.
    void* module = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
      const char* why = ::dlerror();
      reasons = candidate + ": " + (why != nullptr ? why : "cannot be loaded");
      continue;
    }
    auto version =
        reinterpret_cast<SpectraFitVersionFunction>(::dlsym(module, "spectraFitSolverVersion"));
    auto solve = reinterpret_cast<SpectraFitSolveFunction>(::dlsym(module, "spectraFitSolve"));
    // The null tests come first because version is called through its pointer.
    if (version == nullptr || solve == nullptr || version() != spectraFitAbiVersion) {
      reasons = candidate + ": not the solver module of this version";
      continue;
    }
    // The module is never closed, so this pointer stays valid until the program ends.
    loaded.solve = solve;
    return loaded;
  }
  loaded.problem = "the least-squares solver module " + std::string(moduleName) +
                   " cannot be loaded" +
                   (reasons.empty() ? " (it is not installed)" : ": " + reasons);
  return loaded;
}

const LoadedSolver& loadedSolver() {
  // The language runs this initialiser once, with concurrent callers waiting for it. A failed load
  // is kept too, so later calls repeat its reason without trying again.
  static const LoadedSolver solver = load();
  return solver;
}

}  // namespace

const std::string& loadFitSolver() { return loadedSolver().problem; }

SolveOutcome solveFit(const SolveRequest& request, std::vector<double>& parameters) {
  SpectraFitSolveInput input{};
  input.points = static_cast<int32_t>(request.x.size());
  input.x = request.x.data();
  input.y = request.y.data();
  input.shape = static_cast<int32_t>(request.layout.shape);
  input.bands = request.layout.bands;
  input.baseline = static_cast<int32_t>(request.layout.baseline);
  input.origin = request.layout.origin;
  input.parameters = static_cast<int32_t>(parameters.size());
  input.lower = request.lower.data();
  input.upper = request.upper.data();
  input.maxIterations = request.maxIterations;
  SpectraFitSolveOutput output{};
  loadedSolver().solve(&input, parameters.data(), &output);
  SolveOutcome outcome;
  outcome.iterations = output.iterations;
  // A stop code other than the two named here counts as failed.
  outcome.stop = output.stop == spectraFitConverged      ? SolveStop::converged
                 : output.stop == spectraFitIterationCap ? SolveStop::iterationCap
                                                         : SolveStop::failed;
  output.message[sizeof output.message - 1] = '\0';
  outcome.message = output.message;
  return outcome;
}

}  // namespace specrange::process
