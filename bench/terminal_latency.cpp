// How the editor feels at the far end of a slow link: specrange on a pseudo-terminal whose
// replies to queries come a fixed round trip after each query, in order, as over ssh. For each
// round trip it measures, as the medians of several runs:
//   letter on screen   from a typed letter to its byte on the screen
//   ready after letter from a typed letter to the end of its key cycle (the cursor shown again)
//   ready after Left   the same for the Left key
//   13 keys typed ahead from 13 keys sent at once (a name with edits, then Enter) at the
//                      file-name prompt to the final prompt on the screen
// and the goals: a letter on screen within a round trip + 50 ms, the editor ready for the next
// key as soon as it has arrived, the 13 keys read within two round trips + 0.2 s.
//
// Usage: terminal_latency [SPECRANGE_BINARY [RUNS]]   (default: this build's binary, 5 runs)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/pty_harness.h"
#include "e2e/terminal_bytes.h"
#include "support/scratch_directory.h"

namespace {

using specrange::test::fileNamePrompt;
using specrange::test::PtyOptions;
using specrange::test::PtySession;
using specrange::test::twoSpectra;
using Clock = std::chrono::steady_clock;

constexpr std::string_view showCursor = specrange::test::xtermShowCursor;  // at each key's end

double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

int shown(const PtySession& session) {
  return specrange::test::occurrences(session.output(), showCursor);
}

PtyOptions options(const std::string& binary, const std::string& directory, int roundTrip) {
  PtyOptions options;
  options.binary = binary;
  options.workingDirectory = directory;
  options.replyDelay = roundTrip;
  options.safetyTimeout = std::chrono::seconds(120);
  return options;
}

struct Keystroke {
  double onScreen = -1;
  double ready = -1;
};

struct Run {
  Keystroke letter;
  Keystroke left;
  double typedAhead = -1;
};

// The editor waits at the file-name prompt once its start has shown the cursor.
bool waitForTheEditor(PtySession& session) {
  if (!session.waitForOutput(fileNamePrompt)) return false;
  const std::string& output = session.output();
  const int before =
      specrange::test::occurrences(output.substr(0, output.find(fileNamePrompt)), showCursor);
  return session.waitForOutput(showCursor, before + 1);
}

Keystroke measureKey(PtySession& session, const std::string& key, std::string_view echo) {
  Keystroke keystroke;
  const int echoedBefore = echo.empty() ? 0 : specrange::test::occurrences(session.output(), echo);
  const int shownBefore = shown(session);
  const Clock::time_point start = Clock::now();
  session.type(key);
  if (!echo.empty() && session.waitForOutput(echo, echoedBefore + 1)) {
    keystroke.onScreen = millisecondsSince(start);
  }
  if (session.waitForOutput(showCursor, shownBefore + 1))
    keystroke.ready = millisecondsSince(start);
  return keystroke;
}

Run measure(const std::string& binary, const std::string& directory, int roundTrip) {
  Run run;
  {
    PtySession session(options(binary, directory, roundTrip));
    if (!waitForTheEditor(session)) return run;
    run.letter = measureKey(session, "s", "s");
    run.left = measureKey(session, "\x1bOD", "");
    session.type("\r\r");
    session.finish();
  }
  {
    PtySession session(options(binary, directory, roundTrip));
    if (!waitForTheEditor(session)) return run;
    const Clock::time_point start = Clock::now();
    session.type("#spec.tx\x1bOH\x1b[3~\x1bOFt\r");  // 13 keys that make spec.txt
    if (session.waitForOutput("ok? ")) run.typedAhead = millisecondsSince(start);
    session.type("\r");
    session.finish();
  }
  return run;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? -1 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  // The program runs in a scratch directory, so a relative name is made absolute first.
  const std::string binary = std::filesystem::absolute(argc > 1 ? argv[1] : SPECRANGE_BINARY);
  const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  specrange::test::ScratchDirectory directory;
  directory.write("spec.txt", twoSpectra);

  std::printf("%s, %d runs each, medians in ms\n", binary.c_str(), runs);
  std::printf("%10s %10s %10s %10s %10s %10s   %s\n", "round trip", "letter", "ready", "Left",
              "13 keys", "goal 13", "goals met");
  const std::vector<int> roundTrips =
      argc > 3 ? std::vector<int>{std::atoi(argv[3])} : std::vector<int>{0, 50, 150, 400};
  bool measured = true;
  for (const int roundTrip : roundTrips) {
    std::vector<double> onScreen, ready, left, typedAhead;
    for (int i = 0; i < runs; ++i) {
      const Run run = measure(binary, directory.root(), roundTrip);
      onScreen.push_back(run.letter.onScreen);
      ready.push_back(run.letter.ready);
      left.push_back(run.left.ready);
      typedAhead.push_back(run.typedAhead);
    }
    const double letterGoal = roundTrip + 50.0;
    const double typedAheadGoal = 2.0 * roundTrip + 200.0;
    // "Ready at once": within the time a key takes to cross the link one way, at most.
    const double readyGoal = roundTrip / 2.0 + 50.0;
    // A run that did not reach a point gives -1 there: that is a failure, not a fast key.
    for (const std::vector<double>* values : {&onScreen, &ready, &left, &typedAhead}) {
      if (std::any_of(values->begin(), values->end(), [](double value) { return value < 0; })) {
        measured = false;
      }
    }
    const bool met = measured && median(onScreen) <= letterGoal && median(ready) <= readyGoal &&
                     median(left) <= readyGoal && median(typedAhead) <= typedAheadGoal;
    std::printf("%10d %10.1f %10.1f %10.1f %10.1f %10.1f   %s\n", roundTrip, median(onScreen),
                median(ready), median(left), median(typedAhead), typedAheadGoal,
                met ? "yes" : "no");
  }
  if (!measured) {
    std::fprintf(stderr,
                 "terminal_latency: some runs never reached the prompt or the key's end"
                 " (is %s specrange?)\n",
                 binary.c_str());
    return 1;
  }
  return 0;
}
