#include "tool/ordered_work.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace specrange {
namespace {

using Shape = OrderedWork;

std::string shown(const Shape& shape) {
  return std::to_string(shape.units) + " units, " + std::to_string(shape.threads) +
         " threads, batches of " + std::to_string(shape.batch);
}

// What the workers did, as seen from inside make.
struct Record {
  std::mutex lock;
  std::vector<std::vector<std::int64_t>> unitsOf;  // per worker, in the order made
};

TEST(RunOrdered, WritesEveryUnitOnceInOrderAndEachWorkerMovesForward) {
  const Shape shapes[] = {
      {0, 4, 1},         {1, 4, 1},    {3, 8, 1},  {10, 1, 1},   {10, 3, 1},
      {10, 3, 4},        {10, 3, 100}, {97, 4, 7}, {1000, 6, 1}, {1000, 6, 33},
      {100000, 8, 4096}, {5, 0, 1},    {5, 2, 0},
  };
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shown(shape));
    Record record;
    record.unitsOf.resize(static_cast<std::size_t>(std::max(shape.threads, 1)));
    std::vector<std::int64_t> written;
    runOrdered(
        {shape.units, shape.threads, shape.batch},
        [&](int worker, std::int64_t unit, std::string& text) {
          EXPECT_TRUE(text.empty());
          text = std::to_string(unit);
          std::lock_guard<std::mutex> held(record.lock);
          record.unitsOf.at(static_cast<std::size_t>(worker)).push_back(unit);
        },
        [&](std::string& text) {
          written.push_back(std::stoll(text));
          return true;
        });
    ASSERT_EQ(written.size(), static_cast<std::size_t>(shape.units));
    for (std::int64_t unit = 0; unit < shape.units; ++unit) {
      ASSERT_EQ(written[static_cast<std::size_t>(unit)], unit);
    }
    // Worker w takes the batches w, w + threads, ...: the wide table relies on it to give each
    // worker the same block of spectra every time.
    const std::int64_t batch = std::max<std::int64_t>(shape.batch, 1);
    const std::int64_t batches = (shape.units + batch - 1) / batch;
    const std::int64_t threads =
        std::clamp<std::int64_t>(shape.threads, 1, std::max<std::int64_t>(batches, 1));
    for (std::size_t worker = 0; worker < record.unitsOf.size(); ++worker) {
      const std::vector<std::int64_t>& units = record.unitsOf[worker];
      EXPECT_TRUE(std::is_sorted(units.begin(), units.end())) << "worker " << worker;
      for (std::int64_t unit : units) {
        ASSERT_EQ(unit / batch % threads, static_cast<std::int64_t>(worker)) << "unit " << unit;
      }
    }
  }
}

// The writer keeps (swaps away) some texts: the units still arrive whole and in order.
TEST(RunOrdered, AWriterThatKeepsTheTextsGetsThemWhole) {
  std::vector<std::string> kept;
  runOrdered(
      {500, 4, 16},
      [](int, std::int64_t unit, std::string& text) {
        text.assign(static_cast<std::size_t>(unit % 50), 'x');
      },
      [&](std::string& text) {
        kept.emplace_back().swap(text);
        return true;
      });
  ASSERT_EQ(kept.size(), 500u);
  for (std::size_t unit = 0; unit < kept.size(); ++unit) {
    ASSERT_EQ(kept[unit], std::string(unit % 50, 'x')) << "unit " << unit;
  }
}

TEST(RunOrdered, AFailedWriteStopsTheRest) {
  // {shape, the unit whose write fails}
  const struct {
    Shape shape;
    std::int64_t failing;
  } cases[] = {
      {{1000, 1, 1}, 0},
      {{1000, 1, 1}, 500},
      {{1000, 4, 1}, 0},
      {{1000, 4, 1}, 17},
      {{1000, 4, 10}, 17},
      {{1000000, 8, 4096}, 5},
      {{1000000, 8, 4096}, 999999},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(shown(c.shape) + ", write of unit " + std::to_string(c.failing) + " fails");
    std::atomic<std::int64_t> made = 0;
    std::vector<std::int64_t> written;
    runOrdered(
        c.shape,
        [&](int, std::int64_t unit, std::string& text) {
          text = std::to_string(unit);
          ++made;
        },
        [&](std::string& text) {
          written.push_back(std::stoll(text));
          return written.back() != c.failing;
        });
    // Every unit up to the failing one is written, and none after it.
    ASSERT_EQ(written.size(), static_cast<std::size_t>(c.failing + 1));
    EXPECT_EQ(written.back(), c.failing);
    // The workers stop soon after: no more than the batches that may be done ahead.
    const std::int64_t ahead = (std::int64_t{c.shape.threads} + 2) * c.shape.batch;
    EXPECT_LE(made.load(),
              std::min(c.shape.units, (c.failing / c.shape.batch + 1) * c.shape.batch + ahead));
  }
}

// A million units of nothing: batched, the texts done and not yet written stay within the
// batches of the ring, however fast the workers are.
TEST(RunOrdered, ManyTinyUnitsKeepFewTextsInFlight) {
  const Shape shape{1000000, 8, 4096};
  std::atomic<std::int64_t> made = 0;
  std::atomic<std::int64_t> mostAhead = 0;
  std::int64_t written = 0;
  std::int64_t sum = 0;
  runOrdered(
      shape,
      [&](int, std::int64_t unit, std::string& text) {
        text.push_back(static_cast<char>('0' + unit % 10));
        ++made;
      },
      [&](std::string& text) {
        sum += text[0] - '0';
        const std::int64_t ahead = made.load() - written++;
        if (ahead > mostAhead) mostAhead = ahead;
        return true;
      });
  EXPECT_EQ(written, shape.units);
  EXPECT_EQ(sum, shape.units / 10 * 45);
  EXPECT_LE(mostAhead.load(), (std::int64_t{shape.threads} + 2) * shape.batch);
}

TEST(UnitsPerBatch, HoldsAboutTheWantedAmountAndAtLeastOneUnit) {
  const struct {
    std::int64_t wanted, perUnit, batch;
  } cases[] = {
      {16384, 2, 8192},  {16384, 16384, 1}, {16384, 100000, 1},
      {16384, 0, 16384}, {16384, 3, 5461},  {0, 5, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.wanted) + " wanted, " + std::to_string(c.perUnit) + " per unit");
    EXPECT_EQ(unitsPerBatch(c.wanted, c.perUnit), c.batch);
  }
}

}  // namespace
}  // namespace specrange
