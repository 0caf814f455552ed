"""CA trace of the first chain of two PDB files and their superposition RMSD, with Biopython."""
import sys
import warnings

from Bio.PDB import PDBParser, Superimposer

warnings.simplefilter("ignore")


def trace(path):
    structure = PDBParser(QUIET=True).get_structure("s", path)
    chain = next(structure[0].get_chains())
    return [r["CA"] for r in chain if "CA" in r]


a, b = trace(sys.argv[1]), trace(sys.argv[2])
sup = Superimposer()
sup.set_atoms(a, b)
print("rmsd=%f" % sup.rms)
