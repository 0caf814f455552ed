"""tjtools: the determinant handedness score of protein alpha-carbon traces,
its p-values, RMSD, superposition, TM-score, GDT and lDDT, local handedness
profiles, window scans and per-frame comparisons of trajectories, computed
by the same functions as the programs TJscore and TJSearch.

Points are numpy arrays of shape (n, 3) in angstroms, or traces read from
PDB and mmCIF files with read_trace; frames are arrays of shape (F, n, 3).
"""

from ._tjtools import (
    Comparison,
    Frames,
    Hit,
    Trace,
    __version__,
    chains,
    compare,
    compare_frames,
    models,
    profile,
    read_models,
    read_trace,
    scan,
    score,
    simd,
)

__all__ = [
    "Comparison",
    "Frames",
    "Hit",
    "Trace",
    "__version__",
    "chains",
    "compare",
    "compare_frames",
    "models",
    "profile",
    "read_models",
    "read_trace",
    "scan",
    "score",
    "simd",
]
