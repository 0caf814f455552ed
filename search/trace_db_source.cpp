// The scan's source of chains from trace databases: blocks of whole entries
// read at once, each entry's chains chosen as a scan of its file chooses
// them.
#include "trace_db_source.h"

#include <algorithm>
#include <cstdio>
#include <tuple>

#include "collection.h"
#include "fail.h"
#include "selection.h"

namespace tj {

ChainSource traceDbSource(const std::vector<std::unique_ptr<TraceDb>>& dbs,
                          const TraceDbSelection& selection) {
  // An item is a block of whole entries (their chains within the shard) of
  // about kBlockPoints points, read at once into a buffer that stays in the
  // processor's cache: few reads, little memory. (Reading beats mapping the
  // file: on virtual machines the page faults of a mapping cost more than
  // the copy.)
  constexpr std::uint64_t kBlockPoints = 1 << 14;
  struct Item {
    std::size_t db = 0;
    std::size_t first = 0, end = 0;  // its chains
    std::size_t nameBase = 0;        // of its database's entries in the names
  };
  ChainSource source;
  std::size_t total = 0;
  for (const auto& db : dbs) {
    total += db->chains.size();
    source.names.insert(source.names.end(), db->entries.begin(), db->entries.end());
  }
  std::size_t begin = 0, end = total;
  if (selection.shards > 0) {
    std::tie(begin, end) = shardRange(total, selection.shard, selection.shards);
  }
  auto items = std::make_shared<std::vector<Item>>();
  std::size_t chainBase = 0, nameBase = 0;
  for (std::size_t d = 0; d < dbs.size(); ++d) {
    const TraceDb& db = *dbs[d];
    const std::size_t from = std::max(begin, chainBase) - chainBase;
    const std::size_t to = std::min(end, chainBase + db.chains.size()) - chainBase;
    std::uint64_t points = kBlockPoints;
    for (std::size_t k = from; k < to && from < to; ++k) {
      const bool newEntry = k == from || db.chains[k].entry != db.chains[k - 1].entry;
      if (newEntry && points >= kBlockPoints) {
        items->push_back(Item{d, k, k, nameBase});
        points = 0;
      }
      items->back().end = k + 1;
      points += db.chains[k].points;
    }
    chainBase += db.chains.size();
    nameBase += db.entries.size();
  }
  source.items = items->size();
  source.load = [&dbs, selection, items](std::size_t item, ItemChains& out,
                                         std::FILE* err) -> Result<LoadOutcome> {
    thread_local std::vector<unsigned char> buffer;
    const Item& it = (*items)[item];
    const TraceDb& db = *dbs[it.db];
    const std::uint64_t from = db.chains[it.first].offset;
    buffer.resize(static_cast<std::size_t>(db.chains[it.end - 1].end - from));
    if (Failure problem = readTraceDbBytes(db, from, buffer.size(), buffer.data())) {
      return std::move(*problem);
    }
    const unsigned char* records = buffer.data();
    bool anyRead = false;
    for (std::size_t k = it.first; k < it.end;) {
      const std::uint32_t entry = db.chains[k].entry;
      std::size_t entryEnd = k;
      while (entryEnd < it.end && db.chains[entryEnd].entry == entry) ++entryEnd;
      // The model of the entry's first chain is its first model.
      const std::size_t entryBegin = db.entryFirstChain[entry];
      const std::size_t entryLast = entry + 1 < db.entryFirstChain.size()
                                        ? db.entryFirstChain[entry + 1]
                                        : db.chains.size();
      const int firstModel = db.chains[entryBegin].model;
      const auto modelKept = [&](std::size_t j) {
        return selection.allModels || db.chains[j].model == firstModel;
      };
      const auto idOf = [&](std::size_t j) -> const std::string& {
        return db.chainIds[db.chains[j].chainId];
      };
      // Each chain asked for must be in the entry (of the models kept), as
      // in a scan of its file; coordinate text has no chains to choose.
      const bool text = db.chains[entryBegin].text;
      Failure absent;
      if (!text && !selection.chains.empty()) {
        std::vector<std::string> present;
        for (std::size_t j = entryBegin; j < entryLast; ++j) {
          if (modelKept(j)) present.push_back(idOf(j));
        }
        absent = wantedChainsProblem(db.entries[entry], present, selection.chains);
      }
      if (absent) {
        printProblem(err, *absent);
        out.someSkipped = true;
      } else {
        anyRead = true;
      }
      // Every record read is verified, those left out too: a damaged
      // database is refused whatever is chosen from it.
      for (std::size_t j = k; j < entryEnd; ++j) {
        const unsigned char* record = records + (db.chains[j].offset - from);
        if (absent || !modelKept(j) ||
            (!text && !chainWanted(selection.chains, idOf(j)))) {
          if (Failure problem = checkTraceDbRecord(db, j, record)) {
            return std::move(*problem);
          }
          continue;
        }
        ScanChain& chain = out.chains.emplace_back();
        chain.name = it.nameBase + entry;
        if (Failure problem = decodeTraceDbChain(db, j, record, chain)) {
          return std::move(*problem);
        }
      }
      k = entryEnd;
    }
    return anyRead ? LoadOutcome::kRead : LoadOutcome::kSkipped;
  };
  return source;
}

}  // namespace tj
