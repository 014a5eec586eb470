#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace specrange::test {

// A locale whose decimal point is a comma, compiled once per test process into a scratch
// directory, so that a test can show the numbers do not follow the locale. Point LOCPATH at
// commaLocaleDirectory() and select commaLocaleName. The directory is empty when the machine
// lacks localedef or the locale sources (Debian package "locales").
inline constexpr const char* commaLocaleName = "de_DE.UTF-8";

inline const std::string& commaLocaleDirectory() {
  static const std::string directory = [] {
    struct stat ignored;
    if (stat("/usr/share/i18n/locales/de_DE", &ignored) != 0) return std::string();
    std::string pattern =
        (std::filesystem::temp_directory_path() / "specrange-locale-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return std::string();
    const std::string command =
        "localedef -i de_DE -f UTF-8 '" + pattern + "/" + commaLocaleName + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return std::string();
    return pattern;
  }();
  return directory;
}

}  // namespace specrange::test
