#include "term/terminal_takeover.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdio_ext.h>
#include <sys/ioctl.h>
#include <termcap.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "term/cursor_control.h"
#include "term/terminal_input.h"
#include "term/terminal_signals.h"

namespace specrange {
namespace {

// In the order of Capability.
constexpr std::array<const char*, 9> capabilityNames = {"cm", "ho", "cs", "cl", "me",
                                                        "ve", "vi", "ks", "ke"};
// In the order of ControlString.
constexpr std::array<const char*, 4> controlStrings = {"\x1b(U", "\x1b(B", "\x1b[6n", "\x1b[18t"};

constexpr useconds_t backgroundPause = 30000;
constexpr unsigned short sizeUnknown = 0xFFFF;

struct TakeoverState {
  std::atomic<TerminalKind> kind{TerminalKind::inactive};
  bool descriptionLoaded = false;
  int outputDescriptor = STDOUT_FILENO;
  std::FILE* terminalStream = nullptr;
  int terminalDescriptor = -1;
  termios savedOutputSettings{};
  termios savedTerminalSettings{};
  int savedStatusFlags = 0;
  std::array<const char*, capabilityNames.size()> capabilities{};
  // The terminal is not in the takeover's settings: not yet changed at the start, or given
  // back to the shell for a stop, to be taken again once the process's group is the foreground
  // again; the takeover itself stays active meanwhile. A handler puts back only what this says
  // was changed.
  std::atomic<bool> givenBack{true};
  pthread_t backgroundThread{};
  std::atomic<bool> threadToJoin{false};
};
static_assert(std::atomic<TerminalKind>::is_always_lock_free, "the kind is written in handlers");

TakeoverState state;
char descriptionBuffer[2048];
std::mutex lock;
CursorRecord record;

int putByte(int byte) { return std::putchar(byte); }

// The bytes a signal handler sends, prepared beforehand on the main thread: the termcap
// library allocates memory when it instantiates a capability, and a handler that did so could
// wait forever for an allocator lock held by the code it interrupted. A handler writes them to
// the output descriptor directly: the signal may have interrupted the main thread inside a
// stdio call on standard output, and a flush from the handler would send those bytes twice.
struct HandlerBytes {
  std::array<char, 4096> bytes{};  // room for long padding
  std::size_t length = 0;

  void append(char byte) {
    if (length < bytes.size()) bytes[length++] = byte;
  }
};
HandlerBytes screenResetBytes;  // "cs" for the height last measured, "cl", "ho"
HandlerBytes endBytes;          // "\e(B" on the Linux console, "me", "ve", "ke"
HandlerBytes startBytes;        // "\e(U" on the Linux console, "ks"

void writeFromHandler(const HandlerBytes& prepared) {
  std::size_t written = 0;
  while (written < prepared.length) {
    const ssize_t count =
        write(state.outputDescriptor, prepared.bytes.data() + written, prepared.length - written);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    written += static_cast<std::size_t>(count);
  }
}

HandlerBytes* collecting = nullptr;

int collectByte(int byte) {
  collecting->append(static_cast<char>(byte));
  return byte;
}

int emitCapability(Capability capability, int column, int row, int (*output)(int)) {
  const char* text = state.capabilities[static_cast<std::size_t>(capability)];
  if (text == nullptr) return -1;
  const char* instantiated = tgoto(text, column, row);
  if (instantiated == nullptr) return -1;
  tputs(instantiated, 1, output);
  return 0;
}

// What the takeover sends at its start and end: through the standard output stream, or into
// the bytes a handler will send.
class TakeoverOutput {
 public:
  TakeoverOutput() = default;
  explicit TakeoverOutput(HandlerBytes& target) : target_(&target) { target.length = 0; }

  void capability(Capability capability, int column, int row) {
    if (target_ == nullptr) {
      sendCapability(capability, column, row);
      return;
    }
    collecting = target_;
    emitCapability(capability, column, row, collectByte);
    collecting = nullptr;
  }
  void controlString(ControlString controlString) {
    if (target_ == nullptr) {
      sendControlString(controlString);
      return;
    }
    for (const char* byte = controlStrings[static_cast<std::size_t>(controlString)]; *byte != '\0';
         ++byte) {
      target_->append(*byte);
    }
  }
  // Everything reaches the terminal before the settings change.
  void finish() {
    if (target_ == nullptr) std::fflush(stdout);
  }

 private:
  HandlerBytes* target_ = nullptr;
};

// The scroll region over the whole screen, cleared, the cursor home: for text rows that no
// longer match the screen's height.
void sendScreenReset(TakeoverOutput& output) {
  output.capability(Capability::scrollRegion, record.height - 1, 0);
  output.capability(Capability::clearScreen, 0, 0);
  output.capability(Capability::cursorHome, 0, 0);
}

void sendEndSequences(TakeoverOutput& output) {
  if (state.kind == TerminalKind::linuxConsole) {
    output.controlString(ControlString::defaultCharacterSet);
  }
  output.capability(Capability::attributesOff, 0, 0);
  output.capability(Capability::cursorNormal, 0, 0);
  output.capability(Capability::keypadLocal, 0, 0);
}

void sendStartSequences(TakeoverOutput& output) {
  if (state.kind == TerminalKind::linuxConsole) {
    output.controlString(ControlString::fontCharacterSet);
  }
  output.capability(Capability::keypadTransmit, 0, 0);
}

// Once the takeover is active, and again whenever the screen is measured: the reset depends on
// the height.
void prepareHandlerBytes() {
  TakeoverOutput reset(screenResetBytes);
  sendScreenReset(reset);
  TakeoverOutput end(endBytes);
  sendEndSequences(end);
  TakeoverOutput start(startBytes);
  sendStartSequences(start);
}

// What the takeover's end puts back: the screen, the attributes, the cursor and the keypad,
// then the settings and the status flags. A stop puts back the same, but leaves the text rows
// to be fixed by the editor's first placement as they would have been without it. Keys that
// came before the terminal is given back belong to the shell at the end; at a stop they wait
// for the editor, and for a terminal that never answered, for its own line editing.
enum class Handover { end, stop, unanswered };

void restoreTerminal(bool fromSignal, Handover handover) {
  // A process group that is no longer the terminal's foreground group (a job stopped and then
  // killed, say) would be stopped by SIGTTOU at its first change of the settings (or, with
  // TOSTOP, at its first write), and the terminal would stay as the takeover left it. With
  // SIGTTOU held back the restore goes through.
  const SignalsBlocked fromAnyGroup({SIGTTOU});
  // Replies still on their way would otherwise reach the shell: echoed once the settings are
  // back, and read as typing. Keys that come meanwhile are the shell's at the end; at a stop
  // they wait for the editor.
  if (!fromSignal) std::fflush(stdout);
  drainReplies(handover == Handover::end ? DrainedKeys::returned : DrainedKeys::kept);
  if (handover == Handover::unanswered) returnKeptKeys();
  const int bottomRow = handover != Handover::stop ? textRows().bottomRow(record.height)
                                                   : textRows().bottomRowIfFixedNow(record.height);
  const bool resetScreen = bottomRow != record.height;
  if (fromSignal) {
    if (resetScreen) writeFromHandler(screenResetBytes);
    writeFromHandler(endBytes);
  } else {
    TakeoverOutput output;
    if (resetScreen) sendScreenReset(output);
    sendEndSequences(output);
    output.finish();
  }
  tcsetattr(state.outputDescriptor, TCSANOW, &state.savedOutputSettings);
  fcntl(state.terminalDescriptor, F_SETFL, state.savedStatusFlags);
  tcsetattr(state.terminalDescriptor, TCSANOW, &state.savedTerminalSettings);
}

// A stop or a continue in the middle would give the terminal back or take it again while
// this puts it back; their handlers wait until the end is through.
void putTerminalBack(bool fromSignal, Handover handover = Handover::end) {
  if (!takeoverActive()) return;
  const SignalsBlocked noHandlerMeanwhile(takeoverSignals());
  if (!state.givenBack) restoreTerminal(fromSignal, handover);
  state.kind = TerminalKind::inactive;
}

// The background thread is the takeover's periodic pass: every 30 ms it takes the takeover lock
// and gives it back, the one moment at which a periodic duty would run without cutting into a
// cursor query or placement, which hold the same lock. No duty is installed, so the thread only
// shows that the lock is never held for long: a query cannot leave it locked out (the tests of
// a query made while the thread waits rely on that), and the end joins it.
void* backgroundPasses(void*) {
  do {
    // No periodic hook is installed, so a pass only takes the lock and gives it back.
    { const std::lock_guard<std::mutex> pass(lock); }
    usleep(backgroundPause);
  } while (takeoverActive());
  return nullptr;
}

void startBackgroundThread() {
  const sigset_t handledElsewhere = takeoverSignals();
  sigset_t previous;
  pthread_sigmask(SIG_BLOCK, &handledElsewhere, &previous);  // the new thread inherits this
  if (pthread_create(&state.backgroundThread, nullptr, backgroundPasses, nullptr) == 0) {
    state.threadToJoin = true;
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

void joinBackgroundThread() {
  if (!state.threadToJoin.exchange(false)) return;
  if (pthread_equal(pthread_self(), state.backgroundThread) != 0) return;
  pthread_join(state.backgroundThread, nullptr);
}

termios keyByKey(termios settings) {
  settings.c_iflag |= BRKINT;
  settings.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | IXON | IXOFF);
  settings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  return settings;
}

// getpgrp, unlike getpgid, may be called from a signal handler.
bool inForeground() { return tcgetpgrp(state.outputDescriptor) == getpgrp(); }

// The settings saved and changed, the status flags, the start sequences. Each step may fail;
// what the earlier ones changed then stays as it is.
bool changeTerminal(bool fromSignal) {
  if (tcgetattr(state.outputDescriptor, &state.savedOutputSettings) != 0) return false;
  termios outputSettings = state.savedOutputSettings;
  outputSettings.c_oflag |= OPOST;
  record.lineFeedReturns = (outputSettings.c_oflag & ONLCR) != 0;
  if (tcsetattr(state.outputDescriptor, TCSANOW, &outputSettings) != 0) return false;

  if (tcgetattr(state.terminalDescriptor, &state.savedTerminalSettings) != 0) return false;
  const termios keys = keyByKey(state.savedTerminalSettings);
  if (tcsetattr(state.terminalDescriptor, TCSANOW, &keys) != 0) return false;

  // Only the takeover's own open description of the terminal stops blocking: standard input
  // is shared with the shell, which must find it as it left it.
  state.savedStatusFlags = fcntl(state.terminalDescriptor, F_GETFL);
  fcntl(state.terminalDescriptor, F_SETFL, state.savedStatusFlags | O_NONBLOCK);

  state.givenBack = false;
  if (fromSignal) {
    writeFromHandler(startBytes);
  } else {
    TakeoverOutput output;
    sendStartSequences(output);
    output.finish();
  }
  return true;
}

bool takeOverTerminal() {
  if (isatty(STDOUT_FILENO) == 0 || isatty(STDIN_FILENO) == 0) return false;
  state.terminalStream = std::fopen("/dev/tty", "r+b");
  if (state.terminalStream == nullptr) return false;
  // Unbuffered, so that no key read ahead can be overtaken by the bytes that arrived during a
  // reply.
  std::setvbuf(state.terminalStream, nullptr, _IONBF, 0);
  state.terminalDescriptor = fileno(state.terminalStream);
  if (!inForeground()) return false;
  return changeTerminal(false);
}

// As at the start, with the settings found now as the ones to put back later: the shell or
// the user may have changed them while the process was stopped.
bool takeTerminalAgain(bool fromSignal) {
  if (!takeoverActive() || !state.givenBack) return true;
  if (!inForeground()) return false;
  return changeTerminal(fromSignal);
}

// Settles every condition that needs no change to the terminal; false leaves all untouched.
bool canDriveTerminal(const char* terminalName) {
  if (terminalName == nullptr) return false;
  // Asked before the description is loaded: a run with its output redirected needs none of
  // it, and either way the takeover stays inactive.
  termios outputSettings;
  if (tcgetattr(STDOUT_FILENO, &outputSettings) != 0) return false;
  if (tgetent(descriptionBuffer, terminalName) <= 0) return false;
  state.descriptionLoaded = true;
  UP = nullptr;
  BC = nullptr;
  const char* padding = tgetstr("pc", nullptr);
  PC = padding != nullptr ? padding[0] : '\0';
  ospeed = static_cast<short>(cfgetospeed(&outputSettings));
  if (tgetflag("am") == 0) return false;
  for (std::size_t i = 0; i < capabilityNames.size(); ++i) {
    state.capabilities[i] = tgetstr(capabilityNames[i], nullptr);
  }
  return true;
}

}  // namespace

void startTakeover() {
  static bool started = false;
  if (started) return;
  started = true;
  state.kind = TerminalKind::inactive;
  record = {};

  const char* terminalName = std::getenv("TERM");
  if (!canDriveTerminal(terminalName)) return;
  const TerminalKind kind = terminalKindFor(terminalName);
  state.kind = kind;
  {
    // A terminating signal finds either the terminal as it was or the settings changed and
    // recorded, never one without the other; a stop or a continue in between waits too.
    const SignalsBlocked noHandlerMeanwhile(takeoverSignals());
    guardTerminatingSignals();
    prepareHandlerBytes();
    if (!takeOverTerminal()) {
      state.kind = TerminalKind::inactive;
      return;
    }
    guardJobControlSignals();
  }
  startTerminalInput(state.terminalDescriptor);
  startBackgroundThread();
  refreshScreenSize();
}

TerminalKind terminalKindFor(std::string_view terminalName) {
  if (terminalName == "console" || terminalName.substr(0, 5) == "linux") {
    return TerminalKind::linuxConsole;
  }
  return TerminalKind::otherTerminal;
}

void endTakeoverFromSignal() { putTerminalBack(true); }

void giveTerminalBackFromSignal() {
  if (!takeoverActive() || state.givenBack) return;
  restoreTerminal(true, Handover::stop);
  state.givenBack = true;
}

void takeTerminalAgainFromSignal() {
  if (!takeoverActive()) return;
  if (state.givenBack) {
    takeTerminalAgain(true);
  } else if (!inForeground()) {
    giveTerminalBackFromSignal();  // continued in the background while still taken over
  }
}

void waitForTheForeground() {
  while (takeoverActive() && state.givenBack) {
    {
      // A handler would otherwise find settings changed but not yet recorded, or save the
      // settings that this is changing.
      const SignalsBlocked noHandlerMeanwhile(takeoverSignals());
      if (takeTerminalAgain(false)) return;
    }
    // What a read of the terminal does from a background group: the group is stopped by
    // SIGTTIN until the shell's fg, whose SIGCONT takes the terminal again (or this loop does).
    // A group that cannot be stopped (orphaned, or SIGTTIN ignored) looks again a little later.
    kill(0, SIGTTIN);
    if (!inForeground()) usleep(backgroundPause);
  }
}

void endTakeover() {
  putTerminalBack(false);
  // Also after a signal handler restored the terminal and the process went on: at normal exit
  // the main thread holds no lock, so the thread's last pass can finish.
  joinBackgroundThread();
}

bool takeoverActive() { return state.kind.load() != TerminalKind::inactive; }

int sendCapability(Capability capability, int column, int row) {
  if (!takeoverActive()) return -1;
  std::fflush(stdout);
  return emitCapability(capability, column, row, putByte);
}

int sendControlString(ControlString controlString) {
  if (!takeoverActive()) return -1;
  std::fflush(stdout);
  std::fputs(controlStrings[static_cast<std::size_t>(controlString)], stdout);
  std::fflush(stdout);  // a query must reach the terminal before its reply is awaited
  return 0;
}

void refreshScreenSize() {
  if (!takeoverActive()) return;
  winsize size{};
  size.ws_row = sizeUnknown;
  ioctl(state.outputDescriptor, TIOCGWINSZ, &size);
  // A serial line or a bare pty tells a size of 0 x 0: the platform does not know it either.
  if (size.ws_row == sizeUnknown || size.ws_row == 0 || size.ws_col == 0) {
    const TextAreaSize reported = textAreaSizeFrom(
        askTerminal(ControlString::textAreaSizeQuery, sizeQueryWait).value_or(TerminalReply{}));
    size.ws_row = static_cast<unsigned short>(reported.rows);
    size.ws_col = static_cast<unsigned short>(reported.columns);
  }
  {
    // No handler may send a screen reset for the new height before it is prepared.
    const SignalsBlocked noHandlerMeanwhile(takeoverSignals());
    record.height = size.ws_row;
    record.width = size.ws_col;
    record.exact = false;
    prepareHandlerBytes();
  }
  dropBufferedInput();
  const bool answeredBefore = terminalHasAnswered();
  const std::optional<TerminalReply> position = askTerminal(
      ControlString::cursorPositionQuery, answeredBefore ? answeredQueryWait : firstQueryWait);
  if (position) {
    record.row = position->values[0];
    record.column = position->values[1];
    // In the last column a wrap may be pending, which no reply tells.
    record.exact = record.row >= 1 && record.row <= record.height && record.column >= 1 &&
                   record.column < record.width;
  } else if (!answeredBefore) {
    // A terminal that never answers (a dumb terminal in an editor's buffer, some serial
    // consoles) cannot be edited on: the takeover ends as at exit, and the run goes on as with
    // a terminal that is not taken over. Keys typed meanwhile wait for its own line editing.
    putTerminalBack(false, Handover::unanswered);
    joinBackgroundThread();
    return;
  }
  installResizeHandler();
}

std::optional<TerminalReply> askTerminal(ControlString query, int waitMilliseconds) {
  if (!takeoverActive()) return std::nullopt;
  return askQuery(controlStrings[static_cast<std::size_t>(query)], waitMilliseconds);
}

void dropBufferedInput() { __fpurge(stdin); }

CursorRecord& cursorRecord() { return record; }

std::mutex& takeoverLock() { return lock; }

const char* terminalString(const char* capabilityName) {
  if (!state.descriptionLoaded) return nullptr;
  return tgetstr(capabilityName, nullptr);
}

}  // namespace specrange
