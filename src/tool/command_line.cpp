#include "tool/command_line.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <numeric>
#include <sstream>

#include "tool/messages.h"
#include "tool/output_file.h"
#include "tool/progress.h"

namespace specrange {
namespace {

// The edits that turn one name into the other, a swap of neighbours counting as one.
std::size_t editDistance(std::string_view a, std::string_view b) {
  // d[i][j] is the distance between the first i letters of a and the first j letters of b; the
  // first row and column are pure insertions or deletions.
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      // The last two letters are the same pair in reverse order. This makes "cehck" one edit from
      // "check", where replacing letters would take two.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

// What the first look at the words needs of an option: a name and whether it takes a value.
struct OptionWord {
  std::string name;  // "--format", "-f"
  bool takesValue = false;
};

std::vector<OptionWord> optionWords(const CommandDescription& description) {
  // The parser adds the help options by itself, so no command declares them; without these entries
  // they would be reported as unknown.
  std::vector<OptionWord> words = {{"--help", false}, {"-h", false}};
  for (const CommandDescription::Option& option : description.options) {
    std::stringstream names(option.names);
    // "-o,--output" yields two entries with the same takesValue, so either spelling is recognised.
    for (std::string name; std::getline(names, name, ',');) {
      words.push_back({name, option.text != nullptr});
    }
  }
  return words;
}

// The pointer refers into the given vector and is good only while that vector is alive and
// unchanged.
const OptionWord* findOption(const std::vector<OptionWord>& options, std::string_view name) {
  for (const OptionWord& option : options) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

// Suggestions come from the long names alone.
std::vector<std::string> longNames(const std::vector<OptionWord>& options) {
  std::vector<std::string> names;
  for (const OptionWord& option : options) {
    if (option.name.starts_with("--")) names.push_back(option.name);
  }
  return names;
}

std::string inQuotes(std::string_view word) { return "'" + std::string(word) + "'"; }

std::string unknownText(std::string_view what, std::string_view word,
                        const std::vector<std::string>& known) {
  std::string text = "unknown " + std::string(what) + " " + inQuotes(word);
  if (const std::string nearest = nearestName(word, known); !nearest.empty()) {
    text += " (did you mean " + inQuotes(nearest) + "?)";
  }
  return text;
}

// A usage error in the words after the command: an option it does not have, or more files
// than it takes. The parser would say something less direct of either ("a subcommand is
// required", a count of FILE).
std::string commandWordsProblem(const std::vector<std::string_view>& words,
                                const CommandDescription& description) {
  const std::vector<OptionWord> options = optionWords(description);
  std::size_t files = 0;
  bool optionsEnded = false;
  for (std::size_t at = 0; at < words.size(); ++at) {
    const std::string_view word = words[at];
    // A lone "-" stands for standard input and counts as a file, as does every word after "--",
    // even one that begins with a dash.
    if (optionsEnded || word == "-" || !word.starts_with('-')) {
      ++files;
      continue;
    }
    if (word == "--") {
      optionsEnded = true;
      continue;
    }
    if (word.starts_with("--")) {
      // For "--output=x" the name is "--output"; without '=', find returns npos and the whole word
      // is the name.
      const std::string_view name = word.substr(0, word.find('='));
      const OptionWord* option = findOption(options, name);
      if (option == nullptr) return unknownText("option", name, longNames(options));
      // Equal sizes mean there was no '=', so the value is the next word and is skipped. Otherwise
      // it would be counted as a file.
      if (option->takesValue && name.size() == word.size()) ++at;
      continue;
    }
    // -f json, -fjson, and flags run together.
    for (std::size_t letter = 1; letter < word.size(); ++letter) {
      const std::string name = "-" + std::string(1, word[letter]);
      const OptionWord* option = findOption(options, name);
      if (option == nullptr) return unknownText("option", name, {});
      // The first letter that takes a value ends the run: in "-ofile" the rest is the value, and
      // in "-o file" the following word is.
      if (option->takesValue) {
        if (letter + 1 == word.size()) ++at;
        break;
      }
    }
  }
  // Commands that accept many files check the number themselves in run, as arith does for its
  // three arguments.
  if (!description.manyFiles && files > 1) {
    return "takes one FILE, not " + std::to_string(files);
  }
  return {};
}

// Writes --help or --version to standard output; a failed write is an error like any other.
int printToStandardOutput(const std::string& text) {
  OutputFile out;
  out.open("-");
  out.write(text);
  if (const int error = out.finish(); error != 0) {
    reportError(out.name(), error);
    return exitFailure;
  }
  return exitClean;
}

void usageError(std::string_view command, std::string_view text) {
  // An empty command means that the problem came before any command was recognised.
  if (command.empty()) {
    reportLine(text);
  } else {
    reportProblem(command, text);
  }
}

// The heading --help lists a group's commands under.
const char* groupHeading(CommandGroup group) {
  switch (group) {
    case CommandGroup::inspect: return "Inspect files";
    case CommandGroup::exchange: return "Exchange formats";
    case CommandGroup::process: return "Process spectra";
    case CommandGroup::draw: return "Draw charts";
  }
  return "Commands";
}

void addOptions(CLI::App& app, CommandDescription& description) {
  for (CommandDescription::Option& option : description.options) {
    if (option.flag != nullptr) {
      app.add_flag(option.names, *option.flag, option.help);
      continue;
    }
    CLI::Option* added = app.add_option(option.names, *option.text, option.help);
    // A choice given in another case is taken as the choice itself (-f CSV is csv).
    if (!option.choices.empty()) {
      added->transform(CLI::IsMember(option.choices, CLI::ignore_case));
    }
    const std::string kind =
        option.kind.empty() ? optionKind(option.names, !option.choices.empty()) : option.kind;
    added->type_name(kind.empty() ? "VALUE" : kind);
    if (option.required) added->required();
  }
  if (description.fileTarget != nullptr) {
    // The positional's own name says what it is; a kind after it would say it twice.
    CLI::Option* files = app.add_option("FILE", *description.fileTarget, description.fileHelp)
                             ->required()
                             ->type_name("");
    if (!description.manyFiles) files->expected(1);
  }
}

}  // namespace

// First looks for a single candidate that begins with the given word, then for the nearest within
// a small number of edits. Returns an empty string when nothing is near enough.
std::string nearestName(std::string_view given, const std::vector<std::string>& candidates) {
  // Leading dashes do not count towards the word's length. For a word of dashes alone, find
  // returns npos, and min turns that into an empty rest instead of an exception.
  const std::string_view bare = given.substr(std::min(given.find_first_not_of('-'), given.size()));
  std::vector<std::string> begun;
  for (const std::string& candidate : candidates) {
    if (!bare.empty() && candidate.starts_with(given)) begun.push_back(candidate);
  }
  // Several matches are ambiguous, so they fall through to the distance: "--out" is settled here
  // only if one option begins with it.
  if (begun.size() == 1) return begun.front();
  // Up to three letters allow one edit, longer words two; with more, a short word would match
  // almost anything.
  std::size_t best = bare.size() <= 3 ? 1 : 2;
  std::string nearest;
  for (const std::string& candidate : candidates) {
    const std::size_t distance = editDistance(given, candidate);
    // A candidate exactly at the limit is taken only while there is none yet; later ones must be
    // strictly nearer, so ties go to the earlier name.
    if (distance < best || (distance == best && nearest.empty())) {
      best = distance;
      nearest = candidate;
    }
  }
  return nearest;
}

int runCommandLine(int argumentCount, char** arguments,
                   std::vector<std::unique_ptr<Command>> commands) {
  CLI::App app(
      "Lists, exports, imports, checks, plots and processes ASCII spectrum files, "
      "reading them exactly as specrange does.",
      "spectra");
  app.set_version_flag("--version", std::string("spectra " SPECRANGE_VERSION));
  app.require_subcommand(1);
  std::vector<CommandDescription> descriptions(commands.size());
  std::vector<std::string> names;
  for (const std::unique_ptr<Command>& command : commands) names.push_back(command->name());
  // --help shows the groups in the order CLI11 first meets them, so the commands go to it group
  // by group, each group's in the order of the registry.
  std::vector<std::size_t> listed(commands.size());
  std::iota(listed.begin(), listed.end(), std::size_t{0});
  std::stable_sort(listed.begin(), listed.end(), [&commands](std::size_t a, std::size_t b) {
    return commands[a]->group() < commands[b]->group();
  });
  for (const std::size_t i : listed) {
    CLI::App* sub = app.add_subcommand(names[i], commands[i]->summary());
    sub->group(groupHeading(commands[i]->group()));
    commands[i]->describe(descriptions[i]);
    addOptions(*sub, descriptions[i]);
  }

  // The command is the first word that is not one of the program's own options.
  const std::vector<std::string_view> words(arguments + std::min(argumentCount, 1),
                                            arguments + argumentCount);
  std::size_t commandAt = 0;
  while (commandAt < words.size() && words[commandAt].starts_with('-')) {
    const std::string_view word = words[commandAt];
    if (word != "-h" && word != "--help" && word != "--version") {
      usageError("", unknownText("option", word, {"--help", "--version"}));
      return exitFailure;
    }
    ++commandAt;
  }
  std::string command;
  if (commandAt < words.size()) {
    command = std::string(words[commandAt]);
    const auto found = std::find(names.begin(), names.end(), command);
    if (found == names.end()) {
      usageError("", unknownText("command", command, names));
      return exitFailure;
    }
    const std::vector<std::string_view> rest(
        words.begin() + static_cast<std::ptrdiff_t>(commandAt) + 1, words.end());
    const std::string problem =
        commandWordsProblem(rest, descriptions[static_cast<std::size_t>(found - names.begin())]);
    if (!problem.empty()) {
      usageError(command, problem);
      return exitFailure;
    }
  } else if (commandAt == 0) {
    std::string all;
    for (const std::string& name : names) all += (all.empty() ? "" : ", ") + name;
    usageError("", "a command is required: " + all);
    return exitFailure;
  }

  try {
    app.parse(argumentCount, arguments);
  } catch (const CLI::Success& success) {
    std::ostringstream out;
    std::ostringstream error;
    app.exit(success, out, error);
    return printToStandardOutput(out.str());
  } catch (const CLI::ParseError& error) {
    const std::string helpCommand = command.empty() ? "spectra" : "spectra " + command;
    usageError(command, std::string(error.what()) + " (see '" + helpCommand + " --help')");
    return exitFailure;
  }
  for (const std::unique_ptr<Command>& each : commands) {
    if (!app.got_subcommand(each->name())) continue;
    if (each->drawsOwnProgress()) return each->run();
    const Progress progress(each->writesAfterItsWork());
    return each->run();
  }
  return exitFailure;
}

}  // namespace specrange
