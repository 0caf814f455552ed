// A regular gzip file inflated whole with libdeflate, in blocks of whole
// members: the compressed file is read into memory at once, and each block
// holds as many members, inflated, as fit its bound. A member larger than
// the bound is handed to zlib's streaming inflation from its first byte on,
// so memory stays bounded on any file; the bytes given out are the ones
// zlib gives for the same file (members one after another, anything after
// the last member that is not a gzip header ignored).
#ifndef TJ_CORE_GZIP_MEMBERS_H
#define TJ_CORE_GZIP_MEMBERS_H

#include <zlib.h>  // for gzFile

#include <cstddef>
#include <memory>
#include <string_view>

struct libdeflate_decompressor;

namespace tj {

/// Compressed files up to this size are inflated whole: 8 MiB.
constexpr std::size_t kWholeGzipMost = std::size_t{1} << 23;

/// The most inflated bytes one block holds: 32 MiB.
constexpr std::size_t kGzipBlockMost = std::size_t{1} << 25;

/// Inflation state over one file; the descriptor stays the caller's.
struct GzipMembers {
  int fd = -1;
  std::unique_ptr<unsigned char[]> packed;  // the compressed file
  std::size_t packedSize = 0;
  std::size_t next = 0;  // offset of the next member to inflate
  std::unique_ptr<char[]> block;
  std::size_t capacity = 0;
  std::size_t most = kGzipBlockMost;  // the block's bound
  std::size_t size = 0;               // inflated bytes in block
  std::size_t pos = 0;                // bytes of block given out
  bool finished = false;
  bool corrupt = false;
  bool outOfMemory = false;  // the rest could not be handed to zlib: no memory for it
  gzFile zlib = nullptr;     // streams the members from a too large one on
  libdeflate_decompressor* decompressor = nullptr;
  GzipMembers() = default;
  GzipMembers(const GzipMembers&) = delete;
  GzipMembers& operator=(const GzipMembers&) = delete;
  ~GzipMembers();
};

/// Reads the gzip file open on fd (size bytes, at most kWholeGzipMost)
/// whole into members, whose blocks hold at most blockMost bytes; false
/// when it cannot (a read error, no memory), and the file is then left to
/// zlib from its start.
bool loadGzipMembers(int fd, std::size_t size, GzipMembers& members,
                     std::size_t blockMost = kGzipBlockMost);

/// The whole inflated text when the file's members fill one block (the
/// usual file), to be read in place; empty otherwise, and the members are
/// then read with readGzipMembers. Called once, before any read.
std::string_view wholeGzipText(GzipMembers& members);

/// Copies up to size inflated bytes to to; 0 at the end, when the data are
/// corrupt (corrupt set), or when the rest goes to zlib (zlib set, open at
/// the first member not given out).
std::size_t readGzipMembers(GzipMembers& members, char* to, std::size_t size);

}  // namespace tj

#endif
