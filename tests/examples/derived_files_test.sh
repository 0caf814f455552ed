#!/usr/bin/env bash
# The derived example files are what examples/derive.py makes of the shipped
# entries: it writes them again into a scratch folder, and each must equal
# the shipped one byte for byte (so that nobody edits one by hand, and the
# script stays the record of how each was made).
#   tests/examples/derived_files_test.sh PYTHON
set -eu -o pipefail
cd "$(dirname "$0")/../.."
python=${1:-python3}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$python" examples/derive.py "$scratch"
made=$(ls "$scratch")
[ -n "$made" ] || { echo "derive.py wrote nothing" >&2; exit 1; }
status=0
for f in $made; do
  if ! cmp -s "$scratch/$f" "examples/$f"; then
    echo "examples/$f differs from what examples/derive.py makes" >&2
    status=1
  fi
done
exit $status
