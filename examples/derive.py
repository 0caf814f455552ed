#!/usr/bin/env python3
"""Makes the derived example files from the alpha-carbon extracts of real
entries shipped here (1hpv_ca.pdb, 4e43_ca.pdb, 1a28_ca.pdb):

  1hpv_moved.pdb         chain A of 1HPV rotated and translated
  1hpv_mirror.pdb        its mirror image (x negated), rotated and translated
  1hpv_flap_mirror.pdb   chain A with the flap (residues 43-58) mirrored through
                         the plane of its two end points and its centroid, so
                         that the chain stays connected
  1hpv_fragment.xyz      alpha carbons of residues 43-58 of chain A of 1HPV
  1hpv_fragment_mirror.xyz  their mirror image (x negated)
  4e43_fragment.xyz      the same residues of chain A of 4E43
  fragment_b.xyz         alpha carbons of residues 724-733 of chain B of 1A28

Only the standard library is used, and every number is written with three
decimals, so that running it again gives the same files byte for byte.

  python3 examples/derive.py [OUTDIR]     (default: the folder of this script)
"""
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
FLAP = (43, 58)


def read_ca(path, chain):
    """The ATOM alpha-carbon lines of chain (first model), in file order."""
    lines = []
    with open(path) as f:
        for line in f:
            if line.startswith("ENDMDL"):
                break
            if line.startswith("ATOM  ") and line[12:16] == " CA " and line[16] in " A" and line[21] == chain:
                lines.append(line.rstrip("\n"))
    return lines


def xyz_of(line):
    return [float(line[30:38]), float(line[38:46]), float(line[46:54])]


def resseq(line):
    return int(line[22:26])


def with_xyz(line, p):
    return "%s%8.3f%8.3f%8.3f%s" % (line[:30], p[0], p[1], p[2], line[54:])


def rotation(axis, degrees):
    """The rotation matrix by degrees about axis (Rodrigues' formula)."""
    n = math.sqrt(sum(a * a for a in axis))
    x, y, z = (a / n for a in axis)
    c, s = math.cos(math.radians(degrees)), math.sin(math.radians(degrees))
    t = 1 - c
    return [[t * x * x + c, t * x * y - s * z, t * x * z + s * y],
            [t * x * y + s * z, t * y * y + c, t * y * z - s * x],
            [t * x * z - s * y, t * y * z + s * x, t * z * z + c]]


def moved(p, r, shift):
    return [sum(r[i][k] * p[k] for k in range(3)) + shift[i] for i in range(3)]


def mirror_through_plane(points, a, b, c):
    """Reflects points through the plane through a, b and c."""
    u = [b[i] - a[i] for i in range(3)]
    v = [c[i] - a[i] for i in range(3)]
    n = [u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]]
    norm = math.sqrt(sum(x * x for x in n))
    n = [x / norm for x in n]
    out = []
    for p in points:
        d = sum((p[i] - a[i]) * n[i] for i in range(3))
        out.append([p[i] - 2 * d * n[i] for i in range(3)])
    return out


def write_pdb(path, title, lines):
    with open(path, "w") as f:
        f.write("REMARK   1 %s\n" % title)
        for line in lines:
            f.write(line + "\n")
        f.write("TER\nEND\n")


def write_xyz(path, title, points):
    with open(path, "w") as f:
        f.write(">%s\n" % title)
        for p in points:
            f.write("%.3f %.3f %.3f\n" % tuple(p))


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else HERE
    a = read_ca(os.path.join(HERE, "1hpv_ca.pdb"), "A")
    points = [xyz_of(line) for line in a]
    r = rotation((1.0, 2.0, 3.0), 70.0)
    shift = (12.5, -7.25, 30.0)

    write_pdb(os.path.join(out, "1hpv_moved.pdb"),
              "chain A of 1HPV rotated by 70 degrees about (1,2,3) and translated",
              [with_xyz(line, moved(p, r, shift)) for line, p in zip(a, points)])
    write_pdb(os.path.join(out, "1hpv_mirror.pdb"),
              "mirror image (x negated) of chain A of 1HPV, rotated and translated",
              [with_xyz(line, moved([-p[0], p[1], p[2]], r, shift))
               for line, p in zip(a, points)])

    flap = [i for i, line in enumerate(a) if FLAP[0] <= resseq(line) <= FLAP[1]]
    segment = [points[i] for i in flap]
    centre = [sum(p[k] for p in segment) / len(segment) for k in range(3)]
    mirrored = mirror_through_plane(segment, segment[0], segment[-1], centre)
    changed = list(points)
    for i, p in zip(flap, mirrored):
        changed[i] = p
    write_pdb(os.path.join(out, "1hpv_flap_mirror.pdb"),
              "chain A of 1HPV with residues %d-%d mirrored" % FLAP,
              [with_xyz(line, p) for line, p in zip(a, changed)])

    write_xyz(os.path.join(out, "1hpv_fragment.xyz"),
              "1hpv_ca.pdb chain A residues %d-%d (alpha carbons)" % FLAP, segment)
    write_xyz(os.path.join(out, "1hpv_fragment_mirror.xyz"),
              "mirror image of 1hpv_ca.pdb chain A residues %d-%d" % FLAP,
              [[-p[0], p[1], p[2]] for p in segment])
    other = [xyz_of(line) for line in read_ca(os.path.join(HERE, "4e43_ca.pdb"), "A")
             if FLAP[0] <= resseq(line) <= FLAP[1]]
    write_xyz(os.path.join(out, "4e43_fragment.xyz"),
              "4e43_ca.pdb chain A residues %d-%d (alpha carbons)" % FLAP, other)
    b = [xyz_of(line) for line in read_ca(os.path.join(HERE, "1a28_ca.pdb"), "B")
         if 724 <= resseq(line) <= 733]
    write_xyz(os.path.join(out, "fragment_b.xyz"),
              "1a28_ca.pdb chain B residues 724-733 (alpha carbons)", b)


if __name__ == "__main__":
    main()
