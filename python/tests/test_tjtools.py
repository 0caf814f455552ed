"""Tests of the tjtools module: each call against TJscore's or TJSearch's
output on the same small files, made here, and the errors as exceptions.

Run by ctest with PYTHONPATH at the module and TJSCORE / TJSEARCH naming the
programs of the same build."""

import ast
import faulthandler
import inspect
import json
import math
import os
import pathlib
import pickle
import struct
import subprocess
import sys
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


def models_text(frames):
    """A PDB file of one chain A with a model for each frame."""
    blocks = []
    for k, xyz in enumerate(frames, start=1):
        body = pdb_text([("A", xyz, range(1, len(xyz) + 1), " " * len(xyz))])
        blocks.append("MODEL     %4d\n" % k + body.replace("END\n", "ENDMDL\n"))
    return "".join(blocks) + "END\n"


def planted_frames(reference, count, mirrors, seed):
    """Frames of a reference moved about: each rotated, translated and
    perturbed; the frames listed in mirrors are mirror images."""
    rng = np.random.default_rng(seed)
    frames = []
    for k in range(count):
        xyz = reference * ([-1.0, 1.0, 1.0] if k in mirrors else 1.0)
        xyz = xyz @ rotation(seed + k).T + rng.normal(scale=5.0, size=3)
        frames.append(xyz + rng.normal(scale=0.3, size=reference.shape))
    return np.array(frames)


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

    # A test that hangs ends the run within this many seconds, with the
    # stack of every thread (the test's name among its frames).
    TIME_LIMIT = 120

    def setUp(self):
        faulthandler.dump_traceback_later(self.TIME_LIMIT, exit=True)

    def tearDown(self):
        faulthandler.cancel_dump_traceback_later()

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
                    (c.tmscore, "tmscore", "%.6f"),
                    (c.gdt_ts, "gdt_ts", "%.6f"),
                    (c.gdt_ha, "gdt_ha", "%.6f"),
                    (c.lddt, "lddt", "%.6f"),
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

    def test_tmscore_from_its_superposition(self):
        a, b = self.trace("first.pdb"), self.trace("second.pdb")
        c = tjtools.compare(a, b)
        moved = b.xyz @ c.tm_rotation.T + c.tm_translation
        d = np.sqrt(np.sum((moved - a.xyz) ** 2, axis=1))
        length = len(b)
        d0 = max(0.5, 1.24 * (length - 15) ** (1.0 / 3.0) - 1.8) if length > 15 else 0.5
        self.assertEqual(c.tm_length, length)
        self.assertAlmostEqual(np.sum(1.0 / (1.0 + (d / d0) ** 2)) / length, c.tmscore, places=9)
        same = tjtools.compare(a, a)
        self.assertEqual((same.gdt_ts, same.gdt_ha, same.lddt), (1.0, 1.0, 1.0))
        self.assertAlmostEqual(same.tmscore, 1.0, places=12)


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


class TypedApiTest(Fixture):
    """What an editor and a type checker are shown: signatures, the stub,
    docstrings, the version; and pickling."""

    STUB = pathlib.Path(tjtools.__file__).parent / "_tjtools.pyi"

    def stub(self):
        return ast.parse(self.STUB.read_text())

    def test_version_is_the_programs(self):
        printed = run(TJSCORE, "--version", cwd=self.dir).split()
        self.assertEqual(printed, ["TJscore", tjtools.__version__])

    def test_stub_matches_the_module(self):
        tree = self.stub()
        functions = {n.name: n for n in tree.body if isinstance(n, ast.FunctionDef)}
        classes = {n.name: n for n in tree.body if isinstance(n, ast.ClassDef)}
        public = {n for n in dir(tjtools) if not n.startswith("_")}
        self.assertEqual(public, set(functions) | set(classes))
        self.assertEqual(set(tjtools.__all__) - {"__version__"}, public)
        for name, node in functions.items():
            with self.subTest(function=name):
                args = node.args
                defaults = [None] * (len(args.args) - len(args.defaults)) + args.defaults
                stubbed = [(a.arg, None if d is None else ast.literal_eval(d))
                           for a, d in zip(args.args, defaults)]
                signature = inspect.signature(getattr(tjtools, name))
                shown = [(p.name, None if p.default is p.empty else p.default)
                         for p in signature.parameters.values()]
                self.assertEqual(stubbed, shown)
                self.assertTrue(getattr(tjtools, name).__doc__.strip())
        for name, node in classes.items():
            with self.subTest(cls=name):
                cls = getattr(tjtools, name)
                members = {n.name for n in node.body if isinstance(n, ast.FunctionDef)}
                attributes = {a for a in vars(cls) if not a.startswith("_")}
                self.assertEqual(attributes, members - {"__len__", "__iter__"})
                for member in attributes:
                    self.assertTrue(getattr(cls, member).__doc__, "%s.%s" % (name, member))
        c = tjtools.compare(self.trace("first.pdb"), self.trace("second.pdb"))
        self.assertEqual(list(inspect.signature(c.apply).parameters), ["xyz"])

    def test_pickling(self):
        a, b = self.trace("pair.pdb", chain="B,A"), self.trace("first.pdb")
        t = pickle.loads(pickle.dumps(a))
        self.assertEqual((t.path, t.chain, t.residues), (a.path, a.chain, a.residues))
        np.testing.assert_array_equal(t.xyz, a.xyz)
        c = tjtools.compare(b, self.trace("mirror.pdb"))
        d = pickle.loads(pickle.dumps(c))
        for field in ["score", "pvalue", "table_pvalue", "rmsd", "verdict", "points",
                      "pairing", "tmscore", "tm_length", "gdt_ts", "gdt_ha", "lddt"]:
            self.assertEqual(getattr(d, field), getattr(c, field), field)
        for field in ["rotation", "translation", "tm_rotation", "tm_translation", "pairs"]:
            np.testing.assert_array_equal(getattr(d, field), getattr(c, field))
        # A trace that comes back pairs by residue as the one read does.
        self.assertEqual(tjtools.compare(t, a, pair="resnum").points, len(a))
        f = tjtools.compare_frames(b, np.array([b.xyz, b.xyz * [-1, 1, 1]]))
        g = pickle.loads(pickle.dumps(f))
        np.testing.assert_array_equal(g.verdict, f.verdict)
        np.testing.assert_array_equal(g.rmsd, f.rmsd)

    def test_arrays_are_views_that_cannot_be_written(self):
        t = self.trace("first.pdb")
        self.assertFalse(t.xyz.flags.writeable)
        self.assertFalse(t.xyz.flags.owndata)
        with self.assertRaises(ValueError):
            t.xyz[0, 0] = 1.0


class ModelsAndPairingTest(Fixture):
    def test_models_chains_and_frames(self):
        first = self.trace("first.pdb").xyz
        frames = planted_frames(first, 3, {1}, 11)
        self.write("models.pdb", models_text(np.round(frames, 3)))
        path = self.path("models.pdb")
        self.assertEqual(tjtools.models(path), [1, 2, 3])
        self.assertEqual(tjtools.chains(self.path("pair.pdb")), ["A", "B"])
        read = tjtools.read_models(path)
        self.assertEqual(read.shape, (3, 30, 3))
        np.testing.assert_array_equal(read[1], tjtools.read_trace(path, model=2).xyz)
        with self.assertRaisesRegex(ValueError, "model 2"):
            tjtools.chains(self.path("first.pdb"), model=2)

    def test_pairings_against_tjscore(self):
        for pair in ["resnum", "align", "struct"]:
            with self.subTest(pair=pair):
                words = ["pair.pdb", "first.pdb", "-chain1", "A", "-pair", pair, "-outfmt", "json"]
                printed = json.loads(run(TJSCORE, *words, cwd=self.dir))
                c = tjtools.compare(self.trace("pair.pdb", chain="A"), self.trace("first.pdb"),
                                    pair=pair)
                self.assertEqual((c.points, c.pairing), (printed["points"], pair))
                self.assertEqual("%.6f" % c.score, "%.6f" % printed["tjscore"])
                self.assertEqual("%.6f" % c.rmsd, "%.6f" % printed["rmsd"])
                self.assertEqual("%.6f" % c.tmscore, "%.6f" % printed["tmscore"])
                self.assertEqual(c.aligned_to, printed.get("aligned_to"))
                for field in ["tmscore1", "tmscore2"]:
                    self.assertEqual("%.6f" % getattr(c, field), "%.6f" % printed.get(field, np.nan))
        with self.assertRaisesRegex(TypeError, "arrays have none"):
            tjtools.compare(np.zeros((5, 3)), np.zeros((5, 3)), pair="resnum")
        with self.assertRaisesRegex(ValueError, "pair takes"):
            tjtools.compare(self.trace("first.pdb"), self.trace("first.pdb"), pair="struct2")


class CompareFramesTest(Fixture):
    MIRRORS = {2, 5}

    def frames(self):
        reference = self.trace("first.pdb").xyz
        return reference, planted_frames(reference, 8, self.MIRRORS, 21)

    def test_equals_a_loop_of_compare(self):
        reference, frames = self.frames()
        got = tjtools.compare_frames(reference, frames)
        self.assertEqual((len(got), got.points), (8, 30))
        for k, frame in enumerate(frames):
            c = tjtools.compare(frame, reference)
            for field in ["score", "pvalue", "rmsd", "tmscore", "gdt_ts", "gdt_ha", "lddt"]:
                self.assertEqual(getattr(got, field)[k], getattr(c, field), (k, field))
            self.assertEqual(got.verdict[k], c.verdict)
        mirrors = {k for k, v in enumerate(got.verdict) if v == "mirror"}
        self.assertEqual(mirrors, self.MIRRORS)
        self.assertTrue(all(v == "same" for k, v in enumerate(got.verdict) if k not in mirrors))

    def test_dtypes_orders_and_threads_agree(self):
        reference, frames = self.frames()
        want = tjtools.compare_frames(reference, frames)
        single = frames.astype(np.float32)
        cases = [
            ("Fortran order", np.asfortranarray(frames), want),
            ("strided", np.repeat(frames, 2, axis=0)[::2], want),
            ("one thread", frames, want),
            ("float32", single, tjtools.compare_frames(reference, single.astype(np.float64))),
            ("a list", frames.tolist(), want),
        ]
        for name, given, expected in cases:
            with self.subTest(name):
                got = tjtools.compare_frames(reference, given, threads=1 if name == "one thread" else 2)
                np.testing.assert_array_equal(got.score, expected.score)
                np.testing.assert_array_equal(got.lddt, expected.lddt)
                np.testing.assert_array_equal(got.verdict, expected.verdict)

    def test_against_a_frame_or_the_previous(self):
        reference, frames = self.frames()
        fixed = tjtools.compare_frames(3, frames, measures=False)
        np.testing.assert_array_equal(fixed.rmsd, tjtools.compare_frames(frames[3], frames).rmsd)
        self.assertTrue(np.isnan(fixed.tmscore).all())
        self.assertAlmostEqual(fixed.score[3], 1.0, places=12)
        self.assertEqual(tjtools.compare_frames(-1, frames).rmsd[7], 0.0)
        previous = tjtools.compare_frames("previous", frames)
        self.assertEqual(previous.verdict[0], "-")
        self.assertTrue(math.isnan(previous.score[0]))
        for k in range(1, 8):
            c = tjtools.compare(frames[k], frames[k - 1])
            self.assertEqual((previous.score[k], previous.lddt[k]), (c.score, c.lddt))
        # Into and out of a mirror frame, the handedness flips.
        self.assertEqual(list(previous.verdict[2:4]), ["mirror", "mirror"])

    def test_refused(self):
        reference, frames = self.frames()
        bad = frames.copy()
        bad[6, 4, 1] = np.nan
        cases = [
            (frames[0], ValueError, r"shape \(F, n, 3\), not \(30, 3\)"),
            (frames[:, :20], ValueError, "reference has 30 points and each frame 20"),
            (bad, ValueError, r"frame 6 has a coordinate that is not a number \(point 4\)"),
        ]
        for given, error, message in cases:
            with self.subTest(message):
                with self.assertRaisesRegex(error, message):
                    tjtools.compare_frames(reference, given)
        with self.assertRaisesRegex(IndexError, "reference frame 8"):
            tjtools.compare_frames(8, frames)
        with self.assertRaisesRegex(ValueError, "not \"next\""):
            tjtools.compare_frames("next", frames)
        with self.assertRaisesRegex(ValueError, "threads"):
            tjtools.compare_frames(reference, frames, threads=0)

    def test_mdtraj_trajectory(self):
        try:
            import mdtraj
        except ImportError:
            self.skipTest("MDTraj is not installed")
        reference, frames = self.frames()
        top = mdtraj.Topology()
        chain = top.add_chain()
        for _ in range(30):
            residue = top.add_residue("ALA", chain)
            top.add_atom("N", mdtraj.element.nitrogen, residue)
            top.add_atom("CA", mdtraj.element.carbon, residue)
        # A calcium ion, named CA too, is no alpha carbon (as for the readers).
        top.add_atom("CA", mdtraj.element.calcium, top.add_residue("CA", top.add_chain()))
        full = np.repeat(frames, 2, axis=1) / 10.0  # N and CA at one place, in nm
        full = np.concatenate([full, np.full((len(frames), 1, 3), 3.0)], axis=1)
        trajectory = mdtraj.Trajectory(full.astype(np.float32), top)
        got = tjtools.compare_frames(reference, trajectory)
        self.assertEqual(got.points, 30)
        want = tjtools.compare_frames(reference, (frames / 10.0).astype(np.float32) * 10.0)
        np.testing.assert_array_equal(got.score, want.score)
        # The RMSD agrees with MDTraj's own (its float32 superposition, in nm).
        alpha = top.select("name CA and protein")
        mdtraj_rmsd = mdtraj.rmsd(trajectory.atom_slice(alpha),
                                  mdtraj.Trajectory(reference[None] / 10.0, top.subset(alpha)))
        np.testing.assert_allclose(got.rmsd, mdtraj_rmsd * 10.0, atol=1e-3)
        # A topology without alpha carbons is refused, not read as every atom.
        nothing = mdtraj.Topology()
        for _ in range(5):
            nothing.add_atom("O", mdtraj.element.oxygen, nothing.add_residue("HOH", nothing.add_chain()))
        with self.assertRaisesRegex(ValueError, "no alpha carbon"):
            tjtools.compare_frames(np.zeros((5, 3)), mdtraj.Trajectory(np.ones((2, 5, 3), np.float32), nothing))

    def test_mdanalysis_objects_are_read_once(self):
        try:
            import MDAnalysis
        except ImportError:
            self.skipTest("MDAnalysis is not installed")
        reference, frames = self.frames()
        # Each model with a calcium ion, named CA too, which is no alpha carbon.
        calcium = "HETATM 9999 CA    CA B 201       1.000   2.000   3.000  1.00 10.00          CA\n"
        self.write("frames.pdb",
                   models_text(np.round(frames, 3)).replace("ENDMDL\n", calcium + "ENDMDL\n"))
        universe = MDAnalysis.Universe(self.path("frames.pdb"))
        alpha = universe.select_atoms("name CA and not resname CA")
        self.assertEqual(len(alpha), 30)
        # The frames as MDAnalysis gives them in one array.
        want = tjtools.compare_frames(reference, universe.trajectory.timeseries(alpha, order="fac"))
        self.assertEqual(len(want), len(frames))
        np.testing.assert_allclose(
            want.rmsd, tjtools.compare_frames(reference, tjtools.read_models(self.path("frames.pdb"))).rmsd,
            atol=1e-5)
        # A reader gives every atom of each frame: one of alpha carbons alone.
        self.write("plain.pdb", models_text(np.round(frames, 3)))
        plain = MDAnalysis.Universe(self.path("plain.pdb"))
        cases = [
            ("a Universe", lambda: universe),
            ("its alpha carbons", lambda: alpha),
            ("a reader", lambda: plain.trajectory),
            ("a generator of frames", lambda: (ts.positions for ts in plain.trajectory)),
        ]
        for name, given in cases:
            with self.subTest(name):
                got = tjtools.compare_frames(reference, given())
                np.testing.assert_array_equal(got.score, want.score)
                np.testing.assert_array_equal(got.rmsd, want.rmsd)
                np.testing.assert_array_equal(got.verdict, want.verdict)

    def test_every_instruction_set_gives_the_same_numbers(self):
        reference, frames = self.frames()
        np.save(self.path("frames.npy"), frames)
        program = (
            "import numpy as np, sys, tjtools\n"
            "f = np.load(sys.argv[1])\n"
            "r = tjtools.compare_frames(f[0], f)\n"
            "a, b = (tjtools.read_trace(p) for p in sys.argv[2:])\n"
            "c = tjtools.compare(a, b, pair='struct')\n"
            "print(tjtools.simd())\n"
            "sys.stdout.write(np.concatenate([r.score, r.rmsd, r.tmscore, r.gdt_ts, r.lddt,"
            " [c.score, c.tmscore, c.rmsd]]).tobytes().hex())\n"
        )
        outputs = {}
        for simd in ["sse2", "avx2", "avx512", "avx1024"]:
            run = subprocess.run([sys.executable, "-W", "ignore", "-c", program,
                                  self.path("frames.npy"), self.path("first.pdb"),
                                  self.path("second.pdb")],
                                 env=dict(os.environ, TJ_SIMD=simd), capture_output=True, text=True)
            if simd == "avx1024" or run.returncode != 0:
                self.assertIn("ImportError: TJ_SIMD", run.stderr, simd)
                continue
            used, numbers = run.stdout.split("\n")
            self.assertEqual(used, simd)
            outputs[simd] = numbers
        self.assertIn("sse2", outputs)
        self.assertEqual(len(set(outputs.values())), 1, sorted(outputs))

    def test_an_iterable_of_frames_is_gone_through_once(self):
        reference, frames = self.frames()
        want = tjtools.compare_frames(reference, frames)

        class Rewinding:
            """Starts over when asked again after its last frame, as a
            trajectory reader that rewinds does."""
            def __init__(self):
                self.at, self.passes = 0, 0

            def __iter__(self):
                return self

            def __next__(self):
                if self.at == len(frames):
                    self.at, self.passes = 0, self.passes + 1
                    if self.passes > 3:
                        raise RuntimeError("the frames were asked for again after the last")
                    raise StopIteration
                self.at += 1
                return frames[self.at - 1]

        got = tjtools.compare_frames(reference, Rewinding())
        np.testing.assert_array_equal(got.score, want.score)
        with self.assertRaisesRegex(ValueError, "no frame"):
            tjtools.compare_frames(reference, iter([]))


def dcd_bytes(frames, big_endian=False, unit_cell=False):
    """A CHARMM DCD file of the frames (F, n, 3) as float32, with 32-bit
    record markers in the byte order asked for."""
    order = ">" if big_endian else "<"

    def record(payload):
        marker = struct.pack(order + "i", len(payload))
        return marker + payload + marker

    count, atoms = frames.shape[0], frames.shape[1]
    fields = [count, 0, 1, count, 0, 0, 0, 0, 0]
    header = b"CORD" + struct.pack(order + "9if10i", *fields, 0.002,
                                   1 if unit_cell else 0, 0, 0, 0, 0, 0, 0, 0, 0, 24)
    title = struct.pack(order + "i", 1) + b"REMARKS made by the tests".ljust(80)
    out = record(header) + record(title) + record(struct.pack(order + "i", atoms))
    for frame in frames.astype(np.float32):
        if unit_cell:
            out += record(struct.pack(order + "6d", 50, 90, 50, 90, 90, 50))
        for c in range(3):
            out += record(frame[:, c].astype(order + "f4").tobytes())
    return out


class TrajectoryTest(Fixture):
    """TJscore -traj and compare_frames give the same numbers for one DCD file."""

    def test_tjscore_traj_is_compare_frames(self):
        reference = self.trace("first.pdb")
        frames = planted_frames(reference.xyz, 5, {3}, 31).astype(np.float32)
        want = tjtools.compare_frames(reference, frames)
        for big_endian, unit_cell in [(False, False), (True, True)]:
            with self.subTest(big_endian=big_endian, unit_cell=unit_cell):
                self.write_bytes("t.dcd", dcd_bytes(frames, big_endian, unit_cell))
                rows = table(run(TJSCORE, "first.pdb", "-traj", "t.dcd", cwd=self.dir))
                self.assertEqual([r["frame"] for r in rows], ["1", "2", "3", "4", "5"])
                for k, row in enumerate(rows):
                    self.assertEqual(row["verdict"], want.verdict[k])
                    for value, key in [(want.score, "tjscore"), (want.rmsd, "rmsd"),
                                       (want.tmscore, "tmscore"), (want.lddt, "lddt")]:
                        self.assertEqual("%.6f" % value[k], row[key], (k, key))
        self.assertEqual(list(want.verdict).count("mirror"), 1)

    def test_mdtraj_reads_the_same_frames(self):
        try:
            import mdtraj
        except ImportError:
            self.skipTest("MDTraj is not installed")
        reference = self.trace("first.pdb")
        frames = planted_frames(reference.xyz, 4, set(), 41).astype(np.float32)
        self.write_bytes("t.dcd", dcd_bytes(frames, unit_cell=True))
        trajectory = mdtraj.load(self.path("t.dcd"), top=self.path("first.pdb"))
        # MDTraj holds nanometres in float32.
        np.testing.assert_allclose(trajectory.xyz * 10.0, frames, atol=1e-4)

    @classmethod
    def write_bytes(cls, name, data):
        with open(os.path.join(cls.dir, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    unittest.main()
