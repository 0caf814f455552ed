// Progress lines: drawn with a carriage return over the line before and
// erased to its end, so that each update replaces the last, and taken off
// before any message so that messages keep lines of their own.
#include "progress.h"

#include <unistd.h>  // for isatty

#include <cmath>

namespace tj {

namespace {

constexpr auto kRedraw = std::chrono::milliseconds(250);

std::string duration(double seconds) {
  const long s = std::lround(seconds);
  char text[32];
  if (s >= 3600) {
    std::snprintf(text, sizeof text, "%ldh%02ldm", s / 3600, s / 60 % 60);
  } else if (s >= 60) {
    std::snprintf(text, sizeof text, "%ldm%02lds", s / 60, s % 60);
  } else {
    std::snprintf(text, sizeof text, "%lds", s);
  }
  return text;
}

}  // namespace

std::string progressText(std::size_t done, std::size_t total, const std::string& what,
                         double seconds) {
  const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
  char text[160];
  std::snprintf(text, sizeof text, "%s: %zu/%zu (%.0f%%), %.1f/s", what.c_str(), done,
                total, total > 0 ? 100.0 * static_cast<double>(done) / total : 100.0,
                rate);
  std::string line = text;
  if (rate > 0 && done < total)
    line += ", " + duration(static_cast<double>(total - done) / rate) + " left";
  return line;
}

Progress startProgress(std::FILE* err, const char* what, std::size_t total) {
  Progress p;
  if (err == nullptr || !::isatty(::fileno(err))) return p;
  p.err = err;
  p.what = what;
  p.total = total;
  p.start = p.drawn = std::chrono::steady_clock::now();
  return p;
}

void advanceProgress(Progress& p, std::size_t n) {
  p.done += n;
  if (p.err == nullptr) return;
  const auto now = std::chrono::steady_clock::now();
  if (p.shown && now - p.drawn < kRedraw) return;
  const double seconds = std::chrono::duration<double>(now - p.start).count();
  std::fprintf(p.err, "\r%s\033[K",
               progressText(p.done, p.total, p.what, seconds).c_str());
  std::fflush(p.err);
  p.drawn = now;
  p.shown = true;
}

void clearProgress(Progress& p) {
  if (p.err == nullptr || !p.shown) return;
  std::fputs("\r\033[K", p.err);
  p.shown = false;
}

}  // namespace tj
