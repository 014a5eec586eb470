/*
 * Spreads numbered units over threads and hands the results back in order through a ring of slots.
 * A worker fills the slot of its batch, the calling thread empties the slots in turn, and the
 * count of written batches tells workers how far ahead they may go. One mutex and one condition
 * variable guard the ring, that count and the stop flag.
 */
#include "tool/ordered_work.h"

#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "tool/progress.h"

namespace specrange {

int workerThreads() {
  cpu_set_t allowed;
  if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    return std::max(1, CPU_COUNT(&allowed));
  }
  // hardware_concurrency may return 0 when the number is unknown, hence the lower bound.
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

std::int64_t unitsPerBatch(std::int64_t wanted, std::int64_t perUnit) {
  // With 4096 wanted, units of 1000 give batches of 4, while units of 5000 divide to 0 and are
  // raised to 1.
  return std::max<std::int64_t>(1, wanted / std::max<std::int64_t>(perUnit, 1));
}

namespace {

struct BatchSpan {
  std::int64_t first = 0;
  std::int64_t end = 0;
};

BatchSpan batchSpan(const OrderedWork& work, std::int64_t batch) {
  const std::int64_t first = batch * work.batch;
  // Ten units in batches of 4 make batch 2 the span from 8 up to, not including, 10.
  return {first, std::min(first + work.batch, work.units)};
}

}  // namespace

void runOrdered(const OrderedWork& request,
                const std::function<void(int, std::int64_t, std::string&)>& make,
                const std::function<bool(std::string&)>& toWrite) {
  if (request.units <= 0) return;
  // Every command's ordered work is a stage of its progress line, a unit at a time.
  const ProgressStage stage(request.units);
  const auto write = [&](std::string& text) {
    const bool more = toWrite(text);
    stage.unitDone();
    return more;
  };
  OrderedWork work = request;
  work.batch = std::max<std::int64_t>(work.batch, 1);
  const std::int64_t batches = (work.units + work.batch - 1) / work.batch;
  // More threads than batches would leave some without work.
  const int threads = static_cast<int>(std::clamp<std::int64_t>(work.threads, 1, batches));
  if (threads == 1) {
    std::string text;
    for (std::int64_t unit = 0; unit < work.units; ++unit) {
      text.clear();
      make(0, unit, text);
      if (!write(text)) return;
    }
    return;
  }

  // Batch b uses slot b % slots. With 4 threads there are 6 slots, so batch 6 reuses slot 0 and
  // must wait until batch 0 is written.
  const std::int64_t slots = std::int64_t{threads} + 2;
  struct Slot {
    std::vector<std::string> texts;  // one per unit of the batch
    std::int64_t batch = -1;         // the batch whose texts are ready in it
  };
  std::vector<Slot> ring(static_cast<std::size_t>(slots));
  std::mutex lock;
  std::condition_variable changed;
  std::int64_t written = 0;  // batches
  bool stopped = false;

  auto worker = [&](int self) {
    std::vector<std::string> texts;
    for (std::int64_t batch = self; batch < batches; batch += threads) {
      {
        std::unique_lock<std::mutex> held(lock);
        changed.wait(held, [&] { return stopped || batch < written + slots; });
        if (stopped) return;
      }
      const BatchSpan span = batchSpan(work, batch);
      texts.resize(static_cast<std::size_t>(span.end - span.first));
      for (std::int64_t unit = span.first; unit < span.end; ++unit) {
        std::string& text = texts[static_cast<std::size_t>(unit - span.first)];
        // Swapping passes used strings back to the workers, so old text must be cleared before
        // make appends.
        text.clear();
        make(self, unit, text);
      }
      std::lock_guard<std::mutex> held(lock);
      Slot& slot = ring[static_cast<std::size_t>(batch % slots)];
      slot.texts.swap(texts);
      slot.batch = batch;
      // Workers and the writer wait on the same variable for different conditions, so all are
      // woken.
      changed.notify_all();
    }
  };
  std::vector<std::thread> workers;
  for (int self = 0; self < threads; ++self) workers.emplace_back(worker, self);

  std::vector<std::string> ready;
  // Only this thread changes stopped, so it can read it here without the lock.
  for (std::int64_t batch = 0; batch < batches && !stopped; ++batch) {
    {
      std::unique_lock<std::mutex> held(lock);
      Slot& slot = ring[static_cast<std::size_t>(batch % slots)];
      changed.wait(held, [&] { return slot.batch == batch; });
      // Taken out under the lock but written after its release, so slow output does not hold up
      // workers storing their batches.
      ready.swap(slot.texts);
    }
    bool more = true;
    for (std::string& text : ready) {
      if (!write(text)) {
        more = false;
        break;
      }
    }
    std::lock_guard<std::mutex> held(lock);
    // Advanced even after a failed write; stopped, set under the same lock, then sends waiting
    // workers home.
    written = batch + 1;
    if (!more) stopped = true;
    changed.notify_all();
  }
  // The workers refer to this function's locals, so they must end before it returns.
  for (std::thread& thread : workers) thread.join();
}

}  // namespace specrange
