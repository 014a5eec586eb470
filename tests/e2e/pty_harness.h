#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace specrange::test {

// Runs the built specrange binary on a fresh pseudo-terminal and plays the terminal at its other
// end: every byte the program sends is recorded and drawn on a screen of cells (printable bytes,
// CR, LF, BS, TAB and cursor motions "\e[r;cH", with the pending wrap of automatic margins and
// scrolling at the bottom), the cursor position query "\e[6n" is answered with the cell where
// the player's cursor stands, the status query "\e[5n" with "\e[0n", and the size query
// "\e[18t" with the window size. Replies can be held back for a fixed delay, in order, as a
// terminal at the far end of a slow link sends them. A test types, signals, and reads the pty's
// settings and file status flags before, during and after a run; once the program has ended,
// the harness looks at what it left in the terminal's input for the next program to read.
// The pty's usual output translation is on, so the program's LF is recorded as CR LF.

struct PtyPixels {
  int width = 0;
  int height = 0;
};

struct PtyOptions {
  std::string binary;  // empty: the specrange binary of this build
  std::vector<std::string> arguments;
  std::optional<std::string> term = std::string("xterm");  // nullopt: TERM is not set
  std::vector<std::string> environment;  // more NAME=value entries; nothing else is inherited
  unsigned short rows = 24;              // 0 x 0: the platform reports a size of 0 x 0
  unsigned short columns = 80;
  bool windowSizeUnknown = false;  // the platform reports 0 x 0 while the screen is rows x columns
  int cursorRow = 1;               // where the player's cursor starts
  int cursorColumn = 1;
  // From this position query on (1: the first; 0: never) the terminal holds back its replies,
  // as a stalled link does, until the test releases them.
  int holdRepliesFromQuery = 0;
  bool answerQueries = true;  // false: no query is ever answered
  bool answerSizeQuery = true;
  // The reply to the Primary Device Attributes query "\e[c" (empty: it is not answered), and
  // whether a kitty graphics query ("\e_G...a=q...\e\\") is answered as kitty does.
  std::string deviceAttributes;
  bool answerGraphicsQuery = false;
  // The window's size in pixels, given in reply to "\e[14t" (0 x 0: not answered); the
  // platform always reports 0 x 0 pixels.
  PtyPixels windowPixels;
  int replyDelay = 0;              // milliseconds from a query to its reply; replies keep order
  std::string standardInputPath;   // when set, standard input is this file, not the pty
  std::string standardOutputPath;  // when set, standard output is this file
  std::string workingDirectory;    // when set, the program starts there
  std::vector<int>
      ignoredSignals;  // inherited as ignored, as from nohup or a shell without job control
  bool controllingTerminal = true;  // false: the pty is not the program's controlling terminal
  bool foreground = true;           // false: another process group is the pty's foreground group
  // The program runs as a job of a small shell that leads the pty's session, in a process group
  // of its own, so that the terminal's job control applies to it: the suspend key stops it, a
  // background read stops it with SIGTTIN. With foreground false it starts in the background,
  // as "specrange file &" does. When the job stops, the shell takes the terminal back, as a
  // shell does, and leaves its settings alone.
  bool jobControl = false;
  std::chrono::seconds safetyTimeout{0};  // 0: 20 s; the harness gives up on a hang after it
};

struct PtyExit {
  bool exited = false;
  int exitStatus = -1;
  int signalNumber = 0;       // the signal that ended the program, if one did
  bool timedOut = false;      // the program was killed after the harness's safety timeout
  std::string settingsAfter;  // as terminalSettings() right after the program ended
  int statusFlagsAfter = -1;
  // What the next reader of the terminal (the shell) finds in its input once every reply the
  // program asked for has arrived, and what the terminal echoed of it meanwhile.
  std::string leftInInput;
  std::string echoedAfterExit;
};

class PtySession {
 public:
  explicit PtySession(const PtyOptions& options);
  ~PtySession();  // kills a program that is still running
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Plays the terminal until the output holds text at least occurrences times; false when the
  // program ended or the safety timeout passed first.
  bool waitForOutput(std::string_view text, int occurrences = 1);
  // Plays the terminal for that long; true when the program wrote nothing meanwhile.
  bool staysQuiet(int milliseconds);
  void type(std::string_view bytes);
  // Sends the replies held back so far, in order, and answers at once from then on.
  void releaseHeldReplies();
  // Writes to the screen as another program on the terminal would (the shell, while the job is
  // stopped).
  void writeAsAnotherProgram(std::string_view bytes);
  // Reads the terminal's input as the shell would while the job is stopped: everything that
  // waits there now, once the replies the program asked for have arrived.
  std::string readInputAsTheShell();
  void sendSignal(int signalNumber);
  // Changes the window size, as a user dragging the window would; the platform tells the
  // program's foreground group with SIGWINCH.
  void resize(unsigned short rows, unsigned short columns);
  // Plays the terminal until the program ends, then collects the rest of its output.
  PtyExit finish();

  // Job control (jobControl only). Plays the terminal until the job is stopped and gives the
  // signal that stopped it; 0 when it ended or the safety timeout passed first.
  int waitUntilStopped();
  // The shell's fg: the job's process group gets the terminal, then SIGCONT.
  void continueInForeground();
  // The shell's bg: SIGCONT, the terminal stays with the shell.
  void continueInBackground();

  const std::string& output() const { return output_; }
  // The player's screen, one string of cells per row (blank cells are spaces).
  std::vector<std::string> screen() const;
  int positionQueries() const;  // how many "\e[6n" the program has sent
  pid_t pid() const { return program_; }
  // The pty's settings in the form `stty -g` prints them, and the file status flags of the
  // open description that the program inherited as its standard streams (a shell shares it).
  std::string terminalSettings() const;
  termios terminalModes() const;  // the same settings, to look at one flag
  int statusFlags() const;
  const std::string& settingsBefore() const { return settingsBefore_; }
  int statusFlagsBefore() const { return statusFlagsBefore_; }

 private:
  class Player;

  bool pump(int timeoutMilliseconds);
  void deliverDueReplies();
  void deliverAllReplies();
  void lookAtLeftInput();
  std::size_t collectOutputSoFar();
  bool reap(bool wait);
  void collectExit();
  void takeShellReports();
  void tellShell(char command);

  std::string settingsBefore_;
  int statusFlagsBefore_ = -1;
  int master_ = -1;
  int slave_ = -1;
  pid_t child_ = -1;  // the program, or the shell that runs it as a job
  pid_t program_ = -1;
  int shellCommands_ = -1;  // job control: fg and bg requests to the shell
  int shellReports_ = -1;   // job control: the job's changes of state, from the shell
  int stopSignal_ = 0;      // the signal of the last stop not yet waited for
  bool reaped_ = false;
  bool collected_ = false;
  PtyExit exit_;
  std::string output_;
  std::unique_ptr<Player> player_;
  int replyDelay_ = 0;
  std::chrono::steady_clock::duration safetyTimeout_;
  struct HeldReply {
    std::chrono::steady_clock::time_point due;
    std::string bytes;
  };
  std::deque<HeldReply> heldReplies_;
  std::deque<std::string> stalledReplies_;
  bool released_ = false;
};

// Bytes as a failure message can show them: ESC as \e, other control and high bytes as \xNN.
std::string visibleBytes(std::string_view bytes);

// The processor time of this process's children that have ended and been waited for.
double reapedChildrenCpuSeconds();

// How many times part stands in text, without overlaps.
int occurrences(std::string_view text, std::string_view part);

}  // namespace specrange::test
