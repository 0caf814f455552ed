// Trace databases written and read back: coordinates exactly as given
// (thousandths, the sign of zero, finer values), residue labels, chains
// and models; and files that are cut, foreign, of another version or
// damaged anywhere, which are refused with a message naming them and never
// read out of bounds.
#include <gtest/gtest.h>
#include <sys/mman.h>  // for memfd_create
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "numbers.h"
#include "trace_db_format.h"
#include "trace_db_reader.h"
#include "trace_db_source.h"
#include "trace_db_writer.h"

namespace {

using namespace tj;

// A file in memory, named by its path under /proc, so that thousands of
// damaged copies are written and read quickly.
struct TempFile {
  int fd = ::memfd_create("trace_db_test", 0);
  std::string path = "/proc/self/fd/" + std::to_string(fd);
  TempFile() = default;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() { ::close(fd); }
};

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeAll(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

ScanChain structureChain(const std::string& id, int model, std::vector<double> xyz) {
  ScanChain c;
  c.chain = id;
  c.model = model;
  c.inAngstroms = true;
  c.xyz = std::move(xyz);
  const std::size_t n = c.xyz.size() / 3;
  // Numbers 10, 11, 12, 12A, 13, then a jump to 40, ...
  long seq = 10;
  for (std::size_t i = 0; i < n; ++i) {
    ResidueId r{id, seq, ' ', i % 2 ? "GLY" : "MSE"};
    if (i == 3) {
      r.seq = 12;
      r.icode = 'A';
    } else {
      ++seq;
    }
    if (i == 5) seq = 40;
    c.residues.push_back(r);
  }
  return c;
}

std::vector<double> points(std::size_t n, double step) {
  std::vector<double> xyz;
  for (std::size_t i = 0; i < n; ++i) {
    xyz.insert(xyz.end(),
               {step * static_cast<double>(i), -1.5 + 0.001 * static_cast<double>(i),
                static_cast<double>(i % 3) * 2.25});
  }
  return xyz;
}

// Two entries: a structure of two chains over two models, and coordinate
// text (no residues, no unit) with a value thousandths cannot hold.
struct Collection {
  std::vector<std::vector<ScanChain>> entries;
  std::vector<std::string> names = {"dir/first.pdb", "second.xyz"};
  Collection() {
    std::vector<double> a = points(8, 3.8);
    a[1] = -0.0;  // the sign of a zero is kept
    a[5] = -9999.999;
    entries.push_back({structureChain("A", 1, a), structureChain("B", 1, points(6, 3.7)),
                       structureChain("A", 2, points(7, 3.6))});
    ScanChain text;
    text.xyz = points(5, 1.0);
    text.xyz[4] = 0.1234567;  // finer than thousandths
    entries.push_back({text});
  }
};

void writeDb(const std::string& path, const Collection& c, bool allModels) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  TraceDbWriter db;
  beginTraceDb(db, out, 1700000000);
  for (std::size_t e = 0; e < c.entries.size(); ++e) {
    ASSERT_FALSE(addTraceDbEntry(db, c.names[e], c.entries[e]));
  }
  finishTraceDb(db, allModels);
  ASSERT_EQ(std::fclose(out), 0);
}

// Opens path into db and reads every chain (whose residue names are db's);
// the first problem, if any.
Failure readWhole(const std::string& path, TraceDb& db,
                  std::vector<ScanChain>* chains = nullptr) {
  if (Failure problem = openTraceDb(path, db)) return problem;
  std::vector<unsigned char> buffer;
  for (std::size_t k = 0; k < db.chains.size(); ++k) {
    ScanChain chain;
    if (Failure problem = readTraceDbChain(db, k, buffer, chain)) return problem;
    if (chains != nullptr) chains->push_back(std::move(chain));
  }
  return std::nullopt;
}

Failure readWhole(const std::string& path) {
  TraceDb db;
  return readWhole(path, db);
}

TEST(TraceDb, ChainsReadBackExactlyAsWritten) {
  const Collection c;
  TempFile file;
  writeDb(file.path, c, true);
  TraceDb db;
  ASSERT_FALSE(openTraceDb(file.path, db));
  EXPECT_EQ(db.entries, c.names);
  EXPECT_EQ(db.files, 2u);
  EXPECT_EQ(db.builtAt, 1700000000);
  EXPECT_TRUE(db.allModels);
  EXPECT_EQ(db.points, 8u + 6u + 7u + 5u);
  EXPECT_EQ(db.chains.size(), 4u);
  EXPECT_NE(
      traceDbSummary(db).find("built 2023-11-14 22:13:20 UTC from 2 files (4 chains, "
                              "26 residues, every model) by TJSearch " TJ_VERSION),
      std::string::npos)
      << traceDbSummary(db);
  std::vector<ScanChain> read;
  TraceDb again;
  ASSERT_FALSE(readWhole(file.path, again, &read));
  std::vector<const ScanChain*> written;
  for (const auto& entry : c.entries)
    for (const auto& chain : entry) written.push_back(&chain);
  ASSERT_EQ(read.size(), written.size());
  for (std::size_t k = 0; k < read.size(); ++k) {
    const ScanChain& w = *written[k];
    const ScanChain& r = read[k];
    SCOPED_TRACE(k);
    EXPECT_EQ(r.chain, w.chain);
    EXPECT_EQ(r.model, w.model);
    EXPECT_EQ(r.inAngstroms, w.inAngstroms);
    ASSERT_EQ(r.xyz.size(), w.xyz.size());
    for (std::size_t i = 0; i < w.xyz.size(); ++i) {
      EXPECT_EQ(r.xyz[i], w.xyz[i]) << i;
      EXPECT_EQ(std::signbit(r.xyz[i]), std::signbit(w.xyz[i])) << i;
    }
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(w.xyz.size() / 3); ++i) {
      EXPECT_EQ(pointLabel(r, i), pointLabel(w, i));
    }
  }
  EXPECT_EQ(pointLabel(read[0], 3), "A:GLY12A");
  EXPECT_EQ(pointLabel(read[0], 6), "A:MSE40");
  EXPECT_EQ(pointLabel(read[3], 0), "-");
}

// A database of format version 2 is read as before: the same database
// without the record of the program that wrote it (the last field of its
// names), its sections and checksums put back in place.
TEST(TraceDb, VersionTwoIsStillRead) {
  const Collection c;
  TempFile file;
  writeDb(file.path, c, true);
  std::string bytes = readAll(file.path);
  const auto u64 = [&](std::size_t at) {
    return tracedb::get<std::uint64_t>(
        reinterpret_cast<const unsigned char*>(&bytes[at]));
  };
  const auto setU32 = [&](std::size_t at, std::uint32_t v) {
    std::string field;
    tracedb::put(field, v);
    bytes.replace(at, 4, field);
  };
  const std::size_t trailer = bytes.size() - tracedb::kTrailerSize;
  const std::size_t namesAt = u64(trailer), indexAt = u64(trailer + 8);
  const std::string writer = kTraceDbWriter;
  ASSERT_EQ(bytes.substr(indexAt - writer.size(), writer.size()), writer);
  const std::size_t cut = writer.size() + 2;
  bytes.erase(indexAt - cut, cut);
  const std::size_t end = bytes.size() - tracedb::kTrailerSize;
  std::string offset;
  tracedb::put(offset, static_cast<std::uint64_t>(indexAt - cut));
  bytes.replace(end + 8, 8, offset);
  setU32(8, 2);
  setU32(24, tracedb::checksum(bytes.data(), 24));
  setU32(end + 40, 2);
  setU32(end + 44, tracedb::checksum(bytes.data() + namesAt, indexAt - cut - namesAt));
  setU32(end + 52, tracedb::checksum(bytes.data() + end, 52));
  writeAll(file.path, bytes);
  TraceDb db;
  ASSERT_FALSE(openTraceDb(file.path, db));
  EXPECT_EQ(db.version, 2u);
  EXPECT_EQ(db.writer, "");
  EXPECT_EQ(db.entries, c.names);
  EXPECT_EQ(db.chains.size(), 4u);
  EXPECT_EQ(traceDbSummary(db).find(" by "), std::string::npos);
  std::vector<ScanChain> read;
  TraceDb again;
  ASSERT_FALSE(readWhole(file.path, again, &read));
  EXPECT_EQ(read.size(), 4u);
}

TEST(TraceDb, ForeignVersionedAndCutFilesAreRefusedByName) {
  const Collection c;
  TempFile file;
  writeDb(file.path, c, false);
  const std::string good = readAll(file.path);
  // A newer version, its header's checksum made to match; version 1, which
  // had no checksums.
  std::string otherVersion = good;
  otherVersion[8] = 4;
  const std::uint32_t sum = tracedb::checksum(otherVersion.data(), 24);
  for (int k = 0; k < 4; ++k) otherVersion[24 + k] = static_cast<char>(sum >> (8 * k));
  std::string version1 = good;
  version1[8] = 1;
  const struct {
    const char* name;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"empty", "", "is not a trace database"},
      {"text", "ATOM      1  CA  ALA A   1       1.000   2.000   3.000\n",
       "is not a trace database"},
      {"other version", otherVersion,
       "of format version 4; this TJSearch reads versions 2 and 3"},
      {"version 1", version1,
       "is of format version 1, which carries no checksums; rebuild it with -makedb"},
      {"header only", good.substr(0, 32), "is cut short"},
      {"last byte missing", good.substr(0, good.size() - 1), "is cut short"},
      {"half", good.substr(0, good.size() / 2), "is cut short"},
  };
  for (const auto& bad : cases) {
    SCOPED_TRACE(bad.name);
    writeAll(file.path, bad.bytes);
    const Failure problem = readWhole(file.path);
    ASSERT_TRUE(problem);
    EXPECT_NE(problem->message.find(file.path), std::string::npos) << problem->message;
    EXPECT_NE(problem->message.find(bad.message), std::string::npos) << problem->message;
  }
  const Failure missing = readWhole(file.path + ".none");
  ASSERT_TRUE(missing);
  EXPECT_NE(missing->message.find("cannot open trace database " + file.path + ".none"),
            std::string::npos);
}

// Every cut and every changed byte is refused, by name, and read within
// bounds before it is (under the sanitizers this proves that no size from
// the file is trusted); a changed byte in each part of the file is refused
// by that part's checksum.
TEST(TraceDb, EveryCutAndEveryDamagedByteIsRefused) {
  const Collection c;
  TempFile file;
  writeDb(file.path, c, false);
  const std::string good = readAll(file.path);
  for (std::size_t cut = 0; cut < good.size(); ++cut) {
    writeAll(file.path, good.substr(0, cut));
    EXPECT_TRUE(readWhole(file.path)) << "cut at " << cut;
  }
  const auto flipped = [&good](std::size_t at, unsigned char flip) {
    std::string bad = good;
    bad[at] = static_cast<char>(static_cast<unsigned char>(bad[at]) ^ flip);
    return bad;
  };
  for (std::size_t at = 0; at < good.size(); ++at) {
    for (const unsigned char flip : {0x01, 0x80}) {
      writeAll(file.path, flipped(at, flip));
      const Failure problem = readWhole(file.path);
      ASSERT_TRUE(problem) << "byte " << at << " changed";
      EXPECT_NE(problem->message.find(file.path), std::string::npos) << problem->message;
    }
  }
  const auto* trailer =
      reinterpret_cast<const unsigned char*>(good.data() + good.size() - 64);
  const auto namesOffset = static_cast<std::size_t>(tracedb::get<std::uint64_t>(trailer));
  const auto indexOffset =
      static_cast<std::size_t>(tracedb::get<std::uint64_t>(trailer + 8));
  const struct {
    const char* part;
    std::size_t at;
    std::string message;
  } parts[] = {
      {"build time", 16, "its header fails its checksum"},
      {"first record", 40, "the record of chain 1 (at byte 32) fails its checksum"},
      {"a coordinate of the last record", namesOffset - 5, "the record of chain "},
      {"a name", namesOffset + 5, "its table of names fails its checksum"},
      {"the index", indexOffset + 3, "its index of chains fails its checksum"},
      {"the flag of every model", good.size() - 64 + 36,
       "its closing record fails its checksum"},
  };
  for (const auto& part : parts) {
    SCOPED_TRACE(part.part);
    writeAll(file.path, flipped(part.at, 0x01));
    const Failure problem = readWhole(file.path);
    ASSERT_TRUE(problem);
    EXPECT_NE(problem->message.find("trace database " + file.path + " is damaged: "),
              std::string::npos)
        << problem->message;
    EXPECT_NE(problem->message.find(part.message), std::string::npos) << problem->message;
  }
}

// A record whose checksum holds but whose first residue number no reader
// gives (a file written by another program, or damaged and sealed again) is
// refused before its numbers are counted on from; the largest the readers
// give reads back.
TEST(TraceDb, ResidueNumbersBeyondTheReadersAreRefused) {
  const Collection c;
  TempFile file;
  writeDb(file.path, c, false);
  const std::string good = readAll(file.path);
  TraceDb db;
  ASSERT_FALSE(openTraceDb(file.path, db));
  const TraceDbChain first = db.chains[0];
  const std::size_t seqAt = first.offset + tracedb::kRecordHead + 4;
  const struct {
    std::int64_t seq;
    bool refused;
  } cases[] = {{kIntegerBound - 1, false}, {-(kIntegerBound - 1), false},
               {kIntegerBound, true},      {-kIntegerBound, true},
               {INT64_MAX, true},          {INT64_MIN, true}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.seq);
    std::string bad = good;
    std::string seq;
    tracedb::put(seq, k.seq);
    bad.replace(seqAt, seq.size(), seq);
    std::string sum;
    tracedb::put(sum,
                 tracedb::checksum(bad.data() + first.offset,
                                   first.end - first.offset - tracedb::kChecksumSize));
    bad.replace(first.end - tracedb::kChecksumSize, sum.size(), sum);
    writeAll(file.path, bad);
    TraceDb read;
    std::vector<ScanChain> chains;
    const Failure problem = readWhole(file.path, read, &chains);
    if (k.refused) {
      ASSERT_TRUE(problem);
      EXPECT_NE(problem->message.find("residue numbers are out of range"),
                std::string::npos)
          << problem->message;
    } else {
      ASSERT_FALSE(problem) << problem->message;
      EXPECT_EQ(pointLabel(chains[0], 1), "A:GLY" + std::to_string(k.seq + 1));
    }
  }
}

TEST(TraceDb, EntriesTheFormatCannotHoldAreRefusedWhole) {
  TempFile file;
  std::FILE* out = std::fopen(file.path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  TraceDbWriter db;
  beginTraceDb(db, out, 0);
  std::vector<ScanChain> many(1);
  many[0] = structureChain("A", 1, points(70000, 3.8));
  for (std::size_t i = 0; i < many[0].residues.size(); ++i) {
    many[0].residues[i].name = "R" + std::to_string(i);
  }
  const Failure refused = addTraceDbEntry(db, "big.pdb", many);
  ASSERT_TRUE(refused);
  EXPECT_NE(refused->message.find(
                "big.pdb: a trace database holds at most 65536 residue names"),
            std::string::npos);
  EXPECT_TRUE(db.entries.empty());
  EXPECT_TRUE(db.residueNames.empty());
  EXPECT_EQ(db.chains, 0u);
  // The database stays whole and usable.
  const Collection c;
  ASSERT_FALSE(addTraceDbEntry(db, c.names[0], c.entries[0]));
  finishTraceDb(db, false);
  ASSERT_EQ(std::fclose(out), 0);
  EXPECT_FALSE(readWhole(file.path));
}

}  // namespace
