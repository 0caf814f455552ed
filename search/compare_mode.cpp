// The whole-against-whole mode of TJSearch.
#include "compare_mode.h"

#include <utility>

#include "read_points.h"
#include "result_line.h"
#include "similarity.h"
#include "text_escape.h"

namespace tj {

bool compareProteins(const SearchSettings& s, const std::vector<std::string>& proteins,
                     const Trace& query, std::FILE* result, std::FILE* err,
                     std::optional<ReadTrace>* first) {
  const auto nq = static_cast<std::int32_t>(query.xyz.size() / 3);
  bool allRead = true;
  for (const auto& name : proteins) {
    const bool readAlready = first != nullptr && &name == &proteins.front();
    const auto read =
        readAlready ? std::move(*first) : readProtein(name, s, Selection{}, false, err);
    if (!read) {
      allRead = false;
      continue;
    }
    const Trace* p = &read->trace;
    const auto np = static_cast<std::int32_t>(p->xyz.size() / 3);
    // Different sizes are not an error: nothing to compare, nothing printed.
    if (np != nq) {
      if (s.gVerbose) std::fprintf(err, "Input data of different size %d %d \n", nq, np);
      continue;
    }
    const double score = shape_score(globdet(query.xyz.data(), p->xyz.data(), np),
                                     query.xyz.data(), p->xyz.data(), np);
    // A name is printed as it is, but for the bytes that would break the line.
    std::fprintf(
        result, "%13s %13s %s\n", escapeText(s.IFragFichName, TextEscape::kLine).c_str(),
        escapeText(name, TextEscape::kLine).c_str(), resultLineNumber(score).c_str());
  }
  return allRead;
}

}  // namespace tj
