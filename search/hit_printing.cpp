// Rows of a scan's table.
#include "hit_printing.h"

#include <new>

#include "memory_stream.h"
#include "result_line.h"
#include "scan_results.h"
#include "trace_db_format.h"
#include "tsv.h"

namespace tj {

namespace {

// Writes a scan's table as text, with printHit making the row of each hit for both ways through
// printHits. Without a record line the table goes straight to out. With one, it is built in memory
// first, since the checksum line that ends it needs the finished bytes.
void printHit(std::FILE* out, const Hit& h, const std::string& queryName,
              const std::string& proteinName, int m, bool withRmsd) {
  // Positions print 1-based with both ends included: start 4 with m 10 gives 5 and 14.
  std::fprintf(out, "%s\t%s\t%s\t%s\t%d\t%d\t%s\t%s\t%lf", tsvField(queryName).c_str(),
               tsvField(proteinName).c_str(), tsvField(h.chain).c_str(),
               modelText(h.model).c_str(), h.start + 1, h.start + m,
               tsvField(h.first).c_str(), tsvField(h.last).c_str(), h.score);
  if (withRmsd) std::fprintf(out, "\t%lf", h.rmsd);
  std::fprintf(out, "\t%s\t%s\n", probabilityText(h.pvalue).c_str(),
               probabilityText(h.evalue).c_str());
}

}  // namespace

void printHits(std::FILE* out, const std::vector<Hit>& hits, std::uint64_t windows,
               const std::string& queryName, const std::vector<std::string>& names, int m,
               bool withRmsd, const std::string& recorded) {
  if (recorded.empty()) {
    std::fprintf(out, "%s\n", scanHeader(withRmsd).c_str());
    for (const Hit& hit : hits)
      printHit(out, hit, queryName, names[hit.protein], m, withRmsd);
    std::fprintf(out, "%s\n", windowsLine(windows).c_str());
    return;
  }
  // A shard's table is made in memory, for the checksum of its bytes.
  MemoryStream table;
  if (table.stream == nullptr) throw std::bad_alloc();
  std::fprintf(table.stream, "%s\n%s\n", scanHeader(withRmsd).c_str(), recorded.c_str());
  for (const Hit& hit : hits)
    printHit(table.stream, hit, queryName, names[hit.protein], m, withRmsd);
  std::fprintf(table.stream, "%s\n", windowsLine(windows).c_str());
  const std::string text = table.text();
  // The text written is the very text summed, from the header through the newline of the windows
  // line; the checksum line itself lies outside the sum.
  std::fwrite(text.data(), 1, text.size(), out);
  std::fprintf(out, "%s\n",
               checksumLine(tracedb::checksum(text.data(), text.size())).c_str());
}

}  // namespace tj
