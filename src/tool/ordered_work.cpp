#include "tool/ordered_work.h"

#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace specrange {

int workerThreads() {
  cpu_set_t allowed;
  if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    return std::max(1, CPU_COUNT(&allowed));
  }
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

void runOrdered(std::int64_t units, int threads,
                const std::function<void(int, std::int64_t, std::string&)>& make,
                const std::function<bool(std::string&)>& write) {
  if (units <= 0) return;
  threads = static_cast<int>(std::min<std::int64_t>(std::max(threads, 1), units));
  if (threads == 1) {
    std::string text;
    for (std::int64_t unit = 0; unit < units; ++unit) {
      text.clear();
      make(0, unit, text);
      if (!write(text)) return;
    }
    return;
  }

  const std::int64_t slots = std::int64_t{threads} + 2;
  struct Slot {
    std::string text;
    std::int64_t unit = -1;  // the unit whose text is ready in it
  };
  std::vector<Slot> ring(static_cast<std::size_t>(slots));
  std::mutex lock;
  std::condition_variable changed;
  std::int64_t written = 0;
  bool stopped = false;

  auto work = [&](int worker) {
    std::string text;
    for (std::int64_t unit = worker; unit < units; unit += threads) {
      {
        std::unique_lock<std::mutex> held(lock);
        changed.wait(held, [&] { return stopped || unit < written + slots; });
        if (stopped) return;
      }
      text.clear();
      make(worker, unit, text);
      std::lock_guard<std::mutex> held(lock);
      Slot& slot = ring[static_cast<std::size_t>(unit % slots)];
      slot.text.swap(text);
      slot.unit = unit;
      changed.notify_all();
    }
  };
  std::vector<std::thread> workers;
  for (int worker = 0; worker < threads; ++worker) workers.emplace_back(work, worker);

  std::string ready;
  for (std::int64_t unit = 0; unit < units; ++unit) {
    {
      std::unique_lock<std::mutex> held(lock);
      Slot& slot = ring[static_cast<std::size_t>(unit % slots)];
      changed.wait(held, [&] { return slot.unit == unit; });
      ready.swap(slot.text);
    }
    const bool more = write(ready);
    std::lock_guard<std::mutex> held(lock);
    written = unit + 1;
    if (!more) stopped = true;
    changed.notify_all();
    if (stopped) break;
  }
  for (std::thread& worker : workers) worker.join();
}

}  // namespace specrange
