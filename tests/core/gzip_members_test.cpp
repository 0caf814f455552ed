// Whole-member gzip inflation gives the bytes zlib's streaming gives, and
// fails where it fails: several members, members past the block's bound,
// what follows the last member, files cut short or damaged.
#include "gzip_members.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "lines.h"

using namespace tj;

namespace {

// One gzip member holding text.
std::string member(const std::string& text) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out(deflateBound(&z, text.size()) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Lines of atom records, varied enough not to compress to nothing.
std::string records(int n, int seed) {
  std::string text;
  char line[96];
  for (int i = 0; i < n; ++i) {
    std::snprintf(line, sizeof line, "ATOM  %5d  CA  ALA A%4d    %8.3f%8.3f%8.3f\n", i,
                  i % 10000, (i * 37 + seed) % 1000 / 7.0, (i * 11) % 997 / 3.0,
                  -(i * 13 % 991) / 9.0);
    text += line;
  }
  return text;
}

struct Read {
  std::string bytes;
  bool ok = false;
  bool corrupt = false;
};

Read readWith(LineReader& r) {
  Read got;
  got.ok = readRest(r, got.bytes);
  got.corrupt = r.gzipCorrupt;
  return got;
}

class GzipFile {
 public:
  explicit GzipFile(const std::string& bytes) {
    char name[] = "/tmp/gzip_members_XXXXXX";
    fd_ = mkstemp(name);
    path_ = name;
    EXPECT_EQ(write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    size_ = bytes.size();
  }
  ~GzipFile() {
    close(fd_);
    unlink(path_.c_str());
  }
  // The file through zlib's stream, from its start.
  Read zlib() const {
    gzFile gz = gzopen(path_.c_str(), "rb");
    LineReader r = makeLineReader(gz);
    Read got = readWith(r);
    gzclose(gz);
    return got;
  }
  // The file inflated whole, in blocks of at most blockMost bytes, as the
  // structure input reads it: in place when it fills one block.
  Read whole(std::size_t blockMost, bool& loaded, bool& inPlace) const {
    GzipMembers members;
    loaded = loadGzipMembers(fd_, size_, members, blockMost);
    if (!loaded) return Read();
    const std::string_view text = wholeGzipText(members);
    inPlace = !text.empty();
    LineReader r = inPlace ? makeLineReader(text) : makeLineReader(members, 1 << 12);
    return readWith(r);
  }

 private:
  int fd_ = -1;
  std::string path_;
  std::size_t size_ = 0;
};

TEST(readGzipMembers, SameBytesAsZlib) {
  const std::string a = records(3000, 1), b = records(20000, 2), z = records(50, 3);
  // b cut inside a line, so that a line runs across two members.
  const std::string b1 = b.substr(0, b.size() / 3 + 7), b2 = b.substr(b1.size());
  struct Case {
    const char* name;
    std::string file;
    std::string text;
    std::size_t blockMost;
    bool inPlace = false;  // the members fill one block
  } cases[] = {
      {"one member", member(b), b, kGzipBlockMost, true},
      {"members, a line across two", member(a) + member(b1) + member(b2) + member(z),
       a + b1 + b2 + z, kGzipBlockMost, true},
      // The last member is small, so the trailer's size is no guide to the
      // first member's: the block grows.
      {"a large member, then a small one", member(b) + member(z), b + z, kGzipBlockMost,
       true},
      {"an empty member among others", member(a) + member("") + member(z), a + z,
       kGzipBlockMost, true},
      // Members larger than the bound go to zlib from the first of them.
      {"a member past the bound", member(z) + member(b) + member(a), z + b + a,
       std::size_t{1} << 17},
      {"the first member past the bound", member(b) + member(z), b + z,
       std::size_t{1} << 16},
      // zlib ends the data at anything after a member that is no header.
      {"trailing zeros", member(a) + std::string(100, '\0'), a, kGzipBlockMost, true},
      {"trailing text", member(a) + "not gzip", a, kGzipBlockMost, true},
      {"one trailing magic byte", member(a) + "\x1f", a, kGzipBlockMost, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const GzipFile file(c.file);
    const Read zlib = file.zlib();
    ASSERT_TRUE(zlib.ok);
    ASSERT_EQ(zlib.bytes, c.text);
    bool loaded = false, inPlace = false;
    const Read whole = file.whole(c.blockMost, loaded, inPlace);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(inPlace, c.inPlace);
    EXPECT_TRUE(whole.ok);
    EXPECT_EQ(whole.bytes.size(), c.text.size());
    EXPECT_TRUE(whole.bytes == c.text);
  }
}

TEST(readGzipMembers, CutShortOrDamagedFailsAsWithZlib) {
  const std::string a = member(records(3000, 4)), b = member(records(500, 5));
  std::string damaged = a + b;
  for (std::size_t i = 200; i < 240; ++i) damaged[i] = static_cast<char>(~damaged[i]);
  std::string badCrc = a;
  badCrc[a.size() - 6] = static_cast<char>(~badCrc[a.size() - 6]);
  std::string badHeader = a + b;
  badHeader[a.size() + 2] = 7;  // a compression method that is not deflate
  struct Case {
    const char* name;
    std::string file;
  } cases[] = {
      {"cut in the deflate data", a.substr(0, a.size() / 2)},
      {"cut in the trailer", a.substr(0, a.size() - 3)},
      {"cut in the second member", a + b.substr(0, b.size() / 2)},
      {"cut in the second header", a + b.substr(0, 5)},
      {"damaged deflate data", damaged},
      {"wrong check value", badCrc},
      {"a second header of another method", badHeader},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const GzipFile file(c.file);
    const Read zlib = file.zlib();
    EXPECT_FALSE(zlib.ok);
    EXPECT_TRUE(zlib.corrupt);
    for (const std::size_t most : {kGzipBlockMost, std::size_t{1} << 16}) {
      bool loaded = false, inPlace = false;
      const Read whole = file.whole(most, loaded, inPlace);
      EXPECT_FALSE(inPlace);
      ASSERT_TRUE(loaded);
      EXPECT_FALSE(whole.ok);
      EXPECT_TRUE(whole.corrupt);
      // What either gave before the fault is the same data (zlib drops
      // what it inflated in the read that failed).
      const std::size_t both = std::min(zlib.bytes.size(), whole.bytes.size());
      EXPECT_TRUE(zlib.bytes.compare(0, both, whole.bytes, 0, both) == 0);
    }
  }
}

}  // namespace
