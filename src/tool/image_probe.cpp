#include "tool/image_probe.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace specrange {

namespace {

// The graphics query sends a one-pixel image for id 31 without keeping it (a=q); a terminal
// with the protocol answers "\e_Gi=31;OK\e\\", any other ignores the string.
constexpr std::string_view queries = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\\x1b[c";

bool writeAll(int descriptor, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

ImageReplies readImageReplies(std::string_view bytes) {
  ImageReplies replies;
  if (bytes.find("\x1b_Gi=31;OK") != std::string_view::npos) replies.support = ImageSupport::kitty;
  // "\e[?62;4;22c": the attributes, 4 among them for Sixel.
  const std::size_t start = bytes.find("\x1b[?");
  if (start == std::string_view::npos) return replies;
  std::size_t end = start + 3;
  while (end < bytes.size() && ((bytes[end] >= '0' && bytes[end] <= '9') || bytes[end] == ';')) {
    ++end;
  }
  if (end >= bytes.size() || bytes[end] != 'c') return replies;
  replies.complete = true;
  // Built piece by piece: a literal joined to a temporary makes GCC 12 report a false overlap.
  std::string attributes(1, ';');
  attributes.append(bytes.substr(start + 3, end - start - 3));
  attributes += ';';
  if (replies.support == ImageSupport::none && attributes.find(";4;") != std::string::npos) {
    replies.support = ImageSupport::sixel;
  }
  return replies;
}

ImageSupport probeImageSupport(std::chrono::milliseconds bound) {
  if (::isatty(STDIN_FILENO) == 0 || ::isatty(STDOUT_FILENO) == 0) return ImageSupport::none;
  termios saved{};
  if (::tcgetattr(STDIN_FILENO, &saved) != 0) return ImageSupport::none;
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
  ImageReplies replies;
  if (::tcsetattr(STDIN_FILENO, TCSANOW, &quiet) == 0) {
    std::string received;
    if (writeAll(STDOUT_FILENO, queries)) {
      const auto deadline = std::chrono::steady_clock::now() + bound;
      while (!replies.complete) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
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
      }
    }
    ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  }
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  return replies.complete ? replies.support : ImageSupport::none;
}

}  // namespace specrange
