// The streaming mmCIF reader against the whole-document reader: for every
// input that the CIF parser reads, the two give the same trace, residues,
// warnings and messages; where it rejects the input, the streaming reader
// rejects it too. The first byte chooses the selection (its bits 1-3) and,
// when odd, puts an _atom_site loop head before the rest, so that the
// fuzzer reaches rows quickly.
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_util.h"
#include "mmcif_differential.h"

using namespace tj;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  std::string text;
  const std::vector<Selection> selections = differentialSelections();
  const Selection& selection =
      selections[size > 0 ? (data[0] >> 1) % selections.size() : 0];
  if (size > 0 && (data[0] & 1) != 0) {
    text =
        "data_f\nloop_\n_atom_site.group_PDB\n_atom_site.auth_atom_id\n"
        "_atom_site.label_alt_id\n_atom_site.auth_comp_id\n_atom_site.auth_asym_id\n"
        "_atom_site.auth_seq_id\n_atom_site.Cartn_x\n_atom_site.Cartn_y\n"
        "_atom_site.Cartn_z\n_atom_site.pdbx_PDB_model_num\n";
    ++data;
    --size;
  }
  text.append(reinterpret_cast<const char*>(data), size);
  const std::string difference = mmcifDifference(text, selection);
  if (!difference.empty()) {
    std::fprintf(stderr, "the mmCIF readers differ: %s\n", difference.c_str());
    FUZZ_CHECK(difference.empty());
  }
  return 0;
}
