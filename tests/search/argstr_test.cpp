// Option words of the fragment tool.
#include "argstr.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

bool parse(std::vector<const char*> words, SearchSettings& s) {
  words.insert(words.begin(), "TJSearch");
  return parseArgstr(static_cast<int>(words.size()), words.data(), s);
}

TEST(parseArgstr, OptionsInAnyOrder) {
  SearchSettings s;
  ASSERT_TRUE(parse({"-v", "-ip", "p.xyz", "-pdbxyz", "-if", "q.xyz", "-o", "out.txt",
                     "-olog", "run.log", "-dbg"},
                    s));
  EXPECT_EQ(s.IFragFichName, "q.xyz");
  EXPECT_EQ(s.IProtFichName, "p.xyz");
  EXPECT_EQ(s.OFichName, "out.txt");
  EXPECT_EQ(s.OLogFichName, "run.log");
  EXPECT_TRUE(s.gPDBxyz);
  EXPECT_TRUE(s.gVerbose);
  EXPECT_TRUE(s.DEBUG);
}

TEST(parseArgstr, DefaultsAndUnknownWords) {
  SearchSettings s;
  testing::internal::CaptureStderr();
  ASSERT_TRUE(parse({"-if", "q", "extra", "-ip", "p"}, s));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Warning: unknown option extra ignored\n");
  EXPECT_EQ(s.OFichName, "stdout");
  EXPECT_EQ(s.OLogFichName, "stderr");
  EXPECT_FALSE(s.gVerbose);
  EXPECT_FALSE(s.gPDBxyz);
}

TEST(parseArgstr, ValueIsTakenWholeEvenWhenItLooksLikeAnOption) {
  SearchSettings s;
  ASSERT_TRUE(parse({"-if", "-v", "-ip", "-h"}, s));
  EXPECT_EQ(s.IFragFichName, "-v");
  EXPECT_EQ(s.IProtFichName, "-h");
  EXPECT_FALSE(s.gVerbose);
}

TEST(parseArgstr, OptionWithoutValueIsRefused) {
  for (const char* option : {"-if", "-ip", "-o", "-olog"}) {
    SCOPED_TRACE(option);
    SearchSettings s;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(parse({"-v", option}, s));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              std::string("Sorry: option ") + option + " needs a value\n");
  }
}

TEST(parseArgstrDeathTest, HelpExitsWithZero) {
  SearchSettings s;
  EXPECT_EXIT(parse({"-if", "q", "-h"}, s), testing::ExitedWithCode(0),
              "usage: TJSearch <args>");
  EXPECT_EXIT(parse({}, s), testing::ExitedWithCode(0), "Generic parameters:");
}

}  // namespace
