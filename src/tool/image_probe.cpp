#include "tool/image_probe.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "plot/terminal_colours.h"

namespace specrange {

namespace {

// The graphics query sends a one-pixel image for id 31 without keeping it (a=q); a terminal
// with the protocol answers "\e_Gi=31;OK\e\\", any other ignores the string.
constexpr std::string_view supportQueries = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\\x1b[c";
constexpr std::string_view pixelQuery = "\x1b[14t";
constexpr std::string_view fenceQuery = "\x1b[5n";

// A late terminal's replies are awaited this long in all, as specrange waits at its end.
constexpr std::chrono::milliseconds fenceBound{1000};

bool writeAll(int descriptor, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

enum class Match { no, partial, whole };

// "\e[" PARAMETERS FINAL, the parameters digits and ';' (after `lead`, such as "?").
Match controlSequence(std::string_view bytes, std::string_view lead, char final,
                      std::size_t& length, std::string& parameters) {
  std::string prefix = "\x1b[";
  prefix += lead;
  if (bytes.size() < prefix.size()) {
    return prefix.starts_with(bytes) ? Match::partial : Match::no;
  }
  if (!bytes.starts_with(prefix)) return Match::no;
  std::size_t end = prefix.size();
  while (end < bytes.size() && ((bytes[end] >= '0' && bytes[end] <= '9') || bytes[end] == ';')) {
    ++end;
  }
  if (end == bytes.size()) return Match::partial;
  if (bytes[end] != final) return Match::no;
  length = end + 1;
  parameters = std::string(bytes.substr(prefix.size(), end - prefix.size()));
  return Match::whole;
}

// "\e_G...\e\\", the graphics protocol's reply.
Match graphicsReply(std::string_view bytes, std::size_t& length) {
  constexpr std::string_view prefix = "\x1b_G";
  if (bytes.size() < prefix.size()) return prefix.starts_with(bytes) ? Match::partial : Match::no;
  if (!bytes.starts_with(prefix)) return Match::no;
  const std::size_t end = bytes.find("\x1b\\", prefix.size());
  if (end == std::string_view::npos) return Match::partial;
  length = end + 2;
  return Match::whole;
}

// "4;HEIGHT;WIDTH", both above 0.
std::optional<WindowPixels> pixelsOf(const std::string& parameters) {
  if (!parameters.starts_with("4;")) return std::nullopt;
  const std::size_t split = parameters.find(';', 2);
  // Six digits each at most: no window is larger, and the numbers stay far within an int.
  if (split == std::string::npos || split == 2 || split - 2 > 6 || split + 1 == parameters.size() ||
      parameters.size() - split - 1 > 6 || parameters.find(';', split + 1) != std::string::npos) {
    return std::nullopt;
  }
  const int height = std::stoi(parameters.substr(2, split - 2));
  const int width = std::stoi(parameters.substr(split + 1));
  if (height <= 0 || width <= 0) return std::nullopt;
  return WindowPixels{width, height};
}

}  // namespace

ImageReplies readImageReplies(std::string_view bytes) {
  ImageReplies replies;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::string_view rest = bytes.substr(at);
    if (rest.front() != '\x1b') {
      replies.keys += rest.front();
      ++at;
      continue;
    }
    std::size_t length = 0;
    std::string parameters;
    bool partial = false;
    const auto tried = [&](Match match) {
      partial = partial || match == Match::partial;
      return match == Match::whole;
    };
    if (tried(graphicsReply(rest, length))) {
      if (rest.substr(0, length).find("i=31;OK") != std::string_view::npos) {
        replies.support = ImageSupport::kitty;
      }
    } else if (tried(controlSequence(rest, "?", 'c', length, parameters))) {
      replies.complete = true;
      // "\e[?62;4;22c": the attributes, 4 among them for Sixel. Built piece by piece: a
      // literal joined to a temporary makes GCC 12 report a false overlap.
      std::string attributes(1, ';');
      attributes += parameters;
      attributes += ';';
      if (replies.support == ImageSupport::none && attributes.find(";4;") != std::string::npos) {
        replies.support = ImageSupport::sixel;
      }
    } else if (tried(controlSequence(rest, "", 't', length, parameters))) {
      if (const auto pixels = pixelsOf(parameters)) replies.pixels = pixels;
    } else if (tried(controlSequence(rest, "", 'n', length, parameters))) {
      replies.fenced = true;
    } else if (partial) {
      replies.pending = std::string(rest);
      break;
    } else {
      replies.keys += rest.front();  // a key's own escape
      ++at;
      continue;
    }
    at += length;
  }
  return replies;
}

bool terminalTakesQueries() {
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0' || std::string_view(term) == "dumb") return false;
  return plot::loadTerminalDescription() != nullptr;
}

ProbeResult probeTerminal(std::chrono::milliseconds bound, SupportQuery support,
                          PixelQuery pixels) {
  ProbeResult result;
  if (::isatty(STDIN_FILENO) == 0 || ::isatty(STDOUT_FILENO) == 0) return result;
  termios saved{};
  if (::tcgetattr(STDIN_FILENO, &saved) != 0) return result;
  // Held while the replies are read without echo, so that an interrupt or a stop cannot leave
  // the terminal so; a signal that comes meanwhile is delivered once the settings are back.
  sigset_t held;
  sigset_t before;
  sigemptyset(&held);
  for (const int signal : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP, SIGTTIN, SIGTTOU}) {
    sigaddset(&held, signal);
  }
  ::sigprocmask(SIG_BLOCK, &held, &before);
  termios quiet = saved;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  quiet.c_cc[VMIN] = 0;
  quiet.c_cc[VTIME] = 0;
  if (::tcsetattr(STDIN_FILENO, TCSANOW, &quiet) == 0) {
    std::string queries;
    if (support == SupportQuery::ask) queries += supportQueries;
    if (pixels == PixelQuery::ask) queries += pixelQuery;
    queries += fenceQuery;
    std::string received;
    ImageReplies replies;
    if (writeAll(STDOUT_FILENO, queries)) {
      const auto start = std::chrono::steady_clock::now();
      bool supportInTime = false;
      while (!replies.fenced) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            start + fenceBound - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd input{STDIN_FILENO, POLLIN, 0};
        const int ready = ::poll(&input, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        char bytes[256];
        const ssize_t got = ::read(STDIN_FILENO, bytes, sizeof bytes);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        received.append(bytes, static_cast<std::size_t>(got));
        replies = readImageReplies(received);
        // A picture is drawn only for a terminal that answers promptly; a late one is read
        // out all the same.
        if (replies.complete && !supportInTime &&
            std::chrono::steady_clock::now() - start <= bound) {
          supportInTime = true;
          result.support = replies.support;
        }
      }
      result.pixels = replies.pixels;
    }
    // What is no reply was typed: it goes back for the next reader, while echo is still off,
    // in order, stopping at the first byte the platform refuses so none overtakes another.
    for (const char key : replies.keys + replies.pending) {
      if (::ioctl(STDIN_FILENO, TIOCSTI, &key) != 0) break;
    }
    ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  }
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  return result;
}

}  // namespace specrange
