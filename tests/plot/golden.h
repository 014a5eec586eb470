#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace specrange::plot::test {

// Compares text with the golden file tests/plot/golden/NAME. With SPECRANGE_UPDATE_GOLDEN=1 in
// the environment the file is written instead, for a change that is meant; review the diff.
inline void expectGolden(const std::string& name, const std::string& text) {
  const std::string path = std::string(SPECRANGE_PLOT_GOLDEN) + "/" + name;
  const char* update = std::getenv("SPECRANGE_UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1") {
    std::ofstream(path, std::ios::binary) << text;
    return;
  }
  std::ifstream file(path, std::ios::binary);
  ASSERT_TRUE(file) << path << " is missing; SPECRANGE_UPDATE_GOLDEN=1 writes it";
  std::ostringstream golden;
  golden << file.rdbuf();
  EXPECT_EQ(text, golden.str()) << "differs from " << path
                                << " (SPECRANGE_UPDATE_GOLDEN=1 rewrites it)";
}

}  // namespace specrange::plot::test
