#!/usr/bin/env bash
# The package as a user installs it: a copy of the tracked files (a clean
# clone's), installed with the one pip command into a scratch virtual
# environment that sees Debian's packages, then imported from elsewhere. The
# version is the programs'; pip knows the package and uninstalls it.
#   python/tests/pip_install_test.sh [python]   (default: Debian's python3)
set -eu
python=${1:-/usr/bin/python3}
root=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/src"
if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (cd "$root" && git ls-files -z --cached --others --exclude-standard |
    xargs -0 tar -cf - --ignore-failed-read 2>/dev/null) | tar -xf - -C "$scratch/src"
else
  (cd "$root" && tar -cf - --exclude='./build*' .) | tar -xf - -C "$scratch/src"
fi
"$python" -m venv --system-site-packages "$scratch/venv"
venv_python="$scratch/venv/bin/python"
(cd "$scratch/src" && "$venv_python" -m pip install . --no-build-isolation --no-index -q)
# Nothing but the package was built: no programs, no tests.
if find "$scratch/src" -name TJscore -type f | grep -q .; then
  echo "pip install built the programs" >&2
  exit 1
fi
cd "$scratch"
want=$(sed -n 's/^project(TJTools VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
got=$("$venv_python" -c 'import tjtools; print(tjtools.__version__)')
[ "$got" = "$want" ] || { echo "tjtools.__version__ is $got, not $want" >&2; exit 1; }
shown=$("$venv_python" -m pip show tjtools | sed -n 's/^Version: //p')
[ "$shown" = "$want" ] || { echo "pip show gives version $shown, not $want" >&2; exit 1; }
"$venv_python" - <<'PY'
import inspect
import pathlib

import numpy as np

import tjtools

package = pathlib.Path(tjtools.__file__).parent
assert (package / "py.typed").is_file(), "no py.typed"
assert (package / "_tjtools.pyi").is_file(), "no stub"
assert str(inspect.signature(tjtools.compare)) == "(a, b, pair='index')"
walk = np.cumsum(np.random.default_rng(1).normal(size=(20, 3)), axis=0)
assert tjtools.compare(walk, walk * [-1, 1, 1]).verdict == "mirror"
PY
"$venv_python" -m pip uninstall -y -q tjtools
if "$venv_python" -c 'import tjtools' 2>/dev/null; then
  echo "tjtools still imports after pip uninstall" >&2
  exit 1
fi
echo "pip install: tjtools $want installs, imports and uninstalls"
