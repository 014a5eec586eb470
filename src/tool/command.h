#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace specrange {

// One subcommand of `spectra`: its name, its options (declared into plain targets, so that
// only the command-line file sees the parser), and what it does.

// The options a command declares. Names are as the parser takes them: "--csv", "-o,--output".
class CommandDescription {
 public:
  struct Option {
    std::string names;
    std::string help;
    bool* flag = nullptr;              // set when given
    std::string* text = nullptr;       // takes a value
    std::vector<std::string> choices;  // the values text may take (in any case); empty for any
    // What --help shows for the value ("N", "X", "FILE", "MIN:MAX" ...); empty for the kind
    // the option's name has everywhere (optionKind).
    std::string kind;
    bool required = false;
  };

  // Out of line, so that each text is handed over as one piece of read-only data: a string
  // built in place is stored in pieces, and a piece that ends inside a word reads to lintian
  // as a misspelt word.
  void flag(std::string_view names, bool& target, std::string_view help);
  // The option declared, for a kind or `required` to be set on it at once.
  Option& text(std::string_view names, std::string& target, std::string_view help,
               std::vector<std::string> choices = {});
  // The file arguments: one, or one or more.
  void files(std::vector<std::string>& target, bool many, std::string_view help);

  std::vector<Option> options;
  std::vector<std::string>* fileTarget = nullptr;
  bool manyFiles = false;
  std::string fileHelp;
};

// What --help shows for the value of an option with these names (as declared: "-o,--output")
// wherever a command does not say otherwise: NAME for one of a list of choices, else the kind
// the option takes in every command that has it; "" for a name no command has yet.
std::string optionKind(std::string_view names, bool hasChoices);

// Exit statuses of every command.
inline constexpr int exitClean = 0;
inline constexpr int exitWarnings = 1;  // check found something
inline constexpr int exitFailure = 2;   // a file could not be read or written, or bad usage

// The groups `spectra --help` lists the commands in, in this order.
enum class CommandGroup { inspect, exchange, process, draw };

class Command {
 public:
  virtual ~Command() = default;
  virtual std::string name() const = 0;
  virtual std::string summary() const = 0;
  // Most commands work on the spectra; one that reads, converts or draws them says so.
  virtual CommandGroup group() const { return CommandGroup::process; }
  virtual void describe(CommandDescription& description) = 0;
  // Runs with the options filled in; the exit status.
  virtual int run() = 0;
  // A command that draws a progress line of its own; the others get the one their shared paths
  // report into.
  virtual bool drawsOwnProgress() const { return false; }
  // Whether the output reaches standard output only after the work that the progress line
  // follows (a chart); otherwise no line is drawn where standard output is a terminal, as the
  // output written meanwhile would run into it.
  virtual bool writesAfterItsWork() const { return false; }
};

}  // namespace specrange
