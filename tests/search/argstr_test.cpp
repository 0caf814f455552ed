// Option words of the fragment tool.
#include "argstr.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tj;

namespace {

// Stands in for a command line: the program name goes in front, as in argv[0], so the count passed
// on is one more than the number of words. The vector is a copy, so inserting does not touch the
// caller's words. The settings go into s, while the result says whether to run, give help or
// refuse.
Result<Request> parse(std::vector<const char*> words, SearchSettings& s) {
  words.insert(words.begin(), "TJSearch");
  return parseArgstr(static_cast<int>(words.size()), words.data(), s);
}

// What the words ask for; kFail when they are refused.
enum class Outcome { kRun, kHelp, kFail };

// The order of the tests matters: ok() is asked before value is read, so a refusal never gets
// compared as a request. A request other than kHelp counts as kRun.
Outcome outcome(const Result<Request>& r) {
  if (!r.ok()) return Outcome::kFail;
  return r.value == Request::kHelp ? Outcome::kHelp : Outcome::kRun;
}

TEST(parseArgstr, OptionsInAnyOrder) {
  SearchSettings s;
  // Capturing has to start before the parse, so that a warning printed by it lands in the text
  // compared below.
  testing::internal::CaptureStderr();
  ASSERT_EQ(Request::kRun, parse({"-v", "-ip", "p.xyz", "-pdbxyz", "-if", "q.xyz", "-o",
                                  "out.txt", "-olog", "run.log", "-dbg"},
                                 s)
                               .value);
  // -dbg is taken as an option (no warning) and sets nothing.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(s.IFragFichName, "q.xyz");
  EXPECT_EQ(s.IProtFichName, "p.xyz");
  EXPECT_EQ(s.OFichName, "out.txt");
  EXPECT_EQ(s.OLogFichName, "run.log");
  EXPECT_TRUE(s.gPDBxyz);
  EXPECT_TRUE(s.gVerbose);
}

// A stray word between two options costs only a warning: -ip after it is still read and the
// outcome is a run. The output names default to the plain words stdout and stderr.
TEST(parseArgstr, DefaultsAndUnknownWords) {
  SearchSettings s;
  testing::internal::CaptureStderr();
  ASSERT_EQ(Outcome::kRun, outcome(parse({"-if", "q", "extra", "-ip", "p"}, s)));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Warning: unknown option extra ignored\n");
  EXPECT_EQ(s.OFichName, "stdout");
  EXPECT_EQ(s.OLogFichName, "stderr");
  EXPECT_FALSE(s.gVerbose);
  EXPECT_FALSE(s.gPDBxyz);
}

// The word after an option that needs a value is consumed unexamined. So -v becomes a file name
// and leaves gVerbose false, and -h becomes one without asking for help.
TEST(parseArgstr, ValueIsTakenWholeEvenWhenItLooksLikeAnOption) {
  SearchSettings s;
  ASSERT_EQ(Outcome::kRun, outcome(parse({"-if", "-v", "-ip", "-h"}, s)));
  EXPECT_EQ(s.IFragFichName, "-v");
  EXPECT_EQ(s.IProtFichName, "-h");
  EXPECT_FALSE(s.gVerbose);
}

TEST(parseArgstr, OptionWithoutValueIsRefused) {
  for (const char* option : {"-if", "-ip", "-o", "-olog"}) {
    SCOPED_TRACE(option);
    SearchSettings s;
    testing::internal::CaptureStderr();
    const Result<Request> r = parse({"-v", option}, s);
    ASSERT_EQ(outcome(r), Outcome::kFail);
    EXPECT_EQ(r.problem->message,
              std::string("Sorry: option ") + option + " needs a value");
    // The parser prints no problem: the command does.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  }
}

// In the first call -h comes before an -ip that lacks its value, and help wins over that refusal.
// In the last, -h is the value of -o, so the words run, even with no -ip among them. The three
// calls share s because only the outcomes are checked.
TEST(parseArgstr, HelpAnywhereButAsAValue) {
  SearchSettings s;
  EXPECT_EQ(outcome(parse({"-if", "q", "-h", "-ip"}, s)), Outcome::kHelp);
  EXPECT_EQ(outcome(parse({}, s)), Outcome::kHelp);
  EXPECT_EQ(outcome(parse({"-o", "-h", "-if", "q"}, s)), Outcome::kRun);
}

}  // namespace

namespace {

// A value must read as a whole, with no blank before it and nothing after it. A shard k/n needs k
// from 1 to n: 2/3 runs, while 3/2 and 0/3 fail. The leading dash of -0.5 does not make it an
// option.
TEST(parseArgstr, SearchOptionValues) {
  struct Case {
    std::vector<const char*> words;
    Outcome outcome;
  } cases[] = {
      {{"-top", "25"}, Outcome::kRun},      {{"-top", "0"}, Outcome::kFail},
      {{"-top", " 5"}, Outcome::kFail},     {{"-top", "5x"}, Outcome::kFail},
      {{"-min", "-0.5"}, Outcome::kRun},    {{"-min", "nan"}, Outcome::kFail},
      {{"-shard", "2/3"}, Outcome::kRun},   {{"-shard", "3/2"}, Outcome::kFail},
      {{"-shard", "2/ 3"}, Outcome::kFail}, {{"-shard", "0/3"}, Outcome::kFail},
      {{"-shard", "2"}, Outcome::kFail},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.words[0]) + " " + c.words[1]);
    SearchSettings s;
    // Some accepted words, such as -top without -scan or -merge, print a warning. It is captured
    // and dropped here, since only the outcome counts. Each capture must be ended before the next
    // pass, as googletest allows one stderr capture at a time.
    testing::internal::CaptureStderr();
    EXPECT_EQ(outcome(parse(c.words, s)), c.outcome);
    testing::internal::GetCapturedStderr();
  }
  SearchSettings s;
  ASSERT_EQ(
      outcome(parse({"-ip", "a", "-ip", "b", "-shard", "2/3", "-top", "7", "-abs"}, s)),
      Outcome::kRun);
  // A repeated -ip adds a protein instead of replacing the earlier one, and the order given is
  // kept.
  EXPECT_EQ(s.IProtFichNames, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(s.gShard, 2);
  EXPECT_EQ(s.gShards, 3);
  EXPECT_EQ(s.gTop, 7u);
  EXPECT_TRUE(s.gAbs);
}

}  // namespace

namespace {

// An option that acts only in some modes is warned about once when none of
// their options is given, naming them in the usage's order.
TEST(parseArgstr, OptionsOutsideTheirModesAreWarnedAbout) {
  struct Case {
    std::vector<const char*> words;
    const char* warnings;
  } cases[] = {
      {{"-top", "5", "-rmsd", "-top", "6", "-threads", "2"},
       "Warning: -top acts only with -scan or -merge; ignored\n"
       "Warning: -rmsd acts only with -scan; ignored\n"
       "Warning: -threads acts only with -scan or -makedb; ignored\n"},
      {{"-top", "5", "-merge", "-rmsd"},
       "Warning: -rmsd acts only with -scan; ignored\n"},
      {{"-scan", "-top", "5", "-rmsd", "-threads", "2"}, ""},
      {{"-allmodels", "-makedb", "db"}, ""},
      {{"-pchain", "A", "-makedb", "db"}, ""},
      {{"-pchain", "A"}, "Warning: -pchain acts only with -scan or -makedb; ignored\n"},
      // -min takes every window at or above it: a -top beside it does nothing.
      {{"-scan", "-top", "1", "-min", "0.9"},
       "Warning: -top has no place with -min, which reports every window scoring at "
       "least its score; ignored\n"},
      {{"-merge", "-min", "0.9", "-top", "1"},
       "Warning: -top has no place with -min, which reports every window scoring at "
       "least its score; ignored\n"},
      {{"-scan", "-min", "0.9", "-maxe", "1"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.warnings);
    SearchSettings s;
    testing::internal::CaptureStderr();
    // A misplaced option is ignored, not refused, so every case still runs.
    EXPECT_EQ(outcome(parse(c.words, s)), Outcome::kRun);
    // The whole text is compared, so a repeated, extra or reordered warning fails the case: -top
    // given twice in the first one must yield a single line.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.warnings);
  }
}

}  // namespace
