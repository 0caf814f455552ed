"""CA trace of the first chain of two PDB files and their superposition RMSD, with gemmi."""
import sys

import gemmi


def trace(path):
    st = gemmi.read_structure(path)
    chain = st[0][0]
    # Copies: the positions must outlive the structure they came from.
    return [gemmi.Position(r["CA"][0].pos) for r in chain if r.find_atom("CA", "*")]


a, b = trace(sys.argv[1]), trace(sys.argv[2])
sup = gemmi.superpose_positions(a, b)
print("rmsd=%f" % sup.rmsd)
