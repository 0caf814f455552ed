#!/usr/bin/env python3
"""Agreement of TJscore's TM-score, GDT-TS and GDT-HA with Debian's TMscore.

Builds alpha-carbon files from a folder of real structures (the models of NMR
ensembles, the frames of simulations, pairs of homologues), compares every
pair of each group with `TJscore -all LIST -pair resnum -outfmt tsv` and with
`TMscore MODEL NATIVE` (both normalise by the second structure and pair
residues by number), and prints the shares of pairs that agree.

Homologues are paired by a global alignment of their sequences: the first
file of a pair is written again with its aligned residues numbered as their
partners, so that both programs compare the same residue pairs.

usage: field_agreement.py DATA_DIR TJSCORE WORK_DIR [--frames-step K] [--worst N]
DATA_DIR holds pdb/, cif/, traj/ and families/ as the shared test data does;
mdtraj reads the trajectories (run it with the Python that has mdtraj).
"""

import argparse
import gzip
import itertools
import os
import re
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor


def open_text(path):
    return gzip.open(path, "rt") if path.endswith(".gz") else open(path)


def pdb_models(path, chain=None):
    """Alpha carbons per model: lists of (resnum text, resname, x, y, z)."""
    models, current = [], []
    with open_text(path) as f:
        for line in f:
            rec = line[:6]
            if rec.startswith("MODEL"):
                current = []
            elif rec in ("ATOM  ", "HETATM") and line[12:16].strip() == "CA":
                if line[16] not in " A":
                    continue
                if chain is not None and line[21] != chain:
                    continue
                if rec == "HETATM" and line[17:20].strip() in ("HOH", "CA"):
                    continue
                current.append((line[22:27], line[17:20].strip(), float(line[30:38]),
                                float(line[38:46]), float(line[46:54])))
            elif rec.startswith("ENDMDL"):
                if current:
                    models.append(current)
                current = []
    if current:
        models.append(current)
    return models


def cif_models(path, chain=None):
    """Alpha carbons per model of an mmCIF file's _atom_site loop."""
    names, rows, in_loop = [], [], False
    with open_text(path) as f:
        lines = f.read().splitlines()
    i = 0
    while i < len(lines):
        line = lines[i]
        if line.startswith("loop_") and i + 1 < len(lines) and lines[i + 1].startswith(
                "_atom_site."):
            in_loop, names = True, []
            i += 1
            while lines[i].startswith("_atom_site."):
                names.append(lines[i].split()[0][len("_atom_site."):])
                i += 1
            while i < len(lines) and lines[i] and not lines[i].startswith(
                    ("loop_", "_", "#")):
                rows.append(lines[i].split())
                i += 1
            break
        i += 1
    if not in_loop:
        return []
    col = {n: k for k, n in enumerate(names)}
    models = {}
    for r in rows:
        if r[col["label_atom_id"]].strip('"') != "CA":
            continue
        if col.get("label_alt_id") is not None and r[col["label_alt_id"]] not in ".?A":
            continue
        ch = r[col.get("auth_asym_id", col["label_asym_id"])]
        if chain is None:
            chain = ch
        if ch != chain:
            continue
        model = r[col["pdbx_PDB_model_num"]] if "pdbx_PDB_model_num" in col else "1"
        seq = r[col.get("auth_seq_id", col["label_seq_id"])]
        models.setdefault(model, []).append(
            ("%4s " % seq, r[col["label_comp_id"]], float(r[col["Cartn_x"]]),
             float(r[col["Cartn_y"]]), float(r[col["Cartn_z"]])))
    return list(models.values())


def write_ca(path, residues, numbers=None):
    with open(path, "w") as f:
        for k, (num, name, x, y, z) in enumerate(residues):
            field = num if numbers is None else "%4d " % numbers[k]
            f.write("ATOM  %5d  CA  %-3s A%5s   %8.3f%8.3f%8.3f  1.00  0.00           C\n" %
                    (k + 1, name[:3], field, x, y, z))
        f.write("TER\nEND\n")


def align(s, t):
    """Global alignment of two name sequences (match 2, mismatch -1, gap -2):
    the pairs (i, j) of aligned positions."""
    n, m = len(s), len(t)
    score = [[0] * (m + 1) for _ in range(n + 1)]
    for i in range(1, n + 1):
        score[i][0] = -2 * i
    for j in range(1, m + 1):
        score[0][j] = -2 * j
    for i in range(1, n + 1):
        for j in range(1, m + 1):
            score[i][j] = max(score[i - 1][j - 1] + (2 if s[i - 1] == t[j - 1] else -1),
                              score[i - 1][j] - 2, score[i][j - 1] - 2)
    pairs, i, j = [], n, m
    while i > 0 and j > 0:
        if score[i][j] == score[i - 1][j - 1] + (2 if s[i - 1] == t[j - 1] else -1):
            pairs.append((i - 1, j - 1))
            i, j = i - 1, j - 1
        elif score[i][j] == score[i - 1][j] - 2:
            i -= 1
        else:
            j -= 1
    return pairs[::-1]


def groups(data, work, frames_step):
    """(group name, [(file1, file2)]) for every pair to compare."""
    out = []

    def ensemble(name, models):
        files = []
        for k, m in enumerate(models):
            path = os.path.join(work, "%s_m%02d.pdb" % (name, k + 1))
            write_ca(path, m)
            files.append(path)
        out.append((name, list(itertools.combinations(files, 2))))

    for name, path, chain in [("2juy", "pdb/nmr_neopetrosiamide.pdb", None),
                              ("1lcd", "pdb/1LCD.pdb", "A"),
                              ("1grm", "pdb/1grm_elNemo_mode7.pdb", None)]:
        ensemble(name, pdb_models(os.path.join(data, path), chain))
    for name, path in [("1l2y", "cif/1l2y.cif"), ("2beg", "cif/2BEG.cif"),
                       ("1gya", "cif/1gya.cif"), ("1v5a", "cif/1v5a-3models.cif")]:
        ensemble(name, cif_models(os.path.join(data, path)))
    try:
        import mdtraj
        for name, top in [("toy", "toy"), ("tiny_toy", "tiny_toy")]:
            t = mdtraj.load(os.path.join(data, "traj", name + "_dynamics.dcd"),
                            top=os.path.join(data, "traj", top + "_coordinates.pdb"))
            ca = t.topology.select("name CA")
            res = [t.topology.atom(int(a)).residue for a in ca]
            frames = []
            for f in range(0, t.n_frames, frames_step):
                xyz = t.xyz[f, ca] * 10.0
                frames.append([("%4d " % r.resSeq, r.name, *map(float, p))
                               for r, p in zip(res, xyz)])
            ensemble(name, frames)
    except ImportError:
        print("mdtraj not found: trajectories left out", file=sys.stderr)
    fam = os.path.join(data, "families")
    for folder in sorted(os.listdir(fam)):
        chains = []
        for f in sorted(os.listdir(os.path.join(fam, folder))):
            models = pdb_models(os.path.join(fam, folder, f))
            if models and len(models[0]) >= 10:
                chains.append((f.split(".")[0], models[0]))
        pairs = []
        for (n1, c1), (n2, c2) in itertools.combinations(chains, 2):
            second = os.path.join(work, "%s_%s.pdb" % (folder, n2))
            write_ca(second, c2, list(range(1, len(c2) + 1)))
            numbers = [5000 + k for k in range(len(c1))]
            for i, j in align([r[1] for r in c1], [r[1] for r in c2]):
                numbers[i] = j + 1
            first = os.path.join(work, "%s_%s_on_%s.pdb" % (folder, n1, n2))
            write_ca(first, c1, numbers)
            pairs.append((first, second))
        out.append((folder, pairs))
    return out


def ours(tjscore, work, name, pairs):
    """TJscore's (tmscore, gdt_ts, gdt_ha) of each pair."""
    result = {}
    by_first = {}
    for a, b in pairs:
        by_first.setdefault(a, []).append(b)
    # An ensemble is one -all run; pairs with their own first file, -many runs.
    files = sorted({f for p in pairs for f in p})
    if all(len(files) > 1 and (a, b) in set(pairs) for a, b in itertools.combinations(files, 2)):
        lst = os.path.join(work, name + ".list")
        with open(lst, "w") as f:
            f.write("\n".join(files) + "\n")
        runs = [["-all", lst]]
    else:
        runs = []
        for a, bs in by_first.items():
            lst = os.path.join(work, os.path.basename(a) + ".list")
            with open(lst, "w") as f:
                f.write("\n".join(bs) + "\n")
            runs.append([a, "-many", lst])
    for args in runs:
        text = subprocess.run([tjscore, *args, "-pair", "resnum", "-outfmt", "tsv"],
                              capture_output=True, text=True, check=True).stdout
        lines = text.splitlines()
        head = lines[0].split("\t")
        col = {h: k for k, h in enumerate(head)}
        for line in lines[1:]:
            f = line.split("\t")
            if f[col["status"]] != "ok":
                continue
            result[(f[col["structure1"]], f[col["structure2"]])] = (
                float(f[col["tmscore"]]), float(f[col["gdt_ts"]]), float(f[col["gdt_ha"]]))
    return result


def theirs(pair):
    text = subprocess.run(["TMscore", *pair], capture_output=True, text=True).stdout
    tm = re.search(r"TM-score\s*=\s*([0-9.]+)", text)
    ts = re.search(r"GDT-TS-score\s*=\s*([0-9.]+)", text)
    ha = re.search(r"GDT-HA-score\s*=\s*([0-9.]+)", text)
    if not (tm and ts and ha):
        return None
    return float(tm.group(1)), float(ts.group(1)), float(ha.group(1))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("data")
    ap.add_argument("tjscore")
    ap.add_argument("work")
    ap.add_argument("--frames-step", type=int, default=2)
    ap.add_argument("--worst", type=int, default=10)
    ap.add_argument("--threads", type=int, default=2)
    ap.add_argument("--dump", help="write every pair's values to this file")
    args = ap.parse_args()
    os.makedirs(args.work, exist_ok=True)
    rows = []
    for name, pairs in groups(args.data, args.work, args.frames_step):
        mine = ours(args.tjscore, args.work, name, pairs)
        with ThreadPoolExecutor(args.threads) as pool:
            field = list(pool.map(theirs, pairs))
        for p, t in zip(pairs, field):
            if t is not None and p in mine:
                rows.append((name, p, mine[p], t))
    n = len(rows)
    if args.dump:
        with open(args.dump, "w") as f:
            for name, p, m, t in rows:
                f.write("%s\t%s\t%s\t%s\t%s\n" % (name, p[0], p[1], "\t".join(map(str, m)),
                                                "\t".join(map(str, t))))
    if n == 0:
        sys.exit("no pairs compared")
    print("pairs compared: %d" % n)
    tm_diff = [m[0] - t[0] for _, _, m, t in rows]
    print("TM-score >= TMscore - 0.0015: %.1f %% (lowest difference %+.4f)" %
          (100.0 * sum(d >= -0.0015 for d in tm_diff) / n, min(tm_diff)))
    for k, label in [(1, "GDT-TS"), (2, "GDT-HA")]:
        d = [m[k] - t[k] for _, _, m, t in rows]
        # TMscore prints four decimals.
        below = sum(x < -0.00006 for x in d)
        print("%s within 0.005: %.1f %%, ours lower: %.1f %% (lowest %+.4f), "
              "more than 0.005 higher: %.1f %%" %
              (label, 100.0 * sum(abs(x) <= 0.005 for x in d) / n, 100.0 * below / n,
               min(d), 100.0 * sum(x > 0.005 for x in d) / n))
    worst = sorted(rows, key=lambda r: min(r[2][1] - r[3][1], r[2][2] - r[3][2]))
    print("lowest GDT differences (ours - TMscore: TS, HA):")
    for name, p, m, t in worst[:args.worst]:
        print("  %s %s %s %+.4f %+.4f" % (name, os.path.basename(p[0]), os.path.basename(p[1]),
                                        m[1] - t[1], m[2] - t[2]))


if __name__ == "__main__":
    main()
