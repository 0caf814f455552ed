// How a failure travels from where it is found to the command that reports
// it: as a Problem holding the one-line message, returned (never printed)
// by every layer below the commands. The exit statuses and the "Sorry: "
// prefix of the messages are defined here and nowhere else.
#ifndef TJ_CORE_PROBLEM_H
#define TJ_CORE_PROBLEM_H

#include <optional>
#include <string>
#include <utility>

namespace tj {

/// Exit status of a run that did what was asked.
constexpr int kExitSuccess = 0;
/// Exit status of a failed run: -1, which the shell sees as 255.
constexpr int kExitFailure = -1;

/// Why something could not be done: the whole message, without its newline.
struct Problem {
  std::string message;
  Problem() = default;
  Problem(std::string text)
      : message(std::move(text)) {}  // NOLINT: a message is a problem
};

/// Nothing on success, else what went wrong.
using Failure = std::optional<Problem>;

/// The prefix of the messages that end a run.
inline constexpr char kSorryPrefix[] = "Sorry: ";

/// A problem whose message is "Sorry: " followed by text.
Problem sorry(const std::string& text);

/// The same with printf formatting.
Problem sorryf(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace tj

#endif
