#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace specrange {

// Work cut into numbered units, done on several threads and written strictly in order.
//
// Units are handed out in batches of consecutive units: a unit can be far cheaper than passing
// it between threads (a spectrum of two points), and one unit per hand-over made the work slower
// the more processors took part. Worker w does the batches w, w + threads, w + 2 x threads and
// so on, each unit of a batch in turn, so that what it keeps between units (cursors into a file)
// only ever moves forward. At most one batch per thread and two more are done and not yet
// written, which bounds the memory whatever the size of the work.
struct OrderedWork {
  std::int64_t units = 0;
  int threads = 1;
  std::int64_t batch = 1;  // units per hand-over; the last batch may be shorter
};

// make(worker, unit, text) appends the unit's text to an empty string; write(text) is called on
// the calling thread, once per unit in unit order, may keep the text (swap it away), and returns
// false to stop the work (the output failed): no later unit is written, and the workers stop
// after the batches they have begun.
void runOrdered(const OrderedWork& work,
                const std::function<void(int worker, std::int64_t unit, std::string& text)>& make,
                const std::function<bool(std::string& text)>& write);

// Units per batch so that a batch holds about `wanted` of something each unit holds `perUnit`
// of (values, points): at least one unit.
std::int64_t unitsPerBatch(std::int64_t wanted, std::int64_t perUnit);

// Threads to use: the processors this process may run on, at least one.
int workerThreads();

}  // namespace specrange
