#!/usr/bin/env bash
# A program's man page names every option its usage lists, and renders
# without a warning.
#   tests/man/man_page_test.sh PROGRAM PAGE
set -eu -o pipefail
program=$1
page=$2
# The option words of the usage: the first word of each option line.
options=$("$program" --help | sed -n 's/^[[:space:]]\{1,\}\(-\{1,2\}[A-Za-z0-9]\{1,\}\).*/\1/p' | sort -u)
[ -n "$options" ] || { echo "no options in the usage of $program" >&2; exit 1; }
status=0
for option in $options; do
  # In man source a hyphen is written \-.
  escaped=$(printf '%s' "$option" | sed 's/-/\\\\-/g')
  if ! grep -q -- "$escaped\\b" "$page"; then
    echo "$page does not describe $option" >&2
    status=1
  fi
done
warnings=$(groff -ww -z -man "$page" 2>&1)
if [ -n "$warnings" ]; then
  echo "$warnings" >&2
  status=1
fi
if command -v mandoc >/dev/null; then
  mandoc -T lint -W warning "$page" >&2 || status=1
fi
exit $status
