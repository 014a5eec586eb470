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
    std::vector<std::string> choices;  // the values text may take; empty for any
  };

  // Out of line, so that each text is handed over as one piece of read-only data: a string
  // built in place is stored in pieces, and a piece that ends inside a word reads to lintian
  // as a misspelt word.
  void flag(std::string_view names, bool& target, std::string_view help);
  void text(std::string_view names, std::string& target, std::string_view help,
            std::vector<std::string> choices = {});
  // The file arguments: one, or one or more.
  void files(std::vector<std::string>& target, bool many, std::string_view help);

  std::vector<Option> options;
  std::vector<std::string>* fileTarget = nullptr;
  bool manyFiles = false;
  std::string fileHelp;
};

// Exit statuses of every command.
inline constexpr int exitClean = 0;
inline constexpr int exitWarnings = 1;  // check found something
inline constexpr int exitFailure = 2;   // a file could not be read or written, or bad usage

class Command {
 public:
  virtual ~Command() = default;
  virtual std::string name() const = 0;
  virtual std::string summary() const = 0;
  virtual void describe(CommandDescription& description) = 0;
  // Runs with the options filled in; the exit status.
  virtual int run() = 0;
};

}  // namespace specrange
