// The examples of README.md, run as they are shown. Every fenced code block
// with lines beginning with "$ " is a session: "$ cd DIR" and "$ cat FILE" work
// as in a shell, "$ TJscore ..." and "$ TJSearch ..." run the built programs,
// and the lines after a command, up to the next "$ " line, are what it writes
// to standard output followed by what it writes to standard error; a line
// "..." stands for any number of lines. Each session runs in a fresh folder
// holding a copy of examples/, so that the files it writes go there. A block
// right after a line "<!-- not run -->" is not run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "run.h"

namespace {

namespace fs = std::filesystem;

const std::string kReadme = std::string(TJ_SOURCE_DIR) + "/README.md";
const std::string kExamples = std::string(TJ_SOURCE_DIR) + "/examples";
const std::string kNotRun = "<!-- not run -->";

// One "$ " line of a session and the output shown after it.
struct Command {
  int line = 0;  // of README.md, 1-based
  std::string text;
  std::vector<std::string> expected;
};

// One code block with "$ " lines.
struct Session {
  int line = 0;                    // of the first command
  std::vector<std::string> stray;  // lines before the first command
  std::vector<Command> commands;
};

// Printed by gtest in its messages about a session.
[[maybe_unused]] void PrintTo(const Session& s, std::ostream* os) {
  *os << "README.md line " << s.line;
}

struct Readme {
  bool read = false;
  std::vector<Session> sessions;
  int skipped = 0;                    // sessions marked as not run
  std::vector<std::string> problems;  // an unclosed code block
};

std::string withoutTrailingBlanks(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
    s.pop_back();
  }
  return s;
}

bool isFence(const std::string& line) {
  return line.rfind("```", 0) == 0;
}

bool isCommand(const std::string& line) {
  return line.rfind("$ ", 0) == 0;
}

Readme parseReadme(const std::string& path) {
  Readme readme;
  std::ifstream in(path);
  if (!in) return readme;
  readme.read = true;
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    lines.push_back(withoutTrailingBlanks(line));
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!isFence(lines[i])) continue;
    const bool notRun = i > 0 && lines[i - 1] == kNotRun;
    const std::size_t open = i;
    std::vector<std::size_t> body;
    for (++i; i < lines.size() && lines[i] != "```"; ++i) body.push_back(i);
    if (i == lines.size()) {
      readme.problems.push_back("the code block opened at line " +
                                std::to_string(open + 1) + " is never closed");
      break;
    }
    Session s;
    for (const std::size_t k : body) {
      if (isCommand(lines[k])) {
        s.commands.push_back({static_cast<int>(k + 1), lines[k].substr(2), {}});
      } else if (s.commands.empty()) {
        s.stray.push_back(lines[k]);
      } else {
        s.commands.back().expected.push_back(lines[k]);
      }
    }
    if (s.commands.empty()) continue;  // shows text, runs nothing
    if (notRun) {
      ++readme.skipped;
      continue;
    }
    s.line = s.commands.front().line;
    readme.sessions.push_back(s);
  }
  return readme;
}

const Readme& readme() {
  static const Readme r = parseReadme(kReadme);
  return r;
}

// Words of a command line as a shell splits the simple ones: blanks separate
// words, single and double quotes keep blanks (no escapes in either). No
// value when the line uses shell syntax that is not run here (redirection,
// pipes, variables, globs, backslashes) or leaves a quote open.
std::optional<std::vector<std::string>> splitWords(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  char quote = 0;
  for (const char c : text) {
    if (quote != 0) {
      if (c == quote) {
        quote = 0;
      } else {
        word += c;
      }
    } else if (c == ' ' || c == '\t') {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else if (c == '\'' || c == '"') {
      quote = c;
      inWord = true;
    } else if (std::string("|&;<>()$`\\*?[]{}~#").find(c) != std::string::npos) {
      return std::nullopt;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (quote != 0) return std::nullopt;
  if (inWord) words.push_back(word);
  return words;
}

// Lines of a program's output; a last line without its newline is marked, as
// the README cannot show one.
void appendLines(const std::string& text, const char* stream,
                 std::vector<std::string>& out) {
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  if (!text.empty() && text.back() != '\n') {
    out.push_back(std::string("(no newline at the end of ") + stream + ")");
  }
}

// Whether the lines match the pattern, where a pattern line "..." matches any
// number of lines.
bool matches(const std::vector<std::string>& pattern, std::size_t p,
             const std::vector<std::string>& lines, std::size_t l) {
  if (p == pattern.size()) return l == lines.size();
  if (pattern[p] == "...") {
    for (std::size_t k = l; k <= lines.size(); ++k) {
      if (matches(pattern, p + 1, lines, k)) return true;
    }
    return false;
  }
  return l < lines.size() && pattern[p] == lines[l] &&
         matches(pattern, p + 1, lines, l + 1);
}

std::string shown(const std::vector<std::string>& lines) {
  if (lines.empty()) return "  (nothing)\n";
  std::string s;
  for (const auto& line : lines) s += "  | " + line + "\n";
  return s;
}

// What running one command in the folder cwd writes, as lines, or the reason
// it cannot be run. cd moves cwd.
struct Outcome {
  std::vector<std::string> lines;
  std::string error;
  int status = 0;
};

Outcome runCommand(const std::string& text, fs::path& cwd) {
  Outcome o;
  const auto words = splitWords(text);
  if (!words) {
    o.error = "uses shell syntax that this test does not run";
    return o;
  }
  if (words->empty()) {
    o.error = "is empty";
    return o;
  }
  const std::string& name = words->front();
  const std::vector<std::string> args(words->begin() + 1, words->end());
  if (name == "cd") {
    if (args.size() != 1 || !fs::is_directory(cwd / args[0])) {
      o.error = "names no folder of the session";
      return o;
    }
    cwd = fs::canonical(cwd / args[0]);
  } else if (name == "cat") {
    for (const auto& file : args) {
      if (!fs::is_regular_file(cwd / file)) {
        o.error = "names no file of the session: " + file;
        return o;
      }
      appendLines(readFile((cwd / file).string()), file.c_str(), o.lines);
    }
  } else if (name == "TJscore" || name == "TJSearch") {
    const RunResult r =
        runProgram(name == "TJscore" ? TJSCORE_BIN : TJSEARCH_BIN, args, cwd.string());
    appendLines(r.out, "standard output", o.lines);
    appendLines(r.err, "standard error", o.lines);
    o.status = r.status;
  } else {
    o.error = "is not cd, cat, TJscore or TJSearch, so it cannot be run here";
  }
  return o;
}

class ReadmeSession : public testing::TestWithParam<Session> {};

TEST_P(ReadmeSession, PrintsWhatTheReadmeShows) {
  const Session& s = GetParam();
  for (const auto& line : s.stray) {
    EXPECT_EQ(line, "") << "README.md line " << s.line
                        << ": text before the first command of the block";
  }
  const TempDir tmp;
  fs::copy(kExamples, fs::path(tmp.path) / "examples", fs::copy_options::recursive);
  fs::path cwd = tmp.path;
  for (const Command& c : s.commands) {
    const Outcome o = runCommand(c.text, cwd);
    if (!o.error.empty()) {
      ADD_FAILURE() << "README.md line " << c.line << ": $ " << c.text << "\n"
                    << "the command " << o.error;
      continue;
    }
    EXPECT_TRUE(matches(c.expected, 0, o.lines, 0))
        << "README.md line " << c.line << ": $ " << c.text << "\n"
        << "expected (standard output, then standard error):\n"
        << shown(c.expected) << "actual (exit status " << o.status << "):\n"
        << shown(o.lines);
  }
}

// Each session is named after the README line of its first command.
std::string sessionName(const testing::TestParamInfo<Session>& p) {
  return "line" + std::to_string(p.param.line);
}

INSTANTIATE_TEST_SUITE_P(Readme, ReadmeSession, testing::ValuesIn(readme().sessions),
                         sessionName);

TEST(Readme, HoldsSessionsToRun) {
  const Readme& r = readme();
  ASSERT_TRUE(r.read) << "cannot read " << kReadme;
  for (const auto& p : r.problems) ADD_FAILURE() << "README.md: " << p;
  EXPECT_FALSE(r.sessions.empty()) << "README.md shows no command to run";
}

// The matcher itself, on the cases the README relies on.
TEST(Readme, EllipsisMatchesAnyNumberOfLines) {
  const std::vector<std::string> pattern = {"head", "...", "tail"};
  EXPECT_TRUE(matches(pattern, 0, {"head", "tail"}, 0));
  EXPECT_TRUE(matches(pattern, 0, {"head", "a", "b", "tail"}, 0));
  EXPECT_FALSE(matches(pattern, 0, {"head", "a"}, 0));
  EXPECT_FALSE(matches(pattern, 0, {"tail"}, 0));
  EXPECT_TRUE(matches({"..."}, 0, {}, 0));
  EXPECT_FALSE(matches({}, 0, {"extra"}, 0));
  EXPECT_FALSE(matches({"a"}, 0, {"a", "b"}, 0));
}

TEST(Readme, CommandLinesSplitLikeAShell) {
  EXPECT_EQ(splitWords("TJscore  a.pdb\tb.pdb"),
            (std::vector<std::string>{"TJscore", "a.pdb", "b.pdb"}));
  EXPECT_EQ(splitWords("cat 'a b' \"c d\"e ''"),
            (std::vector<std::string>{"cat", "a b", "c de", ""}));
  EXPECT_EQ(splitWords("TJSearch -o '>x'"),
            (std::vector<std::string>{"TJSearch", "-o", ">x"}));
  EXPECT_EQ(splitWords("TJSearch -if q.xyz > out.txt"), std::nullopt);
  EXPECT_EQ(splitWords("TJSearch -merge out/*.tsv"), std::nullopt);
  EXPECT_EQ(splitWords("cat 'open"), std::nullopt);
}

}  // namespace
