// Moved copies of structure files. PDB lines are copied byte for byte but
// for columns 31-54 of coordinate records; mmCIF goes through gemmi's CIF
// document, so quoting and layout follow its writer.
#include "write.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <gemmi/cif.hpp>
#include <gemmi/to_cif.hpp>
#include <memory>
#include <sstream>
#include <string_view>

#include "numbers.h"

namespace tj {

namespace cif = gemmi::cif;

namespace {

// data deflated into out as one gzip member, through the stream (which may
// be any stream: a file, held standard output). False when zlib fails.
bool writeGzip(const char* data, std::size_t size, std::FILE* out) {
  // Zeroed fields make zlib use its own allocator and leave avail_in at 0, so the first pass of
  // the loop fetches input.
  z_stream z{};
  constexpr int kGzipWindow = 15 + 16;  // the largest window, with a gzip header
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindow, 8,
                   Z_DEFAULT_STRATEGY) != Z_OK)
    return false;
  unsigned char chunk[1 << 16];
  std::size_t fed = 0;
  int status = Z_OK;
  while (status == Z_OK) {
    if (z.avail_in == 0 && fed < size) {
      // avail_in is a uInt, which may be narrower than size_t, so large data is fed in pieces of
      // at most 1 GiB: 2.5 GiB takes three.
      const std::size_t piece = std::min<std::size_t>(size - fed, std::size_t{1} << 30);
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data + fed));
      z.avail_in = static_cast<uInt>(piece);
      fed += piece;
    }
    z.next_out = chunk;
    z.avail_out = sizeof chunk;
    // Z_FINISH is asked for as soon as the last piece is handed over, and again on each pass until
    // zlib has emptied its output; Z_STREAM_END then ends the loop. Empty data finishes at once
    // and still makes a valid gzip member.
    status = deflate(&z, fed == size ? Z_FINISH : Z_NO_FLUSH);
    std::fwrite(chunk, 1, sizeof chunk - z.avail_out, out);
  }
  deflateEnd(&z);
  return status == Z_STREAM_END;
}

// Computes out = r p + t with r stored by rows. out must not be the same array as p, as out[0] is
// written before p[0] is read for the other two.
void move(const double* r, const double* t, const double* p, double* out) {
  for (int i = 0; i < 3; ++i)
    out[i] = r[3 * i] * p[0] + r[3 * i + 1] * p[1] + r[3 * i + 2] * p[2] + t[i];
}

}  // namespace

Failure writeMovedPdb(const std::string& text, const double* r, const double* t,
                      std::FILE* out) {
  std::size_t pos = 0;
  long lineNumber = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    // The start of the next line is worked out before end is replaced, because a last line without
    // a newline has nothing to step over.
    const std::size_t next = end == std::string::npos ? text.size() : end + 1;
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + pos, end - pos);
    ++lineNumber;
    pos = next;
    const std::string_view record = line.substr(0, 6);
    if (record == "ANISOU") continue;
    // Only a line of 54 or more characters holds all three coordinate fields; a shorter one is
    // copied as it stands, which also keeps the write from column 55 on within the line.
    if ((record == "ATOM  " || record == "HETATM") && line.size() >= 54) {
      double p[3];
      bool numbers = true;
      for (int k = 0; k < 3; ++k) {
        // The fields start at offsets 30, 38 and 46. Once one fails to parse the others are
        // skipped, and the line is copied unchanged.
        numbers =
            numbers && parseFiniteDouble(trimBlanks(line.substr(30 + 8 * k, 8)), p[k]);
      }
      if (numbers) {
        double q[3];
        move(r, t, p, q);
        char columns[64];
        const int written =
            std::snprintf(columns, sizeof columns, "%8.3f%8.3f%8.3f", q[0], q[1], q[2]);
        // The width in %8.3f is a minimum, so a large value pushes the columns apart: 12345.678
        // takes 9 characters and the total becomes 25. Lines before this one have already gone to
        // out.
        if (written != 24) {
          return Problem("line " + std::to_string(lineNumber) +
                         ": the moved coordinates do not fit the PDB columns");
        }
        std::fwrite(line.data(), 1, 30, out);
        std::fwrite(columns, 1, 24, out);
        std::fwrite(line.data() + 54, 1, line.size() - 54, out);
        std::fputc('\n', out);
        continue;
      }
    }
    std::fwrite(line.data(), 1, line.size(), out);
    // A last line that had no newline gets one here.
    if (end < text.size() || !line.empty()) std::fputc('\n', out);
  }
  return std::nullopt;
}

namespace {

// The moved document; gemmi throws on what it cannot make sense of (a loop
// that mixes categories, say), which the caller turns into a message.
Failure writeMoved(const std::string& text, const std::string& name, const double* r,
                   const double* t, std::FILE* out) {
  cif::Document doc = cif::read_memory(text.data(), text.size(), name.c_str());
  if (doc.blocks.empty()) return Problem("mmCIF file without a data block");
  cif::Block& block = doc.blocks[0];
  cif::Table table = block.find("_atom_site.", {"Cartn_x", "Cartn_y", "Cartn_z"});
  if (!table.ok()) return Problem("mmCIF file without _atom_site coordinates");
  for (auto row : table) {
    double p[3];
    bool numbers = true;
    for (int k = 0; k < 3; ++k) numbers = numbers && parseFiniteDouble(row[k], p[k]);
    // A row with a value that is no finite number, such as the CIF placeholders ? and ., keeps its
    // text.
    if (!numbers) continue;
    double q[3];
    move(r, t, p, q);
    for (int k = 0; k < 3; ++k) {
      char value[32];
      std::snprintf(value, sizeof value, "%.3f", q[k]);
      // The row refers to the document's own values, so this assignment is what changes the text
      // written below.
      row[k] = value;
    }
  }
  block.find_mmcif_category("_atom_site_anisotrop.").erase();
  std::ostringstream os;
  cif::write_cif_to_stream(os, doc, cif::Style::Simple);
  // gemmi writes to a C++ stream while out is a C one, so the document is built up in memory
  // first.
  const std::string written = os.str();
  std::fwrite(written.data(), 1, written.size(), out);
  return std::nullopt;
}

}  // namespace

Failure writeMovedMmcif(const std::string& text, const std::string& name, const double* r,
                        const double* t, std::FILE* out) {
  // Exceptions stop here and become a Problem, so callers handle an unreadable file like any other
  // failure.
  try {
    return writeMoved(text, name, r, t, out);
  } catch (const std::exception& e) {
    return Problem(std::string("not a readable mmCIF file: ") + e.what());
  }
}

namespace {

// Compares from the last character backwards, lowering only the case of text: end must be given in
// lower case, and "X.PDB" then matches ".pdb". The length test comes first so that the comparison
// cannot run past the start of text.
bool endsWith(const std::string& text, std::string_view end) {
  return text.size() >= end.size() &&
         std::equal(end.rbegin(), end.rend(), text.rbegin(), [](char a, char b) {
           return a == std::tolower(static_cast<unsigned char>(b));
         });
}

}  // namespace

SupFormat supFormatFor(const std::string& name, StructureFormat input) {
  std::string base = name;
  SupFormat f{input, false};
  if (endsWith(base, ".gz")) base.resize(base.size() - 3);
  if (endsWith(base, ".pdb") || endsWith(base, ".ent")) {
    f.format = StructureFormat::kPdb;
  } else if (endsWith(base, ".cif") || endsWith(base, ".mmcif")) {
    f.format = StructureFormat::kMmcif;
  } else {
    // The .gz is ignored here as well: "out.xyz.gz" is written uncompressed in the input's format.
    return f;  // no structure extension: the input's format, as it is
  }
  // The lengths differ only if .gz was cut off above: "a.pdb.gz" has 8 characters against 5 for
  // its base.
  f.gzip = base.size() != name.size();
  return f;
}

Failure writeMovedStructure(const std::string& text, const std::string& name,
                            StructureFormat from, SupFormat want, const double* r,
                            const double* t, const std::string& outName, std::FILE* out) {
  const auto write = [&](std::FILE* to) {
    if (want.format != from)
      return writeConverted(text, name, from, want.format, r, t, to);
    return from == StructureFormat::kMmcif ? writeMovedMmcif(text, name, r, t, to)
                                           : writeMovedPdb(text, r, t, to);
  };
  const auto cannot = [&](const std::string& reason) {
    return sorryf("cannot write superposed file %s: %s", outName.c_str(), reason.c_str());
  };
  if (!want.gzip) {
    const Failure problem = write(out);
    // The copy goes straight to out, so a failure partway can leave the lines before it written.
    return problem ? Failure(cannot(problem->message)) : std::nullopt;
  }
  // Compressed: the copy is made in memory, then deflated into the output.
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* memory = open_memstream(&buffer, &size);
  if (memory == nullptr) return cannot(std::strerror(errno));
  const Failure problem = write(memory);
  // buffer and size are only settled once the memory stream is flushed or closed, so they must not
  // be read before this. The buffer comes from malloc and stays the caller's to free, which owned
  // does on each return below.
  std::fclose(memory);
  const std::unique_ptr<char, decltype(&std::free)> owned(buffer, &std::free);
  // Checked before compressing, so that a failed copy puts nothing into out.
  if (problem) return cannot(problem->message);
  if (!writeGzip(buffer, size, out)) return cannot("gzip compression failed");
  return std::nullopt;
}

}  // namespace tj
