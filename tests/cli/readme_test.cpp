// The examples of README.md and of the guide's pages, docs/*.md, run as they
// are shown. Every fenced code block with lines beginning with "$ " is a
// session: "$ cd DIR" and "$ cat FILE" work as in a shell, "$ TJscore ..."
// and "$ TJSearch ..." run the built programs, and the lines after a command,
// up to the next "$ " line, are what it writes to standard output followed by
// what it writes to standard error; a line "..." stands for any number of
// lines. Each session runs in a fresh folder holding a copy of examples/, so
// that the files it writes go there. A block right after a line
// "<!-- not run -->" is not run. Every relative link of those pages must lead
// to a file, and its "#anchor" to a heading there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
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

const fs::path kSourceDir = TJ_SOURCE_DIR;
const fs::path kExamples = kSourceDir / "examples";
const std::string kNotRun = "<!-- not run -->";

// One "$ " line of a session and the output shown after it.
struct Command {
  int line = 0;  // of its page, 1-based
  std::string text;
  std::vector<std::string> expected;
};

// One code block with "$ " lines.
struct Session {
  std::string page;                // README.md, docs/NAME.md
  int line = 0;                    // of the first command
  std::vector<std::string> stray;  // lines before the first command
  std::vector<Command> commands;
};

// Printed by gtest in its messages about a session.
[[maybe_unused]] void PrintTo(const Session& s, std::ostream* os) {
  *os << s.page << " line " << s.line;
}

// A link of a page to another file: [text](target) or ![text](target).
struct Link {
  int line = 0;
  std::string target;
};

struct Page {
  std::string name;  // its path from the top of the source tree
  bool read = false;
  std::vector<std::string> lines;
  std::vector<Session> sessions;
  int skipped = 0;                    // sessions marked as not run
  std::vector<std::string> problems;  // an unclosed code block
  std::vector<Link> links;            // outside code blocks and code spans
  std::vector<std::string> anchors;   // of its headings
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

// The anchor that a heading's text gets: lower case, blanks as hyphens, and
// nothing but letters, digits, hyphens and underscores kept.
std::string anchorOf(const std::string& heading) {
  std::string anchor;
  for (const char c : heading) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u) || c == '-' || c == '_') {
      anchor += static_cast<char>(std::tolower(u));
    } else if (c == ' ') {
      anchor += '-';
    }
  }
  return anchor;
}

// The targets of the links on one line of text, outside `code spans`.
std::vector<std::string> linkTargets(const std::string& line) {
  std::vector<std::string> targets;
  bool inCode = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '`') {
      inCode = !inCode;
    } else if (!inCode && line.compare(i, 2, "](") == 0) {
      const std::size_t close = line.find(')', i + 2);
      if (close == std::string::npos) break;
      targets.push_back(line.substr(i + 2, close - i - 2));
      i = close;
    }
  }
  return targets;
}

// The headings and links of the page's text outside code blocks.
void readText(Page& page, std::size_t i) {
  const std::string& line = page.lines[i];
  if (line.rfind('#', 0) == 0) {
    const std::size_t text = line.find_first_not_of('#');
    if (text != std::string::npos && line[text] == ' ') {
      page.anchors.push_back(anchorOf(line.substr(text + 1)));
    }
  }
  for (const auto& target : linkTargets(line)) {
    page.links.push_back({static_cast<int>(i + 1), target});
  }
}

Page parsePage(const std::string& name) {
  Page page;
  page.name = name;
  std::ifstream in(kSourceDir / name);
  if (!in) return page;
  page.read = true;
  std::vector<std::string>& lines = page.lines;
  for (std::string line; std::getline(in, line);) {
    lines.push_back(withoutTrailingBlanks(line));
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!isFence(lines[i])) {
      readText(page, i);
      continue;
    }
    const bool notRun = i > 0 && lines[i - 1] == kNotRun;
    const std::size_t open = i;
    std::vector<std::size_t> body;
    for (++i; i < lines.size() && lines[i] != "```"; ++i) body.push_back(i);
    if (i == lines.size()) {
      page.problems.push_back("the code block opened at line " +
                              std::to_string(open + 1) + " is never closed");
      break;
    }
    Session s;
    s.page = name;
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
      ++page.skipped;
      continue;
    }
    s.line = s.commands.front().line;
    page.sessions.push_back(s);
  }
  return page;
}

// README.md, then every page of docs/ in name order.
const std::vector<Page>& pages() {
  static const std::vector<Page> all = [] {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(kSourceDir / "docs", ec)) {
      if (entry.path().extension() == ".md") {
        names.push_back("docs/" + entry.path().filename().string());
      }
    }
    std::sort(names.begin(), names.end());
    names.insert(names.begin(), "README.md");
    std::vector<Page> parsed;
    for (const auto& name : names) parsed.push_back(parsePage(name));
    return parsed;
  }();
  return all;
}

std::vector<Session> allSessions() {
  std::vector<Session> all;
  for (const Page& page : pages()) {
    all.insert(all.end(), page.sessions.begin(), page.sessions.end());
  }
  return all;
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
// a page cannot show one.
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

class PageSession : public testing::TestWithParam<Session> {};

TEST_P(PageSession, PrintsWhatThePageShows) {
  const Session& s = GetParam();
  for (const auto& line : s.stray) {
    EXPECT_EQ(line, "") << s.page << " line " << s.line
                        << ": text before the first command of the block";
  }
  const TempDir tmp;
  fs::copy(kExamples, fs::path(tmp.path) / "examples", fs::copy_options::recursive);
  fs::path cwd = tmp.path;
  for (const Command& c : s.commands) {
    const Outcome o = runCommand(c.text, cwd);
    if (!o.error.empty()) {
      ADD_FAILURE() << s.page << " line " << c.line << ": $ " << c.text << "\n"
                    << "the command " << o.error;
      continue;
    }
    EXPECT_TRUE(matches(c.expected, 0, o.lines, 0))
        << s.page << " line " << c.line << ": $ " << c.text << "\n"
        << "expected (standard output, then standard error):\n"
        << shown(c.expected) << "actual (exit status " << o.status << "):\n"
        << shown(o.lines);
  }
}

// Each session is named after its page and the line of its first command:
// README_line65, docs_tjscore_line40.
std::string sessionName(const testing::TestParamInfo<Session>& p) {
  std::string page = fs::path(p.param.page).replace_extension().string();
  std::replace_if(
      page.begin(), page.end(),
      [](char c) { return std::isalnum(static_cast<unsigned char>(c)) == 0; }, '_');
  return page + "_line" + std::to_string(p.param.line);
}

INSTANTIATE_TEST_SUITE_P(Pages, PageSession, testing::ValuesIn(allSessions()),
                         sessionName);

TEST(Pages, HoldSessionsToRun) {
  ASSERT_GT(pages().size(), 1u) << "no page in " << (kSourceDir / "docs");
  for (const Page& page : pages()) {
    EXPECT_TRUE(page.read) << "cannot read " << (kSourceDir / page.name);
    for (const auto& p : page.problems) ADD_FAILURE() << page.name << ": " << p;
  }
  EXPECT_FALSE(pages().front().sessions.empty()) << "README.md shows no command to run";
  EXPECT_GT(allSessions().size(), pages().front().sessions.size())
      << "the pages of docs/ show no command to run";
}

const Page* pageNamed(const std::string& name) {
  for (const Page& page : pages()) {
    if (page.name == name) return &page;
  }
  return nullptr;
}

// A relative link leads to a file of the source tree, and its anchor (of a
// page) to one of that page's headings.
TEST(Pages, RelativeLinksLeadToFiles) {
  for (const Page& page : pages()) {
    for (const Link& link : page.links) {
      const std::string& target = link.target;
      if (target.find("://") != std::string::npos || target.rfind("mailto:", 0) == 0) {
        continue;
      }
      const std::size_t hash = target.find('#');
      const std::string file = target.substr(0, hash);
      const fs::path path =
          file.empty() ? fs::path(page.name)
                       : (fs::path(page.name).parent_path() / file).lexically_normal();
      const std::string where =
          page.name + " line " + std::to_string(link.line) + ": (" + target + ")";
      if (!fs::exists(kSourceDir / path)) {
        ADD_FAILURE() << where << " leads to no file";
        continue;
      }
      if (hash == std::string::npos) continue;
      const Page* linked = pageNamed(path.string());
      if (linked == nullptr) {
        ADD_FAILURE() << where << ": an anchor into a file that is not one of the pages";
        continue;
      }
      const std::string anchor = target.substr(hash + 1);
      const bool found = std::find(linked->anchors.begin(), linked->anchors.end(),
                                   anchor) != linked->anchors.end();
      EXPECT_TRUE(found) << where << ": " << path.string()
                         << " has no heading with the anchor " << anchor;
    }
  }
}

// docs/index.md leads to every other page of the guide.
TEST(Pages, IndexLinksEveryPage) {
  const Page* index = pageNamed("docs/index.md");
  ASSERT_NE(index, nullptr) << "no docs/index.md";
  for (const Page& page : pages()) {
    if (page.name.rfind("docs/", 0) != 0 || &page == index) continue;
    const std::string file = fs::path(page.name).filename().string();
    const bool linked =
        std::any_of(index->links.begin(), index->links.end(), [&](const Link& link) {
          return link.target.substr(0, link.target.find('#')) == file;
        });
    EXPECT_TRUE(linked) << "docs/index.md has no link to " << page.name;
  }
}

TEST(Pages, AnchorsAreTheHeadingsInLowerCaseWithHyphens) {
  EXPECT_EQ(anchorOf("Searching with -scan"), "searching-with--scan");
  EXPECT_EQ(anchorOf("Handedness verdict and machine-readable results"),
            "handedness-verdict-and-machine-readable-results");
  EXPECT_EQ(anchorOf("Messages (and) exit_status, `-v`"), "messages-and-exit_status--v");
}

TEST(Pages, LinksAreFoundOutsideCodeSpans) {
  EXPECT_EQ(linkTargets("see [a](a.md) and ![b](b.svg#x)"),
            (std::vector<std::string>{"a.md", "b.svg#x"}));
  EXPECT_EQ(linkTargets("`[a](not.md)` and [c](c.md)"),
            (std::vector<std::string>{"c.md"}));
  EXPECT_EQ(linkTargets("[open](never"), std::vector<std::string>{});
}

// The matcher itself, on the cases the pages rely on.
TEST(Pages, EllipsisMatchesAnyNumberOfLines) {
  const std::vector<std::string> pattern = {"head", "...", "tail"};
  EXPECT_TRUE(matches(pattern, 0, {"head", "tail"}, 0));
  EXPECT_TRUE(matches(pattern, 0, {"head", "a", "b", "tail"}, 0));
  EXPECT_FALSE(matches(pattern, 0, {"head", "a"}, 0));
  EXPECT_FALSE(matches(pattern, 0, {"tail"}, 0));
  EXPECT_TRUE(matches({"..."}, 0, {}, 0));
  EXPECT_FALSE(matches({}, 0, {"extra"}, 0));
  EXPECT_FALSE(matches({"a"}, 0, {"a", "b"}, 0));
}

TEST(Pages, CommandLinesSplitLikeAShell) {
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
