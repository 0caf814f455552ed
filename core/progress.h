// Progress of a long run on standard error: the items done of the total,
// the rate and the time left, on one line redrawn in place at most four
// times a second, and only where standard error is a terminal, so that logs
// and pipes get nothing of it.
#ifndef TJ_CORE_PROGRESS_H
#define TJ_CORE_PROGRESS_H

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <string>

namespace tj {

/// One progress line; err is null where none is shown.
struct Progress {
  std::FILE* err = nullptr;
  std::string what;  // the items counted ("pairs", "proteins")
  std::size_t total = 0, done = 0;
  std::chrono::steady_clock::time_point start, drawn;
  bool shown = false;  // the line is on the terminal now
};

/// A progress line of total items named what, on err when it is a terminal.
Progress startProgress(std::FILE* err, const char* what, std::size_t total);

/// Counts n more items done, and redraws the line when a quarter of a second
/// has passed since it was last drawn.
void advanceProgress(Progress& p, std::size_t n);

/// Takes the line off the terminal, before a message or at the end.
void clearProgress(Progress& p);

/// The line's text: "what: done/total (percent), rate/s, time left".
std::string progressText(std::size_t done, std::size_t total, const std::string& what,
                         double seconds);

}  // namespace tj

#endif
