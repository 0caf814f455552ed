#!/usr/bin/env bash
# Writes the bash completion of a program from its usage, which its option
# table makes: every option word of the usage completes, and other words
# complete as file names.
#   cli/make_completion.sh PROGRAM NAME COMPLETION
set -eu -o pipefail
program=$1
name=$2
exec >"$3"
options=$("$program" --help | sed -n 's/^[[:space:]]\{1,\}\(-\{1,2\}[A-Za-z0-9]\{1,\}\).*/\1/p' |
  sort -u | tr '\n' ' ')
[ -n "$options" ] || { echo "no options in the usage of $program" >&2; exit 1; }
cat <<COMPLETION
# bash completion for $name, made from its usage by cli/make_completion.sh
_tj_complete_$name() {
  local word=\${COMP_WORDS[COMP_CWORD]}
  if [[ \$word == -* ]]; then
    COMPREPLY=(\$(compgen -W "${options% }" -- "\$word"))
  else
    COMPREPLY=(\$(compgen -f -- "\$word"))
  fi
}
complete -o filenames -F _tj_complete_$name $name
COMPLETION
