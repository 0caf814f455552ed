// Both programs print the same bytes, and write the same files, under every
// instruction set this processor runs (TJ_SIMD), and refuse one that it
// does not run or that does not exist.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "cpu.h"
#include "run.h"

namespace {

const std::string kScore = TJSCORE_BIN;
const std::string kSearch = TJSEARCH_BIN;
constexpr std::size_t kTraceDbHeaderBytes = 32;

std::string example(const std::string& name) {
  return std::string(TJ_SOURCE_DIR) + "/examples/" + name;
}

// What one run gives: its standard output, standard error and status, and
// the files it wrote. It runs in the source folder (the examples' lists
// name their files from there); an argument "@/NAME" is the file NAME of
// dir.
std::string runUnder(const char* simd, const std::string& program,
                     std::vector<std::string> args, const std::string& dir,
                     const std::vector<std::string>& files) {
  for (std::string& a : args)
    if (a.rfind("@/", 0) == 0) a = dir + a.substr(1);
  RunHooks hooks;
  hooks.inChild = [simd] { setenv("TJ_SIMD", simd, 1); };
  const RunResult r = runProgram(program, args, TJ_SOURCE_DIR, hooks);
  std::string all = std::to_string(r.status) + "\n--\n" + r.out + "\n--\n" + r.err;
  for (const std::string& f : files) {
    std::string bytes = readFile(dir + "/" + f);
    // A trace database's header holds the time it was built.
    if (f.ends_with(".tjdb")) bytes.erase(0, kTraceDbHeaderBytes);
    all += "\n-- " + f + "\n" + bytes;
  }
  return all;
}

struct WidthCase {
  const char* name;
  const std::string* program;
  std::vector<std::string> args;
  std::vector<std::string> files;      // written by the run, compared too
  std::vector<std::string> then = {};  // TJSearch's arguments for a run after it
};

TEST(SimdCli, EveryInstructionSetPrintsAndWritesTheSameBytes) {
  const std::vector<WidthCase> cases = {
      {"fold measures and motion",
       &kScore,
       {example("1hpv_ca.pdb"), example("1hpv_flap_mirror.pdb"), "-outfmt", "json"},
       {}},
      {"structural pairing of homologues",
       &kScore,
       {example("1hpv_ca.pdb"), example("4e43_ca.pdb"), "-pair", "struct", "-outfmt",
        "json", "-sup", "@/moved.pdb", "-matrix", "@/motion.txt"},
       {"moved.pdb", "motion.txt"}},
      {"structural pairing of unrelated chains",
       &kScore,
       {example("1a28_ca.pdb"), example("2juy_ca.pdb"), "-pair", "struct", "-outfmt",
        "tsv"},
       {}},
      {"all against all by structure",
       &kScore,
       {"-all", example("fold_map.txt"), "-pair", "struct", "-table", "@/hand.tsv", "-o",
        "@/rows.tsv"},
       {"hand.tsv", "rows.tsv"}},
      {"an ensemble",
       &kScore,
       {"-ensemble", example("2juy_ca.pdb"), "-hetatm", "-outfmt", "tsv"},
       {}},
      {"a scan",
       &kSearch,
       {"-scan", "-if", example("1hpv_fragment.xyz"), "-ip", example("1hpv_ca.pdb"),
        "-ip", example("4e43_ca.pdb"), "-ip", example("1hpv_mirror.pdb"), "-top", "6",
        "-rmsd", "-olog", "/dev/null"},
       {}},
      {"a database and its scan",
       &kSearch,
       {"-makedb", "@/ex.tjdb", "-ip", example("1a28_ca.pdb"), "-ip",
        example("1hpv_ca.pdb")},
       {"ex.tjdb"}},
  };
  const std::vector<tj::Simd>& sets = tj::availableSimd();
  for (const WidthCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir want;
    const std::string expected =
        runUnder(tj::simdName(sets.front()), *c.program, c.args, want.path, c.files);
    EXPECT_EQ(expected.rfind("0\n", 0), 0u) << expected;
    for (const tj::Simd s : sets) {
      TempDir dir;
      EXPECT_EQ(runUnder(tj::simdName(s), *c.program, c.args, dir.path, c.files),
                expected)
          << "under " << tj::simdName(s);
    }
  }
}

TEST(SimdCli, AnInstructionSetThatCannotRunIsRefused) {
  std::vector<std::string> refused = {"avx1024", "AVX2", " sse2"};
  if (tj::availableSimd().back() != tj::Simd::kAvx512) refused.push_back("avx512");
  for (const std::string& value : refused) {
    const std::pair<const std::string*, std::vector<std::string>> runs[] = {
        {&kScore, {example("1hpv_ca.pdb"), example("4e43_ca.pdb")}},
        {&kSearch,
         {"-if", example("1hpv_fragment.xyz"), "-ip", example("4e43_fragment.xyz"),
          "-olog", "/dev/null"}}};
    for (const auto& [program, args] : runs) {
      SCOPED_TRACE(value + " " + *program);
      RunHooks hooks;
      hooks.inChild = [&value] { setenv("TJ_SIMD", value.c_str(), 1); };
      const RunResult r = runProgram(*program, args, "", hooks);
      EXPECT_EQ(r.status, 255);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err.rfind("Sorry: TJ_SIMD=", 0), 0u) << r.err;
      EXPECT_NE(r.err.find("instruction set"), std::string::npos) << r.err;
    }
  }
}

}  // namespace
