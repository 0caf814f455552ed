"""The PyMOL script of TJscore -view on full-atom structures, run in PyMOL:
no error, the cartoon through the backbone (not through every atom), no
water or ligand shown, both structures drawn and coloured by the score.

    pymol -cq tests/viewer/pymol_render_test.py -- TJSCORE DATA_DIR"""

import os
import subprocess
import sys
import tempfile

from pymol import cmd


def fail(message):
    print("FAILED: " + message)
    cmd.quit(1)


tjscore, data = sys.argv[1], sys.argv[2]
work = tempfile.mkdtemp()
first = os.path.join(work, "first.pdb")
# The fixture, and a copy of it turned and moved (every atom), with a water.
lines = open(os.path.join(data, "modified.pdb")).read().splitlines()
moved = []
for line in lines:
    if line.startswith(("ATOM", "HETATM")):
        x, y, z = (float(line[30 + 8 * k:38 + 8 * k]) for k in range(3))
        line = line[:30] + "%8.3f%8.3f%8.3f" % (y + 10.0, -x, z + 3.0) + line[54:]
    moved.append(line)
moved.insert(-1, "HETATM 9999  O   HOH W 500      40.000  40.000  40.000  1.00 20.00           O")
open(first, "w").write("\n".join(lines) + "\n")
second = os.path.join(work, "second.pdb")
open(second, "w").write("\n".join(moved) + "\n")
script = os.path.join(work, "view.pml")
run = subprocess.run([tjscore, first, second, "-sup", os.path.join(work, "moved.pdb"),
                      "-view", script], capture_output=True, text=True)
if run.returncode != 0:
    fail("TJscore: " + run.stderr)

# The script's commands, as PyMOL runs them from a file, with what it says.
log = os.path.join(work, "pymol.log")
cmd.log_open(log)
cmd.feedback("enable", "all", "errors")
out = subprocess.run(["pymol", "-cq", script], capture_output=True, text=True, cwd=work)
said = out.stdout + out.stderr
for bad in ("SyntaxError", "Traceback", "Error:", "Unknown command"):
    if bad in said:
        fail("PyMOL says %s running the script:\n%s" % (bad, said))
cmd.load(script)
for name in ("structure1", "structure2"):
    if cmd.count_atoms(name + " and rep cartoon") == 0:
        fail(name + " is not drawn as a cartoon")
    if cmd.get("cartoon_trace_atoms", name) not in ("0", "off"):
        fail(name + " has its cartoon through every atom")
shown = "rep lines or rep sticks or rep spheres or rep nonbonded or rep nb_spheres or rep dots"
if cmd.count_atoms("(structure1 or structure2) and resn HOH and (%s)" % shown) != 0:
    fail("the water is shown")
image = os.path.join(work, "view.png")
cmd.png(image, width=320, height=240, ray=1)
from PIL import Image

pixels = Image.open(image).convert("RGB").getdata()
red = sum(1 for r, g, b in pixels if r > 120 and r > g + 60 and r > b + 40)
if red < 500:
    fail("too few pixels in the colour of the same hand: %d" % red)
cmd.disable("structure1")
cmd.png(image, width=320, height=240, ray=1)
alone = sum(1 for r, g, b in Image.open(image).convert("RGB").getdata() if (r, g, b) != (0, 0, 0))
if alone == 0:
    fail("the second structure alone draws nothing")
print("ok: %d pixels of the same hand" % red)
cmd.quit(0)
