#include "e2e/pty_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>

namespace specrange::test {
namespace {

// A safety net against a program that hangs, never a measure of speed.
constexpr auto defaultSafetyTimeout = std::chrono::seconds(20);
constexpr int pollSlice = 20;  // milliseconds between checks whether the program has ended

std::string sttyForm(int descriptor) {
  termios settings{};
  if (tcgetattr(descriptor, &settings) != 0) return "(settings unreadable)";
  char text[64];
  std::snprintf(text, sizeof text, "%lx:%lx:%lx:%lx", static_cast<unsigned long>(settings.c_iflag),
                static_cast<unsigned long>(settings.c_oflag),
                static_cast<unsigned long>(settings.c_cflag),
                static_cast<unsigned long>(settings.c_lflag));
  std::string form = text;
  for (const cc_t character : settings.c_cc) {
    std::snprintf(text, sizeof text, ":%x", static_cast<unsigned>(character));
    form += text;
  }
  return form;
}

void writeAll(int descriptor, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(descriptor, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

int countOf(const std::string& text, std::string_view part) {
  int count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// What the job-control shell tells the harness: one record per change of the job's state.
struct JobReport {
  enum Kind : int { started, stopped, continued, ended };
  Kind kind;
  int value;  // started: the job's pid; stopped: the signal; ended: the wait status
};

void report(int descriptor, JobReport::Kind kind, int value) {
  const JobReport record{kind, value};
  const ssize_t ignored = write(descriptor, &record, sizeof record);
  (void)ignored;
}

// The rest runs in forked children, so only calls that are safe between fork and exec.
[[noreturn]] void execProgram(const PtyOptions& options, int slave, char** arguments,
                              char** environment) {
  struct sigaction defaultAction {};
  defaultAction.sa_handler = SIG_DFL;
  for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber) {
    sigaction(signalNumber, &defaultAction, nullptr);
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  for (const int signalNumber : options.ignoredSignals) sigaction(signalNumber, &ignore, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  const rlimit noCore{0, 0};  // the signal tests would otherwise leave core files behind
  setrlimit(RLIMIT_CORE, &noCore);

  for (int descriptor = 0; descriptor < 3; ++descriptor) dup2(slave, descriptor);
  if (slave > 2) close(slave);
  if (!options.standardInputPath.empty()) {
    const int file = open(options.standardInputPath.c_str(), O_RDONLY);
    dup2(file, 0);
    close(file);
  }
  if (!options.standardOutputPath.empty()) {
    const int file = open(options.standardOutputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(file, 1);
    close(file);
  }
  if (!options.workingDirectory.empty() && chdir(options.workingDirectory.c_str()) != 0) _exit(126);
  execve(arguments[0], arguments, environment);
  _exit(127);
}

// A shell reduced to its job control: it starts the program as a job in a process group of
// its own, takes the terminal back whenever the job stops, obeys fg ('f') and bg ('b'), and
// tells the harness every change of the job's state.
[[noreturn]] void runShell(const PtyOptions& options, int slave, int commands, int reports,
                           char** arguments, char** environment) {
  signal(SIGTTOU, SIG_IGN);  // a shell hands the terminal around while it is not its own
  const pid_t job = fork();
  if (job == 0) {
    close(commands);
    close(reports);
    setpgid(0, 0);
    if (options.foreground) tcsetpgrp(slave, getpid());  // both sides, as shells do
    execProgram(options, slave, arguments, environment);
  }
  setpgid(job, job);
  if (options.foreground) tcsetpgrp(slave, job);
  report(reports, JobReport::started, job);
  for (;;) {
    int status = 0;
    if (waitpid(job, &status, WUNTRACED | WCONTINUED | WNOHANG) == job) {
      if (WIFSTOPPED(status)) {
        tcsetpgrp(slave, getpgrp());
        report(reports, JobReport::stopped, WSTOPSIG(status));
      } else if (WIFCONTINUED(status)) {
        report(reports, JobReport::continued, 0);
      } else {
        report(reports, JobReport::ended, status);
        _exit(0);
      }
    }
    pollfd watched{commands, POLLIN, 0};
    if (poll(&watched, 1, pollSlice) <= 0) continue;
    char command = 0;
    if (read(commands, &command, 1) != 1) {  // the harness has gone
      kill(-job, SIGKILL);
      _exit(0);
    }
    if (command == 'f') tcsetpgrp(slave, job);
    kill(-job, SIGCONT);
  }
}

[[noreturn]] void runChild(const PtyOptions& options, int master, int slave, int commands,
                           int reports, char** arguments, char** environment) {
  close(master);
  setsid();
  if (options.controllingTerminal) ioctl(slave, TIOCSCTTY, 0);
  if (options.jobControl) runShell(options, slave, commands, reports, arguments, environment);
  if (!options.foreground) {
    // A sleeping process group takes the foreground; it ends on the hangup that the
    // program's exit as session leader sends it.
    const pid_t sleeper = fork();
    if (sleeper == 0) {
      setpgid(0, 0);
      close(slave);
      for (int descriptor = 0; descriptor < 3; ++descriptor) close(descriptor);
      pause();
      _exit(0);
    }
    setpgid(sleeper, sleeper);
    tcsetpgrp(slave, sleeper);
  }
  execProgram(options, slave, arguments, environment);
}

}  // namespace

// The terminal end of the conversation: draws what the program writes on a screen of cells,
// follows the cursor through it and answers the program's queries from that.
class PtySession::Player {
 public:
  explicit Player(const PtyOptions& options)
      : rows_(options.rows),
        columns_(options.columns),
        row_(options.cursorRow),
        column_(options.cursorColumn),
        holdRepliesFromQuery_(options.holdRepliesFromQuery),
        answerQueries_(options.answerQueries),
        answerSizeQuery_(options.answerSizeQuery),
        deviceAttributes_(options.deviceAttributes),
        answerGraphicsQuery_(options.answerGraphicsQuery),
        windowPixels_(options.windowPixels) {
    cells_.assign(
        static_cast<std::size_t>(std::max(1, static_cast<int>(rows_))),
        std::string(static_cast<std::size_t>(std::max(1, static_cast<int>(columns_))), ' '));
  }

  // One byte the program sent; the reply it calls for, if any.
  std::string take(unsigned char byte) {
    switch (state_) {
      case State::text: takeText(byte); return {};
      case State::escape: takeEscape(byte); return {};
      case State::designation: state_ = State::text; return {};
      case State::applicationString:
        // Up to the string terminator ESC \.
        if (byte == '\\' && !parameters_.empty() && parameters_.back() == '\x1b') {
          parameters_.pop_back();
          state_ = State::text;
          return endApplicationString();
        }
        parameters_ += static_cast<char>(byte);
        return {};
      case State::controlSequence:
        if (byte >= 0x40 && byte <= 0x7E) {
          state_ = State::text;
          return endControlSequence(static_cast<char>(byte));
        }
        parameters_ += static_cast<char>(byte);
        return {};
    }
    return {};
  }

  void resize(int rows, int columns) {
    rows_ = rows;
    columns_ = columns;
    row_ = limitRow(row_);
    column_ = limitColumn(column_);
    cells_.resize(static_cast<std::size_t>(std::max(1, rows)));
    for (std::string& cells : cells_)
      cells.resize(static_cast<std::size_t>(std::max(1, columns)), ' ');
  }

  const std::vector<std::string>& cells() const { return cells_; }
  bool stalled() const {
    return holdRepliesFromQuery_ > 0 && cursorQueries_ >= holdRepliesFromQuery_;
  }
  int positionQueries() const { return cursorQueries_; }

 private:
  enum class State { text, escape, designation, controlSequence, applicationString };

  std::string endApplicationString() {
    if (answerGraphicsQuery_ && answerQueries_ && parameters_.starts_with("G") &&
        parameters_.find("a=q") != std::string::npos) {
      const std::size_t id = parameters_.find("i=");
      const std::string number =
          id == std::string::npos
              ? "0"
              : parameters_.substr(id + 2, parameters_.find_first_of(",;", id) - id - 2);
      return "\x1b_Gi=" + number + ";OK\x1b\\";
    }
    return {};
  }

  void takeText(unsigned char byte) {
    if (byte == 0x1B) {
      state_ = State::escape;
    } else if (byte == '\r') {
      column_ = 1;
      wrapPending_ = false;
    } else if (byte == '\n') {
      lineFeed();
    } else if (byte == '\b') {
      column_ = std::max(1, column_ - 1);
      wrapPending_ = false;
    } else if (byte == '\t') {
      column_ = limitColumn((column_ - 1) / 8 * 8 + 9);
    } else if ((byte >= 0x20 && byte < 0x7F) || byte >= 0xC0) {
      printCell(byte);  // UTF-8 continuation bytes 0x80 to 0xBF share the cell of their lead byte
    }
  }

  void takeEscape(unsigned char byte) {
    parameters_.clear();
    if (byte == '[') {
      state_ = State::controlSequence;
    } else if (byte == '_') {
      state_ = State::applicationString;
    } else if (byte == '(' || byte == ')' || byte == '%' || byte == '#') {
      state_ = State::designation;
    } else {
      state_ = State::text;
    }
  }

  std::string endControlSequence(char final) {
    if (final == 'H' || final == 'f') {
      int row = 1;
      int column = 1;
      std::sscanf(parameters_.c_str(), "%d;%d", &row, &column);
      row_ = limitRow(std::max(1, row));
      column_ = limitColumn(std::max(1, column));
      wrapPending_ = false;
    } else if (final == 'J' && parameters_ == "2") {
      for (std::string& cells : cells_) std::fill(cells.begin(), cells.end(), ' ');
    } else if (final == 'n' && parameters_ == "6") {
      ++cursorQueries_;
      if (answerQueries_) {
        return "\x1b[" + std::to_string(row_) + ";" + std::to_string(column_) + "R";
      }
    } else if (final == 'c' && (parameters_.empty() || parameters_ == "0") && answerQueries_ &&
               !deviceAttributes_.empty()) {
      return deviceAttributes_;
    } else if (final == 'n' && parameters_ == "5" && answerQueries_) {
      return "\x1b[0n";
    } else if (final == 't' && parameters_ == "14" && answerQueries_ && windowPixels_.width > 0) {
      return "\x1b[4;" + std::to_string(windowPixels_.height) + ";" +
             std::to_string(windowPixels_.width) + "t";
    } else if (final == 't' && parameters_ == "18" && answerSizeQuery_ && answerQueries_) {
      return "\x1b[8;" + std::to_string(rows_) + ";" + std::to_string(columns_) + "t";
    }
    return {};
  }

  void printCell(unsigned char byte) {
    if (wrapPending_) {
      column_ = 1;
      lineFeed();
    }
    const auto row = static_cast<std::size_t>(row_ - 1);
    const auto column = static_cast<std::size_t>(column_ - 1);
    if (row < cells_.size() && column < cells_[row].size()) {
      cells_[row][column] = byte >= 0x80 ? '?' : static_cast<char>(byte);
    }
    if (columns_ == 0 || column_ < columns_) {
      ++column_;
    } else {
      wrapPending_ = true;  // the cursor stays on the last column until the next cell
    }
  }

  void lineFeed() {
    if (rows_ != 0 && row_ >= rows_) {
      cells_.erase(cells_.begin());
      cells_.emplace_back(static_cast<std::size_t>(std::max(1, columns_)), ' ');
    }
    row_ = limitRow(row_ + 1);
    wrapPending_ = false;
  }
  int limitRow(int row) const { return rows_ == 0 ? row : std::min(row, rows_); }
  int limitColumn(int column) const { return columns_ == 0 ? column : std::min(column, columns_); }

  int rows_;
  int columns_;
  int row_;
  int column_;
  bool wrapPending_ = false;
  int holdRepliesFromQuery_;
  int cursorQueries_ = 0;
  bool answerQueries_;
  bool answerSizeQuery_;
  std::string deviceAttributes_;
  bool answerGraphicsQuery_;
  PtyPixels windowPixels_;
  State state_ = State::text;
  std::string parameters_;
  std::vector<std::string> cells_;
};

PtySession::PtySession(const PtyOptions& options)
    : player_(std::make_unique<Player>(options)),
      replyDelay_(options.replyDelay),
      safetyTimeout_(options.safetyTimeout.count() > 0 ? options.safetyTimeout
                                                       : defaultSafetyTimeout) {
  winsize size{};
  if (!options.windowSizeUnknown) {
    size.ws_row = options.rows;
    size.ws_col = options.columns;
  }
  if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) return;
  settingsBefore_ = sttyForm(slave_);
  statusFlagsBefore_ = fcntl(slave_, F_GETFL);

  std::vector<std::string> argumentStore = {options.binary.empty() ? SPECRANGE_BINARY
                                                                   : options.binary};
  argumentStore.insert(argumentStore.end(), options.arguments.begin(), options.arguments.end());
  std::vector<std::string> environmentStore = options.environment;
  if (options.term) environmentStore.push_back("TERM=" + *options.term);
  std::vector<char*> arguments;
  for (std::string& argument : argumentStore) arguments.push_back(argument.data());
  arguments.push_back(nullptr);
  std::vector<char*> environment;
  for (std::string& entry : environmentStore) environment.push_back(entry.data());
  environment.push_back(nullptr);

  int commands[2] = {-1, -1};
  int reports[2] = {-1, -1};
  if (options.jobControl && (pipe2(commands, O_CLOEXEC) != 0 || pipe2(reports, O_CLOEXEC) != 0)) {
    return;
  }
  child_ = fork();
  if (child_ == 0) {
    close(commands[1]);
    close(reports[0]);
    runChild(options, master_, slave_, commands[0], reports[1], arguments.data(),
             environment.data());
  }
  program_ = child_;
  if (!options.jobControl) return;
  close(commands[0]);
  close(reports[1]);
  shellCommands_ = commands[1];
  shellReports_ = reports[0];
  JobReport started{};
  if (read(shellReports_, &started, sizeof started) == sizeof started) program_ = started.value;
  fcntl(shellReports_, F_SETFL, O_NONBLOCK);
}

PtySession::~PtySession() {
  if (child_ > 0 && !reaped_) {
    if (program_ != child_) kill(program_, SIGKILL);
    kill(child_, SIGKILL);
    reap(true);
  }
  if (shellCommands_ >= 0) close(shellCommands_);
  if (shellReports_ >= 0) close(shellReports_);
  if (slave_ >= 0) close(slave_);
  if (master_ >= 0) close(master_);
}

bool PtySession::pump(int timeoutMilliseconds) {
  deliverDueReplies();
  if (!heldReplies_.empty()) {
    const auto untilDue = std::chrono::duration_cast<std::chrono::milliseconds>(
        heldReplies_.front().due - std::chrono::steady_clock::now());
    timeoutMilliseconds =
        std::clamp(static_cast<int>(untilDue.count()) + 1, 0, timeoutMilliseconds);
  }
  pollfd watched{master_, POLLIN, 0};
  const int ready = poll(&watched, 1, timeoutMilliseconds);
  deliverDueReplies();
  if (ready <= 0) return false;
  char buffer[4096];
  const ssize_t count = read(master_, buffer, sizeof buffer);
  if (count <= 0) return false;
  for (ssize_t i = 0; i < count; ++i) {
    output_ += buffer[i];
    std::string reply = player_->take(static_cast<unsigned char>(buffer[i]));
    if (reply.empty()) continue;
    if (player_->stalled() && !released_) {
      stalledReplies_.push_back(std::move(reply));
    } else if (replyDelay_ == 0 && heldReplies_.empty()) {
      writeAll(master_, reply);
    } else {
      heldReplies_.push_back(
          {std::chrono::steady_clock::now() + std::chrono::milliseconds(replyDelay_),
           std::move(reply)});
    }
  }
  deliverDueReplies();
  return true;
}

void PtySession::releaseHeldReplies() {
  released_ = true;
  for (std::string& reply : stalledReplies_) {
    heldReplies_.push_back(
        {std::chrono::steady_clock::now() + std::chrono::milliseconds(replyDelay_),
         std::move(reply)});
  }
  stalledReplies_.clear();
  deliverDueReplies();
}

void PtySession::deliverDueReplies() {
  const auto now = std::chrono::steady_clock::now();
  while (!heldReplies_.empty() && heldReplies_.front().due <= now) {
    writeAll(master_, heldReplies_.front().bytes);
    heldReplies_.pop_front();
  }
}

// The terminal sends every reply it owes, program or no program.
void PtySession::deliverAllReplies() {
  while (!heldReplies_.empty()) {
    std::this_thread::sleep_until(heldReplies_.front().due);
    deliverDueReplies();
  }
}

// The shell's reports since the last look; the job's end fills in the exit.
void PtySession::takeShellReports() {
  JobReport record{};
  while (shellReports_ >= 0 && read(shellReports_, &record, sizeof record) == sizeof record) {
    if (record.kind == JobReport::stopped) stopSignal_ = record.value;
    if (record.kind == JobReport::ended) {
      exit_.exited = WIFEXITED(record.value);
      if (exit_.exited) exit_.exitStatus = WEXITSTATUS(record.value);
      if (WIFSIGNALED(record.value)) exit_.signalNumber = WTERMSIG(record.value);
    }
  }
}

bool PtySession::reap(bool wait) {
  if (reaped_) return true;
  int status = 0;
  if (waitpid(child_, &status, wait ? 0 : WNOHANG) != child_) return false;
  reaped_ = true;
  if (shellReports_ >= 0) {
    takeShellReports();  // the shell reports the job's end before it exits itself
    return true;
  }
  exit_.exited = WIFEXITED(status);
  if (exit_.exited) exit_.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) exit_.signalNumber = WTERMSIG(status);
  return true;
}

// What the shell would read next: a marker line is typed after every reply has arrived, and the
// terminal's input is read up to it. Since the terminal keeps the order of its input, whatever
// comes before the marker was left there by the program (a reply it did not read, say); the
// echo of the marker likewise closes whatever the terminal echoed of it.
constexpr std::string_view inputMarker = "(harness marker)\n";
constexpr std::string_view echoedMarker = "(harness marker)\r\n";

std::string PtySession::readInputAsTheShell() {
  deliverAllReplies();
  writeAll(master_, inputMarker);
  const int flags = fcntl(slave_, F_GETFL);
  fcntl(slave_, F_SETFL, flags | O_NONBLOCK);
  std::string input;
  const auto deadline = std::chrono::steady_clock::now() + safetyTimeout_;
  while (!input.ends_with(inputMarker) && std::chrono::steady_clock::now() < deadline) {
    pollfd watched{slave_, POLLIN, 0};
    if (poll(&watched, 1, pollSlice) <= 0) {
      pump(0);
      continue;
    }
    char buffer[4096];
    const ssize_t count = read(slave_, buffer, sizeof buffer);
    if (count > 0) input.append(buffer, static_cast<std::size_t>(count));
  }
  fcntl(slave_, F_SETFL, flags);
  if (input.ends_with(inputMarker)) input.resize(input.size() - inputMarker.size());
  // The marker's echo is the harness's own: it is taken out of the output once it has come.
  if ((terminalModes().c_lflag & ECHO) != 0) {
    while (output_.find(echoedMarker) == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
      pump(pollSlice);
    }
    const std::size_t markerAt = output_.find(echoedMarker);
    if (markerAt != std::string::npos) output_.erase(markerAt, echoedMarker.size());
  }
  return input;
}

// The program's last output may still be on its way to the master when its end or its stop is
// seen; a marker written to the terminal after it comes after it. The player ignores the
// marker, a control sequence of no use. Gives where the program's output ends.
constexpr std::string_view outputMarker = "\x1b[7777z";

std::size_t PtySession::collectOutputSoFar() {
  if (slave_ < 0) return output_.size();
  writeAll(slave_, outputMarker);
  const auto deadline = std::chrono::steady_clock::now() + safetyTimeout_;
  while (output_.find(outputMarker) == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    pump(pollSlice);
  }
  const std::size_t markerAt = output_.find(outputMarker);
  if (markerAt == std::string::npos) return output_.size();
  output_.erase(markerAt, outputMarker.size());
  return markerAt;
}

// Everything that comes after the program's last output is the terminal's echo.
void PtySession::lookAtLeftInput() {
  const std::size_t outputAtExit = collectOutputSoFar();
  exit_.leftInInput = readInputAsTheShell();
  exit_.echoedAfterExit = output_.substr(outputAtExit);
}

void PtySession::writeAsAnotherProgram(std::string_view bytes) {
  if (slave_ >= 0) writeAll(slave_, bytes);
}

// The settings are read while the harness still holds the pty open, as a shell would; then
// the last reference to its terminal end is dropped, so that the rest of the output ends with
// an error on the master instead of a guess at how long to wait for it.
void PtySession::collectExit() {
  if (collected_) return;
  collected_ = true;
  exit_.settingsAfter = sttyForm(slave_);
  exit_.statusFlagsAfter = fcntl(slave_, F_GETFL);
  lookAtLeftInput();
  close(slave_);
  slave_ = -1;
  const auto deadline = std::chrono::steady_clock::now() + safetyTimeout_;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd watched{master_, POLLIN, 0};
    if (poll(&watched, 1, pollSlice) <= 0) continue;
    if (!pump(0)) break;
  }
}

bool PtySession::waitForOutput(std::string_view text, int occurrences) {
  const auto deadline = std::chrono::steady_clock::now() + safetyTimeout_;
  while (countOf(output_, text) < occurrences) {
    if (child_ <= 0 || std::chrono::steady_clock::now() >= deadline) return false;
    if (reap(false)) {
      collectExit();
      return countOf(output_, text) >= occurrences;
    }
    pump(pollSlice);
  }
  return true;
}

bool PtySession::staysQuiet(int milliseconds) {
  const std::size_t before = output_.size();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (std::chrono::steady_clock::now() < deadline) pump(pollSlice);
  return output_.size() == before;
}

void PtySession::type(std::string_view bytes) { writeAll(master_, bytes); }

void PtySession::resize(unsigned short rows, unsigned short columns) {
  winsize size{};
  size.ws_row = rows;
  size.ws_col = columns;
  ioctl(master_, TIOCSWINSZ, &size);
  player_->resize(rows, columns);
}

void PtySession::sendSignal(int signalNumber) {
  if (child_ > 0 && !reaped_) kill(program_, signalNumber);
}

int PtySession::waitUntilStopped() {
  const auto deadline = std::chrono::steady_clock::now() + safetyTimeout_;
  while (std::chrono::steady_clock::now() < deadline) {
    takeShellReports();
    if (stopSignal_ != 0) {
      collectOutputSoFar();
      return std::exchange(stopSignal_, 0);
    }
    if (reap(false)) return 0;
    pump(pollSlice);
  }
  return 0;
}

void PtySession::tellShell(char command) {
  stopSignal_ = 0;
  if (shellCommands_ >= 0) writeAll(shellCommands_, std::string_view(&command, 1));
}

void PtySession::continueInForeground() { tellShell('f'); }

void PtySession::continueInBackground() { tellShell('b'); }

PtyExit PtySession::finish() {
  if (child_ <= 0) return exit_;
  const auto deadline = std::chrono::steady_clock::now() + safetyTimeout_;
  while (!reap(false)) {
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(child_, SIGKILL);
      reap(true);
      exit_.timedOut = true;
      break;
    }
    pump(pollSlice);
  }
  collectExit();
  return exit_;
}

std::vector<std::string> PtySession::screen() const { return player_->cells(); }

int PtySession::positionQueries() const { return player_->positionQueries(); }

std::string PtySession::terminalSettings() const {
  return slave_ >= 0 ? sttyForm(slave_) : exit_.settingsAfter;
}

termios PtySession::terminalModes() const {
  termios settings{};
  if (slave_ >= 0) tcgetattr(slave_, &settings);
  return settings;
}

int PtySession::statusFlags() const {
  return slave_ >= 0 ? fcntl(slave_, F_GETFL) : exit_.statusFlagsAfter;
}

double reapedChildrenCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  const auto seconds = [](const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

int occurrences(std::string_view text, std::string_view part) {
  int count = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos;
       at = text.find(part, at + part.size())) {
    ++count;
  }
  return count;
}

std::string visibleBytes(std::string_view bytes) {
  std::string shown;
  for (const char raw : bytes) {
    const auto byte = static_cast<unsigned char>(raw);
    if (byte == 0x1B) {
      shown += "\\e";
    } else if (byte < 0x20 || byte >= 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      shown += escaped;
    } else {
      shown += raw;
    }
  }
  return shown;
}

}  // namespace specrange::test
