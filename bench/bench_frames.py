"""compare_frames against MDTraj's RMSD on the same frames, side by side.

    PYTHONPATH=build/python python3 bench/bench_frames.py [frames] [points] [repeats]

Frames: a protein-like chain of 300 alpha carbons (steps of 3.8 A), each frame
rotated, moved and perturbed by 0.5 A, every 100th a mirror image; float32, as
MDTraj holds coordinates (in nm for MDTraj, A for tjtools). Each call is timed
`repeats` times and the best kept; MDTraj's rmsd runs on its own threads
(OpenMP) as compare_frames runs on every usable core."""

import sys
import time

import numpy as np

import tjtools

try:
    import mdtraj
except ImportError:
    mdtraj = None


def chain(n, rng):
    steps = rng.normal(size=(n, 3))
    steps *= 3.8 / np.linalg.norm(steps, axis=1)[:, None]
    return np.cumsum(steps, axis=0)


def rotations(count, rng):
    q, _ = np.linalg.qr(rng.normal(size=(count, 3, 3)))
    return q * np.sign(np.linalg.det(q))[:, None, None]


def best(call, repeats):
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        result = call()
        times.append(time.perf_counter() - start)
    return min(times), result


def main():
    frames = int(sys.argv[1]) if len(sys.argv) > 1 else 10000
    points = int(sys.argv[2]) if len(sys.argv) > 2 else 300
    repeats = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    rng = np.random.default_rng(1)
    reference = chain(points, rng)
    xyz = np.einsum("fij,nj->fni", rotations(frames, rng), reference)
    xyz[::100] *= [-1.0, 1.0, 1.0]
    xyz += rng.normal(scale=0.5, size=xyz.shape) + rng.normal(scale=10.0, size=(frames, 1, 3))
    xyz = xyz.astype(np.float32)
    print("%d frames of %d alpha carbons, float32; best of %d; kernels: %s" % (
        frames, points, repeats, tjtools.simd()))
    rows = []
    if mdtraj is not None:
        top = mdtraj.Topology()
        c = top.add_chain()
        for _ in range(points):
            top.add_atom("CA", mdtraj.element.carbon, top.add_residue("ALA", c))
        trajectory = mdtraj.Trajectory(xyz / 10.0, top)
        target = mdtraj.Trajectory(reference[None].astype(np.float32) / 10.0, top)
        seconds, rmsd = best(lambda: mdtraj.rmsd(trajectory, target, 0), repeats)
        rows.append(("mdtraj.rmsd", seconds))
    fast, f = best(lambda: tjtools.compare_frames(reference, xyz, measures=False), repeats)
    rows.append(("compare_frames(measures=False)", fast))
    full, g = best(lambda: tjtools.compare_frames(reference, xyz), repeats)
    rows.append(("compare_frames (all measures)", full))
    base = rows[0][1]
    for name, seconds in rows:
        print("%-32s %9.1f ms %8.2f us/frame %6.2fx mdtraj" % (
            name, seconds * 1e3, seconds / frames * 1e6, seconds / base))
    if mdtraj is not None:
        print("largest RMSD difference to mdtraj: %.2e A" % np.max(np.abs(f.rmsd - rmsd * 10.0)))
    mirrors = np.flatnonzero(f.verdict == "mirror")
    print("mirror frames found: %d (planted: %d)" % (len(mirrors), len(range(0, frames, 100))))


main()
