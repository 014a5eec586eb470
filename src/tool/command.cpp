/*
 * Holds the part of a command's declaration that is kept apart from the parser. A command's
 * describe() calls flag(), text() and files(), which store names, help and pointers to the
 * command's own variables; runCommandLine() later hands those pointers to CLI11, which fills the
 * variables in before run(). The variables must therefore outlive parsing. optionKind() supplies
 * the word that help shows for a value where the option sets none itself.
 */
#include "tool/command.h"

#include <utility>

namespace specrange {

void CommandDescription::flag(std::string_view names, bool& target, std::string_view help) {
  // Exactly one of the two pointers is set in each option declared here; a null text pointer is
  // what tells the command line that the option takes no value.
  options.push_back({std::string(names), std::string(help), &target, nullptr, {}, {}, false});
}

CommandDescription::Option& CommandDescription::text(std::string_view names, std::string& target,
                                                     std::string_view help,
                                                     std::vector<std::string> choices) {
  options.push_back(
      {std::string(names), std::string(help), nullptr, &target, std::move(choices), {}, false});
  // This points into the vector, so a later flag() or text() may reallocate and leave it dangling.
  return options.back();
}

void CommandDescription::files(std::vector<std::string>& target, bool many, std::string_view help) {
  fileTarget = &target;
  manyFiles = many;
  fileHelp = help;
}

// Without a comma rfind() gives npos, and adding 1 wraps to 0, so the whole string is the name;
// "-o,--output" has its comma at 2 and is cut from 3.
std::string optionKind(std::string_view names, bool hasChoices) {
  if (hasChoices) return "NAME";
  // The last name is the one --help readers look for; every command that has an option of that
  // name takes the same kind of value.
  const std::string_view name = names.substr(names.rfind(',') + 1);
  // A table laid out in columns by hand.
  // clang-format off
  static constexpr std::pair<std::string_view, std::string_view> kinds[] = {
      {"--output", "FILE"},     {"--spectra", "LIST"},     {"--range", "MIN:MAX"},
      {"--y-range", "MIN:MAX"}, {"--size", "WxH"},         {"--window", "N"},
      {"--order", "N"},         {"--deriv", "N"},          {"--iterations", "N"},
      {"--points", "N"},        {"--block", "N"},          {"--lambda", "X"},
      {"--p", "X"},             {"--step", "X"},           {"--from", "X"},
      {"--to", "X"},            {"--height", "X"},         {"--prominence", "X"},
      {"--distance", "X"},      {"--width", "X"},          {"--peaks", "X"},
      {"--peak-height", "X"},   {"--title", "TEXT"},       {"--xlabel", "TEXT"},
      {"--ylabel", "TEXT"},     {"--data-type", "TEXT"},   {"--x-units", "UNIT"},
      {"--y-units", "UNIT"},    {"--x-column", "K|NAME"},  {"--delimiter", "CHAR"},
      {"--decimal", "CHAR"},    {"--reference", "FILE"},   {"--excitation", "NM"},
      {"--threshold", "X"},     {"--centres", "LIST"},     {"--curves", "FILE"},
      {"--output-dir", "DIR"},  {"--jobs", "N"},
  };
  // clang-format on
  for (const auto& [known, kind] : kinds) {
    if (known == name) return std::string(kind);
  }
  // addOptions() shows VALUE for an empty kind.
  return {};
}

}  // namespace specrange
