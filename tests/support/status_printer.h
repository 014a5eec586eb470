#pragma once

#include <ostream>

#include "files/status.h"

namespace specrange {

// How a test failure shows a status: by its name, with the number it stands for. 3 is both
// storeFull and endInsideLine, so it names both.
inline void PrintTo(Status status, std::ostream* out) {
  switch (status) {
    case Status::ok: *out << "Status::ok"; break;
    case Status::invalidCall: *out << "Status::invalidCall"; break;
    case Status::openRefused: *out << "Status::openRefused"; break;
    case Status::storeFull: *out << "Status::storeFull or Status::endInsideLine"; break;
    case Status::noLine: *out << "Status::noLine"; break;
    default: *out << "Status"; break;
  }
  *out << " (" << static_cast<int>(status) << ")";
}

}  // namespace specrange
