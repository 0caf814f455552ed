// What a merge or a run of many inputs refuses, and hostile streams read in
// bounded memory: each run leaves the folder as it was, with no temporary
// file, and says why on the first line of standard error.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "run.h"

namespace fs = std::filesystem;

namespace {

// An address-space limit for the child, in MiB.
std::function<void()> addressSpace(rlim_t mib) {
  return [mib] {
    const struct rlimit r { mib << 20, mib << 20 };
    if (setrlimit(RLIMIT_AS, &r) != 0) _exit(126);
  };
}

class Bounds : public testing::Test {
 protected:
  void SetUp() override {
    dir = tmp.path;
    fs::create_directory(dir + "/set");
    fs::copy_file(std::string(TEST_DATA_DIR) + "/scan_reference.pdb",
                  dir + "/set/a_reference.pdb");
    fs::copy_file(std::string(TEST_DATA_DIR) + "/scan_model.pdb",
                  dir + "/set/b_model.pdb");
    fs::copy_file(std::string(TEST_DATA_DIR) + "/fragment.xyz", dir + "/q.xyz");
  }
  RunResult search(const std::vector<std::string>& args, const RunHooks& hooks = {}) {
    return runProgram(TJSEARCH_BIN, args, dir, hooks);
  }
  // A shard of the scan of set with these options.
  void shard(std::vector<std::string> options, const std::string& part,
             const std::string& out) {
    std::vector<std::string> args = {"-scan", "-if",   "q.xyz",     "-ip",
                                     "set",   "-olog", "/dev/null", "-shard",
                                     part,    "-o",    out};
    args.insert(args.end(), options.begin(), options.end());
    const RunResult r = search(args);
    ASSERT_EQ(r.status, 0) << r.err;
  }
  TempDir tmp;
  std::string dir;
};

TEST_F(Bounds, ShardsRecordTheirScanAndOnlyShardsOfOneScanMerge) {
  shard({"-top", "7"}, "1/2", "t1.tsv");
  shard({"-top", "7"}, "2/2", "t2.tsv");
  shard({"-min", "-1"}, "1/2", "m1.tsv");
  shard({"-min", "-1"}, "2/2", "m2.tsv");
  shard({"-top", "7", "-abs"}, "2/2", "a2.tsv");
  shard({"-top", "7", "-breaks"}, "2/2", "b2.tsv");
  shard({"-top", "7"}, "2/3", "t2of3.tsv");
  shard({"-top", "7"}, "1/2", "t1again.tsv");
  const std::string t1 = readFile(dir + "/t1.tsv");
  const std::string second = t1.substr(t1.find('\n') + 1);
  // The record names the query by the fingerprint of its points.
  const std::string query =
      "\tquery " + firstLine(second).substr(firstLine(second).size() - 8);
  EXPECT_EQ(firstLine(second),
            "# options\t-top 7\tshard 1/2\tTJSearch " TJ_VERSION + query);
  EXPECT_EQ(firstLine(readFile(dir + "/m2.tsv").substr(t1.find('\n') + 1)),
            "# options\t-min -1\tshard 2/2\tTJSearch " TJ_VERSION + query);
  // A scan's output without -shard, which records nothing: the same rows
  // without the record and the checksum lines.
  const auto unrecorded = [](std::string text) {
    const std::size_t at = text.find('\n') + 1;
    text.erase(at, text.find('\n', at) + 1 - at);
    return text.erase(text.rfind('\n', text.size() - 2) + 1);
  };
  writeFile(dir + "/old2.tsv", unrecorded(readFile(dir + "/t2.tsv")));
  writeFile(dir + "/old1.tsv", unrecorded(t1));
  const RunResult whole =
      search({"-scan", "-if", "q.xyz", "-ip", "set", "-top", "7", "-olog", "/dev/null"});
  ASSERT_EQ(whole.status, 0) << whole.err;
  const RunResult best3 =
      search({"-scan", "-if", "q.xyz", "-ip", "set", "-top", "3", "-olog", "/dev/null"});
  const RunResult above = search(
      {"-scan", "-if", "q.xyz", "-ip", "set", "-min", "0.3", "-olog", "/dev/null"});
  const RunResult everyWindow =
      search({"-scan", "-if", "q.xyz", "-ip", "set", "-min", "-1", "-olog", "/dev/null"});
  // The merge's own choice must be one the shards hold every hit of.
  const std::string cannot = "Sorry: -merge ";
  const std::string notOne = "Sorry: shard outputs t1.tsv and ";
  const CliCase cases[] = {
      {"shards of one scan",
       {"-merge", "-top", "7", "t1.tsv", "t2.tsv"},
       whole.out,
       "",
       0},
      {"-min shards named out of order, merged in shard order",
       {"-merge", "-min", "-1", "m2.tsv", "m1.tsv"},
       everyWindow.out,
       "",
       0},
      {"a shard of two alone",
       {"-merge", "-top", "7", "t2.tsv"},
       "",
       "Warning: 1 of the 2 shards are not merged (shard 1): the E-values count the "
       "windows of the shards given only\n",
       0},
      {"fewer best hits than the shards kept",
       {"-merge", "-top", "3", "t1.tsv", "t2.tsv"},
       best3.out,
       "",
       0},
      {"a higher -min than the shards'",
       {"-merge", "-min", "0.3", "m1.tsv", "m2.tsv"},
       above.out,
       "",
       0},
      {"more best hits than the shards kept",
       {"-merge", "t1.tsv", "t2.tsv"},
       "",
       cannot + "-top 10 cannot give the result of shards made with -top 7 (t1.tsv): it "
                "would keep more hits than they did; merge with the shards' options\n",
       255},
      {"a lower -min than the shards'",
       {"-merge", "-min", "-2", "m1.tsv", "m2.tsv"},
       "",
       cannot + "-min -2 cannot give the result of shards made with -min -1 (m1.tsv): it "
                "would keep hits they did not; merge with the shards' options\n",
       255},
      {"-abs over shards without it",
       {"-merge", "-top", "7", "-abs", "t1.tsv", "t2.tsv"},
       "",
       cannot + "-top 7 -abs cannot give the result of shards made with -top 7 (t1.tsv): "
                "they rank otherwise (-abs); merge with the shards' options\n",
       255},
      {"shards that record nothing",
       {"-merge", "-top", "7", "old1.tsv", "old2.tsv"},
       whole.out,
       "",
       0},
      {"-top and -min",
       {"-merge", "-top", "7", "t1.tsv", "m2.tsv"},
       "",
       notOne + "m2.tsv are not of one scan: t1.tsv was made with -top 7, m2.tsv with "
                "-min -1\n",
       255},
      {"-abs",
       {"-merge", "-top", "7", "t1.tsv", "a2.tsv"},
       "",
       notOne + "a2.tsv are not of one scan: t1.tsv was made with -top 7, a2.tsv with "
                "-top 7 -abs\n",
       255},
      {"-breaks",
       {"-merge", "-top", "7", "t1.tsv", "b2.tsv"},
       "",
       notOne + "b2.tsv are not of one scan: t1.tsv was made with -top 7, b2.tsv with "
                "-top 7 -breaks\n",
       255},
      {"a record and none",
       {"-merge", "-top", "7", "t1.tsv", "old2.tsv"},
       "",
       notOne + "old2.tsv are not of one scan: t1.tsv records the options of its scan "
                "and old2.tsv none (a shard of an earlier TJSearch, or no shard)\n",
       255},
      {"splits of two sizes",
       {"-merge", "-top", "7", "t1.tsv", "t2of3.tsv"},
       "",
       notOne + "t2of3.tsv are not of one scan: t1.tsv is shard 1/2, t2of3.tsv shard "
                "2/3\n",
       255},
      {"one shard twice",
       {"-merge", "-top", "7", "t1.tsv", "t1again.tsv"},
       "",
       "Sorry: shard outputs t1.tsv and t1again.tsv are both shard 1/2 of the scan\n",
       255},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto before = snapshot(dir);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-o", "merged.tsv"});
    const RunResult r = search(args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    if (c.status == 0) {
      if (!c.out.empty()) {
        EXPECT_EQ(readFile(dir + "/merged.tsv"), c.out);
      }
      fs::remove(dir + "/merged.tsv");
    }
    EXPECT_EQ(snapshot(dir), before);
  }
}

TEST_F(Bounds, HostileStreamsAreRefusedInBoundedMemory) {
  if (kAddressSanitizer) GTEST_SKIP() << "no address-space limit under AddressSanitizer";
  shard({"-top", "7"}, "1/2", "t1.tsv");
  // A coordinate text of 1,000,100 points on a helix: every window scores
  // at least -1, so -min -1 would hold one hit per window.
  {
    std::string text;
    for (int i = 0; i < 1000100; ++i) {
      const double t = 1.745 * i;
      char point[80];
      std::snprintf(point, sizeof point, "%.3f %.3f %.3f\n", 2.3 * std::cos(t),
                    2.3 * std::sin(t), 1.5 * i);
      text += point;
    }
    writeFile(dir + "/long.xyz", text);
  }
  const std::string tjscore = TJSCORE_BIN, tjsearch = TJSEARCH_BIN;
  struct Case {
    const char* name;
    const std::string& program;
    std::vector<std::string> args;
    rlim_t mib;       // the address space of the run
    std::string err;  // the first line
  } cases[] = {
      {"an endless shard",
       tjsearch,
       {"-merge", "-top", "7", "t1.tsv", "/dev/zero", "-o", "m.tsv"},
       64,
       "Sorry: /dev/zero line 1: longer than 64 KiB: no scan output has such a line"},
      {"an endless protein list",
       tjsearch,
       {"-scan", "-if", "q.xyz", "-ipl", "/dev/zero", "-o", "s.tsv", "-olog",
        "/dev/null"},
       64,
       "Sorry: protein list /dev/zero line 1 is longer than a path can be (4096 bytes)"},
      {"an endless -many list",
       tjscore,
       {"set/a_reference.pdb", "-many", "/dev/zero", "-o", "b.tsv"},
       64,
       "Sorry: protein list /dev/zero line 1 is longer than a path can be (4096 bytes)"},
      {"an endless trajectory",
       tjscore,
       {"set/a_reference.pdb", "-traj", "/dev/zero", "-o", "t.tsv"},
       128,
       "Sorry: /dev/zero line 1 is longer than 16 MiB without a newline: no file of "
       "structures or coordinates has such a line"},
      {"an endless ensemble",
       tjscore,
       {"-ensemble", "/dev/zero", "-o", "e.tsv"},
       128,
       "Sorry: /dev/zero line 1 is longer than 16 MiB without a newline: no file of "
       "structures or coordinates has such a line"},
      {"a -min scan holding every window",
       tjsearch,
       {"-scan", "-if", "q.xyz", "-ip", "long.xyz", "-min", "-1", "-o", "s.tsv", "-olog",
        "/dev/null"},
       512,
       "Sorry: more than 1000000 hits to hold: -min and -maxe keep every hit they pass "
       "until the end; raise -min, lower -maxe, or take the best with -top N"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto before = snapshot(dir);
    const RunResult r =
        runProgram(c.program, c.args, dir, RunHooks{addressSpace(c.mib), {}});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(firstLine(r.err), c.err) << r.err.substr(0, 400);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(snapshot(dir), before);
  }
}

}  // namespace

namespace {

// Threads that cannot be made (a thread's stack, as large as the stack
// limit, never fits in the address space left) leave a run on fewer
// threads, down to the calling one, with a note: its rows are those of a
// run without the limits, its status 0.
TEST_F(Bounds, ThreadsThatCannotBeMadeLeaveTheRunOnFewer) {
  if (kAddressSanitizer) GTEST_SKIP() << "no address-space limit under AddressSanitizer";
  writeFile(dir + "/list.txt",
            "set/a_reference.pdb\nset/b_model.pdb\nset/a_reference.pdb\n");
  RunHooks noThreads;
  noThreads.inChild = [] {
    const struct rlimit stack { rlim_t{3} << 30, rlim_t{3} << 30 };
    const struct rlimit space { rlim_t{2} << 30, rlim_t{2} << 30 };
    if (setrlimit(RLIMIT_STACK, &stack) != 0 || setrlimit(RLIMIT_AS, &space) != 0)
      _exit(126);
  };
  const std::string tjscore = TJSCORE_BIN, tjsearch = TJSEARCH_BIN;
  const struct Case {
    const std::string* program;
    std::vector<std::string> args;
    std::string output;      // the file written, or none
    std::size_t unsaid = 0;  // its first bytes, which hold the time of the run
  } cases[] = {
      {&tjscore, {"set/a_reference.pdb", "set/b_model.pdb", "-outfmt", "tsv"}, ""},
      {&tjscore, {"-all", "list.txt", "-threads", "4", "-o", "rows.tsv"}, "rows.tsv"},
      {&tjsearch,
       {"-scan", "-if", "q.xyz", "-ip", "set", "-threads", "4", "-olog", "/dev/null",
        "-o", "hits.tsv"},
       "hits.tsv"},
      {&tjsearch, {"-makedb", "set.tjdb", "-ip", "set", "-threads", "4"}, "set.tjdb", 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    const RunResult want = runProgram(*c.program, c.args, dir);
    const std::string wantFile = c.output.empty() ? "" : readFile(dir + "/" + c.output);
    const RunResult got = runProgram(*c.program, c.args, dir, noThreads);
    EXPECT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(want.status, 0) << want.err;
    EXPECT_EQ(got.out, want.out);
    if (!c.output.empty()) {
      const std::string gotFile = readFile(dir + "/" + c.output);
      ASSERT_GT(gotFile.size(), c.unsaid);
      EXPECT_EQ(gotFile.substr(c.unsaid), wantFile.substr(c.unsaid));
    }
    EXPECT_NE(got.err.find("note: 1 of "), std::string::npos) << got.err;
    EXPECT_NE(got.err.find(" threads could be started ("), std::string::npos) << got.err;
    EXPECT_EQ(got.err.find("terminate"), std::string::npos) << got.err;
  }
}

// Memory that runs out while an input is read fails the whole run with that
// said: no shard, database or table is written that could be taken for a
// whole one, and intact compressed data is not called damaged.
TEST_F(Bounds, MemoryRunningOutWhileReadingFailsTheRun) {
  if (kAddressSanitizer) GTEST_SKIP() << "no address-space limit under AddressSanitizer";
  {
    // 600,000 alpha carbons (47 MB) on a helix, plain and compressed.
    std::string text;
    char line[100];
    for (int i = 0; i < 600000; ++i) {
      const double t = 1.745 * i;
      std::snprintf(
          line, sizeof line,
          "ATOM  %5d  CA  ALA A%4d    %8.3f%8.3f%8.3f  1.00 10.00           C\n",
          i % 100000, i % 10000, 2.3 * std::cos(t), 2.3 * std::sin(t),
          std::fmod(1.5 * i, 1000.0));
      text += line;
    }
    writeFile(dir + "/big.pdb", text + "END\n");
    gzFile gz = gzopen((dir + "/big.pdb.gz").c_str(), "wb1");
    ASSERT_NE(gz, nullptr);
    ASSERT_EQ(gzwrite(gz, text.data(), static_cast<unsigned>(text.size())),
              static_cast<int>(text.size()));
    gzclose(gz);
  }
  writeFile(dir + "/plain.txt", "set/a_reference.pdb\nbig.pdb\n");
  writeFile(dir + "/packed.txt", "set/a_reference.pdb\nbig.pdb.gz\n");
  const std::string tjscore = TJSCORE_BIN, tjsearch = TJSEARCH_BIN;
  RunHooks little;
  little.inChild = addressSpace(64);
  for (const char* big : {"big.pdb", "big.pdb.gz"}) {
    const std::string list = std::string(big) == "big.pdb" ? "plain.txt" : "packed.txt";
    const struct Case {
      const std::string* program;
      std::vector<std::string> args;
    } cases[] = {
        {&tjsearch,
         {"-scan", "-if", "q.xyz", "-ipl", list, "-threads", "1", "-olog", "/dev/null",
          "-shard", "1/1", "-o", "shard.tsv"}},
        {&tjsearch, {"-makedb", "set.tjdb", "-ipl", list, "-threads", "1"}},
        {&tjscore,
         {"set/a_reference.pdb", "-many", list, "-threads", "1", "-o", "rows.tsv"}},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(big) + ": " + c.args[0] + " " + c.args[1]);
      const auto before = snapshot(dir);
      const RunResult r = runProgram(*c.program, c.args, dir, little);
      EXPECT_EQ(r.status, 255);
      EXPECT_EQ(r.out, "");
      EXPECT_TRUE(r.err.ends_with("Sorry: out of memory while reading " +
                                  std::string(big) + "\n"))
          << r.err;
      EXPECT_EQ(r.err.find("corrupt"), std::string::npos) << r.err;
      EXPECT_TRUE(snapshot(dir) == before);
    }
  }
}

}  // namespace

namespace {

// A shard changed after its run, or made of another query of the same
// name, is refused by the merge: its checksum, the order of its rows, its
// count of windows and its record of the query all say so. (A row twice
// may be a protein listed twice; the checksum tells an added one.)
TEST_F(Bounds, ShardsChangedAfterTheirRunAreRefused) {
  shard({"-top", "7"}, "1/2", "t1.tsv");
  shard({"-top", "7"}, "2/2", "t2.tsv");
  shard({"-min", "-1"}, "1/2", "m1.tsv");
  const std::string t1 = readFile(dir + "/t1.tsv"), m1 = readFile(dir + "/m1.tsv");
  // The lines of a shard, and a shard of lines.
  const auto lines = [](const std::string& text) {
    std::vector<std::string> out;
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t end = text.find('\n', at);
      out.push_back(text.substr(at, end - at));
      at = end + 1;
    }
    return out;
  };
  const auto joined = [](const std::vector<std::string>& ls) {
    std::string text;
    for (const std::string& l : ls) text += l + "\n";
    return text;
  };
  std::vector<std::string> t = lines(t1), m = lines(m1);
  ASSERT_GE(t.size(), 7u);
  ASSERT_GE(m.size(), 7u);
  // The checksum a shard of these lines would carry, so that the edits
  // below are seen by the other checks.
  const auto resealed = [&](std::vector<std::string> ls) {
    ls.pop_back();
    const std::string body = joined(ls);
    char crc[16];
    std::snprintf(crc, sizeof crc, "%08lx",
                  crc32(0L, reinterpret_cast<const Bytef*>(body.data()),
                        static_cast<uInt>(body.size())));
    return body + "# checksum\t" + crc + "\n";
  };
  std::vector<std::string> duplicated = t, swapped = t, swappedMin = m, noWindows = t;
  duplicated.insert(duplicated.begin() + 3, duplicated[2]);
  std::swap(swapped[2], swapped[3]);
  std::swap(swappedMin[2], swappedMin[3]);
  noWindows[noWindows.size() - 2] = "# windows scored\t0";
  const struct Case {
    const char* name;
    std::string text;
    std::string said;  // in the message
  } cases[] = {
      {"a duplicated row", joined(duplicated), "checksum does not match"},
      {"rows swapped", joined(swapped), "out of the order"},
      {"rows swapped, sealed again", resealed(swapped), "out of the order"},
      {"rows of -min swapped, sealed again", resealed(swappedMin), "out of the order"},
      {"no windows scored, sealed again", resealed(noWindows),
       "rows but 0 windows scored"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(dir + "/out.tsv");
    writeFile(dir + "/x.tsv", c.text);
    const RunResult r =
        search({"-merge", "-top", "7", "x.tsv", "t2.tsv", "-o", "out.tsv"});
    EXPECT_EQ(r.status, 255);
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir + "/out.tsv"));
  }
  // Every byte changed anywhere is refused.
  for (std::size_t at = 0; at < t1.size(); at += 7) {
    fs::remove(dir + "/out.tsv");
    std::string flipped = t1;
    flipped[at] = static_cast<char>(flipped[at] ^ 0x04);
    writeFile(dir + "/x.tsv", flipped);
    const RunResult r =
        search({"-merge", "-top", "7", "x.tsv", "t2.tsv", "-o", "out.tsv"});
    EXPECT_EQ(r.status, 255) << "byte " << at;
    EXPECT_FALSE(fs::exists(dir + "/out.tsv")) << "byte " << at;
  }
  // The query file edited between the shards, under the same name.
  std::string query = readFile(dir + "/q.xyz");
  const std::size_t digit = query.find_first_of("123456", query.find('\n'));
  query[digit] = static_cast<char>(query[digit] + 3);  // one coordinate moved
  writeFile(dir + "/q.xyz", query);
  shard({"-top", "7"}, "2/2", "edited2.tsv");
  const RunResult r = search({"-merge", "-top", "7", "t1.tsv", "edited2.tsv"});
  EXPECT_EQ(r.status, 255);
  EXPECT_NE(r.err.find("their queries differ"), std::string::npos) << r.err;
}

}  // namespace
