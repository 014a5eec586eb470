#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace specrange {

// Work cut into numbered units, done on several threads and written strictly in order. Worker
// w does the units w, w + threads, w + 2 x threads and so on, so that what it keeps between
// units (cursors into a file) only ever moves forward. At most one unit per thread and two more
// are done and not yet written, which bounds the memory whatever the size of the work.
//
// make(worker, unit, text) appends the unit's text; write(text) is called on the calling
// thread, in unit order, may keep the text (swap it away), and returns false to stop the work
// (the output failed).
void runOrdered(std::int64_t units, int threads,
                const std::function<void(int worker, std::int64_t unit, std::string& text)>& make,
                const std::function<bool(std::string& text)>& write);

// Threads to use: the processors this process may run on, at least one.
int workerThreads();

}  // namespace specrange
