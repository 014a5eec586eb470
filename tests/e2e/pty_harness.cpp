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

namespace specrange::test {
namespace {

// A safety net against a program that hangs, never a measure of speed.
constexpr auto safetyTimeout = std::chrono::seconds(20);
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

// Runs in the forked child, so only calls that are safe between fork and exec.
[[noreturn]] void runChild(const PtyOptions& options, int master, int slave, char** arguments,
                           char** environment) {
  struct sigaction defaultAction {};
  defaultAction.sa_handler = SIG_DFL;
  for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber) {
    sigaction(signalNumber, &defaultAction, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  const rlimit noCore{0, 0};  // the signal tests would otherwise leave core files behind
  setrlimit(RLIMIT_CORE, &noCore);

  close(master);
  setsid();
  if (options.controllingTerminal) ioctl(slave, TIOCSCTTY, 0);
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
  execve(SPECRANGE_BINARY, arguments, environment);
  _exit(127);
}

}  // namespace

// The terminal end of the conversation: follows the cursor through what the program writes
// and answers its queries from that.
class PtySession::Player {
 public:
  explicit Player(const PtyOptions& options)
      : rows_(options.rows),
        columns_(options.columns),
        row_(options.cursorRow),
        column_(options.cursorColumn),
        unansweredCursorQuery_(options.unansweredCursorQuery),
        answerSizeQuery_(options.answerSizeQuery) {}

  // One byte the program sent; the reply it calls for, if any.
  std::string take(unsigned char byte) {
    switch (state_) {
      case State::text:
        takeText(byte);
        return {};
      case State::escape:
        takeEscape(byte);
        return {};
      case State::designation:
        state_ = State::text;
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
  }

 private:
  enum class State { text, escape, designation, controlSequence };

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
      printCell();  // UTF-8 continuation bytes 0x80 to 0xBF share the cell of their lead byte
    }
  }

  void takeEscape(unsigned char byte) {
    parameters_.clear();
    if (byte == '[') {
      state_ = State::controlSequence;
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
    } else if (final == 'n' && parameters_ == "6" && ++cursorQueries_ != unansweredCursorQuery_) {
      return "\x1b[" + std::to_string(row_) + ";" + std::to_string(column_) + "R";
    } else if (final == 't' && parameters_ == "18" && answerSizeQuery_) {
      return "\x1b[8;" + std::to_string(rows_) + ";" + std::to_string(columns_) + "t";
    }
    return {};
  }

  void printCell() {
    if (wrapPending_) {
      column_ = 1;
      lineFeed();
    }
    if (columns_ == 0 || column_ < columns_) {
      ++column_;
    } else {
      wrapPending_ = true;  // the cursor stays on the last column until the next cell
    }
  }

  void lineFeed() {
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
  int unansweredCursorQuery_;
  int cursorQueries_ = 0;
  bool answerSizeQuery_;
  State state_ = State::text;
  std::string parameters_;
};

PtySession::PtySession(const PtyOptions& options) : player_(std::make_unique<Player>(options)) {
  winsize size{};
  size.ws_row = options.rows;
  size.ws_col = options.columns;
  if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) return;
  settingsBefore_ = sttyForm(slave_);
  statusFlagsBefore_ = fcntl(slave_, F_GETFL);

  std::vector<std::string> argumentStore = {SPECRANGE_BINARY};
  argumentStore.insert(argumentStore.end(), options.arguments.begin(), options.arguments.end());
  std::vector<std::string> environmentStore = options.environment;
  if (options.term) environmentStore.push_back("TERM=" + *options.term);
  std::vector<char*> arguments;
  for (std::string& argument : argumentStore) arguments.push_back(argument.data());
  arguments.push_back(nullptr);
  std::vector<char*> environment;
  for (std::string& entry : environmentStore) environment.push_back(entry.data());
  environment.push_back(nullptr);

  child_ = fork();
  if (child_ == 0) runChild(options, master_, slave_, arguments.data(), environment.data());
}

PtySession::~PtySession() {
  if (child_ > 0 && !reaped_) {
    kill(child_, SIGKILL);
    reap(true);
  }
  if (slave_ >= 0) close(slave_);
  if (master_ >= 0) close(master_);
}

bool PtySession::pump(int timeoutMilliseconds) {
  pollfd watched{master_, POLLIN, 0};
  if (poll(&watched, 1, timeoutMilliseconds) <= 0) return false;
  char buffer[4096];
  const ssize_t count = read(master_, buffer, sizeof buffer);
  if (count <= 0) return false;
  for (ssize_t i = 0; i < count; ++i) {
    output_ += buffer[i];
    const std::string reply = player_->take(static_cast<unsigned char>(buffer[i]));
    if (!reply.empty()) writeAll(master_, reply);
  }
  return true;
}

bool PtySession::reap(bool wait) {
  if (reaped_) return true;
  int status = 0;
  if (waitpid(child_, &status, wait ? 0 : WNOHANG) != child_) return false;
  reaped_ = true;
  exit_.exited = WIFEXITED(status);
  if (exit_.exited) exit_.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) exit_.signalNumber = WTERMSIG(status);
  return true;
}

// The settings are read while the harness still holds the pty open, as a shell would; then
// the last reference to its terminal end is dropped, so that the rest of the output ends with
// an error on the master instead of a guess at how long to wait for it.
void PtySession::collectExit() {
  if (collected_) return;
  collected_ = true;
  exit_.settingsAfter = sttyForm(slave_);
  exit_.statusFlagsAfter = fcntl(slave_, F_GETFL);
  close(slave_);
  slave_ = -1;
  const auto deadline = std::chrono::steady_clock::now() + safetyTimeout;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd watched{master_, POLLIN, 0};
    if (poll(&watched, 1, pollSlice) <= 0) continue;
    if (!pump(0)) break;
  }
}

bool PtySession::waitForOutput(std::string_view text, int occurrences) {
  const auto deadline = std::chrono::steady_clock::now() + safetyTimeout;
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

void PtySession::type(std::string_view bytes) { writeAll(master_, bytes); }

void PtySession::resize(unsigned short rows, unsigned short columns) {
  winsize size{};
  size.ws_row = rows;
  size.ws_col = columns;
  ioctl(master_, TIOCSWINSZ, &size);
  player_->resize(rows, columns);
}

void PtySession::sendSignal(int signalNumber) {
  if (child_ > 0 && !reaped_) kill(child_, signalNumber);
}

PtyExit PtySession::finish() {
  if (child_ <= 0) return exit_;
  const auto deadline = std::chrono::steady_clock::now() + safetyTimeout;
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

std::string PtySession::terminalSettings() const {
  return slave_ >= 0 ? sttyForm(slave_) : exit_.settingsAfter;
}

int PtySession::statusFlags() const {
  return slave_ >= 0 ? fcntl(slave_, F_GETFL) : exit_.statusFlagsAfter;
}

}  // namespace specrange::test
