#!/usr/bin/env bash
# A program's bash completion offers every option of its usage, completes a
# prefix to the options it begins, and file names elsewhere.
#   tests/completion/completion_test.sh PROGRAM COMPLETION
set -eu -o pipefail
program=$1
completion=$2
name=$(basename "$program")
# shellcheck disable=SC1090
source "$completion"
complete_words() {
  COMP_WORDS=("$name" "$1")
  COMP_CWORD=1
  COMPREPLY=()
  "_tj_complete_$name"
  printf '%s\n' "${COMPREPLY[@]}" | sort
}
usage=$("$program" --help | sed -n 's/^[[:space:]]\{1,\}\(-\{1,2\}[A-Za-z0-9]\{1,\}\).*/\1/p' | sort -u)
offered=$(complete_words -)
[ "$offered" = "$usage" ] || { echo "completion offers: $offered; usage lists: $usage" >&2; exit 1; }
first=$(printf '%s\n' "$usage" | head -1)
[ "$(complete_words "$first")" = "$(printf '%s\n' "$usage" | grep -x -- "$first.*" | sort)" ] ||
  { echo "prefix $first does not complete to its options" >&2; exit 1; }
cd "$(dirname "$completion")"
file=$(basename "$completion")
[ "$(complete_words "${file:0:3}")" != "" ] || { echo "no file name completed" >&2; exit 1; }
