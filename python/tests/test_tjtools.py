"""Tests of the tjtools module: each call against TJscore's or TJSearch's
output on the same small files, made here, and the errors as exceptions.

Run by ctest with PYTHONPATH at the module and TJSCORE / TJSEARCH naming the
programs of the same build."""

import json
import math
import os
import pathlib
import subprocess
import tempfile
import unittest
import warnings

import numpy as np

import tjtools

TJSCORE = os.path.abspath(os.environ["TJSCORE"])
TJSEARCH = os.path.abspath(os.environ["TJSEARCH"])


def walk(n, seed):
    """A chain-like walk: steps of 3.8 A, each turned between 60 and 120
    degrees from the one before, so that no four points lie in a plane."""
    rng = np.random.default_rng(seed)
    points = [np.zeros(3)]
    step = np.array([3.8, 0.0, 0.0])
    for _ in range(n - 1):
        while True:
            d = rng.normal(size=3)
            d *= 3.8 / np.linalg.norm(d)
            angle = math.degrees(math.acos(np.dot(d, step) / 3.8**2))
            if 60 < angle < 120:
                break
        step = d
        points.append(points[-1] + step)
    return np.array(points)


def rotation(seed):
    q, _ = np.linalg.qr(np.random.default_rng(seed).normal(size=(3, 3)))
    return q if np.linalg.det(q) > 0 else -q


NAMES = ["ALA", "GLY", "LEU", "SER", "VAL", "LYS", "GLU", "THR"]


def pdb_text(chains, hetatm=None):
    """ATOM records of alpha carbons: chains is a list of (chain id, points,
    residue numbers, insertion codes); hetatm an extra (chain, number, xyz)
    selenomethionine."""
    lines = []
    serial = 1
    for chain, xyz, numbers, icodes in chains:
        for k, (p, seq, icode) in enumerate(zip(xyz, numbers, icodes)):
            lines.append(
                "ATOM  %5d  CA  %3s %1s%4d%1s   %8.3f%8.3f%8.3f  1.00  0.00           C"
                % (serial, NAMES[k % len(NAMES)], chain, seq, icode, p[0], p[1], p[2])
            )
            serial += 1
        if hetatm is not None and hetatm[0] == chain:
            p = hetatm[2]
            lines.append(
                "HETATM%5d  CA  MSE %1s%4d    %8.3f%8.3f%8.3f  1.00  0.00           C"
                % (serial, chain, hetatm[1], p[0], p[1], p[2])
            )
            serial += 1
        lines.append("TER")
    lines.append("END")
    return "\n".join(lines) + "\n"


def run(program, *words, cwd):
    done = subprocess.run([program, *words], cwd=cwd, capture_output=True, text=True)
    if done.returncode != 0:
        raise AssertionError("%s failed: %s" % (program, done.stderr))
    return done.stdout


def table(text):
    """Rows of a tab-separated table with a header, as dictionaries; lines
    starting with # are left out."""
    lines = [line for line in text.splitlines() if line and not line.startswith("#")]
    header = lines[0].split("\t")
    return [dict(zip(header, line.split("\t"))) for line in lines[1:]]


class Fixture(unittest.TestCase):
    """Structures in a temporary folder: first.pdb (chain A, 30 residues, an
    insertion code), second.pdb (first rotated, moved and perturbed),
    mirror.pdb (first mirrored), flat.pdb (like first, with residues 11-20 in
    a plane), pair.pdb (chains A and B), gap.pdb (a chain with a break of
    missing residues), walk.xyz (coordinate text with a jump)."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.dir = cls.folder.name
        first = walk(30, 1)
        numbers = list(range(1, 31))
        icodes = [" "] * 30
        icodes[5], numbers[5] = "A", 5  # residue 5A follows 5
        rng = np.random.default_rng(2)
        second = first @ rotation(3).T + [5.0, -3.0, 8.0] + rng.normal(scale=0.15, size=first.shape)
        mirror = first * [-1.0, 1.0, 1.0]
        flat = first.copy()
        flat[10:20, 2] = 0.0
        flat[10:20, :2] = [[3.8 * k, 2.0 * (k % 2)] for k in range(10)]
        cls.write("first.pdb", pdb_text([("A", first, numbers, icodes)]))
        cls.write("second.pdb", pdb_text([("A", second, numbers, icodes)]))
        cls.write("mirror.pdb", pdb_text([("A", mirror, numbers, icodes)]))
        cls.write("flat.pdb", pdb_text([("A", flat, numbers, icodes)]))
        b = walk(25, 4) + [20.0, 0.0, 0.0]
        cls.write(
            "pair.pdb",
            pdb_text(
                [("A", first, numbers, icodes), ("B", b, range(101, 126), " " * 25)],
                hetatm=("B", 126, b[-1] + [2.0, 2.8, 1.0]),
            ),
        )
        broken = np.vstack([walk(20, 5), walk(20, 6) + [30.0, 0.0, 0.0]])
        numbers = list(range(1, 21)) + list(range(31, 51))
        cls.write("gap.pdb", pdb_text([("A", broken, numbers, " " * 40)]))
        jump = np.vstack([walk(15, 7), walk(15, 8) + [25.0, 0.0, 0.0]])
        cls.write("walk.xyz", "".join("%.3f %.3f %.3f\n" % tuple(p) for p in jump))
        # The query: residues 8-17 of first.pdb, as the file holds them.
        query = np.round(first[7:17], 3)
        cls.write("query.xyz", "".join("%.3f %.3f %.3f\n" % tuple(p) for p in query))

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    @classmethod
    def write(cls, name, text):
        with open(os.path.join(cls.dir, name), "w") as f:
            f.write(text)

    def path(self, name):
        return os.path.join(self.dir, name)

    def trace(self, name, **selection):
        return tjtools.read_trace(self.path(name), **selection)

    def assertPrinted(self, value, printed, form):
        """value agrees with the program's printed text at its precision."""
        if printed in ("null", "nan", "-nan"):
            self.assertTrue(math.isnan(value), "%r is not nan" % value)
        else:
            self.assertEqual(form % value, printed)


class ReadTraceTest(Fixture):
    def test_points_residues_and_chains(self):
        t = self.trace("first.pdb")
        self.assertEqual(t.chain, "A")
        self.assertEqual(t.xyz.shape, (30, 3))
        self.assertEqual(len(t), 30)
        self.assertEqual(t.residues[4], ("A", 5, "", "VAL"))
        self.assertEqual(t.residues[5], ("A", 5, "A", "LYS"))
        expected = np.loadtxt(self.path("query.xyz"))
        np.testing.assert_array_equal(t.xyz[7:17], expected)

    def test_selection(self):
        cases = [
            ({}, "A", 30),
            ({"chain": "B"}, "B", 25),
            ({"chain": "B", "hetatm": True}, "B", 26),
            ({"chain": "B,A"}, "B,A", 55),
            ({"model": 1}, "A", 30),
        ]
        for selection, chain, points in cases:
            with self.subTest(selection=selection):
                t = self.trace("pair.pdb", **selection)
                self.assertEqual((t.chain, len(t)), (chain, points))
        self.assertEqual(self.trace("pair.pdb", chain="B,A").residues[0], ("B", 101, "", "ALA"))
        self.assertEqual(self.trace("pair.pdb", chain="B", hetatm=True).residues[-1][3], "MSE")

    def test_gap_is_a_warning(self):
        with self.assertWarnsRegex(UserWarning, "gap"):
            t = self.trace("gap.pdb")
        self.assertEqual(len(t), 40)


class CompareTest(Fixture):
    def test_against_tjscore(self):
        for other in ["second.pdb", "mirror.pdb", "flat.pdb"]:
            with self.subTest(other=other):
                words = ["first.pdb", other, "-outfmt", "json", "-matrix", "m.txt"]
                printed = json.loads(run(TJSCORE, *words, cwd=self.dir))
                a, b = self.trace("first.pdb"), self.trace(other)
                c = tjtools.compare(a, b)
                for value, key, form in [
                    (c.score, "tjscore", "%.6f"),
                    (tjtools.score(a, b), "tjscore", "%.6f"),
                    (c.pvalue, "pvalue", "%.3e"),
                    (c.table_pvalue, "table_pvalue", "%.6f"),
                    (c.rmsd, "rmsd", "%.6f"),
                ]:
                    shown = printed[key]
                    self.assertPrinted(value, "null" if shown is None else form % shown, form)
                self.assertEqual((c.verdict, c.points), (printed["verdict"], printed["points"]))
                # The motion, as -matrix prints it: t, then the rows of R.
                with open(self.path("m.txt")) as f:
                    rows = [line.split() for line in f if not line.startswith("#")]
                for i, row in enumerate(rows):
                    self.assertEqual("%.6f" % c.translation[i], row[1])
                    self.assertEqual(["%.10f" % v for v in c.rotation[i]], row[2:])
        mirrored = tjtools.compare(self.trace("first.pdb"), self.trace("mirror.pdb"))
        self.assertEqual(mirrored.verdict, "mirror")

    def test_arrays_and_apply(self):
        a, b = self.trace("first.pdb"), self.trace("second.pdb")
        c = tjtools.compare(a, b)
        # Arrays of any convertible type give the same numbers as traces.
        self.assertEqual(tjtools.score(a.xyz.tolist(), tuple(map(tuple, b.xyz))), c.score)
        self.assertEqual(tjtools.compare(a.xyz, b.xyz).rmsd, c.rmsd)
        moved = c.apply(b)
        rmsd = math.sqrt(np.mean(np.sum((moved - a.xyz) ** 2, axis=1)))
        self.assertAlmostEqual(rmsd, c.rmsd, places=9)
        np.testing.assert_allclose(c.apply(b.xyz[:1]), moved[:1])
        np.testing.assert_allclose(c.rotation @ c.rotation.T, np.eye(3), atol=1e-12)


class ProfileTest(Fixture):
    def check(self, words, a, b, window):
        run(TJSCORE, *words, "-profile", str(window), "-profout", "p.tsv", cwd=self.dir)
        with open(self.path("p.tsv")) as f:
            rows = table(f.read())
        scores = tjtools.profile(a, b, window=window)
        self.assertEqual(len(scores), len(a) - window + 1)
        shown = {int(r["window_start"]) - 1: r["tjscore"] for r in rows}
        for i, s in enumerate(scores):
            if i in shown:
                self.assertPrinted(s, shown[i], "%.6f")
            else:
                self.assertTrue(math.isnan(s), "window %d: %r, the program shows none" % (i, s))
        return scores

    def test_against_tjscore(self):
        first = self.trace("first.pdb")
        self.check(["first.pdb", "second.pdb"], first, self.trace("second.pdb"), 9)
        scores = self.check(["first.pdb", "flat.pdb"], first, self.trace("flat.pdb"), 5)
        self.assertTrue(math.isnan(scores[12]))  # inside the plane
        # A window across the join of two chains has no score.
        joined = self.trace("pair.pdb", chain="A,B")
        words = ["pair.pdb", "pair.pdb", "-chain1", "A,B", "-chain2", "A,B"]
        scores = self.check(words, joined, joined, 7)
        self.assertTrue(math.isnan(scores[27]))
        np.testing.assert_array_equal(
            tjtools.profile(first.xyz, first.xyz, 9), tjtools.profile(first, first)
        )


class ScanTest(Fixture):
    def test_against_tjsearch(self):
        proteins = ["pair.pdb", "gap.pdb", "walk.xyz", "second.pdb"]
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")  # of the gap
            gap = self.trace("gap.pdb")
        traces = [
            self.trace("pair.pdb", chain="A,B"),
            gap,
            np.loadtxt(self.path("walk.xyz")),
            self.trace("second.pdb"),
        ]
        # Where each chain of each trace starts in the trace's points.
        offsets = {}
        for k, t in enumerate(traces):
            if isinstance(t, tjtools.Trace):
                for i, r in enumerate(t.residues):
                    offsets.setdefault((k, r[0]), i)
            else:
                offsets[(k, "-")] = 0
        query = np.loadtxt(self.path("query.xyz"))
        columns = ["protein", "chain", "window_start", "tjscore", "pvalue", "evalue"]
        cases = [
            ([], {}),
            (["-top", "3", "-abs"], {"top": 3, "abs": True}),
            (["-min", "0.6"], {"min": 0.6}),
            (["-min", "0.6", "-abs"], {"min": 0.6, "abs": True}),
            (["-top", "500"], {"top": 500}),
        ]
        for words, options in cases:
            with self.subTest(options=options):
                ip = [w for p in proteins for w in ("-ip", p)]
                command = ["-scan", "-if", "query.xyz", *ip, *words, "-olog", "/dev/null"]
                printed = table(run(TJSEARCH, *command, cwd=self.dir))
                for q in [query, self.trace("first.pdb").xyz[7:17]]:
                    hits = tjtools.scan(q, traces, **options)
                    got = [
                        (proteins[h.trace], h.chain, str(h.start - offsets[(h.trace, h.chain)] + 1),
                         "%.6f" % h.score, "%.3e" % h.pvalue, "%.3e" % h.evalue)
                        for h in hits
                    ]
                    want = [
                        tuple(r[k] for k in columns)
                        for r in printed
                    ]
                    self.assertEqual(got, want)
                    self.assertGreater(len(got), 0)
        best = tjtools.scan(query, traces, top=1)[0]
        self.assertEqual((best.trace, best.chain, best.start, best.score), (0, "A", 7, 1.0))
        self.assertEqual(tuple(best), (0, 7, 1.0, best.pvalue, best.evalue))
        self.assertEqual(tjtools.scan(query, []), [])

    def test_ties_ranked_as_tjsearch_ranks_them(self):
        # Eleven copies of one structure whose chains A and B are the same
        # walk (B moved away): every window of the query ties four ways in
        # each file and eleven ways across files. The program ranks ties by
        # file name, then chain; the module by the traces' order, then chain:
        # with the names in list order both must keep and order the same
        # hits, past the tenth trace too.
        chain = walk(16, 9)
        copies = ["twin%02d.pdb" % k for k in range(11)]
        text = pdb_text(
            [("A", chain, range(1, 17), " " * 16),
             ("B", chain + [40.0, 0.0, 0.0], range(1, 17), " " * 16)]
        )
        for name in copies:
            self.write(name, text)
        self.write("twin_query.xyz", "".join("%.3f %.3f %.3f\n" % tuple(p) for p in chain[3:11]))
        traces = [self.trace(name, chain="A,B") for name in copies]
        query = np.loadtxt(self.path("twin_query.xyz"))
        ip = [w for p in copies for w in ("-ip", p)]
        offsets = {}
        for k, t in enumerate(traces):
            for i, r in enumerate(t.residues):
                offsets.setdefault((k, r[0]), i)
        for words, options in [
            (["-top", "23"], {"top": 23}),
            (["-top", "30", "-abs"], {"top": 30, "abs": True}),
            (["-min", "0.99"], {"min": 0.99}),
        ]:
            with self.subTest(options=options):
                command = ["-scan", "-if", "twin_query.xyz", *ip, *words, "-olog", "/dev/null"]
                printed = table(run(TJSEARCH, *command, cwd=self.dir))
                got = [
                    (copies[h.trace], h.chain, str(h.start - offsets[(h.trace, h.chain)] + 1),
                     "%.6f" % h.score, "%.3e" % h.evalue)
                    for h in tjtools.scan(query, traces, **options)
                ]
                want = [(r["protein"], r["chain"], r["window_start"], r["tjscore"], r["evalue"])
                        for r in printed]
                self.assertEqual(got, want)
                self.assertGreater(len({g[0] for g in got}), 10)


class ErrorTest(Fixture):
    def test_bad_points(self):
        good = self.trace("first.pdb").xyz
        nan = good.copy()
        nan[3, 1] = float("nan")
        inf = good.copy()
        inf[0, 0] = float("inf")
        cases = [
            ("shape", lambda: tjtools.score(good[:, :2], good[:, :2]), "shape"),
            ("flat list", lambda: tjtools.score(good.ravel(), good.ravel()), "shape"),
            ("three axes", lambda: tjtools.compare(good.reshape(10, 3, 3), good), "shape"),
            ("text", lambda: tjtools.score([["a", "b", "c"]] * 5, good[:5]), "float"),
            ("nan", lambda: tjtools.score(good, nan), "not a number"),
            ("inf", lambda: tjtools.compare(inf, good), "not a number"),
            ("lengths", lambda: tjtools.score(good, good[:20]), "paired by position"),
            ("too few", lambda: tjtools.compare(good[:3], good[:3]), "fewer"),
            ("empty", lambda: tjtools.score(np.zeros((0, 3)), np.zeros((0, 3))), "fewer"),
            ("window small", lambda: tjtools.profile(good, good, window=4), "at least 5"),
            ("window large", lambda: tjtools.profile(good, good, window=31), "fewer"),
            ("apply shape", lambda: tjtools.compare(good, good).apply(good[:, 0]), "shape"),
            ("short query", lambda: tjtools.scan(good[:4], [good]), "at least 5"),
            ("flat query", lambda: tjtools.scan(self.trace("flat.pdb").xyz[10:20], [good]), "flat"),
            ("top", lambda: tjtools.scan(good[:8], [good], top=0), "top"),
            ("min", lambda: tjtools.scan(good[:8], [good], min=float("nan")), "min"),
            ("bad trace", lambda: tjtools.scan(good[:8], [good, good[:, :2]]), "shape"),
        ]
        for name, call, message in cases:
            with self.subTest(name):
                with self.assertRaisesRegex(ValueError, message):
                    call()

    def test_bad_files(self):
        self.write("garbage.pdb", "this is not a structure\n")
        cases = [
            ("missing", {"path": pathlib.Path(self.dir, "absent.pdb")}, FileNotFoundError,
             "absent.pdb"),
            ("folder", {"path": self.path("")}, ValueError, "cannot read"),
            ("no alpha carbon", {"path": self.path("garbage.pdb")}, ValueError, "no alpha carbon"),
            ("absent chain", {"path": self.path("first.pdb"), "chain": "C"}, ValueError, "chain C"),
            ("chain list", {"path": self.path("first.pdb"), "chain": "A,,B"}, ValueError, "commas"),
            ("absent model", {"path": self.path("first.pdb"), "model": 2}, ValueError,
             "no model 2"),
            ("model zero", {"path": self.path("first.pdb"), "model": 0}, ValueError, "from 1"),
        ]
        for name, arguments, error, message in cases:
            with self.subTest(name):
                with self.assertRaisesRegex(error, message):
                    tjtools.read_trace(**arguments)


if __name__ == "__main__":
    unittest.main()
