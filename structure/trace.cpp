// Residue labels for messages and tables.
#include "trace.h"

namespace tj {

std::string residueLabel(const ResidueId& r) {
  std::string label = r.chain + ":" + r.name + std::to_string(r.seq);
  if (r.icode != ' ') label += r.icode;
  return label;
}

}  // namespace tj
