#!/usr/bin/python3
"""TJscore -pair struct beside TMalign (Debian's tm-align) on real pairs.

For every pair of structures named (all pairs of the files given, or of
the files in the folders given), runs both programs one process at a time
and prints a row per pair: lengths, our TM-score normalised by the second
structure, the image we aligned, TMalign's TM-score normalised by the
second, the TM-score of our pairs computed again by TMscore (Debian's
tm-align) from a file of the paired residues only, the TM-score computed
here from our pairs and the superposition our JSON result reports (of the
original coordinates: the alignment's own TM-score when it aligned the
original image), and both wall times.
Then the share of pairs where ours is at least TMalign's minus 0.01, and the
median time ratio for pairs of 150-400 residues.
  bench/struct_peer.py TJSCORE FILE_OR_DIR ...
"""
import gzip, itertools, json, math, os, re, statistics, subprocess, sys, tempfile, time

def files_of(args):
    out = []
    for a in args:
        if os.path.isdir(a):
            out += sorted(os.path.join(a, f) for f in os.listdir(a))
        else:
            out.append(a)
    return out

def plain(path, work):
    """A decompressed copy for TMalign, which reads no gzip."""
    if not path.endswith(".gz"):
        return path
    dest = os.path.join(work, os.path.basename(path)[:-3])
    if not os.path.exists(dest):
        with gzip.open(path, "rb") as f, open(dest, "wb") as g:
            g.write(f.read())
    return dest

def timed(cmd):
    t = time.perf_counter()
    r = subprocess.run(cmd, capture_output=True, text=True)
    return r, time.perf_counter() - t

def ca_lines(path):
    """The first chain's alpha-carbon ATOM lines (as TJscore reads them)."""
    lines = []
    for line in open(path):
        if line.startswith(("TER", "END")) and lines:
            break
        if line.startswith("ATOM") and line[12:16].strip() == "CA" and line[16] in " A":
            lines.append(line)
    return lines

def recomputed(a, b, pairs_tsv, work, mirror):
    """TMscore of our pairs: both files cut to the paired residues, renumbered
    alike, the second mirrored when we aligned its mirror image, normalised by
    the second structure's length."""
    rows = [l.split("\t") for l in pairs_tsv.strip().split("\n")[1:]]
    la, lb = ca_lines(a), ca_lines(b)
    fa, fb = os.path.join(work, "pa.pdb"), os.path.join(work, "pb.pdb")
    with open(fa, "w") as f, open(fb, "w") as g:
        for k, r in enumerate(rows, 1):
            la_ = la[int(r[4]) - 1]
            lb_ = lb[int(r[9]) - 1]
            if mirror:
                lb_ = lb_[:30] + "%8.3f" % (-float(lb_[30:38])) + lb_[38:]
            f.write(la_[:22] + "%4d " % k + la_[27:])
            g.write(lb_[:22] + "%4d " % k + lb_[27:])
    out = subprocess.run(["TMscore", fa, fb, "-l", str(len(lb))], capture_output=True,
                         text=True).stdout
    m = re.search(r"TM-score\s*=\s*([0-9.]+)", out)
    return float(m.group(1)) if m else float("nan")

def from_motion(a, b, pairs_tsv, result):
    """sum 1 / (1 + (d/d0)^2) / L2 of our pairs after the reported motion."""
    r, t = result["tm_rotation"], result["tm_translation"]
    la, lb = ca_lines(a), ca_lines(b)
    n2 = len(lb)
    d0 = max(0.5, 1.24 * (n2 - 15) ** (1 / 3) - 1.8) if n2 > 15 else 0.5
    xyz = lambda line: [float(line[30:38]), float(line[38:46]), float(line[46:54])]
    total = 0.0
    for row in pairs_tsv.strip().split("\n")[1:]:
        f = row.split("\t")
        p, q = xyz(la[int(f[4]) - 1]), xyz(lb[int(f[9]) - 1])
        moved = [sum(r[3 * i + k] * q[k] for k in range(3)) + t[i] for i in range(3)]
        d2 = sum((p[i] - moved[i]) ** 2 for i in range(3))
        total += 1.0 / (1.0 + d2 / (d0 * d0))
    return total / n2

def main():
    tj = sys.argv[1]
    files = files_of(sys.argv[2:])
    work = tempfile.mkdtemp()
    ok = total = 0
    ratios = []
    print("first\tsecond\tlength1\tlength2\tours_tm2\taligned_to\ttmalign_tm2\trecomputed\t"
          "tmscore\tfrom_motion\tours_s\ttmalign_s")
    for a, b in itertools.combinations(files, 2):
        pa, pb = plain(a, work), plain(b, work)
        pairs = os.path.join(work, "pairs.tsv")
        r, t_ours = timed([tj, pa, pb, "-pair", "struct", "-quiet"])
        m = re.search(r"aligned_to=(\w+) tmscore1=([0-9.]+) tmscore2=([0-9.]+)", r.stdout)
        if not m:
            continue
        js = subprocess.run([tj, pa, pb, "-pair", "struct", "-quiet", "-pairs", pairs,
                             "-outfmt", "json"], capture_output=True, text=True).stdout
        result = json.loads(js)
        ours = float(m.group(3))
        mirror = m.group(1) == "mirror"
        p, t_peer = timed(["TMalign", pa, pb])
        n1 = int(re.search(r"Length of Chain_1:\s*(\d+)", p.stdout).group(1))
        n2 = int(re.search(r"Length of Chain_2:\s*(\d+)", p.stdout).group(1))
        peer = float(re.findall(r"TM-score= ([0-9.]+)", p.stdout)[1])
        again = recomputed(pa, pb, open(pairs).read(), work, mirror)
        motion = from_motion(pa, pb, open(pairs).read(), result)
        reported = result["tmscore"]
        total += 1
        ok += ours >= peer - 0.01
        if 150 <= min(n1, n2) and max(n1, n2) <= 400:
            ratios.append(t_ours / t_peer)
        print("%s\t%s\t%d\t%d\t%.4f\t%s\t%.4f\t%.4f\t%.4f\t%.4f\t%.4f\t%.4f" % (
            os.path.basename(a), os.path.basename(b), n1, n2, ours, m.group(1), peer,
            again, reported, motion, t_ours, t_peer))
    print("# pairs %d, ours >= TMalign - 0.01 on %d (%.1f%%)" % (total, ok, 100.0 * ok / max(total, 1)))
    if ratios:
        print("# 150-400 residues: %d pairs, median time ours/TMalign %.3f" % (
            len(ratios), statistics.median(ratios)))

main()
