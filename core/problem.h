// How a failure travels from where it is found to the command that reports
// it: as a Problem holding the one-line message, returned (never printed)
// by every layer below the commands. A call that only acts returns a
// Failure (nothing on success); a call that gives a value returns a
// Result, the value or the problem. Only the commands print a problem
// (cli/fail.h), once, on standard error, and end with kExitFailure. The
// exit statuses and the "Sorry: " prefix of the messages are defined here
// and nowhere else.
//
// Some messages are part of the programs' interface and are kept byte for
// byte, without the usual reason after them: TJscore's "cannot open %s"
// (no prefix) for a structure that cannot be opened, TJSearch's
// "Sorry: must specify input data", "Sorry: cannot open xyz file for query:
// %s" and "Sorry: cannot open protein file to scan: %s". The commands write
// these themselves from the names, whatever the opening call returned.
#ifndef TJ_CORE_PROBLEM_H
#define TJ_CORE_PROBLEM_H

#include <new>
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

/// A value, or why there is none (then value is as default-made).
template <typename T>
struct Result {
  T value{};
  Failure problem;
  Result(T made) : value(std::move(made)) {}        // NOLINT: a value is a result
  Result(Problem why) : problem(std::move(why)) {}  // NOLINT: so is a problem
  bool ok() const { return !problem.has_value(); }
};

/// Memory ran out while an input was read. No run goes on without an input
/// it was given, and nothing it would write may look whole: the readers
/// throw this (never return it as a problem of the input, which a run of
/// many inputs would pass over), the outputs are dropped as it unwinds,
/// and the command's start (cli/run_command.h) prints its message, "out of
/// memory while reading NAME". As a bad_alloc, the Python module raises
/// MemoryError with that message.
class OutOfMemoryWhileReading : public std::bad_alloc {
 public:
  explicit OutOfMemoryWhileReading(const std::string& name)
      : message_("out of memory while reading " + name) {}
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

/// The prefix of the messages that end a run.
inline constexpr char kSorryPrefix[] = "Sorry: ";

/// A problem whose message is "Sorry: " followed by text.
Problem sorry(const std::string& text);

/// The same with printf formatting.
Problem sorryf(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// The message without its "Sorry: " prefix (as it is when it has none):
/// the text of a status field or of an exception.
std::string withoutSorry(const Problem& problem);

}  // namespace tj

#endif
