/*
 * Runs an export into a scratch directory, which is removed on return, and gives back the written
 * bytes as a string.
 */
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "support/scratch_directory.h"
#include "tool/export_writer.h"

namespace specrange::test {

// What export writes for a reader, through a real output file.
inline std::string exportedTable(const SpectrumReader& reader, ExportRequest request, int threads) {
  ScratchDirectory scratch;
  const std::string path = scratch.path("out.txt");
  // The request is a copy, so the caller can reuse its own with another thread count.
  request.threads = threads;
  OutputFile out;
  EXPECT_EQ(out.open(path), 0);
  EXPECT_TRUE(writeExport(reader, request, out));
  EXPECT_EQ(out.finish(), 0);
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace specrange::test
