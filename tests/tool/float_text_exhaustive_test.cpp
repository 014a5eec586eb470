// Every one of the 2^32 bit patterns of a float through the writer, against the shortest
// conversion of <charconv> and the layout on top of it (the oracle). Apart from the tool tests
// because it takes tens of seconds of processor time; it splits the patterns over a few threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "tool/float_text_oracle.h"

namespace specrange {
namespace {

TEST(FloatTextExhaustive, EveryFloatIsWrittenAsTheShortestConversionWritesIt) {
  constexpr std::uint64_t all = std::uint64_t{1} << 32;
  constexpr std::uint64_t slice = std::uint64_t{1} << 22;
  const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  std::atomic<std::uint64_t> next{0};
  std::atomic<std::uint64_t> firstWrong{all};
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      for (std::uint64_t start = next.fetch_add(slice); start < all;
           start = next.fetch_add(slice)) {
        const std::uint64_t at =
            oracle::firstDifference(static_cast<std::uint32_t>(start), 1, slice);
        if (at == slice) continue;
        std::uint64_t wrong = firstWrong.load();
        while (start + at < wrong && !firstWrong.compare_exchange_weak(wrong, start + at)) {
        }
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  if (firstWrong.load() == all) return;
  const auto value = std::bit_cast<float>(static_cast<std::uint32_t>(firstWrong.load()));
  std::string text;
  appendPointedNumber(text, value);
  FAIL() << "bits " << std::hex << firstWrong.load() << ": wrote " << text << ", expected "
         << oracle::pointedNumber(value);
}

}  // namespace
}  // namespace specrange
