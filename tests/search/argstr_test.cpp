// Option words of the fragment tool.
#include "argstr.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tj;

namespace {

ParseOutcome parse(std::vector<const char*> words, SearchSettings& s) {
  words.insert(words.begin(), "TJSearch");
  return parseArgstr(static_cast<int>(words.size()), words.data(), s);
}

TEST(parseArgstr, OptionsInAnyOrder) {
  SearchSettings s;
  ASSERT_EQ(ParseOutcome::kRun, parse({"-v", "-ip", "p.xyz", "-pdbxyz", "-if", "q.xyz",
                                       "-o", "out.txt", "-olog", "run.log", "-dbg"},
                                      s));
  EXPECT_EQ(s.IFragFichName, "q.xyz");
  EXPECT_EQ(s.IProtFichName, "p.xyz");
  EXPECT_EQ(s.OFichName, "out.txt");
  EXPECT_EQ(s.OLogFichName, "run.log");
  EXPECT_TRUE(s.gPDBxyz);
  EXPECT_TRUE(s.gVerbose);
  EXPECT_TRUE(s.gDebug);
}

TEST(parseArgstr, DefaultsAndUnknownWords) {
  SearchSettings s;
  testing::internal::CaptureStderr();
  ASSERT_EQ(ParseOutcome::kRun, parse({"-if", "q", "extra", "-ip", "p"}, s));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Warning: unknown option extra ignored\n");
  EXPECT_EQ(s.OFichName, "stdout");
  EXPECT_EQ(s.OLogFichName, "stderr");
  EXPECT_FALSE(s.gVerbose);
  EXPECT_FALSE(s.gPDBxyz);
}

TEST(parseArgstr, ValueIsTakenWholeEvenWhenItLooksLikeAnOption) {
  SearchSettings s;
  ASSERT_EQ(ParseOutcome::kRun, parse({"-if", "-v", "-ip", "-h"}, s));
  EXPECT_EQ(s.IFragFichName, "-v");
  EXPECT_EQ(s.IProtFichName, "-h");
  EXPECT_FALSE(s.gVerbose);
}

TEST(parseArgstr, OptionWithoutValueIsRefused) {
  for (const char* option : {"-if", "-ip", "-o", "-olog"}) {
    SCOPED_TRACE(option);
    SearchSettings s;
    testing::internal::CaptureStderr();
    EXPECT_EQ(parse({"-v", option}, s), ParseOutcome::kFail);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              std::string("Sorry: option ") + option + " needs a value\n");
  }
}

TEST(parseArgstr, HelpAnywhereButAsAValue) {
  SearchSettings s;
  EXPECT_EQ(parse({"-if", "q", "-h", "-ip"}, s), ParseOutcome::kHelp);
  EXPECT_EQ(parse({}, s), ParseOutcome::kHelp);
  EXPECT_EQ(parse({"-o", "-h", "-if", "q"}, s), ParseOutcome::kRun);
}

}  // namespace

namespace {

TEST(parseArgstr, SearchOptionValues) {
  struct Case {
    std::vector<const char*> words;
    ParseOutcome outcome;
  } cases[] = {
      {{"-top", "25"}, ParseOutcome::kRun},      {{"-top", "0"}, ParseOutcome::kFail},
      {{"-top", " 5"}, ParseOutcome::kFail},     {{"-top", "5x"}, ParseOutcome::kFail},
      {{"-min", "-0.5"}, ParseOutcome::kRun},    {{"-min", "nan"}, ParseOutcome::kFail},
      {{"-shard", "2/3"}, ParseOutcome::kRun},   {{"-shard", "3/2"}, ParseOutcome::kFail},
      {{"-shard", "2/ 3"}, ParseOutcome::kFail}, {{"-shard", "0/3"}, ParseOutcome::kFail},
      {{"-shard", "2"}, ParseOutcome::kFail},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.words[0]) + " " + c.words[1]);
    SearchSettings s;
    testing::internal::CaptureStderr();
    EXPECT_EQ(parse(c.words, s), c.outcome);
    testing::internal::GetCapturedStderr();
  }
  SearchSettings s;
  ASSERT_EQ(parse({"-ip", "a", "-ip", "b", "-shard", "2/3", "-top", "7", "-abs"}, s),
            ParseOutcome::kRun);
  EXPECT_EQ(s.IProtFichNames, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(s.gShard, 2);
  EXPECT_EQ(s.gShards, 3);
  EXPECT_EQ(s.gTop, 7u);
  EXPECT_TRUE(s.gAbs);
}

}  // namespace
