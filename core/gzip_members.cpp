// Whole-member gzip inflation (libdeflate), with zlib's streaming for a
// member past the block's bound.
#include "gzip_members.h"

#include <libdeflate.h>
#include <sys/types.h>
#include <unistd.h>  // for read, lseek, dup, close

#include <algorithm>
#include <cerrno>
#include <cstring>  // for memcpy
#include <new>      // for nothrow

namespace tj {

namespace {

// A block of at least 64 KiB, so that small members share one.
constexpr std::size_t kGzipBlockLeast = std::size_t{1} << 16;

// True when the bytes at members.next begin another member; zlib takes
// anything else after a member as the end of the data.
bool anotherMember(const GzipMembers& g) {
  return g.packedSize - g.next > 1 && g.packed[g.next] == 0x1f &&
         g.packed[g.next + 1] == 0x8b;
}

// The inflated size the file's trailer gives for its last member (modulo
// 2^32): for a file of one member, the size of the block it needs.
std::size_t trailerSize(const GzipMembers& g) {
  if (g.packedSize < 4) return 0;
  const unsigned char* t = g.packed.get() + g.packedSize - 4;
  return std::size_t{t[0]} | std::size_t{t[1]} << 8 | std::size_t{t[2]} << 16 |
         std::size_t{t[3]} << 24;
}

// A block of capacity bytes in place of the old one, with its inflated
// bytes; false without memory.
bool resize(GzipMembers& g, std::size_t capacity) {
  std::unique_ptr<char[]> block(new (std::nothrow) char[capacity]);
  if (block == nullptr) return false;
  if (g.size > 0) std::memcpy(block.get(), g.block.get(), g.size);
  g.block = std::move(block);
  g.capacity = capacity;
  return true;
}

// Hands the members from g.next on to zlib; false when that fails too.
bool streamRest(GzipMembers& g) {
  const int fd = dup(g.fd);
  if (fd < 0) return false;
  if (lseek(fd, static_cast<off_t>(g.next), SEEK_SET) < 0) {
    close(fd);
    return false;
  }
  g.zlib = gzdopen(fd, "rb");
  if (g.zlib == nullptr) {
    close(fd);
    return false;
  }
  gzbuffer(g.zlib, 1 << 17);
  g.packed.reset();
  g.block.reset();
  g.capacity = 0;
  return true;
}

// Inflates the next members into an empty block: as many whole ones as fit.
// A member that does not fit grows the block up to the bound; past it, a
// member starts the next block, or, when it does not fit an empty block,
// goes to zlib.
void fillBlock(GzipMembers& g) {
  g.size = g.pos = 0;
  while (!g.finished) {
    std::size_t in = 0;
    std::size_t out = 0;
    const libdeflate_result result = libdeflate_gzip_decompress_ex(
        g.decompressor, g.packed.get() + g.next, g.packedSize - g.next,
        g.block.get() + g.size, g.capacity - g.size, &in, &out);
    if (result == LIBDEFLATE_SUCCESS) {
      g.size += out;
      g.next += in;
      if (!anotherMember(g)) g.finished = true;
      continue;
    }
    if (result != LIBDEFLATE_INSUFFICIENT_SPACE) {
      g.corrupt = true;
      return;
    }
    if (g.capacity < g.most && resize(g, std::min(2 * g.capacity, g.most))) continue;
    if (g.size > 0) return;
    // Handing the rest to zlib fails only for want of memory (or of a file
    // descriptor), never for what the file holds.
    if (!streamRest(g)) g.outOfMemory = true;
    return;
  }
}

}  // namespace

GzipMembers::~GzipMembers() {
  if (decompressor != nullptr) libdeflate_free_decompressor(decompressor);
  if (zlib != nullptr) gzclose(zlib);
}

bool loadGzipMembers(int fd, std::size_t size, GzipMembers& g, std::size_t blockMost) {
  if (size > kWholeGzipMost) return false;
  g.fd = fd;
  g.most = blockMost;
  g.packed.reset(new (std::nothrow) unsigned char[size > 0 ? size : 1]);
  if (g.packed == nullptr) return false;
  std::size_t have = 0;
  while (have < size) {
    const ssize_t got =
        pread(fd, g.packed.get() + have, size - have, static_cast<off_t>(have));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;  // a read error, or the file shrank
    have += static_cast<std::size_t>(got);
  }
  g.packedSize = size;
  g.decompressor = libdeflate_alloc_decompressor();
  if (g.decompressor == nullptr) return false;
  // One member (the usual file) fits the size its trailer gives; for more,
  // that is a guess the block grows from.
  const std::size_t hint = std::max(trailerSize(g), 4 * size);
  if (!resize(g, std::min(std::max(hint, kGzipBlockLeast), blockMost))) return false;
  g.finished = !anotherMember(g);
  g.corrupt = g.finished;  // the file's first bytes are a gzip header
  return true;
}

std::string_view wholeGzipText(GzipMembers& g) {
  fillBlock(g);
  if (!g.finished || g.corrupt || g.outOfMemory || g.zlib != nullptr) return {};
  g.pos = g.size;
  g.packed.reset();  // the compressed bytes are no longer needed
  return std::string_view(g.block.get(), g.size);
}

std::size_t readGzipMembers(GzipMembers& g, char* to, std::size_t size) {
  if (g.pos == g.size) {
    if (g.finished || g.corrupt || g.outOfMemory || g.zlib != nullptr) return 0;
    fillBlock(g);
  }
  const std::size_t n = std::min(size, g.size - g.pos);
  if (n > 0) std::memcpy(to, g.block.get() + g.pos, n);
  g.pos += n;
  return n;
}

}  // namespace tj
